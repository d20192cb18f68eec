#include "app/Assembly.h"

#include "core/SystemClock.h"
#include "link/Framing.h"
#include "web/DaySvg.h"

#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

Clock *givenOr(Clock *given, std::unique_ptr<Clock> &own)
{
    if (given)
        return given;
    own = std::make_unique<SystemClock>();
    return own.get();
}

} // namespace

Assembly::Assembly(Environment env)
    : m_env(std::move(env)), m_clock(givenOr(m_env.clock, m_ownClock)),
      m_dialogs(m_env.dialogs ? m_env.dialogs : &m_silentDialogs), m_store(m_env.configDir), m_waits(*m_clock, m_env.waitTimer),
      m_processEnd(*m_dialogs, m_waits, [this](int code) { endProcess(code); }), m_errors(m_settings, *m_clock, m_processEnd),
      m_serverLog(m_settings, *m_clock, m_stats, m_errors), m_history(*m_clock, m_settings, m_errors), m_health(*m_clock),
      m_transport(m_settings, *m_clock, m_waits, m_env.hostLookup ? *m_env.hostLookup : m_systemLookup),
      m_queue(m_settings, m_transport, m_waits, m_errors, m_serverLog, m_output, m_view), m_merge(m_server, m_stats, m_errors),
      m_parser(m_server, m_stats, m_merge, *m_clock, m_errors),
      m_status(m_settings, m_queue, m_waits, m_parser, m_server, m_stats, m_output, m_serverLog),
      m_statusFile(*m_clock, m_settings, m_stats, m_health),
      m_healthReport(m_health, m_statusFile, m_serverLog, m_output, m_errors, m_view,
                   [this](const QString &line) { printLine(line); }),
      m_lists(m_settings, m_errors), m_variables(m_settings, m_stats, m_server, m_lists, *m_clock),
      m_announcer(m_settings, m_lists, m_variables, m_queue, m_output, m_serverLog, *m_clock, [this] { return m_operation.running(); }),
      m_banExpiry(m_settings, m_lists, m_serverLog, m_output, m_waits),
      m_listEditing(m_settings, m_lists, m_errors, *m_dialogs, [this](const QString &file) { m_banExpiry.listEdited(file); }),
      m_banWriter(m_lists, m_banExpiry, m_errors, [this](const QString &line) { printLine(line); }),
      m_bans(m_settings, m_server, m_stats, m_banWriter, m_history, m_serverLog, *m_clock),
      m_kickOutcomes(m_settings, m_server, m_stats, m_bans, m_history, m_serverLog),
      m_kicks(m_settings, m_server, m_lists, m_variables, m_queue, m_kickOutcomes, m_serverLog, *m_clock),
      m_rules(m_settings, m_server, m_stats, m_lists, m_kicks, m_output, m_serverLog, *m_clock),
      m_listUpkeep(m_settings, m_lists, m_banExpiry, m_output, m_serverLog, *m_clock),
      m_forceKick(m_settings, m_lists, m_queue, m_waits, m_rules, m_serverLog),
      m_checkRun(m_settings, m_stats, m_listUpkeep, m_forceKick, m_status, m_rules, m_queue, m_serverLog),
      m_check(m_checkRun, m_healthReport, m_queue, m_waits, m_output, m_view, *m_clock, [this] { return m_operation.running(); }),
      m_admin(m_server, m_kicks, m_bans, m_status, m_errors, *m_dialogs, m_view),
      m_console(m_settings, m_server, m_bans, m_queue, *m_dialogs),
      m_settingsLife(m_settings, m_store, m_lists, m_history, m_processEnd, m_output, m_serverLog,
                   SettingsLife::Folders{m_env.exeDir, m_env.dataDir}),
      m_operation(m_check, m_status, m_statusFile, m_settingsLife, m_serverLog, m_errors, m_view),
      m_firstRun(m_settings, m_store, m_settingsLife, m_lists, *m_dialogs),
      m_settingsInForce(m_settings, m_settingsLife, m_check, m_transport, m_announcer, m_serverLog, m_view),
      m_loadPreparation(m_settings, m_view, m_queue, m_transport, m_health, m_history, m_server, m_settingsInForce),
      m_windowLoad(m_loadPreparation, m_banExpiry, *m_clock, m_waits, m_serverLog, m_output, m_operation, m_errors),
      m_startUp(m_view, m_firstRun, m_settingsLife, m_waits, m_windowLoad),
      m_hangupReload(m_settings, m_store, m_settingsLife, m_settingsInForce, m_operation, m_lists, m_output, m_serverLog),
      m_shutdown(m_settings, m_settingsLife, m_operation, m_transport, m_waits, m_serverLog, m_view),
      m_presenter(m_settings, m_status, m_transport, m_admin, m_settingsLife, m_operation, m_output, m_view),
      m_players(m_settings, *m_clock, m_errors),
      m_aliases(m_settings, m_server, m_lists, m_players, m_kicks, m_bans, m_output, m_serverLog),
      m_statusData(m_settings, *m_clock, m_server, m_stats, m_health, m_history, m_statusFile),
      m_statusPage(m_settings, m_store, m_statusData, m_errors, [this](const QString &line) { printLine(line); }),
      m_notifier(m_settings, *m_clock, m_history, m_healthReport, m_health, m_announcer, m_serverLog, m_errors)
{
    m_view.set(m_env.view);
    // What the link sends and takes in, told to those who show, log and count it: the echo in
    // the box and the log once the datagram has gone, each reply's text after it; junk only
    // in the log's note. The queue has heard each reply first and the force kick hears it last.
    connect(&m_transport, &Transport::commandSent, this, [this](const SentCommand &command) {
        if (command.bShowText)
            m_output.appendEcho(command.Cmd, QStringLiteral("\r\n") + command.echo);
        m_serverLog.command(command.brief, command.echo);
    });
    connect(&m_transport, &Transport::replyTaken, this, [this](const ReplyDatagram &datagram) {
        if (!datagram.isNotice())
            m_view->setResponseTime(Framing::responseCaption(datagram.responseMs));
        m_health.replyTaken(datagram);
        m_output.appendReply(datagram.text);
        m_serverLog.reply(datagram.text);
    });
    connect(&m_transport, &Transport::junkIgnored, this, [this](const QString &note) { m_serverLog.note(note); });
    connect(&m_transport, &Transport::sendFailed, this,
            [this](const Fault &fault, const QString &strAppMsg) { m_errors.LogRecurring(fault, strAppMsg); });
    connect(&m_transport, &Transport::failed, this,
            [this](const Fault &fault, const QString &strAppMsg) { m_errors.LogError(fault, true, strAppMsg); });
    if (!m_env.endProcess)
        m_env.endProcess = [](int code) { std::_Exit(code); };
    if (!m_env.printLine)
        m_env.printLine = [](const QString &line) {
            const QByteArray bytes = QStringLiteral("Brimvale: %1\n").arg(line).toLocal8Bit();
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
            std::fflush(stderr);
        };
    connect(&m_history, &History::recorded, this, [this] { m_loadPreparation.showActionCounts(); });
    m_status.rosterRefreshed = [this](bool scanMerged) { m_presenter.rosterRefreshed(scanMerged); };
    m_check.progressed = [this](CheckCycle::Progress progress) { m_presenter.checkProgressed(progress); };
    // The players database: each accepted full scan in one commit, then the alias alerts.
    m_status.fullScanMerged = [this] {
        int count = 0;
        std::optional<int> ping;
        const QList<PlayerStore::Seen> seen = PlayerStore::seenIn(m_server, &count, &ping);
        if (m_players.recordScan(seen, count, ping))
            m_aliases.check();
    };
    connect(&m_history, &History::recorded, this, [this](const HistoryEntry &entry) { m_players.recordAction(entry); });
    // An alias alert is history (and so a notification) before its kick goes out.
    connect(&m_aliases, &AliasWatch::aliasSuspected, this,
            [this](const QString &message, const QString &name, const QString &address, const QString &slot) {
                m_history.record(AliasWatch::Action, slot, name, address, message);
            });
    // Opened (and its schema brought forward) as soon as events run, which is after the
    // settings are read; until there is a working folder it waits for the first scan.
    QTimer::singleShot(0, this, [this] { m_players.open(); });
    // The settings just read: the port the sends go to, the statistics begun anew, the page.
    m_settingsLife.settingsLoaded = [this] {
        m_transport.setServerPort(QString::number(m_settings.Port));
        m_status.ResetStats(m_clock->now());
        m_statusPage.apply();
    };
    // The players search on the status page; q is only ever a value the search binds.
    m_statusPage.addResource(QStringLiteral("/players.json"), [this](const QUrlQuery &query) {
        const QString text = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
        return StatusPage::json(QJsonObject{{QStringLiteral("players"), m_players.searchJson(text)}});
    });
    // The last 24 hours from the players database, drawn afresh at each request.
    m_statusPage.addResource(QStringLiteral("/day.svg"), [this](const QUrlQuery &) {
        const QDateTime to = DaySvg::dayEnd(m_clock->now());
        const QDateTime from = to.addSecs(-DaySvg::DaySecs);
        const QByteArray svg = DaySvg::draw(from, to, DaySvg::BucketSecs, m_players.activity(from, to, DaySvg::BucketSecs),
                                            m_players.actionsBetween(from, to));
        return StatusPage::Reply{200, QByteArrayLiteral("image/svg+xml; charset=utf-8"), svg, {}};
    });
    // A kick's reply, as the queue keeps it for that command, says whether the server took it; a
    // force kick's whether the server kicked anyone. Taken as it arrives, so that a stop during
    // the command's wait does not lose it.
    m_queue.replyArrived = [this](const SrvCmd &cmd, const SrvReply &reply) { m_kicks.replyTaken(cmd.Cmd, reply.text); };
    connect(&m_announcer, &Announcer::announced, this, [this](const QString &message) {
        m_history.record(History::Announcement, QString(), QString(), QString(), message);
    });
    connect(&m_banExpiry, &BanExpiry::banExpired, this, [this](const QString &list, const QString &entry) {
        if (list == BanExpiry::AddressesList)
            m_history.banExpired(QString(), entry);
        else
            m_history.banExpired(entry, QString());
    });
}

Assembly::~Assembly() = default;

WindowParts Assembly::windowParts()
{
    return WindowParts{m_presenter, m_view,    m_output, *m_dialogs, m_history,     m_players,
                       m_bans,      *m_clock,  m_settings, m_announcer, m_listEditing, m_console,
                       m_operation, m_serverLog, m_check,    m_banExpiry, m_shutdown};
}

void Assembly::endProcess(int code)
{
    m_serverLog.closeWithoutSummary();
    // The sightings players.db holds back are written before the process goes.
    m_players.flush();
    m_env.endProcess(code);
}
