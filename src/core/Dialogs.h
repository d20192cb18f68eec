#pragma once

#include <QString>
#ifndef Q_MOC_RUN
#include <coroutine>
#endif
#include <functional>
#include <memory>
#include <utility>

// Message boxes, titled "Brimvale". The window implements them; tests script the answers.
// Neither call waits for the administrator: the box opens, the call returns, and what depends
// on the box runs once it is closed (at once where no one can answer: tests, no display).
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // OK only; closed, if given, runs once the box is gone.
    virtual void message(const QString &text, std::function<void()> closed = {}) = 0;
    // Yes and No; answered runs with true for Yes once the box is answered (No when it is
    // closed otherwise).
    virtual void ask(const QString &text, std::function<void(bool)> answered = {}) = 0;
};

// co_await asked(dialogs, text): the answer, the coroutine suspended until it comes.
class Asked
{
public:
    Asked(Dialogs &dialogs, QString text) : m_dialogs(dialogs), m_text(std::move(text)) {}
    Asked(const Asked &) = delete;
    Asked &operator=(const Asked &) = delete;
    // A coroutine ended while the box is open is not resumed by its answer.
    ~Asked()
    {
        if (m_state)
            m_state->waiting = {};
    }

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> waiting)
    {
        m_state = std::make_shared<State>();
        m_state->suspending = true;
        m_dialogs.ask(m_text, [state = m_state](bool yes) {
            if (state->answered)
                return;
            state->answered = true;
            state->yes = yes;
            if (!state->suspending && state->waiting)
                std::exchange(state->waiting, {}).resume();
        });
        m_state->suspending = false;
        if (m_state->answered)
            return false; // answered inside the call: go on at once
        m_state->waiting = waiting;
        return true;
    }
    bool await_resume() const noexcept { return m_state && m_state->yes; }

private:
    struct State
    {
        bool suspending = false;
        bool answered = false;
        bool yes = false;
        std::coroutine_handle<> waiting;
    };
    Dialogs &m_dialogs;
    QString m_text;
    std::shared_ptr<State> m_state;
};

inline Asked asked(Dialogs &dialogs, QString text) { return Asked(dialogs, std::move(text)); }
