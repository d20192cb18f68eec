#pragma once

#include "core/ErrorLog.h"

#include <QString>
#include <functional>

class Dialogs;
class Waits;

// The owner of the process's end when the program cannot go on: a fault, a refused working
// folder. The administrator reads why, and once the box is closed (at once where no one can
// close it) the process ends with 1.
class ProcessEnd : public FatalFaults
{
public:
    // end closes what must be closed and ends the process (a test records it instead).
    ProcessEnd(Dialogs &dialogs, Waits &waits, std::function<void(int)> end);

    void fatal(const QString &message) override;
    // The working folder refused at start: nothing waits or is sent meanwhile either.
    void refuse(const QString &message);

private:
    Dialogs &m_dialogs;
    Waits &m_waits;
    std::function<void(int)> m_end;
};
