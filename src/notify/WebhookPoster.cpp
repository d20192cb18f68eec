/*
 * Posts one JSON body at a time to a webhook and logs a delivery that fails. post() starts the
 * request and returns; replyFinished() judges the outcome and emits done(), for failures as well
 * as successes. m_reply marks a post in flight: post() refuses while it is set, and
 * replyFinished() and abort() clear it. The timer turns a silent receiver into an ordinary
 * finished reply by aborting it. An address refused in post() is logged there and gives false,
 * without done().
 */
#include "notify/WebhookPoster.h"

#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "notify/NotifyFormat.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Qt's own error texts name the whole address, secret and all: these name none of it.
QString errorText(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("connection closed by the receiver");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("host not found");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("connection timed out");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("TLS handshake failed");
    default:
        break;
    }
    // Other errors are told by the name of their Qt enumerator, or by number where the value has
    // none.
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return key ? QString::fromLatin1(key) : QStringLiteral("network error ") + QString::number(error);
}

} // namespace

WebhookPoster::WebhookPoster(ErrorLog &errors) : m_errors(errors)
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(TimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (!m_reply)
            return;
        // Set before abort(), which makes the reply emit finished: replyFinished() then tells a
        // time-out instead of a cancelled request.
        m_timedOut = true;
        m_reply->abort();
    });
}

WebhookPoster::~WebhookPoster() { abort(); }

bool WebhookPoster::post(const QUrl &url, const QByteArray &body)
{
    if (m_reply)
        return false;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) {
        report(scheme.isEmpty() || !url.isValid() ? QStringLiteral("(no valid address)") : NotifyFormat::shownAddress(url),
               QStringLiteral("NotifyURL is not an http or https address"));
        return false;
    }
    // Made at the first post and kept, so a run without a webhook has none and later posts can
    // reuse connections.
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Brimvale/" BRIMVALE_VERSION));
    // A webhook that sends the post elsewhere is told as a failure, not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Kept for the report, which comes only when the reply ends.
    m_shownAddress = NotifyFormat::shownAddress(url);
    m_timedOut = false;
    m_reply = m_network->post(request, body);
    // The answer's body tells nothing: it is read away so a large one cannot stall the reply.
    connect(m_reply, &QNetworkReply::readyRead, this, [reply = m_reply] { reply->readAll(); });
    connect(m_reply, &QNetworkReply::finished, this, &WebhookPoster::replyFinished);
    // Covers the whole exchange up to the end of the answer; data arriving in between does not
    // extend it.
    m_timeout.start();
    return true;
}

void WebhookPoster::replyFinished()
{
    // Cleared before done() goes out, so that the next post is accepted by then.
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    if (!reply)
        return;
    m_timeout.stop();
    reply->deleteLater();
    // 0 when no HTTP answer came at all, for instance when the connection was refused.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString failure;
    // The order matters. A time-out also shows as an error, so it is asked first. A 404 is an
    // error to Qt too, but its number says more. A 302 that is not followed is no error to Qt and
    // is caught only by its status. The last check catches failures without a status and a 200
    // whose transfer broke off.
    if (m_timedOut)
        failure = QStringLiteral("no answer within ") + QString::number(TimeoutMs / 1000) + QStringLiteral(" s");
    else if (status != 0 && (status < 200 || status > 299))
        failure = QStringLiteral("HTTP status ") + QString::number(status);
    else if (reply->error() != QNetworkReply::NoError)
        failure = errorText(reply->error());
    if (!failure.isEmpty())
        report(m_shownAddress, failure);
    emit done();
}

void WebhookPoster::abort()
{
    m_timeout.stop();
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    if (!reply)
        return;
    // Disconnected before abort(), whose finished signal would otherwise come back here; the post
    // ends without a report or done().
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void WebhookPoster::report(const QString &shownAddress, const QString &failure)
{
    // The address alone makes the fault: one receiver failing in many ways is told once an hour.
    m_errors.LogRecurring(Fault(Fault::SendFailed, QStringLiteral("Notification to ") + shownAddress + QStringLiteral(" not delivered"),
                                QStringLiteral("WebhookPoster")),
                          QStringLiteral("Error posting a notification: ") + failure + QStringLiteral(" (WebhookPoster)"));
}
