#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include "link/SrvCmd.h"

class Clock;

// What the checks see of the server: answering, silent, or refusing the rcon password.
// Fed the replies as they come and told where each check begins and ends; it changes state
// only at the end of a check, and says so only when the state is new.
class ServerHealth
{
public:
    // NoPlayerList: the server answers, yet check after check no status reply could be read
    // (cut short, garbled, drowned in what only looks like replies): no rule can run.
    enum class State { Unknown, Answering, NotAnswering, WrongPassword, NoPlayerList };
    // Checks in a row without any reply before the server counts as not answering; as many
    // answered checks without a usable player list make it NoPlayerList.
    static constexpr int SilentChecks = 3;
    static inline const QString BadPassword = QStringLiteral("Bad rconpassword.");

    explicit ServerHealth(const Clock &clock) : m_clock(clock) {}

    void checkStarted();
    // Every reply datagram taken in, as text.
    void replyArrived(QStringView text);
    // A datagram the transport took in: a reply's bytes as text; the "(no connection)"
    // notice is none.
    void replyTaken(const ReplyDatagram &datagram);
    // True when the check just ended changed the state. scanAsked: the check asked for the
    // player list; scanUsable: its reply was read.
    bool checkEnded(bool scanAsked = false, bool scanUsable = false);

    State state() const { return m_state; }
    // When the state began: for not answering, the first check that went without a reply.
    QDateTime since() const { return m_since; }
    bool trouble() const
    {
        return m_state == State::NotAnswering || m_state == State::WrongPassword || m_state == State::NoPlayerList;
    }

    // "answering", "not answering", "wrong rcon password", "answering, but no usable player
    // list"; "unknown" before the first check.
    static QString stateName(State state);
    // The line that tells of the change: "Server not answering since 19:20:05 (...)".
    QString changeText() const;
    // For the window and the tray: "Server: not answering since 19:20".
    QString shortText() const;

private:
    const Clock &m_clock;
    State m_state = State::Unknown;
    State m_before = State::Unknown;
    QDateTime m_since;
    QDateTime m_firstSilent;
    QDateTime m_checkStart;
    int m_silentChecks = 0;
    int m_unusableChecks = 0; // answered checks in a row whose player list could not be read
    QDateTime m_firstUnusable;
    bool m_inCheck = false;
    bool m_reply = false;
    bool m_badPassword = false;
    bool m_goodRcon = false;
};
