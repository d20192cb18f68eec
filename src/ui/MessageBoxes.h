#pragma once

#include "core/Dialogs.h"

class QWidget;

// Message boxes titled "Brimvale" with OK, or Yes and No. A box is modal to the window it
// stands over and opens without a loop of its own: the call returns at once.
class MessageBoxes : public Dialogs
{
public:
    explicit MessageBoxes(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }
    // With no one to answer (no display), a box would wait for ever: its text goes to the
    // standard error instead, and a question is answered No.
    void setUnattended(bool unattended) { m_unattended = unattended; }

    void message(const QString &text, std::function<void()> closed = {}) override;
    void ask(const QString &text, std::function<void(bool)> answered = {}) override;

private:
    QWidget *m_parent;
    bool m_unattended = false;
};
