#pragma once

#include "core/Dialogs.h"
#include "core/MainView.h"

// brimvaled's face: nothing is shown, laid out or painted. What a message box would say goes
// to standard error; a question takes the safe answer, No, and says so.
class HeadlessDialogs : public Dialogs
{
public:
    void message(const QString &text, std::function<void()> closed) override;
    void ask(const QString &text, std::function<void(bool)> answered) override;
};

// The window's state as the store holds it is kept as it was read, so that a store on the way
// out leaves the window's settings as the window program left them.
class HeadlessView : public MainView
{
public:
    void restoreWindow(const WindowGeometry &geometry) override { m_state = geometry.state; }
    int windowState() const override { return m_state; }
    bool showsProgress() const override { return false; }
    bool showsPlayers() const override { return false; }

private:
    int m_state = 0;
};
