/*
 * Makes, checks and stores the status page's token and builds the address that carries it. ensure
 * fills an empty token through make, and matches and pageUrl both refuse a token that wellFormed
 * rejects. storedPageUrl chains the same steps on settings freshly read from the store.
 */
#include "web/AccessToken.h"

#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "web/WebAddress.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace AccessToken {

QString make()
{
    // Ten groups of three bytes give 40 characters and the last two bytes give 3; the single
    // padding sign is dropped.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool wellFormed(const QString &token)
{
    if (token.size() < MinLength)
        return false;
    for (QChar c : token) {
        const char16_t u = c.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_'))
            return false;
    }
    return true;
}

bool matches(QByteArrayView given, const QString &token)
{
    // An empty stored token thus matches nothing, not even an empty given one.
    if (!wellFormed(token))
        return false;
    // Digests of equal length, compared whole: neither the length nor the first differing
    // byte shows in the time taken.
    const QByteArray a = QCryptographicHash::hash(given, QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256);
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool ensure(Settings &settings, const SettingsStore &store)
{
    // Only an empty token is replaced; a malformed one stays as the user wrote it and is refused
    // later by wellFormed.
    if (settings.WebPort == 0 || !settings.WebToken.isEmpty())
        return false;
    settings.WebToken = make();
    store.writeText(QStringLiteral("WebToken"), settings.WebToken);
    return true;
}

QString pageUrl(const Settings &settings)
{
    if (settings.WebPort <= 0 || settings.WebPort > 65535 || !wellFormed(settings.WebToken))
        return {};
    QHostAddress address;
    if (!WebAddress::parse(settings.WebAddress, &address))
        return {};
    return QStringLiteral("http://") + WebAddress::urlHost(address) + u':' + QString::number(settings.WebPort)
           + QStringLiteral("/?token=") + settings.WebToken;
}

QString storedPageUrl(const SettingsStore &store)
{
    // ensure works on this local copy and writes the new token to the store itself, so the printed
    // address stays valid for later reads.
    Settings settings = store.read(QString::fromLatin1(SettingsStore::CurrentApp));
    ensure(settings, store);
    return pageUrl(settings);
}

} // namespace AccessToken
