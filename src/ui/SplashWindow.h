#pragma once

#include <QLabel>

// Shown while the settings load; no behaviour of its own.
class SplashWindow : public QLabel
{
    Q_OBJECT
public:
    SplashWindow();
};
