#pragma once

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

} // namespace UiFixture
