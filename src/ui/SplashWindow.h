#pragma once

#include <QLabel>

// Shown while the settings load; no behaviour of its own.
class SplashWindow : public QLabel
{
public:
    SplashWindow();
};
