#pragma once

#include "DialogParts.h"
#include "EngineTest.h"
#include "RosterFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

// Helpers the window and dialog tests share.
namespace UiFixture {

using RosterFixture::player;
using RosterFixture::setRoster;

// Ann on slot 0 and Bob on slot 3: a roster with a gap, as the grid and the commands on a
// chosen player see it.
inline void seatAnnAndBob(TestEngine &t)
{
    setRoster(t, {player(t, QStringLiteral("0"), QStringLiteral("Ann"), QStringLiteral("10.0.0.1")),
                  player(t, QStringLiteral("3"), QStringLiteral("Bob"), QStringLiteral("10.0.0.3"))});
}

// Runs what opens a modal window; once it is up, hands it to inspect and closes it if inspect
// did not. Returns false when no modal window came up. A window opened without a loop of its
// own (open()) is waited for after the call returns.
inline bool withModal(const std::function<void()> &open, const std::function<void(QDialog *)> &inspect)
{
    struct State
    {
        bool seen = false;
        bool done = false;
        bool given_up = false;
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
        if (++state->tries < 300) {
            if (auto again = weak.lock())
                QTimer::singleShot(10, [again] { (*again)(); });
        } else {
            state->given_up = true;
        }
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
    open();
    // Polled on from here until the window has come and gone, or the tries are over.
    (void)QTest::qWaitFor([&] { return state->done || state->given_up; }, 5000);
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

// Focuses a field, empties it and types into it, as an administrator would.
inline void retype(QWidget *field, const QString &text)
{
    field->setFocus();
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->clear();
    else if (auto *combo = qobject_cast<QComboBox *>(field))
        combo->clearEditText();
    QTest::keyClicks(field, text);
}

// What a dialog test holds: the engine, and the dialog under test made on its parts by open().
template <class Dialog>
class DialogTest : public EngineTest
{
protected:
    std::unique_ptr<Dialog> dialog;

    // Shown and able to take the focus, for the keys and clicks that follow.
    Dialog &open()
    {
        dialog = madeOn<Dialog>(**t);
        showActive(dialog.get());
        return *dialog;
    }
};

} // namespace UiFixture
