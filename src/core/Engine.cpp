#include "core/Engine.h"

#include "core/Dialogs.h"
#include "core/MainView.h"
#include "core/SystemClock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <poll.h>
#include <thread>

namespace {

class SilentDialogs : public Dialogs
{
public:
    void message(const QString &) override {}
    bool ask(const QString &) override { return false; }
};

constexpr double SecondsPerDay = 86400.0;

} // namespace

Engine::Engine(Environment env)
    : store(env.configDir), errors(*this), serverLog(*this), transport(*this), queue(*this), parser(*this),
      merge(*this), status(*this), lists(*this), variables(*this), announcer(*this), kicks(*this), rules(*this),
      impersonators(*this),
      banExpiry(settings, lists, serverLog, output), bans(*this), check(*this), app(*this), m_env(std::move(env)),
      m_ownClock(m_env.clock ? nullptr : std::make_unique<SystemClock>()),
      m_clock(m_env.clock ? m_env.clock : m_ownClock.get()), health(*m_clock), history(*m_clock, settings, errors),
      statusFile(*m_clock, settings, stats, health)
{
    setDialogs(m_env.dialogs);
    setView(m_env.view);
    if (!m_env.endProcess)
        m_env.endProcess = [](int code) { std::_Exit(code); };
    if (!m_env.printLine)
        m_env.printLine = [](const QString &line) {
            const QByteArray bytes = QStringLiteral("Brimvale: %1\n").arg(line).toLocal8Bit();
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
            std::fflush(stderr);
        };
    connect(&history, &History::recorded, this, &Engine::showActionCounts);
    connect(&banExpiry, &BanExpiry::banExpired, this, [this](const QString &list, const QString &entry) {
        if (list == BanExpiry::AddressesList)
            history.banExpired(QString(), entry);
        else
            history.banExpired(entry, QString());
    });
}

void Engine::showActionCounts()
{
    view().setActionCounts(QStringLiteral("Since start: ") + QString::number(history.kicks()) + QStringLiteral(" kicked, ")
                           + QString::number(history.bans()) + QStringLiteral(" banned"));
}

Engine::~Engine() = default;

void Engine::setView(MainView *view)
{
    if (!view) {
        if (!m_ownView)
            m_ownView = std::make_unique<MainView>();
        view = m_ownView.get();
    }
    m_view = view;
}

void Engine::setDialogs(Dialogs *dialogs)
{
    if (!dialogs) {
        if (!m_ownDialogs)
            m_ownDialogs = std::make_unique<SilentDialogs>();
        dialogs = m_ownDialogs.get();
    }
    m_dialogs = dialogs;
}

void Engine::endProcess(int code)
{
    serverLog.closeWithoutSummary();
    m_env.endProcess(code);
}

QString Engine::defaultFileLoc() const
{
    // Beside the executable when that directory can be written, as in a build or an unpacked
    // folder. An installed program (PREFIX/bin/brimvale) keeps its files in the per-user data
    // directory, also when its folder is writable, as it is for root.
    const QFileInfo exe(m_env.exeDir);
    const bool installed = exe.fileName() == u"bin";
    if (!m_env.exeDir.isEmpty() && !installed && exe.isDir() && exe.isWritable())
        return QDir(m_env.exeDir).absolutePath() + u'/';
    QString data = m_env.dataDir;
    if (data.isEmpty())
        data = QDir::homePath() + "/.local/share/brimvale";
    // Made private: it will hold player addresses and the server log.
    if (!QFileInfo::exists(data) && QDir().mkpath(data))
        QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QDir(data).absolutePath() + u'/';
}

void Engine::requestStop()
{
    if (m_stopPending)
        return;
    m_stopPending = true;
    emit stopRequested();
}

bool Engine::stopPending() const
{
    if (!m_stopPending && m_stopWakeFd >= 0) {
        // The signal may have come while no event could run: its byte is still unread.
        pollfd wake{m_stopWakeFd, POLLIN, 0};
        if (::poll(&wake, 1, 0) > 0)
            m_stopPending = true;
    }
    return m_stopPending;
}

// Both waits measure their length on a monotonic timer and follow the clock only for the
// midnight rule: when the clock's seconds since midnight fall below the start, the wait starts
// over from the roll-over. A slice never reaches past midnight, so the restart happens there.
namespace {

template <typename Sleep, typename Over>
void waitFor(const Clock &clock, double dblSecs, Sleep sleep, Over over)
{
    if (!(dblSecs > 0))
        return;
    double start = clock.secondsSinceMidnight();
    QElapsedTimer elapsed;
    elapsed.start();
    while (!over()) {
        const double now = clock.secondsSinceMidnight();
        if (now < start) {
            start = now;
            elapsed.restart();
        }
        const double remaining = dblSecs - elapsed.nsecsElapsed() / 1e9;
        if (remaining < 0)
            break;
        const double slice = std::min(remaining, SecondsPerDay - now);
        const int ms = std::max(1, static_cast<int>(std::ceil(slice * 1000.0)));
        if (!sleep(ms))
            break;
    }
}

} // namespace

void Engine::WaitSecs(double dblSecs)
{
    waitFor(
        clock(), dblSecs,
        [this](int ms) {
            QEventLoop loop;
            bool fired = false;
            QTimer::singleShot(ms, Qt::PreciseTimer, &loop, [&] {
                fired = true;
                loop.quit();
            });
            // A stop that comes while waiting ends this wait and every one it is nested in.
            connect(this, &Engine::stopRequested, &loop, &QEventLoop::quit);
            loop.exec();
            // After the application's exit every nested loop returns at once: stop waiting.
            return fired;
        },
        [this] { return m_closing || stopPending(); });
}

void Engine::SpinWaitSecs(double dblSecs)
{
    waitFor(
        clock(), dblSecs,
        [this](int ms) {
            if (m_stopWakeFd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                return true;
            }
            // Sleeps as long, but wakes as soon as a stop is asked for.
            // An interrupted sleep goes round again; the loop sees a stop itself.
            pollfd wake{m_stopWakeFd, POLLIN, 0};
            return ::poll(&wake, 1, ms) <= 0;
        },
        [this] { return m_closing || stopPending(); });
}
