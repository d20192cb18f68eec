#pragma once

#include "TestEngine.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

// Helpers the window and dialog tests share.
namespace UiFixture {

// A player as a full status shows him.
inline PlayerRecord player(TestEngine &t, const QString &clientNum, const QString &name, const QString &ip)
{
    PlayerRecord p;
    p.ClientNum = clientNum;
    p.Name = name;
    p.IP = ip;
    p.PlayerPort = QStringLiteral("12203");
    p.Ping = QStringLiteral("50");
    p.Score = QStringLiteral("0");
    p.JoinTime = t.clock.now();
    p.JoinDate = p.JoinTime.date();
    p.NameTime = p.JoinTime;
    return p;
}

inline void setRoster(TestEngine &t, const QList<PlayerRecord> &players)
{
    for (int i = 0; i < players.size(); ++i)
        t->server.Players[i + 1] = players.at(i);
    t->server.PlayerCount = static_cast<int>(players.size());
}

// Runs what opens a modal window; once it is up, hands it to inspect and closes it if inspect
// did not. Returns false when no modal window came up.
inline bool withModal(const std::function<void()> &open, const std::function<void(QDialog *)> &inspect)
{
    struct State
    {
        bool seen = false;
        bool done = false;
        int tries = 0;
        std::function<void(QDialog *)> inspect;
    };
    auto state = std::make_shared<State>();
    state->inspect = inspect;
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [state, weak = std::weak_ptr<std::function<void()>>(poll)] {
        if (state->done)
            return;
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            state->seen = true;
            state->done = true;
            state->inspect(dialog);
            if (dialog->isVisible())
                dialog->reject();
            return;
        }
        if (++state->tries < 300)
            if (auto again = weak.lock())
                QTimer::singleShot(10, [again] { (*again)(); });
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
    open();
    state->done = true;
    return state->seen;
}

// Shows a dialog without a loop of its own and waits until it can take the focus.
inline bool showActive(QWidget *widget)
{
    widget->show();
    widget->activateWindow();
    return QTest::qWaitForWindowActive(widget);
}

} // namespace UiFixture
