#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <memory>

class ErrorLog;
class QNetworkAccessManager;
class QNetworkReply;

// Posts one notification at a time to the webhook, beside the checks: nothing here waits.
// A post that fails (no answer within TimeoutMs, an error, a status other than 2xx) is told in
// the error log by the recurring-fault rule, under the address's scheme and host alone, and
// is not tried again.
class WebhookPoster : public QObject
{
    Q_OBJECT
public:
    static constexpr int TimeoutMs = 10000;

    explicit WebhookPoster(ErrorLog &errors);
    ~WebhookPoster() override;

    // Refused (reported, and false) for anything but an http or https address.
    bool post(const QUrl &url, const QByteArray &body);
    bool busy() const { return m_reply != nullptr; }
    // Ends the post in flight at once, telling nothing.
    void abort();

signals:
    // The post is over, whatever came of it: the next may go.
    void done();

private:
    void replyFinished();
    void report(const QString &shownAddress, const QString &failure);

    ErrorLog &m_errors;
    std::unique_ptr<QNetworkAccessManager> m_network; // made at the first post
    QNetworkReply *m_reply = nullptr;
    QString m_shownAddress;
    QTimer m_timeout;
    bool m_timedOut = false;
};
