#pragma once

#include <QString>

// Message boxes, titled "Brimvale". The window implements them; tests script the answers.
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // OK only.
    virtual void message(const QString &text) = 0;
    // Yes and No; true for Yes.
    virtual bool ask(const QString &text) = 0;
};
