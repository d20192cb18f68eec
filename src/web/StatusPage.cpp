/*
 * Serves the status page over HTTP. apply() checks the settings, makes a token if needed and has
 * listen() open the port; from then on Server hands each request to answer(), which checks the
 * token, the method and the path in that order and then runs the producer registered for that
 * path. Server writes the resulting Reply out with the fixed headers. The settings are shared by
 * reference, and the token is read from them on each request, so a new one counts at once.
 */
#include "web/StatusPage.h"

#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/Settings.h"
#include "web/AccessToken.h"
#include "web/StatusData.h"
#include "web/WebAddress.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QUrl>

// Q_INIT_RESOURCE can't be used inside a namespace, hence this function at global scope.
static void initPageResources() { Q_INIT_RESOURCE(web); }

namespace {

// The category filter that was installed before ours; null if there was none.
QLoggingCategory::CategoryFilter otherFilter = nullptr;

// The module warns on standard error for every WebSocket upgrade it is sent: any client could
// fill the journal with it (and have the journal's rate limit drop Brimvale's own lines).
void quietHttpServer(QLoggingCategory *category)
{
    // The earlier filter runs first so that its rules still hold for the other categories; ours
    // then has the last word on this one.
    if (otherFilter)
        otherFilter(category);
    if (qstrcmp(category->categoryName(), "qt.httpserver") == 0)
        category->setEnabled(QtWarningMsg, false);
}

} // namespace

namespace {

// A resource that can't be opened gives empty bytes, which would be served as an empty 200 reply
// and not reported.
QByteArray resourceBytes(const QString &name)
{
    QFile file(QStringLiteral(":/web/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// answer() compares methods as text. A method outside this list becomes UNKNOWN and is refused
// there like POST or PUT.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return QByteArrayLiteral("GET");
    case QHttpServerRequest::Method::Head: return QByteArrayLiteral("HEAD");
    case QHttpServerRequest::Method::Post: return QByteArrayLiteral("POST");
    case QHttpServerRequest::Method::Put: return QByteArrayLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QByteArrayLiteral("DELETE");
    case QHttpServerRequest::Method::Options: return QByteArrayLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QByteArrayLiteral("PATCH");
    case QHttpServerRequest::Method::Connect: return QByteArrayLiteral("CONNECT");
    case QHttpServerRequest::Method::Trace: return QByteArrayLiteral("TRACE");
    default: return QByteArrayLiteral("UNKNOWN");
    }
}

// The empty type makes Server leave out the Content-Type header.
StatusPage::Reply emptyReply(int status, StatusPage::Headers headers = {})
{
    return StatusPage::Reply{status, QByteArray(), QByteArray(), std::move(headers)};
}

StatusPage::Reply fileReply(const QByteArray &type, const QByteArray &body)
{
    return StatusPage::Reply{200, type, body, {}};
}

} // namespace

// The HTTP module's low-level server: every request, whatever its method or path, reaches
// answer(), so that every answer carries the same headers and HEAD gets no body.
class StatusPage::Server : public QAbstractHttpServer
{
public:
    explicit Server(const StatusPage &page) : m_page(page) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        const bool head = request.method() == QHttpServerRequest::Method::Head;
        // HEAD is answered just like GET, so its status and headers agree with what GET would
        // send; the body is dropped only at the end.
        const Reply reply = m_page.answer(methodName(request.method()), request.url().path(), request.query(),
                                          request.headers());
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        for (const auto &[name, value] : fixedHeaders())
            responder.writeHeader(name, value);
        for (const auto &[name, value] : reply.headers)
            responder.writeHeader(name, value);
        if (!reply.type.isEmpty())
            responder.writeHeader(QByteArrayLiteral("Content-Type"), reply.type);
        // The size of the full body, for HEAD as well: there it tells what GET would have sent.
        responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(reply.body.size()));
        responder.writeBody(head ? QByteArray() : reply.body);
        // Refusals count as handled too, since answer() has already given them a reply.
        return true;
    }
    // Called only after handleRequest for a WebSocket upgrade nobody takes: already answered.
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    const StatusPage &m_page;
};

StatusPage::StatusPage(Settings &settings, const SettingsStore &store, const StatusData &data, ErrorLog &errors,
                       std::function<void(const QString &)> printLine, WebListener::Limits limits)
    : m_settings(settings), m_store(store), m_data(data), m_errors(errors), m_printLine(std::move(printLine)),
      m_limits(limits)
{
    initPageResources();
    // Installed once per process, however many pages are made. A second installation would return
    // quietHttpServer itself as the earlier filter, and it would then call itself without end.
    static const bool quiet = [] {
        otherFilter = QLoggingCategory::installFilter(quietHttpServer);
        return true;
    }();
    Q_UNUSED(quiet);
    // Read once here and captured by value in the producers, so requests for these three files
    // don't open the resources again.
    const QByteArray html = resourceBytes(QStringLiteral("page.html"));
    const QByteArray js = resourceBytes(QStringLiteral("page.js"));
    const QByteArray css = resourceBytes(QStringLiteral("page.css"));
    m_resources.insert(QStringLiteral("/"), [html](const QUrlQuery &) {
        return fileReply(QByteArrayLiteral("text/html; charset=utf-8"), html);
    });
    m_resources.insert(QStringLiteral("/page.js"), [js](const QUrlQuery &) {
        return fileReply(QByteArrayLiteral("text/javascript; charset=utf-8"), js);
    });
    m_resources.insert(QStringLiteral("/page.css"), [css](const QUrlQuery &) {
        return fileReply(QByteArrayLiteral("text/css; charset=utf-8"), css);
    });
    // Built afresh for each request, unlike the files above. The producers hold this, so they must
    // not outlive the page.
    m_resources.insert(QStringLiteral("/status.json"), [this](const QUrlQuery &) { return json(m_data.status()); });
    m_resources.insert(QStringLiteral("/history.json"), [this](const QUrlQuery &query) {
        // Without the parameter the default of 50 applies. "limit=0" is valid and gives an empty
        // list; "limit=abc", "limit=-1" and a number too large for an int give 400.
        int limit = StatusData::DefaultHistory;
        if (query.hasQueryItem(QStringLiteral("limit"))) {
            bool ok = false;
            limit = query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
            if (!ok || limit < 0)
                return Reply{400, QByteArrayLiteral("text/plain; charset=utf-8"),
                             QByteArrayLiteral("limit: a whole number from 0\n"), {}};
        }
        return json(m_data.history(limit));
    });
}

// Defined here, where Server is a complete type, as destroying m_server requires.
StatusPage::~StatusPage() = default;

const StatusPage::Headers &StatusPage::fixedHeaders()
{
    // Sent with refusals as well. "default-src 'self'" blocks inline scripts and styles, so the
    // page's code must stay in page.js and page.css. no-referrer keeps an address holding the
    // token from being passed on, and no-store keeps replies out of caches.
    static const Headers headers{
        {QByteArrayLiteral("Content-Security-Policy"), QByteArrayLiteral("default-src 'self'")},
        {QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff")},
        {QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("no-referrer")},
        {QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")},
        {QByteArrayLiteral("X-Frame-Options"), QByteArrayLiteral("DENY")},
    };
    return headers;
}

StatusPage::Reply StatusPage::json(const QJsonObject &object)
{
    return Reply{200, QByteArrayLiteral("application/json; charset=utf-8"),
                 QJsonDocument(object).toJson(QJsonDocument::Compact), {}};
}

// answer() looks the path up exactly as registered, so it needs its leading slash and no query.
// The producer runs only after the token and the method have been accepted.
void StatusPage::addResource(const QString &path, Producer producer) { m_resources.insert(path, std::move(producer)); }

// Accepts the token from the query, from an Authorization header or from the cookie. fromQuery is
// set whenever the query has a token, even a wrong one, and answer() relies on it to decide on the
// redirect.
bool StatusPage::authorized(const QUrlQuery &query, const Headers &headers, bool *fromQuery) const
{
    const QString &token = m_settings.WebToken;
    *fromQuery = query.hasQueryItem(QStringLiteral("token"));
    // A token in the address decides alone: it is about to become the cookie.
    if (*fromQuery)
        return AccessToken::matches(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8(), token);
    // A header that doesn't match isn't a refusal yet: the search goes on, so a valid cookie still
    // counts beside a wrong Authorization header.
    for (const auto &[name, value] : headers) {
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0) {
            // For "Bearer abc" the blank is at 6, so the scheme is the first 6 characters and the
            // token starts at 7. Trimming the rest allows several blanks between them.
            const QByteArray v = value.trimmed();
            const qsizetype blank = v.indexOf(' ');
            if (blank > 0 && v.left(blank).compare("Bearer", Qt::CaseInsensitive) == 0
                && AccessToken::matches(v.mid(blank + 1).trimmed(), token))
                return true;
        } else if (name.compare("Cookie", Qt::CaseInsensitive) == 0) {
            // One Cookie header can hold several pairs, as in "a=1; b=2"; trimming removes the
            // blank after each semicolon. Unlike header names, the cookie's name must match in
            // case.
            for (const QByteArray &pair : value.split(';')) {
                const QByteArray p = pair.trimmed();
                if (p.startsWith(CookieName + '=') && AccessToken::matches(p.mid(CookieName.size() + 1), token))
                    return true;
            }
        }
    }
    return false;
}

StatusPage::Reply StatusPage::answer(const QByteArray &method, const QString &path, const QUrlQuery &query,
                                     const Headers &headers) const
{
    // The token comes first: without it every method and path gets the same 401, which doesn't
    // tell whether the path exists.
    bool fromQuery = false;
    if (!authorized(query, headers, &fromQuery))
        return emptyReply(401, {{QByteArrayLiteral("WWW-Authenticate"), QByteArrayLiteral("Bearer")}});
    if (method != "GET" && method != "HEAD")
        return emptyReply(405, {{QByteArrayLiteral("Allow"), QByteArrayLiteral("GET, HEAD")}});
    const auto resource = m_resources.constFind(path);
    if (resource == m_resources.cend())
        return emptyReply(404);
    // Reached only for a known path, so a wrong address gets 404 and no cookie.
    // "/history.json?token=T&limit=5" is sent on to "/history.json?limit=5", and the producer runs
    // on that second request.
    if (fromQuery) {
        // The token becomes a cookie the page's own requests carry, and leaves the address.
        QUrlQuery rest = query;
        rest.removeAllQueryItems(QStringLiteral("token"));
        QUrl location;
        location.setPath(path);
        if (!rest.isEmpty())
            location.setQuery(rest);
        // The token has just matched and is therefore well formed, so it holds no semicolon or
        // blank that could break up the cookie. Max-Age is 365 days in seconds; HttpOnly hides the
        // cookie from scripts, and SameSite=Strict keeps it off requests coming from other sites.
        return emptyReply(303, {{QByteArrayLiteral("Location"), location.toEncoded()},
                           {QByteArrayLiteral("Set-Cookie"),
                            CookieName + '=' + m_settings.WebToken.toLatin1()
                                + QByteArrayLiteral("; Path=/; Max-Age=31536000; HttpOnly; SameSite=Strict")}});
    }
    return (*resource)(query);
}

bool StatusPage::listen(const QHostAddress &address, quint16 port)
{
    // Frees the old port first, as the new address may use the same one. If listening then fails,
    // the page stays off and doesn't return to the old address.
    close();
    auto server = std::make_unique<Server>(*this);
    auto *listener = new WebListener(m_limits);
    if (!listener->listen(address, port)) {
        // Copied before the listener that holds it is deleted.
        const QString error = listener->errorString();
        delete listener;
        m_errors.LogError(Fault(Fault::PathFileAccessError,
                                QStringLiteral("The status page could not listen on %1:%2: %3")
                                    .arg(WebAddress::urlHost(address))
                                    .arg(port)
                                    .arg(error),
                                QStringLiteral("StatusPage")),
                          false, QStringLiteral("Error starting the status page (StatusPage)"));
        m_printLine(QStringLiteral("Status page off: could not listen on %1:%2 (%3)")
                        .arg(WebAddress::urlHost(address))
                        .arg(port)
                        .arg(error));
        return false;
    }
    // bind needs a listener that is already listening, and makes the HTTP server its owner. Up to
    // here a failure has to delete it by hand.
    server->bind(listener);
    m_listener = listener;
    m_server = std::move(server);
    m_address = address;
    return true;
}

void StatusPage::close()
{
    // The listener goes down with m_server, so the pointer is cleared first and isListening() and
    // port() can't follow a dead one.
    m_listener = nullptr;
    m_server.reset();
}

bool StatusPage::isListening() const { return m_listener && m_listener->isListening(); }

quint16 StatusPage::port() const { return m_listener ? m_listener->serverPort() : 0; }

QString StatusPage::pageUrl() const { return AccessToken::pageUrl(m_settings); }

// May be called again after any change of settings. Each check that fails closes a page already
// running, so it doesn't go on with settings that no longer hold.
void StatusPage::apply()
{
    Settings &s = m_settings;
    // Port 0 is the normal way to turn the page off, so nothing is logged or printed.
    if (s.WebPort == 0) {
        close();
        return;
    }
    const auto off = [this](const QString &why) {
        close();
        m_errors.LogError(Fault(Fault::InternalError, why, QStringLiteral("StatusPage")), false,
                          QStringLiteral("Error starting the status page (StatusPage)"));
        m_printLine(QStringLiteral("Status page off: ") + why);
    };
    if (s.WebPort < 0 || s.WebPort > 65535)
        return off(QStringLiteral("WebPort %1 is not a port number").arg(s.WebPort));
    QHostAddress address;
    if (!WebAddress::parse(s.WebAddress, &address))
        return off(QStringLiteral("WebAddress \"%1\" is not an IP address").arg(s.WebAddress));
    // Comes before the check because an empty token would fail it; after this call only a token
    // set by hand can be malformed.
    AccessToken::ensure(s, m_store);
    if (!AccessToken::wellFormed(s.WebToken))
        return off(QStringLiteral("WebToken must be %1 or more of A-Z a-z 0-9 - _ (empty: one is made)")
                       .arg(AccessToken::MinLength));
    // Leaves the running listener and its connections alone when the address and port are the
    // same. A changed token needs no restart, as authorized() reads it from the settings.
    if (isListening() && m_address == address && port() == quint16(s.WebPort))
        return;
    // No branch for failure: listen() has then logged and printed the reason itself. The line
    // printed here leaves out the token; pageUrl() gives the address with it.
    if (listen(address, quint16(s.WebPort)))
        m_printLine(QStringLiteral("Status page at http://%1:%2/").arg(WebAddress::urlHost(address)).arg(port()));
}
