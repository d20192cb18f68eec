#pragma once

#include "SimServer.h"
#include "TestEngine.h"

#include "core/Latin1.h"

#include <QFile>
#include <QStringList>

// Whole check cycles between an engine and the simulator, and what a hostile or failing server
// must never achieve: a fault, a record in ErrLog.txt, a message box.
struct SimRun
{
    TestEngine t;
    SimServer sim;
    qsizetype seen = 0;

    // The simulator on map dm/mohdm1 with the scenario; every check asks for the full status;
    // only the banned-player rule is on, with "Cheater" banned.
    bool start(const QString &scenario, double commandDelay = 0.1, const QStringList &simArguments = {})
    {
        if (!sim.start(QStringLiteral("map dm/mohdm1\n") + scenario, simArguments))
            return false;
        if (!connectToSim(t, sim, commandDelay))
            return false;
        Settings &s = t->settings;
        s.KickBanned = true;
        s.KickPing = false;
        s.KickImpersonators = false;
        s.StatusInterval = 1;
        list(QStringLiteral("banned.txt"), "\r\nCheater");
        return true;
    }

    void list(const QString &file, const QByteArray &bytes)
    {
        t.writeWorkFile(file, bytes);
        t->lists.loadAll();
    }

    // SaveLog on with the server log open.
    void openLog()
    {
        t->settings.SaveLog = true;
        t->serverLog.OpenServerLog();
    }

    // One tick of the check timer.
    void check() { t->check.timKickcheck_Timer(); }

    // What the simulator received since the last call, one entry per datagram.
    QStringList received()
    {
        const QStringList all = sim.commands();
        const QStringList fresh = all.mid(seen);
        seen = all.size();
        return fresh;
    }

    // "" while the engine is still running untroubled; otherwise what went wrong.
    QString trouble() const
    {
        if (!t.endedWith.isEmpty())
            return QStringLiteral("the process was ended");
        if (QFile::exists(t.workFile(QStringLiteral("ErrLog.txt"))))
            return QStringLiteral("ErrLog.txt: ") + t.readWorkFile(QStringLiteral("ErrLog.txt"));
        if (!t.dialogs.messages.isEmpty())
            return QStringLiteral("message box: ") + t.dialogs.messages.join(u'|');
        return {};
    }

    int outputCount(const QString &text) const { return static_cast<int>(t.engine->output.text().count(text)); }
};

inline QString kickedFor(const QString &name, const QString &reason)
{
    return QStringLiteral("say [Brimvale]: Kicked ") + name + QStringLiteral(" for ") + reason + u'.';
}

inline QByteArray bytes(const QString &latin1) { return Latin1::toBytes(latin1); }
