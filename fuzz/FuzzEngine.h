#pragma once

// What every fuzz target shares: an engine on private directories, a frozen clock, silent
// dialogs and view, and a shutdown that is recorded instead of carried out. Nothing is bound
// and nothing drains, so no datagram leaves the process.

#include "FakeDialogs.h"
#include "FakeView.h"
#include "ManualClock.h"
#include "app/Assembly.h"
#include "core/Latin1.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

// An invariant the input broke: abort, so libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(condition)                                                                        \
    do {                                                                                             \
        if (!(condition)) {                                                                          \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                            \
        }                                                                                            \
    } while (0)

// One engine for the whole run, put back to its starting state before every input: building
// a fresh one each time (two rosters, a queue of 2049 entries) would cost most of the run.
class FuzzEngine
{
public:
    static FuzzEngine &instance()
    {
        static FuzzEngine fe;
        return fe;
    }

    Assembly &operator*() { return *engine; }
    Assembly *operator->() { return engine.get(); }

    // Everything an input can change, as a new engine has it.
    void reset()
    {
        Assembly &e = *engine;
        e.settings() = Settings();
        e.settings().FileLoc = m_workDir;
        e.stats() = Stats();
        ServerState &server = e.server();
        for (int i = 0; i <= m_rowsUsed; ++i) {
            server.Players[i] = PlayerRecord();
            server.ScanPlayers[i] = PlayerRecord();
        }
        m_rowsUsed = 0;
        server.PlayerCount = server.ScanCount = 0;
        server.prevmap.clear();
        e.output().clear();
        // A reply leaves the window's update queued for the event loop, which never runs here:
        // run it, or one queued call per input piles up and slows every later one.
        QCoreApplication::sendPostedEvents(&e.output());
        e.queue().clear();
        // Nothing here runs a drain or a hold: the queue is never left busy by an input.
        FUZZ_CHECK(!e.queue().busy());
        e.queue().forgetWaitingReply();
        e.transport().forgetReply();
        e.check().bInCheck = false;
        ListFiles &lists = e.lists();
        for (QStringList *list : {&lists.ServerMessages, &lists.HighPingMessages, &lists.BannedNames,
                                  &lists.BannedIPs, &lists.BadNames, &lists.ImmuneIPs})
            list->clear();
        lists.NextServerMessage = lists.NextHighPingMessage = 0;
        clock.set(Start);
        dialogs.messages.clear();
        endedWith.clear();
        // A record left by an earlier input would hide this one's.
        QFile::remove(workFile(QStringLiteral("ErrLog.txt")));
    }

    // The input wrote roster or scan rows up to this one: the next reset clears them.
    void usedRows(int row) { m_rowsUsed = std::clamp(std::max(m_rowsUsed, row), 0, int(ServerState::MaxPlayers)); }

    QString workFile(const QString &name) const { return m_workDir + name; }
    void writeWorkFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(workFile(name));
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    QByteArray readWorkFile(const QString &name) const
    {
        QFile file(workFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // No fault was trapped: nothing ended the process and ErrLog.txt was never written.
    void checkNoFault() const
    {
        FUZZ_CHECK(endedWith.isEmpty());
        FUZZ_CHECK(!QFile::exists(workFile(QStringLiteral("ErrLog.txt"))));
    }

    // One application for the whole run; the date and number formats do not follow the host.
    static void initialise(int *argc, char ***argv)
    {
        static QCoreApplication app(*argc, *argv);
        QLocale::setDefault(QLocale::c());
        instance();
    }

    static inline const QDateTime Start = QDateTime(QDate(2026, 12, 18), QTime(12, 0, 0));

    ManualClock clock{Start};
    FakeDialogs dialogs;
    FakeView view;
    QList<int> endedWith;
    std::unique_ptr<Assembly> engine;

private:
    FuzzEngine()
        // Memory-backed where the machine has it: the list targets write files at every input.
        : m_config(tempTemplate()), m_work(tempTemplate()), m_exe(tempTemplate())
    {
        FUZZ_CHECK(m_config.isValid() && m_work.isValid() && m_exe.isValid());
        m_workDir = m_work.path() + u'/';
        Assembly::Environment env;
        env.clock = &clock;
        env.dialogs = &dialogs;
        env.view = &view;
        env.configDir = m_config.path();
        env.exeDir = m_exe.path();
        env.dataDir = m_work.path() + QStringLiteral("/data");
        env.endProcess = [this](int code) { endedWith.append(code); };
        engine = std::make_unique<Assembly>(env);
        m_rowsUsed = ServerState::MaxPlayers;
        reset();
    }

    // scripts/fuzz.sh names a directory it removes afterwards: a run ended by a crash leaves
    // its directories behind.
    static QString tempTemplate()
    {
        QString base = qEnvironmentVariable("BRIMVALE_FUZZ_TMP");
        if (base.isEmpty())
            base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        QDir().mkpath(base);
        return base + QStringLiteral("/brimvale-fuzz-XXXXXX");
    }

    QTemporaryDir m_config;
    QTemporaryDir m_work;
    QTemporaryDir m_exe;
    QString m_workDir;
    int m_rowsUsed = 0;
};

inline QString fuzzText(const uint8_t *data, size_t size)
{
    return Latin1::fromBytes(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
}

// An input read front to back in pieces: a text behind its length (one byte, or two for long
// texts), a number of four bytes, a choice of one byte. Past the end everything is empty or 0.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    QString text(size_t max) { return take(byte() % (max + 1)); }
    QString longText(size_t max) { return take((byte() | size_t(byte()) << 8) % (max + 1)); }
    qint32 number()
    {
        quint32 value = 0;
        for (int i = 0; i < 4; ++i)
            value |= quint32(byte()) << (8 * i);
        return static_cast<qint32>(value);
    }
    int pick(int count) { return count > 0 ? byte() % count : 0; }

private:
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    QString take(size_t n)
    {
        n = std::min(n, m_size - m_at);
        const QString text = fuzzText(m_data + m_at, n);
        m_at += n;
        return text;
    }

    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};
