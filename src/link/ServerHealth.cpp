/*
 * Turns the replies seen during each check into one lasting state of the server, and words that
 * state for display. A check is bracketed by checkStarted and checkEnded; replies in between only
 * set flags, and checkEnded alone weighs them and moves the state. The flags last for one check,
 * while the two counters and their first dates carry over, so that a run of bad checks can be told
 * from a single one. The texts are built from the state, the one before it and the time it began.
 */
#include "link/ServerHealth.h"

#include "core/Clock.h"
#include "core/Latin1.h"

namespace {

// An rcon reply carries "print" after the four FF bytes (and the 01 the server puts first); a
// light status does not.
bool isRconReply(QStringView text)
{
    if (!text.startsWith(QStringView(u"\xFF\xFF\xFF\xFF")))
        return false;
    QStringView rest = text.sliced(4);
    if (rest.startsWith(u'\x01'))
        rest = rest.sliced(1);
    return rest.startsWith(u"print");
}

} // namespace

void ServerHealth::checkStarted()
{
    m_inCheck = true;
    m_checkStart = m_clock.now();
    m_reply = m_badPassword = m_goodRcon = false;
}

void ServerHealth::replyTaken(const ReplyDatagram &datagram)
{
    // A notice counted as a reply would end a run of silent checks.
    if (!datagram.isNotice())
        replyArrived(Latin1::fromBytes(datagram.bytes));
}

void ServerHealth::replyArrived(QStringView text)
{
    // A reply outside a check is dropped, so a late one cannot count for the next check.
    if (!m_inCheck)
        return;
    m_reply = true;
    // Tested first: a refusal that also has the "print" form must not pass as proof that the
    // password works.
    if (text.contains(BadPassword))
        m_badPassword = true;
    else if (isRconReply(text))
        m_goodRcon = true;
}

bool ServerHealth::checkEnded(bool scanAsked, bool scanUsable)
{
    if (!m_inCheck)
        return false;
    m_inCheck = false;
    // The time a check began: the state is dated from the check that showed it.
    const QDateTime now = m_checkStart;
    State next = m_state;
    if (!m_reply) {
        // Unusable checks count only in an unbroken run, and silence breaks it.
        m_unusableChecks = 0;
        // Only the first silent check of a run sets the date: with checks at 19:20:05, 19:20:35
        // and 19:21:05 all silent, the third changes the state, dated 19:20:05.
        if (m_silentChecks++ == 0)
            m_firstSilent = now;
        if (m_silentChecks >= SilentChecks)
            next = State::NotAnswering;
    } else {
        m_silentChecks = 0;
        // A check that did not ask for the list leaves the count alone, neither adding to it nor
        // clearing it.
        if (scanAsked && scanUsable)
            m_unusableChecks = 0;
        else if (scanAsked && m_unusableChecks++ == 0)
            m_firstUnusable = now;
        // One refusal is enough, with no run needed, and it outranks a missing player list.
        if (m_badPassword)
            next = State::WrongPassword;
        else if (m_unusableChecks >= SilentChecks)
            next = State::NoPlayerList;
        // A light status answers without the password: it cannot clear a refusal.
        else if (m_goodRcon || m_state != State::WrongPassword)
            next = State::Answering;
    }
    if (next == m_state)
        return false;
    // Saved before m_state is overwritten, as changeText words a recovery by it.
    m_before = m_state;
    m_state = next;
    m_since = next == State::NotAnswering ? m_firstSilent : next == State::NoPlayerList ? m_firstUnusable : now;
    return true;
}

QString ServerHealth::stateName(State state)
{
    switch (state) {
    case State::Answering:
        return QStringLiteral("answering");
    case State::NotAnswering:
        return QStringLiteral("not answering");
    case State::WrongPassword:
        return QStringLiteral("wrong rcon password");
    case State::NoPlayerList:
        return QStringLiteral("answering, but no usable player list");
    case State::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString ServerHealth::changeText() const
{
    // Empty while m_since is still unset; the Unknown text does not use it.
    const QString at = m_since.time().toString(QStringLiteral("HH:mm:ss"));
    switch (m_state) {
    case State::Answering:
        if (m_before == State::NoPlayerList)
            return QStringLiteral("Server answering with a usable player list again");
        return m_before == State::Unknown ? QStringLiteral("Server answering")
                                          : QStringLiteral("Server answering again");
    case State::NoPlayerList:
        return QStringLiteral("Server answering, but no usable player list since ") + at + QStringLiteral(" (")
               + QString::number(SilentChecks) + QStringLiteral(" checks in a row): no rule can run");
    case State::NotAnswering:
        return QStringLiteral("Server not answering since ") + at + QStringLiteral(" (no reply to ")
               + QString::number(SilentChecks) + QStringLiteral(" checks in a row)");
    case State::WrongPassword:
        return QStringLiteral("Server says wrong rcon password (\"") + BadPassword
               + QStringLiteral("\"): kicks, bans and announcements cannot work");
    case State::Unknown:
        break;
    }
    return QStringLiteral("Server not checked yet");
}

QString ServerHealth::shortText() const
{
    const QString at = m_since.time().toString(QStringLiteral("HH:mm"));
    switch (m_state) {
    case State::Answering:
        return QStringLiteral("Server: answering");
    case State::NotAnswering:
        return QStringLiteral("Server: not answering since ") + at;
    case State::WrongPassword:
        return QStringLiteral("Server: wrong rcon password since ") + at;
    case State::NoPlayerList:
        return QStringLiteral("Server: answering, but no usable player list since ") + at;
    case State::Unknown:
        break;
    }
    return QStringLiteral("Server: not checked yet");
}
