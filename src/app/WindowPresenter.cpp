/*
 * Turns edits and clicks in the main window into settings, server messages and calls on the
 * operation, and turns roster, statistics and check progress into what the view shows. A roster
 * refresh goes through showPlayers to refreshGrid, which updates one kept grid in place and notes
 * which rows changed, so that unchanged cells keep their strings. A progress report sets the state
 * of the bar, which showProgress draws and a one-second timer then moves. When the view does not
 * show the grid or the bar, the missed change is remembered in flags, and catchUp must be called
 * once the view is back to draw it.
 */
#include "app/WindowPresenter.h"

#include "app/Operation.h"
#include "app/SettingsLife.h"
#include "core/ActivityOutput.h"
#include "core/Latin1.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/SharedText.h"
#include "core/Stats.h"
#include "core/TextFormats.h"
#include "core/Twips.h"
#include "enforce/AdminActions.h"
#include "enforce/CheckCycle.h"
#include "link/Transport.h"
#include "state/RosterMerge.h"
#include "state/ServerState.h"
#include "state/StatusRequest.h"

#include <QHostAddress>
#include <algorithm>
#include <climits>

namespace {

const QString crlf = QStringLiteral("\r\n");

} // namespace

WindowPresenter::WindowPresenter(Settings &settings, StatusRequest &status, Transport &transport, AdminActions &admin,
                                 SettingsLife &settingsLife, Operation &operation, ActivityOutput &output, const ViewSlot &view)
    : m_settings(settings), m_status(status), m_transport(transport), m_admin(admin), m_settingsLife(settingsLife), m_operation(operation),
      m_output(output), m_view(view)
{
    // One timeout a second, so the count of ticks can be read as seconds against a range that is
    // also in seconds.
    m_progressTimer.setInterval(1000);
    QObject::connect(&m_progressTimer, &QTimer::timeout, &m_progressTimer, [this] { progressTick(); });
}

// Tries the text as a literal address first and as a host name second. Blanks around it are
// ignored for the test, and an empty text is refused.
bool WindowPresenter::readsAsHost(const QString &text)
{
    const QString host = Latin1::trimBlanks(text);
    // 253 characters is the longest a host name can be in text form, 63 the longest for one label.
    if (host.isEmpty() || host.size() > 253)
        return false;
    if (QHostAddress().setAddress(host))
        return true;
    // A host name: dot-separated labels of letters, digits and hyphens, none starting or
    // ending with a hyphen. One whose first three labels are numbers is an address mistyped
    // (127.0.0.1h, 10.0.0.300), and a name never ends in a label of digits alone.
    const QStringList labels = host.split(u'.');
    // True for an empty label as well, so it is called after the loop has refused those.
    const auto digits = [](const QString &label) {
        return std::all_of(label.cbegin(), label.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    for (const QString &label : labels) {
        // split() keeps empty parts, so "a..b" and a name with a dot at its end fail here.
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        // isLetterOrNumber() also accepts letters outside ASCII; the bound of 0x80 shuts them out.
        for (const QChar c : label)
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-')
                return false;
    }
    if (digits(labels.last()))
        return false;
    return !(labels.size() >= 3 && digits(labels.at(0)) && digits(labels.at(1)) && digits(labels.at(2)));
}

void WindowPresenter::hostEdited(const QString &text)
{
    // An edit that ends with the text unchanged causes neither a notice nor a new lookup.
    if (text == m_settings.Host)
        return;
    if (!readsAsHost(text)) {
        m_output.append(QStringLiteral("Not a server address or host name: \"") + text
                        + QStringLiteral("\"; still talking to ") + m_settings.Host + crlf);
        return;
    }
    m_settings.Host = text;
    // Looked up now, in the background, so that the next send finds the address ready.
    m_transport.resolveHost();
}

void WindowPresenter::portEdited(const QString &text)
{
    // A box that holds no port number leaves the port as it was. Read as the transport reads
    // the box, so the stored port is the one a send uses.
    int port = 0;
    // The range is tested after the conversion has succeeded; 1 and 65535 are accepted, 0 and
    // 65536 are not.
    if (!Numbers::toInt32(text, &port) || port < 1 || port > 65535) {
        m_output.append(QStringLiteral("Not a port number: \"") + text + QStringLiteral("\"; still talking to port ")
                        + QString::number(m_settings.Port) + crlf);
        return;
    }
    m_transport.setServerPort(text);
    m_settings.Port = port;
}

void WindowPresenter::passwordEdited(const QString &text) { m_settings.Pwd = text; }
void WindowPresenter::voiceEdited(const QString &text) { m_settings.Voice = text; }
void WindowPresenter::saveSettingsTicked(bool ticked) { m_settingsLife.chkSettings_Click(ticked); }

void WindowPresenter::trayTicked(bool ticked)
{
    m_settings.SysTray = ticked;
    m_view->setTrayActive(ticked);
}

bool WindowPresenter::minimisesToTray() const { return m_settings.SysTray; }

void WindowPresenter::windowResized(QSize outerSize)
{
    Twips::storeWindowSize(m_settings, outerSize, m_view->dotsPerInch());
}

void WindowPresenter::startOrStop() { m_operation.cmdStart_Click(); }

void WindowPresenter::askStatus(bool full)
{
    m_status.sendStatus(full ? QStringLiteral("status") : QStringLiteral("getStatus"));
}

void WindowPresenter::askServerInfo() { m_transport.UDPClient_SendMessage(QStringLiteral("serverinfo"), true, true); }

void WindowPresenter::say(const QString &text)
{
    m_transport.UDPClient_SendMessage("say " + Latin1::trimBlanks(text), true, true);
}

void WindowPresenter::kickSelected() { m_admin.kickSelected(); }
void WindowPresenter::kickAndBanSelected() { m_admin.kickAndBanSelected(); }


const QStringList &WindowPresenter::gridHeader()
{
    // Built at the first call and shared from then on. The order is tied to the widths in
    // refreshGrid, where index 1 is the name and index 4 the address; a column moved here must
    // move there too.
    static const QStringList header{QStringLiteral("Client"), QStringLiteral("Name"),   QStringLiteral("Ping"),
                                    QStringLiteral("Score"),  QStringLiteral("IP"),     QStringLiteral("Joined"),
                                    QStringLiteral("Status"), QStringLiteral("Warn")};
    return header;
}

// Fills the cache up to the number asked for: with m_warnPasses at "/3" and an empty cache, 2
// makes "0/3", "1/3" and "2/3" and returns the last. The reference should be used before the next
// call, which may grow the vector or overwrite m_warnOther.
const QString &WindowPresenter::warnText(int strikes)
{
    // Bounds the cache, so that a very large count does not make a string for each number below
    // it.
    constexpr int Kept = 64;
    if (strikes < 0 || strikes >= Kept) {
        m_warnOther = QString::number(strikes) + m_warnPasses;
        return m_warnOther;
    }
    while (m_warn.size() <= size_t(strikes))
        m_warn.push_back(QString::number(m_warn.size()) + m_warnPasses);
    return m_warn[size_t(strikes)];
}

PlayerGrid WindowPresenter::playerGrid()
{
    // A copy, so that allRows is set for the caller alone and not in the kept grid.
    PlayerGrid grid = refreshGrid(nullptr);
    grid.allRows = true;
    // The rows made here are not the view's: it is handed all of them next time.
    m_gridAttachment = 0;
    return grid;
}

// Compares the roster with the grid last made and rewrites the cells that differ. A null change
// means that nothing is known of the merge, and all scanned cells are compared.
const PlayerGrid &WindowPresenter::refreshGrid(const RosterChange *change)
{
    const ServerState &server = m_status.roster();
    const int count = std::clamp(server.PlayerCount, 0, ServerState::MaxPlayers);
    PlayerGrid &grid = m_grid;
    if (grid.header.isEmpty())
        grid.header = gridHeader();
    grid.changedRows.clear();
    // change tells of the last merge alone; after a refresh that made no rows, earlier differences
    // would be missed if it were used.
    if (m_gridStale)
        change = nullptr;
    m_gridStale = false;

    // The limit is part of each Warn text: when it goes from 3 to 4, "2/3" must become "2/4"
    // although the strikes are the same.
    const QString passes = u'/' + QString::number(m_settings.PingPasses);
    bool warnAll = false;
    if (m_warnPasses != passes) {
        m_warnPasses = passes;
        m_warn.clear();
        warnAll = true;
    }
    // Indexed by roster slot, which starts at 1, hence the extra element; m_strikes is indexed by
    // row, from 0.
    if (m_joined.size() <= size_t(count))
        m_joined.resize(size_t(count) + 1);
    if (m_strikes.size() < size_t(count))
        m_strikes.resize(size_t(count));
    // Taken before the resize, which would lose the old row count; rows past it are new and have
    // nothing to compare with.
    const qsizetype kept = std::min<qsizetype>(count, grid.rows.size());
    grid.rows.resize(count);
    PlayerRow *const rows = grid.rows.data();
    // Written only where it reads otherwise, so an unchanged cell stays the string shown. A
    // cell made from the roster's string is most often that very string still.
    const auto give = [](QString &cell, const QString &text) {
        if (SharedText::equal(cell, text))
            return false;
        cell = text;
        return true;
    };
    using Cell = RosterChange::Cell;
    constexpr quint16 everyCell = 0xFFFF;
    qsizetype longestName = 0;
    qsizetype longestIP = 0;
    for (int i = 1; i <= count; ++i) {
        const PlayerRecord &p = server.Players[size_t(i)];
        PlayerRow &row = rows[i - 1];
        Joined &joined = m_joined[size_t(i)];
        const QTime joinTime = p.JoinTime.time();
        const bool fresh = i > kept;
        bool changed = fresh;
        // made is needed because a default QTime equals an invalid join time, and the text would
        // then not be formatted the first time.
        if (!joined.made || joined.time != joinTime) {
            joined = {true, joinTime, TextFormats::longTime(joinTime)};
            // The |= evaluates its right side even when changed is already true, so the cell is
            // still written; a || would skip it.
            changed |= give(row.joined, joined.text);
        } else if (fresh) {
            // The slot's text is still right, but the row was just added and has none yet.
            row.joined = joined.text;
        }
        // The scanned cells the merge says differ, when the row shows the player it showed.
        quint16 cells = everyCell;
        // The mask holds only if this row showed the same slot before the merge; otherwise the
        // cells belong to another player and are all compared.
        if (!fresh && change && size_t(i) <= change->rows.size() && change->rows[size_t(i - 1)].was == i)
            cells = change->rows[size_t(i - 1)].cells;
        if (cells & Cell::Slot)
            changed |= give(row.client, p.ClientNum);
        if (cells & Cell::Name)
            changed |= give(row.name, p.Name);
        if (cells & Cell::Ping)
            changed |= give(row.ping, p.Ping);
        if (cells & Cell::Score)
            changed |= give(row.score, p.Score);
        if (cells & Cell::Address)
            changed |= give(row.address, p.IP);
        // Compared on each pass, as the mask is not consulted for the status.
        changed |= give(row.status, p.Status);
        int &strikes = m_strikes[size_t(i - 1)];
        // A new row is included because m_strikes may still hold the number of a row that stood
        // here when the roster was longer.
        if (fresh || warnAll || strikes != p.PingStrikes || p.PingStrikes < 0 || p.PingStrikes >= 64) {
            strikes = p.PingStrikes;
            changed |= give(row.warn, warnText(p.PingStrikes));
        }
        row.player = i;
        // New rows are left out of changedRows; they show in the larger row count.
        if (changed && !fresh)
            grid.changedRows.append(i - 1);
        // Measured over unchanged rows too, since the widths are worked out afresh on each pass.
        longestName = std::max(longestName, row.name.size());
        longestIP = std::max(longestIP, row.address.size());
    }
    // The least widths in twips, as the layout was drawn; the name and address columns as
    // wide as their longest entry.
    QList<int> widths{500, 950, 500, 550, 950, 1000, 550, 550};
    // 100 twips a character: a longest name of 12 gives 1200, one of 4 gives 400. The 950 stands
    // when no row has a name. The cap keeps the cast to int in range.
    if (longestName > 0)
        widths[1] = int(std::min<qsizetype>(longestName * 100, INT_MAX));
    if (longestIP > 0)
        widths[4] = int(std::min<qsizetype>(longestIP * 100, INT_MAX));
    // A twip is 1/1440 inch, so at 96 dots per inch 1200 twips come to 80 pixels.
    const double dpi = m_view->dotsPerInch();
    grid.leastWidths.resize(widths.size());
    for (qsizetype c = 0; c < widths.size(); ++c)
        grid.leastWidths[c] = Twips::toPixels(widths[c], dpi);
    return grid;
}

void WindowPresenter::showPlayers()
{
    MainView &view = *m_view;
    // Besides noting that a refresh is owed, this marks the grid stale, because the change of this
    // merge is not applied to it.
    if (!view.showsPlayers()) {
        m_behind = true;
        m_gridStale = true;
        return;
    }
    m_behind = false;
    // A reference to m_grid, so the allRows set below reaches the view through it.
    const PlayerGrid &grid = refreshGrid(m_status.refreshChange());
    // A view that was not handed the grid before knows none of its rows.
    m_grid.allRows = m_gridAttachment != m_view.attachments();
    m_gridAttachment = m_view.attachments();
    view.showPlayers(grid);
    const Stats &stats = m_status.stats();
    const StatusRequest::PingFigures &pings = m_status.pings();
    const auto n = [](qint64 v) { return QString::number(v); };
    view.showServerStats("Players (C/T): " + n(stats.players) + " / " + n(stats.totalplayers),
                         "Ping (L/H): " + n(pings.lowest) + " / " + n(pings.highest),
                         "Ping (Avg/999): " + n(stats.avgping) + " / " + n(pings.unanswered),
                         "Map (C/T): " + stats.map + " / " + n(stats.totalmaps));
}

void WindowPresenter::rosterRefreshed(bool scanMerged)
{
    showPlayers();
    // Not tied to showsPlayers(), so the tool tip stays current while the grid is hidden.
    if (scanMerged)
        showTrayToolTip();
}

void WindowPresenter::showTrayToolTip()
{
    const Stats &s = m_status.stats();
    const auto n = [](int v) { return QString::number(v); };
    m_view->setTrayToolTip("Players:" + n(s.players) + u'/' + n(s.totalplayers) + crlf + "Map:" + s.map + crlf
                           + "Checks:" + n(s.checks) + crlf
                           + "Kicks:" + n(s.pingkicks + s.bankicks + s.tkkicks + s.otherkicks) + crlf
                           + "Bans:" + n(s.banadds));
}

void WindowPresenter::catchUp()
{
    // An active timer means the bar is already moving and needs nothing. A stopped one matters if
    // seconds should be counting, or if a change to full or resting was missed.
    if (!m_view->showsProgress())
        m_progressTimer.stop();
    else if (!m_progressTimer.isActive() && (m_bar == Bar::Counting || m_progressBehind)) {
        // The seconds gone while the view was away count at once.
        if (m_bar == Bar::Counting)
            m_progressCount = std::max(m_progressCount, m_operation.checks().secondsCounted());
        showProgress();
    }
    // Without a missed refresh the grid the view holds is still current.
    if (m_view->showsPlayers() && m_behind)
        showPlayers();
}

void WindowPresenter::checkProgressed(CheckCycle::Progress progress)
{
    using Progress = CheckCycle::Progress;
    // Stopped in all cases, so that when showProgress starts it again the first second is a whole
    // one, counted from this change.
    m_progressTimer.stop();
    switch (progress) {
    case Progress::Started:
        // The range is taken at the start; a new interval shows from the next one.
        m_progressMin = 0;
        // Milliseconds to seconds, the unit of the count: 30000 gives a bar that ends at 30.
        m_progressMax = static_cast<float>(m_operation.checks().checkInterval()) / 1000.0f;
        m_view->setProgressRange(m_progressMin, m_progressMax);
        m_bar = Bar::Counting;
        m_progressCount = 0;
        break;
    case Progress::Checking:
        m_bar = Bar::Full;
        break;
    case Progress::Counting:
        // A check of its own (a tick asked for while stopped) leaves the bar empty.
        m_bar = m_operation.running() ? Bar::Counting : Bar::Resting;
        m_progressCount = 0;
        break;
    case Progress::Stopped:
        m_bar = Bar::Resting;
        m_progressCount = 0;
        break;
    }
    showProgress();
}

void WindowPresenter::progressTick()
{
    // The seconds that pass from here on are not ticked; catchUp takes them from the check cycle's
    // own count.
    if (!m_view->showsProgress()) {
        m_progressTimer.stop();
        return;
    }
    ++m_progressCount;
    showProgress();
}

void WindowPresenter::showProgress()
{
    MainView &view = *m_view;
    if (!view.showsProgress()) {
        m_progressTimer.stop();
        m_progressBehind = true;
        return;
    }
    m_progressBehind = false;
    switch (m_bar) {
    case Bar::Resting:
        view.setProgressValue(m_progressMin);
        break;
    case Bar::Full:
        view.setProgressValue(m_progressMax);
        break;
    case Bar::Counting: {
        // A late check tick lets the count run past the bar; it then stays full.
        const double value = m_progressCount;
        // With a range of 0 to 30, a count of 33 shows as 30. Before the first start both ends are
        // 0, and the count is passed as it is.
        view.setProgressValue(m_progressMax > m_progressMin ? std::clamp(value, m_progressMin, m_progressMax) : value);
        // start() on a running timer would begin its second again, so one that runs is left alone.
        if (!m_progressTimer.isActive())
            m_progressTimer.start();
        break;
    }
    }
}
