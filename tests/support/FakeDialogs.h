#pragma once

#include "core/Dialogs.h"

#include <QStringList>

// Records every message box; answers questions from a script (No when it runs out).
class FakeDialogs : public Dialogs
{
public:
    void message(const QString &text) override { messages << text; }
    bool ask(const QString &text) override
    {
        questions << text;
        return answers.isEmpty() ? false : answers.takeFirst();
    }

    QStringList messages;
    QStringList questions;
    QList<bool> answers;
};
