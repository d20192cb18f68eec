#pragma once

#include "core/Dialogs.h"

#include <QStringList>

// Records every message box; answers questions from a script (No when it runs out). Each box
// is closed or answered at once, inside the call.
class FakeDialogs : public Dialogs
{
public:
    void message(const QString &text, std::function<void()> closed = {}) override
    {
        messages << text;
        if (closed)
            closed();
    }
    void ask(const QString &text, std::function<void(bool)> answered = {}) override
    {
        questions << text;
        const bool yes = answers.isEmpty() ? false : answers.takeFirst();
        if (answered)
            answered(yes);
    }

    QStringList messages;
    QStringList questions;
    QList<bool> answers;
};
