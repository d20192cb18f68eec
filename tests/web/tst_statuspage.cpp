/*
 * Drives a real status page over loopback, checking who gets in, what each path answers and when a
 * connection is closed. Page and clients share one thread, so a client waits by running the event
 * loop, which is also what lets the page answer. Most tests use the engine that init builds anew,
 * with Token as its token, and send whole requests through WebClient. Tests of start-up drop that
 * engine and make their own. Tests of limits make a second page with chosen bounds and talk to it
 * through RawClient, which can send unfinished requests and see how the connection ends.
 */
#include "EngineTest.h"
#include "Files.h"
#include "RosterFixture.h"
#include "SimServer.h"
#include "WebClient.h"
#include "core/Latin1.h"
#include "web/AccessToken.h"
#include "web/StatusData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

using WebClient::Answer;
using WebClient::fetch;
using WebClient::get;

namespace {

// Forty-two characters from the set a token may use, both marks and both letter cases included.
// The small letters matter to the wrong cookie row, which sends the token in capitals and must be
// refused.
const QByteArray Token = QByteArrayLiteral("abcdefghijklmnopqrstuvwxyz_-0123456789ABCD");

// Text that does not parse, or whose top level is no object, gives an empty object, and lookups in
// it then give defaults. A test that expects an empty list must therefore also check the status or
// another field, since a failed answer would look the same here.
QJsonObject object(const Answer &answer)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &error);
    return error.error == QJsonParseError::NoError ? doc.object() : QJsonObject();
}

// A raw connection, for what Qt's HTTP client will not send: a head that never ends, too
// many connections at once.
struct RawClient
{
    // Written to directly by the tests, so that they decide how many bytes go out and when.
    QTcpSocket socket;
    // Everything that came since the client was made. It grows over several answers and is not
    // cleared by open, so a client used twice must clear it first.
    QByteArray received;

    // The handler keeps a pointer to this object, so a client has to stay where it was made; the
    // tests hold them as locals or in plain arrays.
    RawClient()
    {
        // Collects bytes as they arrive, so that what came before a close is still there to look
        // at once the socket is down.
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
            if (socket.isOpen())
                received += socket.readAll();
        });
    }
    // True means just that the system has completed the TCP handshake, which it does for a
    // listening port before the page's own code has run. A connection the page is about to turn
    // away therefore opens successfully too.
    bool open(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(30000);
    }
    // Lets events run (the page is served from this thread) until the server has closed the
    // connection; what came is in received.
    bool waitClosed()
    {
        // A socket that was never connected is in this state already and would pass at once, so
        // check open first. After 60 seconds without a close the result is false.
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::UnconnectedState; }, 60000);
    }
    // Until an answer's status line and headers have come; false when the connection closes first.
    bool waitAnswer()
    {
        // A close also ends the wait, so a client that is turned away fails promptly instead of
        // using up the whole minute.
        const auto done = [this] {
            return received.contains("\r\n\r\n") || socket.state() != QAbstractSocket::ConnectedState;
        };
        // The second test tells the two ends of the wait apart. Headers that came just before a
        // close still count as an answer; the body may not be complete yet.
        return QTest::qWaitFor(done, 60000) && received.contains("\r\n\r\n");
    }
};

// A complete, authorised request whose length grows by one byte for each byte of filler. That lets
// a test hit an exact size by subtracting the length of the request with an empty filler.
QByteArray requestWith(const QByteArray &filler)
{
    // The empty line at the end finishes the head. Without it the page would go on waiting, which
    // is what the stalled clients rely on.
    return "GET /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + Token + "\r\nX-Filler: " + filler
           + "\r\n\r\n";
}

} // namespace

// The status page over loopback, against the assembled logic.
class TestStatusPage : public QObject, EngineTest
{
    Q_OBJECT
    quint16 port() { return (*t)->statusPage().port(); }

private slots:
    // Runs before each test function and again before each data row, so no row sees the history,
    // roster or clock of another. If the check in here fails, the test itself is not run.
    void init()
    {
        startEngine();
        // Put straight into the settings, without going through the store, so the page compares
        // requests with a token the tests know.
        s().WebToken = QString::fromLatin1(Token);
        // Port 0 lets the system choose a free one, which port() then reads back; test programs
        // running side by side do not collide.
        QVERIFY((*t)->statusPage().listen(QHostAddress::LocalHost, 0));
    }
    // Runs after a failed row as well. For the tests that dropped the engine themselves there is
    // nothing left to release.
    void cleanup() { t.reset(); }

    // Every request needs the token, in the Authorization header or the cookie; then only GET
    // and HEAD of the known paths are answered.
    void access_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        // An empty header name means that the row sends no header of its own.
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("status");
        const QByteArray bearer = "Bearer " + Token;
        // The token stands second, behind an unrelated cookie, so the header has to be split into
        // its cookies and not just compared as a whole.
        const QByteArray cookie = "theme=dark; brimvale_token=" + Token;
        QTest::addRow("no token") << QByteArray("GET") << QByteArray("/") << QByteArray() << QByteArray() << 401;
        QTest::addRow("no token, json") << QByteArray("GET") << QByteArray("/status.json") << QByteArray() << QByteArray() << 401;
        QTest::addRow("bearer") << QByteArray("GET") << QByteArray("/") << QByteArray("Authorization") << bearer << 200;
        // Both the header name and the scheme are in small letters here, and neither may matter;
        // the token itself must match exactly.
        QTest::addRow("bearer, any case") << QByteArray("GET") << QByteArray("/status.json") << QByteArray("authorization")
                                          << "bearer " + Token << 200;
        // Right length, with the last character changed from D to X, so a comparison that stops
        // early would let it in.
        QTest::addRow("wrong bearer") << QByteArray("GET") << QByteArray("/") << QByteArray("Authorization")
                                      << "Bearer " + Token.left(Token.size() - 1) + 'X' << 401;
        // A true beginning of the token, one character short: a prefix must not be enough.
        QTest::addRow("token cut short") << QByteArray("GET") << QByteArray("/") << QByteArray("Authorization")
                                         << "Bearer " + Token.chopped(1) << 401;
        QTest::addRow("token, no scheme") << QByteArray("GET") << QByteArray("/") << QByteArray("Authorization") << Token
                                          << 401;
        QTest::addRow("cookie") << QByteArray("GET") << QByteArray("/history.json") << QByteArray("Cookie") << cookie << 200;
        QTest::addRow("wrong cookie") << QByteArray("GET") << QByteArray("/") << QByteArray("Cookie")
                                      << "brimvale_token=" + Token.toUpper() << 401;
        // The wanted name is the tail of this one, so a plain search for the name followed by the
        // token in the header would wrongly find it.
        QTest::addRow("token under another cookie name") << QByteArray("GET") << QByteArray("/") << QByteArray("Cookie")
                                                         << "xbrimvale_token=" + Token << 401;
        QTest::addRow("wrong token in the address") << QByteArray("GET") << "/?token=" + Token.chopped(1) << QByteArray()
                                                    << QByteArray() << 401;
        // A token in the address is judged by itself: when it is wrong, the good cookie beside it
        // does not rescue the request.
        QTest::addRow("wrong token in the address, right cookie")
            << QByteArray("GET") << QByteArray("/?token=nope") << QByteArray("Cookie") << cookie << 401;
        QTest::addRow("page script") << QByteArray("GET") << QByteArray("/page.js") << QByteArray("Cookie") << cookie << 200;
        QTest::addRow("page style") << QByteArray("GET") << QByteArray("/page.css") << QByteArray("Cookie") << cookie << 200;
        // With the token the method is what is refused. The row without a token below gets 401 for
        // the same method, which shows that the token is checked first.
        QTest::addRow("POST") << QByteArray("POST") << QByteArray("/status.json") << QByteArray("Authorization") << bearer
                              << 405;
        QTest::addRow("DELETE") << QByteArray("DELETE") << QByteArray("/") << QByteArray("Authorization") << bearer << 405;
        QTest::addRow("POST without token") << QByteArray("POST") << QByteArray("/") << QByteArray() << QByteArray() << 401;
        QTest::addRow("other path") << QByteArray("GET") << QByteArray("/status.txt") << QByteArray("Authorization")
                                    << bearer << 404;
        // Answers 401 and not 404, so that without the token nobody can learn which paths exist.
        QTest::addRow("other path without token") << QByteArray("GET") << QByteArray("/admin") << QByteArray()
                                                  << QByteArray() << 401;
        // Paths match whole: a known path with something after it is not found.
        QTest::addRow("a path below the page") << QByteArray("GET") << QByteArray("/status.json/x")
                                               << QByteArray("Authorization") << bearer << 404;
    }
    void access()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, value);
        QFETCH(int, status);
        WebClient::Headers headers;
        if (!header.isEmpty())
            headers << qMakePair(header, value);
        // For methods other than GET and HEAD, fetch sends a one-byte body as well, so the
        // refusals are tried on requests that carry content.
        const Answer answer = fetch(port(), method, path, headers);
        QCOMPARE(answer.status, status);
        if (status == 401) {
            // Nothing else: no body, no cookie, no hint of what is there.
            QCOMPARE(answer.body, QByteArray());
            QVERIFY(!answer.hasHeader("Set-Cookie"));
            // HTTP wants a 401 to name the scheme to use, so this header is the one thing the
            // refusal does tell.
            QCOMPARE(answer.header("WWW-Authenticate"), QByteArray("Bearer"));
        }
        // HTTP requires a 405 to list the methods that are allowed.
        if (status == 405)
            QCOMPARE(answer.header("Allow"), QByteArray("GET, HEAD"));
        if (status == 200)
            QVERIFY(!answer.body.isEmpty());
    }

    // The same four headers on every kind of answer.
    void headersOnEveryAnswer_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        // False for two rows: the one that is to be refused, and the one that brings its token in
        // the address instead.
        QTest::addColumn<bool>("withToken");
        QTest::addRow("page") << QByteArray("GET") << QByteArray("/") << true;
        QTest::addRow("json") << QByteArray("GET") << QByteArray("/status.json") << true;
        QTest::addRow("HEAD") << QByteArray("HEAD") << QByteArray("/") << true;
        QTest::addRow("401") << QByteArray("GET") << QByteArray("/") << false;
        QTest::addRow("404") << QByteArray("GET") << QByteArray("/nothing") << true;
        QTest::addRow("405") << QByteArray("PUT") << QByteArray("/") << true;
        QTest::addRow("400") << QByteArray("GET") << QByteArray("/history.json?limit=x") << true;
        QTest::addRow("303") << QByteArray("GET") << "/?token=" + Token << false;
    }
    void headersOnEveryAnswer()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(bool, withToken);
        WebClient::Headers headers;
        if (withToken)
            headers << qMakePair(QByteArray("Authorization"), "Bearer " + Token);
        const Answer answer = fetch(port(), method, path, headers);
        // Status 0 means that no answer came. Checked first, so a dead connection is not reported
        // as a missing header.
        QVERIFY(answer.status != 0);
        QCOMPARE(answer.header("Content-Security-Policy"), QByteArray("default-src 'self'"));
        QCOMPARE(answer.header("X-Content-Type-Options"), QByteArray("nosniff"));
        QCOMPARE(answer.header("Referrer-Policy"), QByteArray("no-referrer"));
        QCOMPARE(answer.header("Cache-Control"), QByteArray("no-store"));
    }

    // Compares HEAD with a GET of the same page: the headers must describe the body that GET would
    // send, although none follows.
    void headHasNoBody()
    {
        const Answer got = get(port(), "/", Token);
        const Answer head = fetch(port(), "HEAD", "/", {{"Authorization", "Bearer " + Token}});
        QCOMPARE(head.status, 200);
        QCOMPARE(head.body, QByteArray());
        // The length announced is that of the body left out, not 0.
        QCOMPARE(head.header("Content-Length"), QByteArray::number(got.body.size()));
        QCOMPARE(head.header("Content-Type"), got.header("Content-Type"));
    }

    // The token in the address once: it becomes a cookie and leaves the address, the rest of
    // the query kept; the cookie then lets the page in.
    void tokenInAddressBecomesCookie_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("location");
        // When the token was the whole query, the question mark goes with it.
        QTest::addRow("page") << "/?token=" + Token << QByteArray("/");
        QTest::addRow("json with a query") << "/history.json?limit=5&token=" + Token << QByteArray("/history.json?limit=5");
        // With the token in front, the next parameter has to move up behind the question mark:
        // "?token=T&limit=5" becomes "?limit=5", with no stray ampersand.
        QTest::addRow("token first") << "/history.json?token=" + Token + "&limit=5" << QByteArray("/history.json?limit=5");
    }
    void tokenInAddressBecomesCookie()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, location);
        // No header is sent, so the address is the only place the token can come from. The client
        // does not follow the 303, which leaves the redirect itself to be looked at.
        const Answer answer = fetch(port(), "GET", path);
        QCOMPARE(answer.status, 303);
        QCOMPARE(answer.header("Location"), location);
        QVERIFY(!answer.header("Location").contains(Token));
        QCOMPARE(answer.body, QByteArray());
        // The first part is the cookie's name and value, and the rest are its attributes.
        const QList<QByteArray> parts = answer.header("Set-Cookie").split(';');
        QCOMPARE(parts.first(), "brimvale_token=" + Token);
        QList<QByteArray> attributes;
        // Attribute names may come in either case and with a blank after the semicolon, so both
        // are evened out before comparing.
        for (const QByteArray &part : parts.mid(1))
            attributes << part.trimmed().toLower();
        QVERIFY2(attributes.contains("httponly"), answer.header("Set-Cookie").constData());
        QVERIFY2(attributes.contains("samesite=strict"), answer.header("Set-Cookie").constData());
        QVERIFY(attributes.contains("path=/"));

        // Does by hand what a browser would do next: asks for the new address with just the name
        // and value of the cookie.
        const Answer next = fetch(port(), "GET", location, {{"Cookie", parts.first()}});
        QCOMPARE(next.status, 200);
        // A request let in by its cookie is not given the cookie again.
        QVERIFY(!next.hasHeader("Set-Cookie"));
    }

    // The roster as the server sent it, hostile names included, and the facts status.txt gives.
    void statusJson()
    {
        TestEngine &te = *t;
        // One byte is one character here: a quote, a backslash, a line break, two characters above
        // ASCII and a control character, each of which JSON text has to treat in its own way.
        const QString hostile = Latin1::fromBytes(QByteArray("q\"uote\\back\r\nline\xE9\xFF\x01"));
        const QString markup = QStringLiteral("<img src=x onerror=alert(1)>");
        // Blanks around a name belong to it and must survive, unlike the padding in the slot and
        // ping columns of the first player, where "  3" and " 80" come out as 3 and 80.
        const QString blanks = QStringLiteral("  two  ");
        PlayerRecord a = RosterFixture::player(te, QStringLiteral("  3"), hostile, QStringLiteral("10.0.0.3"));
        a.Ping = QStringLiteral(" 80");
        a.Score = QStringLiteral("-2");
        a.PingStrikes = 2;
        PlayerRecord b = RosterFixture::player(te, QStringLiteral("12"), markup, QStringLiteral("10.0.0.12"));
        b.Status = QStringLiteral("Kicked (Banned Name)");
        b.Ping = QStringLiteral("CNCT");
        const PlayerRecord c = RosterFixture::player(te, QStringLiteral("13"), blanks, QStringLiteral("10.0.0.13"));
        RosterFixture::setRoster(te, {a, b, c});
        te->stats().map = QStringLiteral("dm/mohdm6");
        // These counters are set by hand, apart from the history. The answer reports them as
        // playersAtMost, kicksSinceStart and bansSinceStart, while its counts object follows the
        // history.
        te->stats().players = 3;
        te->stats().bankicks = 1;
        te->stats().banadds = 1;
        s().PingPasses = 4;
        // The order makes a successful check: it starts, a reply arrives, two seconds pass, it
        // ends well. Start and reply are at 12:00:00 and the end at 12:00:02, so the times
        // reported later can be told apart.
        te->healthReport().checkStarted();
        te->health().replyArrived(u"\xFF\xFF\xFF\xFFprint\n");
        te.clock.advanceSecs(2);
        te->healthReport().checkEnded(true);
        const QDateTime checked = te.clock.now();
        // Thirty seconds more put the moment of asking at 12:00:32, so now cannot be mistaken for
        // the time of the last check.
        te.clock.advanceSecs(30);
        te->history().record(History::Kick, QStringLiteral("12"), markup, QStringLiteral("10.0.0.12"), QStringLiteral("Banned Name"));

        const Answer answer = get(port(), "/status.json", Token);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        // Escaped in the text, whole in the value: every byte one character, as UTF-8.
        QVERIFY(answer.body.contains(R"(q\"uote\\back\r\nline)" "\xC3\xA9\xC3\xBF" R"(\u0001)"));
        // The carriage return in the name may appear only as its escape, never as a raw byte.
        QVERIFY(!answer.body.contains('\r'));
        const QJsonObject status = object(answer);
        const QJsonArray players = status.value(u"players").toArray();
        QCOMPARE(players.size(), 3);
        const QJsonObject first = players.at(0).toObject();
        QCOMPARE(first.value(u"name").toString(), hostile);
        QCOMPARE(first.value(u"slot").toString(), QStringLiteral("3"));
        QCOMPARE(first.value(u"ping").toString(), QStringLiteral("80"));
        QCOMPARE(first.value(u"score").toString(), QStringLiteral("-2"));
        QCOMPARE(first.value(u"address").toString(), QStringLiteral("10.0.0.3"));
        // The moment the engine's clock begins at, in local time; the other expected times are
        // counted from it.
        const QDateTime start(QDate(2026, 12, 18), QTime(12, 0, 0));
        QCOMPARE(first.value(u"joined").toString(), StatusData::time(start).toString());
        // ISO 8601 with the offset from UTC, whatever the machine's zone.
        QVERIFY(QRegularExpression(QStringLiteral("^2026-12-18T12:00:00(Z|[+-]\\d\\d:\\d\\d)$"))
                    .match(first.value(u"joined").toString())
                    .hasMatch());
        QCOMPARE(first.value(u"status").toString(), QStringLiteral("Ok"));
        // Comes from the two ping strikes given to the first player above.
        QCOMPARE(first.value(u"warnings").toInt(), 2);
        const QJsonObject second = players.at(1).toObject();
        QCOMPARE(second.value(u"name").toString(), markup);
        QCOMPARE(second.value(u"status").toString(), QStringLiteral("Kicked (Banned Name)"));
        QCOMPARE(second.value(u"ping").toString(), QStringLiteral("CNCT"));
        QCOMPARE(players.at(2).toObject().value(u"name").toString(), blanks);

        QCOMPARE(status.value(u"health").toString(), QStringLiteral("answering"));
        // The state dates from the start, when the reply arrived, and not from the end of the
        // check two seconds later.
        QCOMPARE(status.value(u"healthSince").toString(), StatusData::time(start).toString());
        QCOMPARE(status.value(u"lastGoodScan").toString(), StatusData::time(checked).toString());
        QCOMPARE(status.value(u"lastCheck").toString(), StatusData::time(checked).toString());
        QCOMPARE(status.value(u"map").toString(), QStringLiteral("dm/mohdm6"));
        QCOMPARE(status.value(u"playerCount").toInt(), 3);
        QCOMPARE(status.value(u"playersAtMost").toInt(), 3);
        QCOMPARE(status.value(u"kicksSinceStart").toInt(), 1);
        QCOMPARE(status.value(u"bansSinceStart").toInt(), 1);
        QCOMPARE(status.value(u"pingPasses").toInt(), 4);
        QCOMPARE(status.value(u"version").toString(), QStringLiteral(BRIMVALE_VERSION));
        // 2 seconds of check and 30 of waiting make 32.
        QCOMPARE(status.value(u"now").toString(), StatusData::time(start.addSecs(32)).toString());
        const QJsonObject counts = status.value(u"counts").toObject();
        // One kick and no ban, as recorded in the history. The ban in bansSinceStart comes from
        // the counter set by hand, so the two sources are seen not to be mixed.
        QCOMPARE(counts.value(u"kicks").toInt(), 1);
        QCOMPARE(counts.value(u"bans").toInt(), 0);
        QCOMPARE(counts.value(u"kicksByReason").toObject().value(u"Banned Name").toInt(), 1);
        QCOMPARE(counts.value(u"text").toString(), QStringLiteral("Since start: 1 kicked (Banned Name 1), 0 banned"));
        // No password anywhere.
        s().Pwd = QStringLiteral("hunter2secret");
        // Asks again after setting the password, since the first answer was made before there was
        // one to leak.
        QVERIFY(!get(port(), "/status.json", Token).body.contains("hunter2secret"));
    }

    // players.json: the search of the players database under the same token rule; the query
    // is only ever a search text, and names come back exactly, every byte one character.
    void playersJson_data()
    {
        QTest::addColumn<QByteArray>("query"); // as it goes on the request line
        QTest::addColumn<QStringList>("names"); // the names found, in the order given
        QTest::addRow("part of a name, any case") << QByteArray("q=CHEAT") << QStringList{"Cheater", "Newbie"};
        // Both names were seen at this address, Newbie 60 seconds after Cheater, so here the order
        // follows the time.
        QTest::addRow("an address, newest first") << QByteArray("q=10.0.0.3") << QStringList{"Newbie", "Cheater"};
        QTest::addRow("a quote") << QByteArray("q=%22") << QStringList{Latin1::fromBytes("q\"uote\\back\xE9\xFF")};
        QTest::addRow("a backslash") << QByteArray("q=%5C") << QStringList{Latin1::fromBytes("q\"uote\\back\xE9\xFF")};
        // The four bytes are the UTF-8 form of two characters, which the database holds as the
        // single bytes E9 and FF; the query has to be decoded before it is compared.
        QTest::addRow("8-bit, sent as UTF-8") << QByteArray("q=%C3%A9%C3%BF")
                                              << QStringList{Latin1::fromBytes("q\"uote\\back\xE9\xFF")};
        // Decodes to a lone percent sign. Taken as an SQL wildcard it would match all four pairs;
        // as text it is in one name.
        QTest::addRow("percent is no wildcard") << QByteArray("q=%25") << QStringList{"100%"};
        // As a wildcard the underscore would match the "eat" in Cheater, so an empty result shows
        // that it is taken literally.
        QTest::addRow("underscore is no wildcard") << QByteArray("q=e_t") << QStringList{};
        // Decodes to a quote followed by OR 1=1 and a comment mark, which would return every pair
        // if it were pasted into the statement.
        QTest::addRow("SQL is text") << QByteArray("q=%27%20OR%201%3D1%20--") << QStringList{};
        QTest::addRow("SQL to drop") << QByteArray("q=x%27%3B%20DROP%20TABLE%20pairs%3B%20--") << QStringList{};
        // An empty search finds nothing; it does not list the whole database.
        QTest::addRow("empty") << QByteArray("q=") << QStringList{};
        QTest::addRow("no q") << QByteArray("other=1") << QStringList{};
    }
    void playersJson()
    {
        QFETCH(QByteArray, query);
        QFETCH(QStringList, names);
        TestEngine &te = *t;
        // The database has to be open before a scan can be recorded in it.
        QVERIFY(te->players().open());
        const QString odd = Latin1::fromBytes("q\"uote\\back\xE9\xFF");
        // Three pairs now and one in the later scan make the four that the last check counts, all
        // at addresses beginning 10.0.0.
        QVERIFY(te->players().recordScan({{QStringLiteral("Cheater"), QStringLiteral("10.0.0.3")},
                                        {odd, QStringLiteral("10.0.0.7")},
                                        {QStringLiteral("100%"), QStringLiteral("10.0.0.9")}},
                                       3, 50));
        // Moves the clock so that the two scans differ in time; without it newest first would have
        // nothing to go by.
        te.clock.advanceSecs(60);
        QVERIFY(te->players().recordScan({{QStringLiteral("Newbie"), QStringLiteral("10.0.0.3")}}, 1, 50));

        const QByteArray path = "/players.json?" + query;
        // The same path without a token is refused before its query matters.
        QCOMPARE(fetch(port(), "GET", path).status, 401);
        const Answer answer = get(port(), path, Token);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(answer.header("Content-Security-Policy"), QByteArray("default-src 'self'"));
        QStringList found;
        for (const QJsonValue &pair : object(answer).value(u"players").toArray())
            found << pair.toObject().value(u"name").toString();
        // Compares the order too, not just which names were found.
        QCOMPARE(found, names);
        if (names.contains(odd))
            QVERIFY(answer.body.contains(R"("q\"uote\\back)" "\xC3\xA9\xC3\xBF\""));
        // Whatever was sent, the database is whole afterwards.
        QCOMPARE(te->players().search(QStringLiteral("10.0.0")).size(), 4);
    }

    // A pair's fields and its kicks and bans.
    void playersJsonFields()
    {
        TestEngine &te = *t;
        QVERIFY(te->players().open());
        // Read before the first scan. The clock moves only when told to, so this is exactly the
        // time that scan is stored with.
        const QDateTime first = te.clock.now();
        QVERIFY(te->players().recordScan({{QStringLiteral("Cheater"), QStringLiteral("10.0.0.3")}}, 1, 50));
        te.clock.advanceSecs(300);
        // The same name and address again: the pair that is there gets a later last sighting and a
        // count of 2, and no second pair appears.
        QVERIFY(te->players().recordScan({{QStringLiteral("Cheater"), QStringLiteral("10.0.0.3")}}, 1, 50));
        // Goes into the history, not into the players database directly, yet has to show among the
        // pair's actions, matched by name and address.
        te->history().record(History::Ban, QStringLiteral("4"), QStringLiteral("Cheater"), QStringLiteral("10.0.0.3"),
                           QStringLiteral("Team killing"));
        const QJsonArray pairs = object(get(port(), "/players.json?q=cheater", Token)).value(u"players").toArray();
        QCOMPARE(pairs.size(), 1);
        const QJsonObject pair = pairs.at(0).toObject();
        QCOMPARE(pair.value(u"name").toString(), QStringLiteral("Cheater"));
        QCOMPARE(pair.value(u"address").toString(), QStringLiteral("10.0.0.3"));
        // Times from the players database are given in UTC, where status.json gives the offset of
        // the local zone.
        QCOMPARE(pair.value(u"firstSeen").toString(), first.toUTC().toString(Qt::ISODate));
        QCOMPARE(pair.value(u"lastSeen").toString(), first.addSecs(300).toUTC().toString(Qt::ISODate));
        QCOMPARE(pair.value(u"timesSeen").toInt(), 2);
        const QJsonArray actions = pair.value(u"actions").toArray();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.at(0).toObject().value(u"action").toString(), QStringLiteral("ban"));
        QCOMPARE(actions.at(0).toObject().value(u"reason").toString(), QStringLiteral("Team killing"));
        QCOMPARE(actions.at(0).toObject().value(u"when").toString(), first.addSecs(300).toUTC().toString(Qt::ISODate));
    }

    // The day's picture under the same rules, from the players database, names escaped.
    void daySvg()
    {
        TestEngine &te = *t;
        QVERIFY(te->players().open());
        QVERIFY(te->players().recordScan({{QStringLiteral("Cheater"), QStringLiteral("10.0.0.3")}}, 3, 80));
        const QString markup = QStringLiteral("<img src=x onerror=alert(1)>");
        // Recorded at the clock's present time, so the mark falls within the day drawn.
        te->history().record(History::Kick, QStringLiteral("4"), markup, QStringLiteral("10.0.0.3"), QStringLiteral("Banned Name"));
        QCOMPARE(fetch(port(), "GET", "/day.svg").status, 401);
        // The query has no meaning for the picture and must not get in the way of finding the
        // path.
        const Answer answer = get(port(), "/day.svg?n=3", Token);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.header("Content-Type"), QByteArray("image/svg+xml; charset=utf-8"));
        QCOMPARE(answer.header("X-Content-Type-Options"), QByteArray("nosniff"));
        QVERIFY(answer.body.contains(R"(class="players")"));
        QVERIFY(answer.body.contains(R"(class="kick")"));
        // Looks for the escaped form as well: the absence of the raw tag alone would also hold if
        // the name had been left out.
        QVERIFY(answer.body.contains("&lt;img src=x onerror=alert(1)&gt;"));
        QVERIFY(!answer.body.contains("<img"));
    }

    // A new engine has made no check yet, so the page must answer without any times or roster to
    // show.
    void statusBeforeAnyCheck()
    {
        const QJsonObject status = object(get(port(), "/status.json", Token));
        QCOMPARE(status.value(u"health").toString(), QStringLiteral("unknown"));
        // The field has to be there and hold null. A missing one would read as undefined, for
        // which isNull is false.
        QVERIFY(status.value(u"healthSince").isNull());
        QVERIFY(status.value(u"lastGoodScan").isNull());
        QCOMPARE(status.value(u"players").toArray().size(), 0);
    }

    void historyLimit_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("status");
        // -1 marks the rows that are refused, where there are no entries to count.
        QTest::addColumn<int>("count");
        // With 60 entries recorded, no limit gives the latest 50.
        QTest::addRow("default") << QByteArray() << 200 << 50;
        QTest::addRow("3") << QByteArray("?limit=3") << 200 << 3;
        QTest::addRow("0") << QByteArray("?limit=0") << 200 << 0;
        // A limit above what is there is no error; it gives all 60.
        QTest::addRow("more than there are") << QByteArray("?limit=5000") << 200 << 60;
        QTest::addRow("not a number") << QByteArray("?limit=ten") << 400 << -1;
        QTest::addRow("negative") << QByteArray("?limit=-1") << 400 << -1;
    }
    void historyLimit()
    {
        QFETCH(QByteArray, query);
        QFETCH(int, status);
        QFETCH(int, count);
        TestEngine &te = *t;
        // One entry a second, numbered in its name, slot and address, so each can be told from the
        // others. The sixtieth falls at 12:01:00.
        for (int i = 1; i <= 60; ++i) {
            te.clock.advanceSecs(1);
            te->history().record(History::Kick, QString::number(i), QStringLiteral("P%1").arg(i),
                               QStringLiteral("10.0.0.%1").arg(i), QStringLiteral("High Ping"));
        }
        const Answer answer = get(port(), "/history.json" + query, Token);
        QCOMPARE(answer.status, status);
        // A refused request has no list to look into.
        if (count < 0)
            return;
        const QJsonArray entries = object(answer).value(u"entries").toArray();
        QCOMPARE(entries.size(), count);
        // An empty list has no first or last entry to look at.
        if (count == 0)
            return;
        // Newest first.
        const QJsonObject newest = entries.first().toObject();
        QCOMPARE(newest.value(u"name").toString(), QStringLiteral("P60"));
        QCOMPARE(newest.value(u"action").toString(), QStringLiteral("kick"));
        QCOMPARE(newest.value(u"slot").toString(), QStringLiteral("60"));
        QCOMPARE(newest.value(u"address").toString(), QStringLiteral("10.0.0.60"));
        QCOMPARE(newest.value(u"reason").toString(), QStringLiteral("High Ping"));
        QCOMPARE(newest.value(u"when").toString(),
                 StatusData::time(QDateTime(QDate(2026, 12, 18), QTime(12, 1, 0))).toString());
        // The list runs down from P60 without gaps: 3 entries end at P58, which is 61 - 3, and the
        // default 50 end at P11.
        QCOMPARE(entries.last().toObject().value(u"name").toString(), QStringLiteral("P%1").arg(61 - count));
    }

    // Switched on in the store with no token: one is made, stored in the private store, and
    // kept; it is never printed.
    void tokenMadeWhenSwitchedOn()
    {
        // Drops the engine and page from init, as this test needs one that takes its settings from
        // the store.
        t.reset();
        TestEngine te;
        // Unlike the other tests, this one has to know the port before the page listens, because
        // it is written to the store as a setting.
        const quint16 webPort = WebClient::freeTcpPort();
        // A port other than 0 is what switches the page on. No token is written beside it, which
        // is the case under test.
        te->store().writeText(QStringLiteral("WebPort"), QString::number(webPort));
        // Makes the error log land in the test's own directory, where it is read at the end.
        te->store().writeText(QStringLiteral("FileLoc"), te.workDir());
        te->settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        QVERIFY(te->statusPage().isListening());
        QCOMPARE(te->statusPage().port(), webPort);
        const QString token = te->settings().WebToken;
        QVERIFY2(AccessToken::wellFormed(token), qPrintable(token));
        QVERIFY(token.size() >= 32);
        const QString storePath = te->store().filePath(QStringLiteral("brimvale12"));
        // The line breaks on both sides make sure that the whole value is stored, not a longer one
        // that merely contains it.
        QVERIFY(Files::readText(storePath).contains(QStringLiteral("\nWebToken=") + token + QStringLiteral("\n")));
        // Readable and writable by the owner alone, since the file now holds the token.
        QCOMPARE(Files::mode(storePath), 0600);
        // Compares all that was printed: one line with the plain address, so a token anywhere in
        // the output would fail here.
        QCOMPARE(te.printed, QStringList{QStringLiteral("Status page at http://127.0.0.1:%1/").arg(webPort)});
        QCOMPARE(te->statusPage().pageUrl(), QStringLiteral("http://127.0.0.1:%1/?token=%2").arg(webPort).arg(token));
        // The made token is accepted by the running page, which answers with the redirect that
        // sets the cookie.
        QCOMPARE(fetch(webPort, "GET", "/?token=" + token.toLatin1()).status, 303);

        // A later load keeps it; another switched-on store gets one of its own.
        te->statusPage().close();
        // Loads from the same store again, now with the token in it; a page that made a new one
        // would lock out those who hold the old.
        te->settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        QCOMPARE(te->settings().WebToken, token);
        // Two calls in a row must differ, so the token is no fixed value.
        QVERIFY(AccessToken::make() != AccessToken::make());
        QVERIFY(!te.readWorkFile(QStringLiteral("ErrLog.txt")).contains(token));
    }

    // --status-url on a store that switches the page on without a token: one is made, stored,
    // and is the one the program then serves with.
    void storedPageUrlMakesTheToken()
    {
        t.reset();
        TestEngine te;
        // This port only appears in the address. Nothing listens on it while the address is being
        // made.
        te->store().writeText(QStringLiteral("WebPort"), QStringLiteral("8123"));
        const QString url = AccessToken::storedPageUrl(te->store());
        QVERIFY2(url.startsWith(QStringLiteral("http://127.0.0.1:8123/?token=")), qPrintable(url));
        // The token begins after the first equals sign, as the part of the address before it has
        // none.
        const QString token = url.mid(url.indexOf(u'=') + 1);
        QVERIFY(AccessToken::wellFormed(token));
        // The second call finds the token the first one stored; had it not been stored, the
        // address would differ.
        QCOMPARE(AccessToken::storedPageUrl(te->store()), url);
        te->store().writeText(QStringLiteral("FileLoc"), te.workDir());
        // Changed to a free port before loading, as from here on the page really listens.
        te->store().writeText(QStringLiteral("WebPort"), QString::number(WebClient::freeTcpPort()));
        te->settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        QCOMPARE(te->settings().WebToken, token);
        QVERIFY(te->statusPage().isListening());
        // Port 0 switches the page off, and then there is no address to give, although the token
        // is still stored.
        te->store().writeText(QStringLiteral("WebPort"), QStringLiteral("0"));
        QCOMPARE(AccessToken::storedPageUrl(te->store()), QString());
    }

    // The address brimvaled --status-url prints: one this machine can open.
    void pageUrl_data()
    {
        QTest::addColumn<int>("webPort");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("url");
        const QString token = QString::fromLatin1(Token);
        QTest::addRow("loopback") << 8080 << QStringLiteral("127.0.0.1") << token
                                  << QStringLiteral("http://127.0.0.1:8080/?token=") + token;
        QTest::addRow("every interface") << 8080 << QStringLiteral("0.0.0.0") << token
                                         << QStringLiteral("http://127.0.0.1:8080/?token=") + token;
        // An IPv6 address needs brackets in a URL, or its colons would run into the one before the
        // port.
        QTest::addRow("IPv6 loopback") << 9000 << QStringLiteral("::1") << token
                                       << QStringLiteral("http://[::1]:9000/?token=") + token;
        QTest::addRow("localhost") << 9000 << QStringLiteral("localhost") << token
                                   << QStringLiteral("http://127.0.0.1:9000/?token=") + token;
        QTest::addRow("a LAN address") << 80 << QStringLiteral("192.168.1.20") << token
                                       << QStringLiteral("http://192.168.1.20:80/?token=") + token;
        QTest::addRow("off") << 0 << QStringLiteral("127.0.0.1") << token << QString();
        QTest::addRow("no token yet") << 8080 << QStringLiteral("127.0.0.1") << QString() << QString();
        // A name other than localhost is not looked up; the result is empty, as it is with no port
        // or no token.
        QTest::addRow("host name") << 8080 << QStringLiteral("example.org") << token << QString();
    }
    void pageUrl()
    {
        QFETCH(int, webPort);
        QFETCH(QString, address);
        QFETCH(QString, token);
        QFETCH(QString, url);
        // A settings object by itself is enough: the address is worked out from three fields, with
        // no page running.
        Settings settings;
        settings.WebPort = webPort;
        settings.WebAddress = address;
        settings.WebToken = token;
        QCOMPARE(AccessToken::pageUrl(settings), url);
    }

    // Settings the page cannot work with: it stays off, says why once, and shows no token.
    void refusedSettings_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("portTaken");
        // Only the beginning of the message, because the port row ends in an open bracket that the
        // system's own reason follows.
        QTest::addColumn<QString>("said");
        QTest::addRow("short token") << QStringLiteral("127.0.0.1") << QStringLiteral("tooshort") << false
                                     << QStringLiteral("Status page off: WebToken must be 32 or more of A-Z a-z 0-9 - _ (empty: one is made)");
        // Long enough and good up to the blank, so it is refused for its characters and not for
        // its length.
        QTest::addRow("token with a blank") << QStringLiteral("127.0.0.1") << QString::fromLatin1(Token + " x") << false
                                            << QStringLiteral("Status page off: WebToken must be 32 or more of A-Z a-z 0-9 - _ (empty: one is made)");
        QTest::addRow("host name") << QStringLiteral("status.example") << QString::fromLatin1(Token) << false
                                   << QStringLiteral("Status page off: WebAddress \"status.example\" is not an IP address");
        QTest::addRow("port taken") << QStringLiteral("127.0.0.1") << QString::fromLatin1(Token) << true
                                    << QStringLiteral("Status page off: could not listen on 127.0.0.1:%1 (");
    }
    void refusedSettings()
    {
        QFETCH(QString, address);
        QFETCH(QString, token);
        QFETCH(bool, portTaken);
        QFETCH(QString, said);
        t.reset();
        TestEngine te;
        QTcpServer taken;
        // Holds its port until the test ends, so that the page's attempt to listen there must
        // fail.
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        te->settings().FileLoc = te.workDir();
        te->settings().WebPort = portTaken ? taken.serverPort() : WebClient::freeTcpPort();
        te->settings().WebAddress = address;
        te->settings().WebToken = token;
        // Called directly on settings made by hand, so the values reach the page just as the row
        // gives them.
        te->statusPage().apply();
        QVERIFY(!te->statusPage().isListening());
        // One message for one attempt, not one for each thing that might be wrong.
        QCOMPARE(te.printed.size(), 1);
        // Fills the port into the expected text; it was not known when the rows were written.
        if (portTaken)
            said = said.arg(taken.serverPort());
        QVERIFY2(te.printed.first().startsWith(said), qPrintable(te.printed.first()));
        QVERIFY(te.readWorkFile(QStringLiteral("ErrLog.txt")).contains(QStringLiteral("Error starting the status page")));
        // The row with a blank holds Token whole, so a log or message that quoted the refused
        // value would be caught here and in the next check.
        QVERIFY(!te.readWorkFile(QStringLiteral("ErrLog.txt")).contains(QString::fromLatin1(Token)));
        QVERIFY(!te.printed.first().contains(QString::fromLatin1(Token)));
    }

    // The bounds the HTTP module leaves to its user: a head over 8 KiB, a sender that never
    // finishes, an idle connection, and more connections than allowed, each closed.
    void requestHeadBounded()
    {
        // Idle connections kept, so that only the bound can close one.
        TestEngine &te = *t;
        // A second page beside the engine's, with the same settings and data but its own limits;
        // what it would print is dropped. The last limit, the idle time, is far beyond the test's
        // own waits.
        StatusPage page(te->settings(), te->store(), te->statusData(), te->errors(), [](const QString &) {},
                        WebListener::Limits{WebListener::MaxConnections, WebListener::MaxRequestBytes, 600000});
        QVERIFY(page.listen(QHostAddress::LocalHost, 0));
        // Filled up to exactly 8192 bytes, the largest head still allowed: the request with no
        // filler is measured and the rest is made up with letters.
        const QByteArray fits = requestWith(QByteArray(8192 - requestWith({}).size(), 'a'));
        QCOMPARE(fits.size(), 8192);
        RawClient ok;
        QVERIFY(ok.open(page.port()));
        ok.socket.write(fits);
        // A head exactly at the bound is answered as usual, so the bound itself still belongs to
        // what is allowed.
        QVERIFY(ok.waitAnswer());
        QVERIFY2(ok.received.startsWith("HTTP/1.1 200 "), ok.received.left(40).constData());

        RawClient over;
        QVERIFY(over.open(page.port()));
        over.socket.write(fits + "b"); // the end of the head is one byte further on
        over.socket.write(requestWith(QByteArray(20000, 'c')));
        QVERIFY(over.waitClosed());
        // The connection ends without a status line: the client is cut off, not answered.
        QCOMPARE(over.received, QByteArray());
        // Arriving in pieces counts the same.
        RawClient pieces;
        QVERIFY(pieces.open(page.port()));
        const QByteArray big = requestWith(QByteArray(9000, 'd'));
        // Stops as soon as the page has closed the connection. With pieces of 1000 bytes the ninth
        // takes the total past 8192, before the head is complete.
        for (qsizetype at = 0; at < big.size() && pieces.socket.state() == QAbstractSocket::ConnectedState; at += 1000) {
            pieces.socket.write(big.mid(at, 1000));
            // Pushes the piece out now, and the short wait after it lets the page read it;
            // otherwise several pieces could arrive as one.
            QVERIFY(pieces.socket.waitForBytesWritten(30000));
            QTest::qWait(1);
        }
        QVERIFY(pieces.waitClosed());
        QCOMPARE(pieces.received, QByteArray());
    }
    void unreadAnswersBounded()
    {
        TestEngine &te = *t;
        // Fills the history with long entries, so that each answer is large and few requests are
        // needed to pile up a lot.
        for (int i = 0; i < History::Kept; ++i)
            te->history().record(History::Announcement, QString(), QString(), QString(), QString(100, u'x'));
        // Neither the request bound nor the idle time can close the connection here.
        StatusPage page(te->settings(), te->store(), te->statusData(), te->errors(), [](const QString &) {},
                        WebListener::Limits{WebListener::MaxConnections, 64 * 1024 * 1024, 600000});
        QVERIFY(page.listen(QHostAddress::LocalHost, 0));
        QTcpSocket greedy;
        // Set before connecting, so that no answer is taken in ahead of the limit. The unread rest
        // backs up through the system's buffers into the page.
        greedy.setReadBufferSize(1); // takes in one byte of its answers, and no more
        greedy.connectToHost(QHostAddress::LocalHost, page.port());
        QVERIFY(greedy.waitForConnected(30000));
        // Far more answers than the system's buffers and the bound hold together.
        const QByteArray request = "GET /history.json?limit=1000 HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + Token
                                   + "\r\n\r\n";
        // A normal client first confirms the size: above 100000 bytes an answer, 3000 requests
        // would ask for more than 300 million bytes.
        QVERIFY(get(page.port(), "/history.json?limit=1000", Token).body.size() > 100000);
        // One request at a time, each its own arrival (the module answers one per arrival).
        for (int i = 0; i < 3000 && greedy.state() == QAbstractSocket::ConnectedState; ++i) {
            greedy.write(request);
            // Gives the page its turn to read this request before the next is written.
            QTest::qWait(1);
        }
        // The close is what the test is about: the page gives up on the client instead of holding
        // ever more unread answers.
        QVERIFY(QTest::qWaitFor([&] { return greedy.state() == QAbstractSocket::UnconnectedState; }, 60000));
        // Only that connection is lost; the page goes on taking others.
        QVERIFY(page.isListening());
    }
    void slowAndIdleClosed()
    {
        TestEngine &te = *t;
        // The idle time is cut to 200, so that the closes come well within the time the clients
        // wait.
        StatusPage page(te->settings(), te->store(), te->statusData(), te->errors(), [](const QString &) {},
                        WebListener::Limits{WebListener::MaxConnections, WebListener::MaxRequestBytes, 200});
        QVERIFY(page.listen(QHostAddress::LocalHost, 0));
        RawClient idle;
        QVERIFY(idle.open(page.port()));
        RawClient slow;
        QVERIFY(slow.open(page.port()));
        // A proper beginning without the empty line that ends a head. The page must not wait for
        // the rest for ever.
        slow.socket.write("GET /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        QVERIFY(idle.waitClosed());
        QVERIFY(slow.waitClosed());
        QCOMPARE(slow.received, QByteArray());
        // Answered, then closed once idle.
        RawClient kept;
        QVERIFY(kept.open(page.port()));
        // A finished request does not keep the connection for good either: the answer comes first,
        // then the close.
        kept.socket.write(requestWith("x"));
        QVERIFY(kept.waitClosed());
        QVERIFY(kept.received.startsWith("HTTP/1.1 200 "));
    }
    void connectionsBounded()
    {
        TestEngine &te = *t;
        // Room for three connections, with an idle time long enough that none of them is closed
        // for being quiet.
        StatusPage page(te->settings(), te->store(), te->statusData(), te->errors(), [](const QString &) {},
                        WebListener::Limits{3, WebListener::MaxRequestBytes, 600000});
        QVERIFY(page.listen(QHostAddress::LocalHost, 0));
        RawClient held[3];
        for (RawClient &c : held)
            QVERIFY(c.open(page.port()));
        // Each of the three is answered, and kept open.
        for (RawClient &c : held) {
            // Being answered proves that the page has taken the connection and counts it; open
            // alone would not show that.
            c.socket.write(requestWith("x"));
            QVERIFY(c.waitAnswer());
        }
        RawClient fourth;
        // Succeeds although the page is full, because the system completes the connection. The
        // refusal shows in the close that follows, with nothing received.
        QVERIFY(fourth.open(page.port()));
        fourth.socket.write(requestWith("x"));
        QVERIFY(fourth.waitClosed());
        QCOMPARE(fourth.received, QByteArray());
        // One goes, and a new one is let in.
        held[0].socket.disconnectFromHost();
        QVERIFY(held[0].waitClosed());
        RawClient next;
        // Tried again until it works, as the page may notice that the first client has gone later
        // than the client itself does, and until then it turns a new one away.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Each try starts afresh: the old connection is dropped and its bytes are
                // forgotten, so an earlier try cannot count as the answer.
                next.socket.abort();
                next.received.clear();
                if (!next.open(page.port()))
                    return false;
                next.socket.write(requestWith("x"));
                return next.waitAnswer();
            }(),
            60000);
        QVERIFY(next.received.startsWith("HTTP/1.1 200 "));
    }

    // A WebSocket upgrade is answered as any other request, and leaves no line on standard error.
    void upgradeAnsweredQuietly()
    {
        // Any warning from here to the end of this test fails it, so it must be set before the
        // first request goes out.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        // First without a token and then with it. The upgrade changes neither outcome: 401 and
        // 200, and no switch of protocol.
        for (const QByteArray &auth : {QByteArray(), "Authorization: Bearer " + Token + "\r\n"}) {
            RawClient client;
            QVERIFY(client.open(port()));
            client.socket.write("GET / HTTP/1.1\r\nHost: x\r\n" + auth
                                + "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
            QVERIFY(client.waitAnswer());
            QVERIFY2(client.received.startsWith(auth.isEmpty() ? "HTTP/1.1 401 " : "HTTP/1.1 200 "),
                     client.received.left(40).constData());
        }
    }

    // Clients that stall, and one that never reads its answers, hold up no check.
    void stalledClientsCostACheckNothing()
    {
        TestEngine &te = *t;
        SimServer sim;
        // The simulated server has one map and one player, which the check below must bring back.
        QVERIFY2(sim.start(QStringLiteral("map dm/mohdm2\nadd Alice num=4 ping=40\n")), qPrintable(sim.errorString()));
        QVERIFY(connectToSim(te, sim));
        RawClient stalled[8];
        for (RawClient &c : stalled) {
            QVERIFY(c.open(port()));
            // The head is left unfinished, so all eight stay open and waiting while the check
            // runs.
            c.socket.write("GET / HTTP/1.1\r\nHost: x\r\n");
        }
        RawClient reader;
        QVERIFY(reader.open(port()));
        // Takes in one byte of its answers, so 200 whole pages are left for the page to hold or
        // drop.
        reader.socket.setReadBufferSize(1);
        for (int i = 0; i < 200; ++i)
            reader.socket.write(requestWith("x").replace("/status.json", "/"));
        // Runs the check in the same thread that serves the page, so a page that blocked on one of
        // these clients would hold it up.
        QVERIFY(te->status().sendStatus(QStringLiteral("status")));
        QCOMPARE(te->server().PlayerCount, 1);
        // The player list is counted from 1, so this is the first and only player.
        QCOMPARE(te->server().Players[1].Name, QStringLiteral("Alice"));
        // A new client still gets its answer beside the stalled ones, and it already shows the map
        // the check found.
        QCOMPARE(object(get(port(), "/status.json", Token)).value(u"map").toString(), QStringLiteral("dm/mohdm2"));
    }
};

// Runs without a display, but with the application object that sockets and timers need for their
// events.
QTEST_GUILESS_MAIN(TestStatusPage)
#include "tst_statuspage.moc"
