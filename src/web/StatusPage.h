#pragma once

#include "web/WebListener.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <memory>

class ErrorLog;
class SettingsStore;
class StatusData;
struct Settings;

// The status page: a read-only look at the server from a browser, served from the one event
// loop. Every answer is made at once from what StatusData reads as it stands, so a slow client
// holds up nothing; every request needs the token (WebToken), and only GET and HEAD of the
// page, its script and style and the JSON resources are answered.
class StatusPage : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    struct Reply
    {
        int status = 200;
        QByteArray type; // Content-Type; none when empty
        QByteArray body;
        Headers headers; // beyond those every answer carries
    };
    // A resource's answer to the request's query (the token taken out).
    using Producer = std::function<Reply(const QUrlQuery &query)>;

    static inline const QByteArray CookieName = QByteArrayLiteral("brimvale_token");

    // printLine: one line for whoever runs the program unattended.
    StatusPage(Settings &settings, const SettingsStore &store, const StatusData &data, ErrorLog &errors,
               std::function<void(const QString &)> printLine, WebListener::Limits limits = {});
    ~StatusPage() override;

    // After the settings are loaded: a token made and stored if the page is on without one,
    // then listening as WebPort and WebAddress say, or not at all.
    void apply();
    // Listening on the address and port (0: any free one); the token is WebToken as it is.
    bool listen(const QHostAddress &address, quint16 port);
    void close();
    bool isListening() const;
    quint16 port() const;
    // The address with its token, for this machine ("brimvaled --status-url").
    QString pageUrl() const;

    // One more resource under the same rules, e.g. a JSON search.
    void addResource(const QString &path, Producer producer);

    // The answer to one request (method as the request line gives it, path decoded).
    Reply answer(const QByteArray &method, const QString &path, const QUrlQuery &query, const Headers &headers) const;

    // The headers every answer carries.
    static const Headers &fixedHeaders();

    static Reply json(const QJsonObject &object);

private:
    class Server;

    bool authorized(const QUrlQuery &query, const Headers &headers, bool *fromQuery) const;

    Settings &m_settings;
    const SettingsStore &m_store;
    const StatusData &m_data;
    ErrorLog &m_errors;
    std::function<void(const QString &)> m_printLine;
    WebListener::Limits m_limits;
    std::unique_ptr<Server> m_server;
    WebListener *m_listener = nullptr; // owned by m_server
    QHostAddress m_address;
    QMap<QString, Producer> m_resources;
};
