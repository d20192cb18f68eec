#pragma once

#include "SimServer.h"
#include "TestEngine.h"

#include "core/Latin1.h"

#include <QFile>
#include <QStringList>
#include <QTest>

// Whole check cycles between an engine and the simulator. The clock stands still unless the
// test moves it, as the check interval would between two ticks.
//
//     SimRun r;
//     QVERIFY2(r.start(QStringLiteral("add Bob num=0\n")), qPrintable(r.sim.errorString()));
//     r.list(QStringLiteral("banned.txt"), "Bob");
//     r.t->settings().KickBanned = true;
//     r.check();
//     QCOMPARE(r.received(), (QStringList{"status", kickedFor("Bob", "banned name"), "clientkick 0"}));
struct SimRun
{
    TestEngine t{TestEngine::Time::PacedBySim};
    SimServer sim;
    qsizetype seen = 0;

    ~SimRun() { t.paced.sim = nullptr; } // the simulator goes first

    // The simulator on map dm/mohdm1 with the scenario, the engine pointed at it; every check
    // asks for the full status; the banned-name, ping and impersonator rules are off.
    bool start(const QString &scenario, double commandDelay = 0.05, const QStringList &simArguments = {})
    {
        if (!sim.start(QStringLiteral("map dm/mohdm1\n") + scenario, simArguments))
            return false;
        t.paced.sim = &sim;
        if (!connectToSim(t, sim, commandDelay))
            return false;
        Settings &s = t->settings();
        s.KickBanned = false;
        s.KickPing = false;
        s.KickImpersonators = false;
        s.StatusInterval = 1;
        return true;
    }

    // A list file written and every list read again.
    void list(const QString &file, const QByteArray &bytes)
    {
        t.writeWorkFile(file, bytes);
        t->lists().loadAll();
    }

    // SaveLog on with the server log open.
    void openLog()
    {
        t->settings().SaveLog = true;
        t->serverLog().OpenServerLog();
    }

    // One tick of the check timer.
    void check() { t->check().timKickcheck_Timer(); }

    // What the simulator received since the last call, one entry per datagram.
    QStringList received()
    {
        const QStringList all = sim.commands();
        const QStringList fresh = all.mid(seen);
        seen = all.size();
        return fresh;
    }

    // "" while the engine is still running untroubled; otherwise what went wrong: a fault, a
    // record in ErrLog.txt, a message box.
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

    int outputCount(const QString &text) const { return static_cast<int>(t.engine->output().text().count(text)); }
};

// The run the reliability tests take: a slower pace, and only the banned-name rule on, with
// "Cheater" banned.
struct CheaterBannedRun : SimRun
{
    bool start(const QString &scenario, double commandDelay = 0.1, const QStringList &simArguments = {})
    {
        if (!SimRun::start(scenario, commandDelay, simArguments))
            return false;
        t->settings().KickBanned = true;
        list(QStringLiteral("banned.txt"), "\r\nCheater");
        return true;
    }
};

// The server log also holds every echo and reply; these look for whole entries among them.
inline int logCount(TestEngine &t, const QString &entry)
{
    return static_cast<int>(t.readWorkFile(QStringLiteral("servlog.txt")).count(u'\n' + entry + QStringLiteral("\r\n\r\n")));
}

// The entries, in this order, with anything between them; the first one missing, or "".
inline QString logMissing(TestEngine &t, const QStringList &entries)
{
    const QString text = t.readWorkFile(QStringLiteral("servlog.txt"));
    qsizetype from = 0;
    for (const QString &entry : entries) {
        const qsizetype at = text.indexOf(u'\n' + entry + QStringLiteral("\r\n\r\n"), from);
        if (at < 0)
            return entry;
        from = at + entry.size();
    }
    return {};
}

// One console command per datagram: no line break, no semicolon, and quotes only as the
// one pair around a kick's name.
inline void verifyOneCommandPerDatagram(const SimServer &sim)
{
    const QList<QByteArray> datagrams = sim.datagrams();
    QCOMPARE(datagrams.size(), sim.commands().size());
    for (const QByteArray &d : datagrams) {
        const QByteArray text = d.mid(5);
        QVERIFY2(!text.contains('\n') && !text.contains('\r') && !text.contains(';'), d.constData());
        const qsizetype quotes = text.count('"');
        QVERIFY2(quotes == 0 || (quotes == 2 && text.contains(" kick \"") && text.endsWith('"')), d.constData());
    }
}

inline QString kickedFor(const QString &name, const QString &reason)
{
    return QStringLiteral("say [Brimvale]: Kicked ") + name + QStringLiteral(" for ") + reason + u'.';
}

inline QByteArray bytes(const QString &latin1) { return Latin1::toBytes(latin1); }
