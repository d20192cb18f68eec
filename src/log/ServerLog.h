#pragma once

#include <QFile>
#include <QString>

class Engine;

// servlog.txt in the working directory: kept open between OpenServerLog and CloseServerLog,
// only ever appended to. Writers check SaveLog (and LogBrief) themselves.
class ServerLog
{
public:
    explicit ServerLog(Engine &engine) : m_engine(engine) {}

    static inline const QString Separator = QString(52, u'-');

    bool bLogOpen = false;

    void OpenServerLog();
    void WriteServerLog(const QString &text, bool stamp);
    void CloseServerLog();
    // A fault ends the process: the file is closed without its summary.
    void closeWithoutSummary();

private:
    void write(const QString &text);

    Engine &m_engine;
    QFile m_file;
};
