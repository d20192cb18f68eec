#pragma once

#include <QObject>
#include <functional>

class HangupReload;
class QSocketNotifier;
class Waits;
class WindowLoad;

// SIGTERM, SIGINT and SIGHUP, the same for the window and for brimvaled. A handler only writes
// one byte to a pipe of its own and never blocks: when the pipe is full the signal is pending
// already. The main thread reads whatever is there and acts once, however many signals came.
namespace ProcessSignals {

// First thing in main once it is to start (the options that answer and end keep the default
// actions), before anything that takes time: from here on a signal waits in its pipe until the
// program can act on it, instead of ending the process. The signals that mean
// nothing here are ignored. False when the pipes cannot be made (the defaults then stay).
bool install();

} // namespace ProcessSignals

// What the two programs do when the signals' bytes arrive.
class SignalActions : public QObject
{
public:
    // load: whether start-up has loaded; reload: what a hangup does. close: what Quit does; the
    // window closes itself, brimvaled stores and ends.
    SignalActions(const WindowLoad &load, HangupReload &reload, Waits &waits, std::function<void()> close);

    // Start-up is over: a hangup that came before the logs and the lists were ready is acted
    // on now.
    void startUpDone();

private:
    void stop();
    void hangup();
    void reloadOnce();

    const WindowLoad &m_load;
    HangupReload &m_reload;
    Waits &m_waits;
    std::function<void()> m_close;
    QSocketNotifier *m_stopNotifier = nullptr;
    bool m_hangupKept = false;
};
