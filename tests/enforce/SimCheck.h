#pragma once

#include "EnforceFixture.h"
#include "SimServer.h"

#include <QTest>

// Real check cycles between an engine and the simulator. The clock stands still unless the
// test moves it, as the check interval would between two ticks.
struct SimCheck
{
    TestEngine t;
    SimServer sim;
    qsizetype seen = 0;

    bool start(const QString &scenario)
    {
        if (!sim.start(QStringLiteral("map dm/mohdm1\n") + scenario))
            return false;
        if (!connectToSim(t, sim, 0.05))
            return false;
        Settings &s = t->settings;
        s.KickImpersonators = false;
        s.KickPing = false;
        s.KickBanned = false;
        s.StatusInterval = 1;
        return true;
    }

    void lists(const QString &file, const QByteArray &bytes) { EnforceFixture::writeList(t, file, bytes); }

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
