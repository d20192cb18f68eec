#include "QueueFill.h"
#include "Receiver.h"
#include "SimRun.h"
#include "StoreFile.h"
#include "TestEngine.h"

#include "core/Latin1.h"
#include "core/SettingsStore.h"
#include "players/AliasWatch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTest>

#include <ctime>

namespace {

// Long enough for any machine: a test waits for what it expects, never for a time.
constexpr int Patience = 120000;

const QString Kick = QStringLiteral("kick");
const QString Ban = QStringLiteral("ban");
const QString BanExpired = QStringLiteral("ban-expired");
const QString Health = QStringLiteral("health");
const QString AnnouncementFailed = QStringLiteral("announcement-failed");
const QString Alias = QStringLiteral("alias");
const QString AliasAlert = QStringLiteral("Cheater may be back as Newbie (10.0.0.3, last seen as Cheater on 2026-12-18)");

// The engine as a server admin sets it up: the server's address, and the webhook.
void pointAt(TestEngine &t, const QString &url, const QString &format = QStringLiteral("json"))
{
    Settings &s = t->settings();
    s.Host = QStringLiteral("192.0.2.7");
    s.Port = 12203;
    s.NotifyURL = url;
    s.NotifyFormat = format;
    s.NotifyEvents = QStringLiteral("kick,ban,ban-expired,alias,health,announcement-failed");
}

// The event of that kind, from where the program makes it: the history, the health report
// after three silent checks, the announcer with a full queue.
void happen(TestEngine &t, const QString &kind, const QString &name = QStringLiteral("Bob"))
{
    if (kind == Kick) {
        t->history().record(History::Kick, QStringLiteral("3"), name, QStringLiteral("10.0.0.1"), QStringLiteral("high ping"));
    } else if (kind == Ban) {
        t->history().record(History::Ban, QStringLiteral("3"), name, QStringLiteral("10.0.0.1"), QStringLiteral("banned name"));
    } else if (kind == BanExpired) {
        t->history().banExpired(name, QString());
    } else if (kind == Alias) {
        // As the alias alerts record it: the new name, its address, the alert's line.
        t->history().record(AliasWatch::Action, QStringLiteral("5"), QStringLiteral("Newbie"), QStringLiteral("10.0.0.3"), AliasAlert);
    } else if (kind == Health) {
        for (int i = 0; i < ServerHealth::SilentChecks; ++i) {
            t->healthReport().checkStarted();
            t->healthReport().checkEnded(false);
        }
    } else if (kind == AnnouncementFailed) {
        t.writeWorkFile(QStringLiteral("servmsg.txt"), "Welcome");
        t->lists().loadAll();
        t->settings().lngAnnounce = 1;
        t->operation().setRunning(true);
        fillQueue(t->queue());
        t->announcer().timAnnounce_Timer();
        t->queue().clear();
        t->operation().setRunning(false);
    }
}

bool idle(TestEngine &t) { return QTest::qWaitFor([&] { return t->notifier().idle(); }, Patience); }

QStringList eventsOf(const QList<QByteArray> &bodies)
{
    QStringList kinds;
    for (const QByteArray &body : bodies)
        kinds << QJsonDocument::fromJson(body).object().value(QStringLiteral("event")).toString();
    return kinds;
}

QJsonObject parsed(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("not JSON (%s): %s", qPrintable(error.errorString()), body.constData());
    return doc.object();
}

QString errLog(const TestEngine &t) { return t.readWorkFile(QStringLiteral("ErrLog.txt")); }

// The records in ErrLog.txt: each begins with a quote and the time in brackets.
int records(const TestEngine &t) { return int(errLog(t).count(QStringLiteral("\"["))); }

} // namespace

class TestNotifier : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Central European time, so the offset in the bodies is not the machine's.
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
        tzset();
    }

    // Each kind of event in each format, as the receiver reads it: a POST of JSON to the
    // address as set, with exactly this body.
    void bodies_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QByteArray>("body");
        const QByteArray time = "\"time\":\"2026-12-18T12:00:00+01:00\"}";
        QTest::newRow("json kick") << "json" << Kick << "[Brimvale]"
                                   << "{\"address\":\"10.0.0.1\",\"event\":\"kick\",\"name\":\"Bob\",\"reason\":\"high ping\","
                                      "\"server\":\"[Brimvale]\",\"serverAddress\":\"192.0.2.7:12203\",\"slot\":\"3\","
                                      "\"text\":\"[Brimvale]: Kicked Bob [10.0.0.1] for high ping.\","
                                      + time;
        QTest::newRow("json ban") << "json" << Ban << "[Brimvale]"
                                  << "{\"address\":\"10.0.0.1\",\"event\":\"ban\",\"name\":\"Bob\",\"reason\":\"banned name\","
                                     "\"server\":\"[Brimvale]\",\"serverAddress\":\"192.0.2.7:12203\",\"slot\":\"3\","
                                     "\"text\":\"[Brimvale]: Banned Bob [10.0.0.1] for banned name.\","
                                     + time;
        QTest::newRow("json ban expired") << "json" << BanExpired << "[Brimvale]"
                                          << "{\"address\":\"\",\"event\":\"ban-expired\",\"name\":\"Bob\","
                                             "\"reason\":\"Ban on Bob expired\",\"server\":\"[Brimvale]\","
                                             "\"serverAddress\":\"192.0.2.7:12203\",\"slot\":\"\","
                                             "\"text\":\"[Brimvale]: Ban on Bob expired\","
                                             + time;
        QTest::newRow("json alias") << "json" << Alias << "[Brimvale]"
                                    << "{\"address\":\"10.0.0.3\",\"event\":\"alias\",\"name\":\"Newbie\",\"reason\":\"Cheater may be back as Newbie (10.0.0.3, last seen as Cheater on 2026-12-18)\","
                                       "\"server\":\"[Brimvale]\",\"serverAddress\":\"192.0.2.7:12203\",\"slot\":\"5\","
                                       "\"text\":\"[Brimvale]: Cheater may be back as Newbie (10.0.0.3, last seen as Cheater on 2026-12-18)\","
                                       + time;
        QTest::newRow("json health") << "json" << Health << "[Brimvale]"
                                     << "{\"address\":\"\",\"event\":\"health\",\"name\":\"\",\"reason\":\"not answering\","
                                        "\"server\":\"[Brimvale]\",\"serverAddress\":\"192.0.2.7:12203\",\"slot\":\"\","
                                        "\"text\":\"[Brimvale]: Server not answering since 12:00:00 (no reply to 3 checks "
                                        "in a row)\","
                                        + time;
        QTest::newRow("json announcement failed")
            << "json" << AnnouncementFailed << "[Brimvale]"
            << "{\"address\":\"\",\"event\":\"announcement-failed\",\"name\":\"\",\"reason\":\"[Brimvale]: Welcome\","
               "\"server\":\"[Brimvale]\",\"serverAddress\":\"192.0.2.7:12203\",\"slot\":\"\","
               "\"text\":\"[Brimvale]: Error sending timed announcement.\","
               + time;
        // Without a name the server is told by its address.
        QTest::newRow("json kick, no voice")
            << "json" << Kick << "  "
            << "{\"address\":\"10.0.0.1\",\"event\":\"kick\",\"name\":\"Bob\",\"reason\":\"high ping\","
               "\"server\":\"\",\"serverAddress\":\"192.0.2.7:12203\",\"slot\":\"3\","
               "\"text\":\"192.0.2.7:12203: Kicked Bob [10.0.0.1] for high ping.\","
               + time;

        const QByteArray discord = "{\"allowed_mentions\":{\"parse\":[]},\"content\":\"";
        QTest::newRow("discord kick") << "discord" << Kick << "[Brimvale]"
                                      << discord + "[Brimvale]: Kicked Bob [10.0.0.1] for high ping.\",\"username\":\"[Brimvale]\"}";
        QTest::newRow("discord ban") << "discord" << Ban << "[Brimvale]"
                                     << discord + "[Brimvale]: Banned Bob [10.0.0.1] for banned name.\",\"username\":\"[Brimvale]\"}";
        QTest::newRow("discord ban expired") << "Discord" << BanExpired << "[Brimvale]"
                                             << discord + "[Brimvale]: Ban on Bob expired\",\"username\":\"[Brimvale]\"}";
        QTest::newRow("discord alias") << "discord" << Alias << "[Brimvale]"
                                       << discord + "[Brimvale]: Cheater may be back as Newbie (10.0.0.3, last seen as Cheater on 2026-12-18)\",\"username\":\"[Brimvale]\"}";
        QTest::newRow("discord health") << "discord" << Health << "[Brimvale]"
                                        << discord + "[Brimvale]: Server not answering since 12:00:00 (no reply to 3 checks in "
                                                     "a row)\",\"username\":\"[Brimvale]\"}";
        QTest::newRow("discord announcement failed")
            << "discord" << AnnouncementFailed << "[Brimvale]"
            << discord + "[Brimvale]: Error sending timed announcement.\",\"username\":\"[Brimvale]\"}";
        QTest::newRow("discord kick, no voice") << "discord" << Kick << ""
                                                << discord + "192.0.2.7:12203: Kicked Bob [10.0.0.1] for high ping.\"}";

        QTest::newRow("slack kick") << "slack" << Kick << "[Brimvale]"
                                    << QByteArray("{\"text\":\"[Brimvale]: Kicked Bob [10.0.0.1] for high ping.\"}");
        QTest::newRow("slack ban") << " SLACK " << Ban << "[Brimvale]"
                                   << QByteArray("{\"text\":\"[Brimvale]: Banned Bob [10.0.0.1] for banned name.\"}");
        QTest::newRow("slack ban expired") << "slack" << BanExpired << "[Brimvale]"
                                           << QByteArray("{\"text\":\"[Brimvale]: Ban on Bob expired\"}");
        QTest::newRow("slack alias") << "slack" << Alias << "[Brimvale]"
                                     << QByteArray("{\"text\":\"[Brimvale]: Cheater may be back as Newbie (10.0.0.3, last seen as Cheater on 2026-12-18)\"}");
        QTest::newRow("slack health") << "slack" << Health << "[Brimvale]"
                                      << QByteArray("{\"text\":\"[Brimvale]: Server not answering since 12:00:00 (no reply to 3 "
                                                    "checks in a row)\"}");
        QTest::newRow("slack announcement failed")
            << "slack" << AnnouncementFailed << "[Brimvale]"
            << QByteArray("{\"text\":\"[Brimvale]: Error sending timed announcement.\"}");
    }

    void bodies()
    {
        QFETCH(QString, format);
        QFETCH(QString, kind);
        QFETCH(QString, voice);
        QFETCH(QByteArray, body);
        Receiver receiver;
        TestEngine t;
        pointAt(t, receiver.url(QStringLiteral("/api/webhooks/1/abc?wait=true")), format);
        t->settings().Voice = voice;
        happen(t, kind);
        QVERIFY(idle(t));
        QCOMPARE(receiver.bodies(), QList<QByteArray>{body});
        const Receiver::Request &request = receiver.requests.first();
        QCOMPARE(request.method, QHttpServerRequest::Method::Post);
        QCOMPARE(request.path, QStringLiteral("/api/webhooks/1/abc?wait=true"));
        QCOMPARE(request.contentType, QByteArray("application/json"));
        QVERIFY2(!QFile::exists(t.workFile(QStringLiteral("ErrLog.txt"))), qPrintable(t.readWorkFile(QStringLiteral("ErrLog.txt"))));
    }

    // NotifyEvents chooses what is sent: by default all but the refused announcements; blank
    // is the default; any case, commas or blanks, unknown words left out.
    void chosenEvents_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("default") << Settings().NotifyEvents << QStringList{Kick, Ban, BanExpired, Alias, Health};
        QTest::newRow("blank") << " " << QStringList{Kick, Ban, BanExpired, Alias, Health};
        QTest::newRow("all but the alerts") << "kick ban ban-expired health" << QStringList{Kick, Ban, BanExpired, Health};
        QTest::newRow("two") << "Health, announcement-failed" << QStringList{Health, AnnouncementFailed};
        QTest::newRow("unknown word") << "kick warning" << QStringList{Kick};
    }

    void chosenEvents()
    {
        QFETCH(QString, setting);
        QFETCH(QStringList, sent);
        Receiver receiver;
        TestEngine t;
        pointAt(t, receiver.url());
        t->settings().NotifyEvents = setting;
        for (const QString &kind : {Kick, Ban, BanExpired, Alias, Health, AnnouncementFailed})
            happen(t, kind);
        // Warnings, spared immune players and announcements said are never sent.
        t->history().record(History::Warning, QStringLiteral("1"), QStringLiteral("Eve"), QString(), QStringLiteral("impersonator"));
        t->history().record(History::Immune, QStringLiteral("1"), QStringLiteral("Eve"), QString(), QStringLiteral("high ping"));
        t->history().record(History::Announcement, QString(), QString(), QString(), QStringLiteral("Welcome"));
        QVERIFY(idle(t));
        QCOMPARE(eventsOf(receiver.bodies()), sent);
    }

    // A name with quotes, backslashes, a line break, control and 8-bit bytes is the name field
    // byte for byte; in the one line its line break and control bytes are blanks, so it cannot
    // start a line of its own; Slack's markup in it is text.
    void hostileName_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        const QString name = Latin1::fromBytes("Eve\"\\n\\\"}\r\n[Brimvale]: Server\x01\x7F \xE9\xFF\x80");
        const QString line = Latin1::fromBytes("[Brimvale]: Kicked Eve\"\\n\\\"}  [Brimvale]: Server   \xE9\xFF\x80 [10.0.0.1] for high ping.");
        QTest::newRow("json name") << "json" << name << "name" << name;
        QTest::newRow("json text") << "json" << name << "text" << line;
        QTest::newRow("discord") << "discord" << name << "content" << line;
        QTest::newRow("slack") << "slack" << name << "text" << line;
        QTest::newRow("slack markup") << "slack" << QStringLiteral("<!channel> & <@U1>") << "text"
                                      << QStringLiteral("[Brimvale]: Kicked &lt;!channel&gt; &amp; &lt;@U1&gt; [10.0.0.1] for high ping.");
        QTest::newRow("discord mention") << "discord" << QStringLiteral("@everyone") << "content"
                                         << QStringLiteral("[Brimvale]: Kicked @everyone [10.0.0.1] for high ping.");
    }

    void hostileName()
    {
        QFETCH(QString, format);
        QFETCH(QString, name);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        Receiver receiver;
        TestEngine t;
        pointAt(t, receiver.url(), format);
        happen(t, Kick, name);
        QVERIFY(idle(t));
        QCOMPARE(receiver.requests.size(), 1);
        const QJsonObject body = parsed(receiver.requests.first().body);
        QCOMPARE(body.value(field).toString(), expected);
        if (format == QStringLiteral("discord"))
            QCOMPARE(body.value(QStringLiteral("allowed_mentions")).toObject().value(QStringLiteral("parse")).toArray().size(), 0);
    }

    // At most 20 posts a minute: what is over goes as one "and N more" once the minute is over,
    // and the events after it as they come.
    void overTheLimit()
    {
        Receiver receiver;
        TestEngine t;
        pointAt(t, receiver.url());
        for (int i = 1; i <= 25; ++i)
            happen(t, Kick, QStringLiteral("P%1").arg(i));
        QVERIFY(idle(t));
        happen(t, Kick, QStringLiteral("P26"));
        QVERIFY(idle(t));
        QCOMPARE(receiver.requests.size(), 20);
        QCOMPARE(parsed(receiver.requests.last().body).value(QStringLiteral("name")).toString(), QStringLiteral("P20"));

        t.clock.advanceSecs(60);
        QTRY_COMPARE_WITH_TIMEOUT(receiver.requests.size(), 21, Patience);
        QCOMPARE(receiver.requests.last().body,
                 QByteArray("{\"address\":\"\",\"count\":6,\"event\":\"more\",\"name\":\"\",\"reason\":\"\","
                            "\"server\":\"[Brimvale]\",\"serverAddress\":\"192.0.2.7:12203\",\"slot\":\"\","
                            "\"text\":\"[Brimvale]: and 6 more\",\"time\":\"2026-12-18T12:01:00+01:00\"}"));
        happen(t, Kick, QStringLiteral("P27"));
        QVERIFY(idle(t));
        QCOMPARE(receiver.requests.size(), 22);
        QCOMPARE(parsed(receiver.requests.last().body).value(QStringLiteral("name")).toString(), QStringLiteral("P27"));
    }

    // https: a receiver whose certificate the system trusts gets the post; one it does not
    // trust gets nothing (the handshake fails, the failure is told, no error is ignored).
    void https_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::newRow("trusted") << true;
        QTest::newRow("not trusted") << false;
    }

    void https()
    {
        QFETCH(bool, trusted);
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(before); });
        if (trusted) {
            QSslConfiguration config = before;
            config.addCaCertificate(Receiver::certificate());
            QSslConfiguration::setDefaultConfiguration(config);
        }
        QVERIFY(!Receiver::certificate().isNull() && !Receiver::key().isNull());
        Receiver receiver(Receiver::Mode::Answer, true);
        TestEngine t;
        pointAt(t, receiver.url(QStringLiteral("/hook/SECRET")));
        happen(t, Kick);
        QVERIFY(idle(t));
        if (trusted) {
            QCOMPARE(receiver.requests.size(), 1);
            QCOMPARE(parsed(receiver.requests.first().body).value(QStringLiteral("event")).toString(), Kick);
            QVERIFY(!QFile::exists(t.workFile(QStringLiteral("ErrLog.txt"))));
        } else {
            QCOMPARE(receiver.requests.size(), 0);
            QVERIFY2(errLog(t).contains(QStringLiteral("Notification to https://127.0.0.1 not delivered")), qPrintable(errLog(t)));
            QVERIFY2(errLog(t).contains(QStringLiteral("TLS handshake failed")), qPrintable(errLog(t)));
        }
    }

    // A clock set back (by hand, or summer time ending) ends the minute: nothing is held for the
    // hour the clock went back.
    void limitWithTheClockSetBack()
    {
        Receiver receiver;
        TestEngine t;
        pointAt(t, receiver.url());
        for (int i = 1; i <= 21; ++i)
            happen(t, Kick, QStringLiteral("P%1").arg(i));
        QVERIFY(idle(t));
        QCOMPARE(receiver.requests.size(), 20);
        t.clock.advanceSecs(-3600);
        QTRY_COMPARE_WITH_TIMEOUT(receiver.requests.size(), 21, Patience);
        QCOMPARE(parsed(receiver.requests.last().body).value(QStringLiteral("text")).toString(),
                 QStringLiteral("[Brimvale]: and 1 more"));
    }

    // A receiver that answers 500, one that closes at once, one that never answers: the checks
    // go on at their pace, each player is kicked as he comes, the failure is told once in the
    // error log under the address's scheme and host alone, nothing is tried again, and a stop
    // ends what is in flight.
    void failingReceivers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("failure");
        QTest::newRow("answers 500") << 0 << "Error posting a notification: HTTP status 500 (WebhookPoster)";
        QTest::newRow("closes at once") << 1 << "Error posting a notification: connection closed by the receiver (WebhookPoster)";
        QTest::newRow("never answers") << 2 << "Error posting a notification: no answer within 10 s (WebhookPoster)";
    }

    void failingReceivers()
    {
        QFETCH(int, kind);
        QFETCH(QString, failure);
        Receiver failing(Receiver::Mode::Fail);
        Receiver hanging(Receiver::Mode::Hang);
        ClosingReceiver closing;
        const QString url = kind == 0 ? failing.url() : kind == 1 ? closing.url() : hanging.url();
        // What a webhook's address hides: none of it may reach a log.
        const QString secretUrl = QString(url).replace(QStringLiteral("http://"), QStringLiteral("http://admin:SECRET-PASS@"))
                                  + QStringLiteral("/SECRET-PATH?token=SECRET-QUERY");
        const auto posts = [&] { return kind == 0 ? failing.requests.size() : kind == 1 ? closing.connections : hanging.requests.size(); };

        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add Cheat1 num=0 ip=10.0.0.9\n")), qPrintable(c.sim.errorString()));
        c.t->settings().KickBanned = true;
        c.t->settings().NotifyURL = secretUrl;
        c.list(QStringLiteral("banned.txt"), "Cheat1\r\nCheat2\r\nCheat3\r\nCheat4");
        c.openLog();

        // The first check: the server answers (an event) and Cheat1 is kicked (another).
        c.check();
        QCOMPARE(c.received(), (QStringList{QStringLiteral("status"), kickedFor(QStringLiteral("Cheat1"), QStringLiteral("banned name")),
                                            QStringLiteral("clientkick 0")}));
        QTRY_VERIFY_WITH_TIMEOUT(posts() >= 1, Patience);
        // Whatever the receiver does, each check asks for the status and kicks who came.
        for (int i = 2; i <= 4; ++i) {
            const QString name = QStringLiteral("Cheat%1").arg(i);
            SimPlayerSpec player;
            player.name = name;
            player.ip = QStringLiteral("10.0.1.%1").arg(i);
            const int slot = c.sim.addPlayer(player);
            QVERIFY(slot >= 0);
            c.t.clock.advanceSecs(c.t->settings().CheckInt / 1000.0);
            c.check();
            QCOMPARE(c.received(), (QStringList{QStringLiteral("status"), kickedFor(name, QStringLiteral("banned name")),
                                                QStringLiteral("clientkick ") + QString::number(slot)}));
        }
        QCOMPARE(c.t->stats().bankicks, 4);
        if (kind == 2) {
            // Still the first post, unanswered, while four checks went by.
            QCOMPARE(hanging.requests.size(), 1);
            QCOMPARE(hanging.held(), 1);
            // Its time-out lets the next go; the receiver holds that one too.
            QTRY_COMPARE_WITH_TIMEOUT(hanging.requests.size(), 2, Patience);
        } else {
            QVERIFY(idle(c.t));
            // "Server answering" and four kicks, none tried again (Qt itself may open a second
            // connection for a request whose first was closed before anything came back).
            QVERIFY(posts() >= 5);
            if (kind == 0)
                QCOMPARE(posts(), 5);
        }
        QTRY_VERIFY_WITH_TIMEOUT(records(c.t) >= 1, Patience);
        const QString errors = errLog(c.t);
        QCOMPARE(records(c.t), 1);
        QVERIFY2(errors.contains(QStringLiteral("Error 126: Notification to http://127.0.0.1 not delivered\r\n")), qPrintable(errors));
        if (!failure.isEmpty())
            QVERIFY2(errors.contains(failure), qPrintable(errors));

        // The stop: what is in flight ends at once, and nothing goes out after it.
        c.t->notifier().stop();
        if (kind == 2)
            QTRY_COMPARE_WITH_TIMEOUT(hanging.held(), 0, Patience);
        const int before = int(posts());
        happen(c.t, Kick, QStringLiteral("Late"));
        QVERIFY(idle(c.t));
        QCOMPARE(int(posts()), before);

        c.t->serverLog().CloseServerLog();
        for (const QString &file : {QStringLiteral("servlog.txt"), QStringLiteral("ErrLog.txt")}) {
            const QString text = c.t.readWorkFile(file);
            QVERIFY2(!text.contains(QStringLiteral("SECRET")), qPrintable(file + QStringLiteral(": ") + text));
            QVERIFY2(!text.contains(QStringLiteral(":%1").arg(QUrl(url).port())), qPrintable(file));
        }
    }

    // The recurring-fault rule: a receiver failing again within the hour is counted, not told;
    // after the hour it is told with the count.
    void failureToldHourly()
    {
        Receiver failing(Receiver::Mode::Fail);
        TestEngine t;
        pointAt(t, failing.url());
        for (int i = 0; i < 3; ++i)
            happen(t, Kick);
        QVERIFY(idle(t));
        QCOMPARE(failing.requests.size(), 3);
        QCOMPARE(records(t), 1);
        t.clock.advanceSecs(ErrorLog::RecurringSecs);
        happen(t, Kick);
        QVERIFY(idle(t));
        QCOMPARE(records(t), 2);
        QVERIFY2(errLog(t).contains(QStringLiteral("Notification to http://127.0.0.1 not delivered (2 more times since ")),
                 qPrintable(errLog(t)));
    }

    // The four keys read back from the store as written, a webhook's query and all.
    void settingsFromStore()
    {
        TestEngine t;
        writeStore(t.configDir(), {{QStringLiteral("NotifyURL"), QStringLiteral("https://example.org/hook?a=1&b=;x")},
                                   {QStringLiteral("NotifyFormat"), QStringLiteral("discord")},
                                   {QStringLiteral("NotifyEvents"), QStringLiteral("kick, health")},
                                   {QStringLiteral("NotifyCommand"), QStringLiteral("/usr/bin/logger -t \"brim vale\"")}});
        const Settings read = t->store().read(QString::fromLatin1(SettingsStore::CurrentApp));
        QCOMPARE(read.NotifyURL, QStringLiteral("https://example.org/hook?a=1&b=;x"));
        QCOMPARE(read.NotifyFormat, QStringLiteral("discord"));
        QCOMPARE(read.NotifyEvents, QStringLiteral("kick, health"));
        QCOMPARE(read.NotifyCommand, QStringLiteral("/usr/bin/logger -t \"brim vale\""));
        const Settings defaults = t->store().read(QStringLiteral("nothing-here"));
        QCOMPARE(defaults.NotifyURL, QString());
        QCOMPARE(defaults.NotifyFormat, QStringLiteral("json"));
        QCOMPARE(defaults.NotifyEvents, QStringLiteral("kick,ban,ban-expired,alias,health"));
        QCOMPARE(defaults.NotifyCommand, QString());
    }
};

QTEST_GUILESS_MAIN(TestNotifier)
#include "tst_notifier.moc"
