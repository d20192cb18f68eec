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
      m_dialogs(m_env.dialogs ? m_env.dialogs : &m_silentDialogs), store(m_env.configDir), waits(*m_clock, m_env.waitTimer),
      processEnd(*m_dialogs, waits, [this](int code) { endProcess(code); }), errors(settings, *m_clock, processEnd),
      serverLog(settings, *m_clock, stats, errors), history(*m_clock, settings, errors), health(*m_clock),
      transport(settings, *m_clock, waits, m_env.hostLookup ? *m_env.hostLookup : m_systemLookup),
      queue(settings, transport, waits, errors, serverLog, output, m_view), merge(server, stats, errors),
      parser(server, stats, merge, *m_clock, errors),
      status(settings, queue, waits, parser, server, stats, output, serverLog),
      statusFile(*m_clock, settings, stats, health),
      healthReport(health, statusFile, serverLog, output, errors, m_view,
                   [this](const QString &line) { printLine(line); }),
      lists(settings, errors), variables(settings, stats, server, lists, *m_clock),
      announcer(settings, lists, variables, queue, output, serverLog, *m_clock, [this] { return operation.running(); }),
      banExpiry(settings, lists, serverLog, output, waits),
      listEditing(settings, lists, errors, *m_dialogs, [this](const QString &file) { banExpiry.listEdited(file); }),
      banWriter(lists, banExpiry, errors, [this](const QString &line) { printLine(line); }),
      bans(settings, server, stats, banWriter, history, serverLog, *m_clock),
      kickOutcomes(settings, server, stats, bans, history, serverLog),
      kicks(settings, server, lists, variables, queue, kickOutcomes, serverLog, *m_clock),
      rules(settings, server, stats, lists, kicks, output, serverLog, *m_clock),
      listUpkeep(settings, lists, banExpiry, output, serverLog, *m_clock),
      forceKick(settings, lists, queue, waits, rules, serverLog),
      checkRun(settings, stats, listUpkeep, forceKick, status, rules, queue, serverLog),
      check(checkRun, healthReport, queue, waits, output, m_view, *m_clock, [this] { return operation.running(); }),
      admin(server, kicks, bans, status, errors, *m_dialogs, m_view),
      console(settings, server, bans, queue, *m_dialogs),
      settingsLife(settings, store, lists, history, processEnd, output, serverLog,
                   SettingsLife::Folders{m_env.exeDir, m_env.dataDir}),
      operation(check, status, statusFile, settingsLife, serverLog, errors, m_view),
      firstRun(settings, store, settingsLife, lists, *m_dialogs),
      settingsInForce(settings, settingsLife, check, transport, announcer, serverLog, m_view),
      loadPreparation(settings, m_view, queue, transport, health, history, server, settingsInForce),
      windowLoad(loadPreparation, banExpiry, *m_clock, waits, serverLog, output, operation, errors),
      startUp(m_view, firstRun, settingsLife, waits, windowLoad),
      hangupReload(settings, store, settingsLife, settingsInForce, operation, lists, output, serverLog),
      shutdown(settings, settingsLife, operation, transport, waits, serverLog, m_view),
      presenter(settings, status, transport, admin, settingsLife, operation, output, m_view),
      players(settings, *m_clock, errors),
      aliases(settings, server, lists, players, kicks, bans, output, serverLog),
      statusData(settings, *m_clock, server, stats, health, history, statusFile),
      statusPage(settings, store, statusData, errors, [this](const QString &line) { printLine(line); }),
      notifier(settings, *m_clock, history, healthReport, health, announcer, serverLog, errors)
{
    m_view.set(m_env.view);
    // What the link sends and takes in, told to those who show, log and count it: the echo in
    // the box and the log once the datagram has gone, each reply's text after it; junk only
    // in the log's note. The queue has heard each reply first and the force kick hears it last.
    connect(&transport, &Transport::commandSent, this, [this](const SentCommand &command) {
        if (command.bShowText)
            output.appendEcho(command.Cmd, QStringLiteral("\r\n") + command.echo);
        serverLog.command(command.brief, command.echo);
    });
    connect(&transport, &Transport::replyTaken, this, [this](const ReplyDatagram &datagram) {
        if (!datagram.isNotice())
            m_view->setResponseTime(Framing::responseCaption(datagram.responseMs));
        health.replyTaken(datagram);
        output.appendReply(datagram.text);
        serverLog.reply(datagram.text);
    });
    connect(&transport, &Transport::junkIgnored, this, [this](const QString &note) { serverLog.note(note); });
    connect(&transport, &Transport::sendFailed, this,
            [this](const Fault &fault, const QString &strAppMsg) { errors.LogRecurring(fault, strAppMsg); });
    connect(&transport, &Transport::failed, this,
            [this](const Fault &fault, const QString &strAppMsg) { errors.LogError(fault, true, strAppMsg); });
    if (!m_env.endProcess)
        m_env.endProcess = [](int code) { std::_Exit(code); };
    if (!m_env.printLine)
        m_env.printLine = [](const QString &line) {
            const QByteArray bytes = QStringLiteral("Brimvale: %1\n").arg(line).toLocal8Bit();
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
            std::fflush(stderr);
        };
    connect(&history, &History::recorded, this, [this] { loadPreparation.showActionCounts(); });
    status.rosterRefreshed = [this](bool scanMerged) { presenter.rosterRefreshed(scanMerged); };
    // The players database: each accepted full scan in one commit, then the alias alerts.
    status.fullScanMerged = [this] {
        int count = 0;
        std::optional<int> ping;
        const QList<PlayerStore::Seen> seen = PlayerStore::seenIn(server, &count, &ping);
        if (players.recordScan(seen, count, ping))
            aliases.check();
    };
    connect(&history, &History::recorded, this, [this](const HistoryEntry &entry) { players.recordAction(entry); });
    // An alias alert is history (and so a notification) before its kick goes out.
    connect(&aliases, &AliasWatch::aliasSuspected, this,
            [this](const QString &message, const QString &name, const QString &address, const QString &slot) {
                history.record(AliasWatch::Action, slot, name, address, message);
            });
    // Opened (and its schema brought forward) as soon as events run, which is after the
    // settings are read; until there is a working folder it waits for the first scan.
    QTimer::singleShot(0, this, [this] { players.open(); });
    // The settings just read: the port the sends go to, the statistics begun anew, the page.
    settingsLife.settingsLoaded = [this] {
        transport.setServerPort(QString::number(settings.Port));
        status.ResetStats(m_clock->now());
        statusPage.apply();
    };
    // The players search on the status page; q is only ever a value the search binds.
    statusPage.addResource(QStringLiteral("/players.json"), [this](const QUrlQuery &query) {
        const QString text = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
        return StatusPage::json(QJsonObject{{QStringLiteral("players"), players.searchJson(text)}});
    });
    // The last 24 hours from the players database, drawn afresh at each request.
    statusPage.addResource(QStringLiteral("/day.svg"), [this](const QUrlQuery &) {
        const QDateTime to = DaySvg::dayEnd(m_clock->now());
        const QDateTime from = to.addSecs(-DaySvg::DaySecs);
        const QByteArray svg = DaySvg::draw(from, to, DaySvg::BucketSecs, players.activity(from, to, DaySvg::BucketSecs),
                                            players.actionsBetween(from, to));
        return StatusPage::Reply{200, QByteArrayLiteral("image/svg+xml; charset=utf-8"), svg, {}};
    });
    // A kick's reply, as the queue keeps it for that command, says whether the server took it; a
    // force kick's whether the server kicked anyone. Taken as it arrives, so that a stop during
    // the command's wait does not lose it.
    queue.replyArrived = [this](const SrvCmd &cmd, const SrvReply &reply) { kicks.replyTaken(cmd.Cmd, reply.text); };
    connect(&announcer, &Announcer::announced, this, [this](const QString &message) {
        history.record(History::Announcement, QString(), QString(), QString(), message);
    });
    connect(&banExpiry, &BanExpiry::banExpired, this, [this](const QString &list, const QString &entry) {
        if (list == BanExpiry::AddressesList)
            history.banExpired(QString(), entry);
        else
            history.banExpired(entry, QString());
    });
}

Assembly::~Assembly() = default;

WindowParts Assembly::windowParts()
{
    return WindowParts{presenter, m_view,    output, *m_dialogs, history,     players,
                       bans,      *m_clock,  settings, announcer, listEditing, console,
                       operation, serverLog, check,    banExpiry, shutdown};
}

void Assembly::endProcess(int code)
{
    serverLog.closeWithoutSummary();
    // The sightings players.db holds back are written before the process goes.
    players.flush();
    m_env.endProcess(code);
}
