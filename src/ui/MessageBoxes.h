#pragma once

#include "core/Dialogs.h"

class QWidget;

// Message boxes titled "Brimvale" with OK, or Yes and No.
class MessageBoxes : public Dialogs
{
public:
    explicit MessageBoxes(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    void message(const QString &text) override;
    bool ask(const QString &text) override;

private:
    QWidget *m_parent;
};
