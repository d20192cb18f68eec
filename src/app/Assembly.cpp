#include "app/Assembly.h"

#include "core/SystemClock.h"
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
      transport(settings, *m_clock, waits, errors, serverLog, output, health, m_view,
                m_env.hostLookup ? *m_env.hostLookup : m_systemLookup),
      queue(settings, transport, waits, errors, serverLog, output, m_view), merge(server, stats, errors),
      parser(output, server, stats, merge, *m_clock, errors),
      status(settings, queue, waits, parser, server, stats, output, serverLog, m_view, *m_clock),
      statusFile(*m_clock, settings, stats, health),
      healthReport(settings, health, statusFile, serverLog, output, errors, m_view,
                   [this](const QString &line) { printLine(line); }),
      lists(settings, errors), variables(settings, stats, server, lists, *m_clock),
      announcer(settings, lists, variables, queue, history, output, serverLog, *m_clock, [this] { return app.bRunning; }),
      banExpiry(settings, lists, serverLog, output, waits),
      listEditing(settings, lists, errors, *m_dialogs, [this](const QString &file) { banExpiry.listEdited(file); }),
      bans(settings, server, stats, lists, banExpiry, history, serverLog, errors, *m_clock,
           [this](const QString &line) { printLine(line); }),
      kicks(settings, server, stats, lists, variables, queue, bans, history, serverLog, *m_clock),
      rules(settings, server, stats, lists, kicks, output, serverLog),
      impersonators(settings, server, queue, kicks, history, serverLog, *m_clock),
      check(settings, stats, lists, banExpiry, status, rules, impersonators, healthReport, queue, transport, waits, output,
            serverLog,
            m_view, *m_clock, [this] { return app.bRunning; }),
      admin(settings, server, parser, kicks, bans, status, queue, errors, *m_dialogs, m_view),
      settingsLife(settings, store, lists, history, processEnd, output, serverLog,
                   SettingsLife::Folders{m_env.exeDir, m_env.dataDir}),
      app(settings, store, settingsLife, lists, banExpiry, history, server, health, status, statusFile, check, announcer,
          queue, transport, waits, output, serverLog, errors, m_view, *m_dialogs, *m_clock),
      players(settings, *m_clock, errors),
      aliases(settings, server, lists, players, kicks, bans, history, output, serverLog),
      statusData(settings, *m_clock, server, stats, health, history, statusFile),
      statusPage(settings, store, statusData, errors, [this](const QString &line) { printLine(line); }),
      notifier(settings, *m_clock, history, healthReport, health, announcer, serverLog, errors)
{
    m_view.set(m_env.view);
    if (!m_env.endProcess)
        m_env.endProcess = [](int code) { std::_Exit(code); };
    if (!m_env.printLine)
        m_env.printLine = [](const QString &line) {
            const QByteArray bytes = QStringLiteral("Brimvale: %1\n").arg(line).toLocal8Bit();
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
            std::fflush(stderr);
        };
    connect(&history, &History::recorded, this, [this] { app.showActionCounts(); });
    // The players database: each accepted full scan in one commit, then the alias alerts.
    status.fullScanMerged = [this] {
        int count = 0;
        std::optional<int> ping;
        const QList<PlayerStore::Seen> seen = PlayerStore::seenIn(server, &count, &ping);
        if (players.recordScan(seen, count, ping))
            aliases.check();
    };
    connect(&history, &History::recorded, this, [this](const HistoryEntry &entry) { players.recordAction(entry); });
    // Opened (and its schema brought forward) as soon as events run, which is after the
    // settings are read; until there is a working folder it waits for the first scan.
    QTimer::singleShot(0, this, [this] { players.open(); });
    // The settings just read: the port the sends go to, the statistics begun anew, the page.
    settingsLife.settingsLoaded = [this] {
        transport.txtPort = QString::number(settings.Port);
        status.ResetStats();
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
    // A queued kick's reply, as the queue kept it for that command, says whether the server took
    // it; the activity box may have been cut back since its echo.
    queue.commandDone = [this](const SrvCmd &cmd, const SrvReply &reply) {
        if (reply.answered)
            kicks.replyTaken(cmd.Cmd, reply.text);
    };
    // A force kick's reply says whether the server kicked anyone.
    connect(&transport, &Transport::replyTaken, this, [this] {
        const qsizetype at = output.echoAt(transport.strLastCmd);
        if (at >= 0)
            kicks.replyTaken(transport.strLastCmd, QStringView(output.text()).sliced(at));
    });
    connect(&banExpiry, &BanExpiry::banExpired, this, [this](const QString &list, const QString &entry) {
        if (list == BanExpiry::AddressesList)
            history.banExpired(QString(), entry);
        else
            history.banExpired(entry, QString());
    });
}

Assembly::~Assembly() = default;

void Assembly::endProcess(int code)
{
    serverLog.closeWithoutSummary();
    m_env.endProcess(code);
}
