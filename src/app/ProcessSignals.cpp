#include "app/ProcessSignals.h"

#include "app/HangupReload.h"
#include "app/WindowLoad.h"
#include "core/Waits.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// [0] is read by the main thread, [1] written by the handler.
int stopPipe[2] = {-1, -1};
// A pipe of its own: a byte waiting in stopPipe already counts as a stop for the waits.
int hangupPipe[2] = {-1, -1};

void poke(int fd)
{
    const int saved = errno;
    const char byte = 1;
    // EAGAIN: the pipe is full, so the main thread has this signal to read already.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    errno = saved;
}

// Raised beside the stop's byte and lowered when the byte is read: the waits read it without a
// system call, a dozen times a check.
volatile std::sig_atomic_t stopRaised = 0;

void onStop(int)
{
    stopRaised = 1;
    poke(stopPipe[1]);
}
void onHangup(int) { poke(hangupPipe[1]); }

// Everything waiting in the pipe; true when there was anything.
bool drain(int fd)
{
    bool any = false;
    char bytes[512];
    for (;;) {
        const ssize_t got = ::read(fd, bytes, sizeof bytes);
        if (got > 0) {
            any = true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return any;
    }
}

void handle(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

} // namespace

bool ProcessSignals::install()
{
    // A write to a closed pipe or socket reports an error instead of ending the process; the
    // user signals mean nothing here and must not end it without the log's summary. A write
    // past a file-size limit then fails as on a full disk instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGUSR1, SIG_IGN);
    std::signal(SIGUSR2, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    if (stopPipe[0] >= 0)
        return true;
    if (::pipe2(stopPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    if (::pipe2(hangupPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    handle(SIGTERM, onStop);
    handle(SIGINT, onStop);
    handle(SIGHUP, onHangup);
    return true;
}

SignalActions::SignalActions(const WindowLoad &load, HangupReload &reload, Waits &waits, std::function<void()> close)
    : m_load(load), m_reload(reload), m_waits(waits), m_close(std::move(close))
{
    if (stopPipe[0] < 0)
        return;
    m_stopNotifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, this);
    m_waits.setStopWakeFd(stopPipe[0]);
    m_waits.setStopRaised(&stopRaised);
    connect(m_stopNotifier, &QSocketNotifier::activated, this, &SignalActions::stop);
    auto *hangups = new QSocketNotifier(hangupPipe[0], QSocketNotifier::Read, this);
    connect(hangups, &QSocketNotifier::activated, this, &SignalActions::hangup);
}

void SignalActions::stop()
{
    // First: the waits of a check in progress end now, so the close below is not held off.
    m_waits.requestStop();
    m_waits.setStopWakeFd(-1);
    m_waits.setStopRaised(nullptr);
    stopRaised = 0;
    drain(stopPipe[0]);
    m_stopNotifier->setEnabled(false);
    // Before start-up has loaded there is nothing to stop or store: start-up just ends.
    if (m_load.loaded())
        m_close();
    else
        m_waits.setClosing();
}

void SignalActions::hangup()
{
    if (!drain(hangupPipe[0]))
        return;
    // Before start-up has loaded no log is open and the lists may not have been read: the
    // reload waits for the end of start-up.
    if (!m_load.loaded()) {
        m_hangupKept = true;
        return;
    }
    reloadOnce();
}

void SignalActions::startUpDone()
{
    if (m_hangupKept && m_load.loaded())
        reloadOnce();
}

void SignalActions::reloadOnce()
{
    m_hangupKept = false;
    if (!m_waits.closing())
        m_reload.reopenLogsAndReloadLists();
}
