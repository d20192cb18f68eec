#pragma once

#include <QByteArrayView>
#include <QString>

class SettingsStore;
struct Settings;

// The status page's secret: WebToken, and the page's address that carries it.
namespace AccessToken {

constexpr int MinLength = 32;

// 43 URL-safe characters from 32 bytes of the system's random source.
QString make();
// MinLength or more of A-Z a-z 0-9 - _.
bool wellFormed(const QString &token);
// Whether given is the token, in a time that does not depend on where they differ.
bool matches(QByteArrayView given, const QString &token);
// With the page on (WebPort set) and no token yet, one is made and stored at once in the
// store, whatever SaveSettings says; true when it was.
bool ensure(Settings &settings, const SettingsStore &store);
// "http://127.0.0.1:8080/?token=..."; empty while the page is off or has no usable token.
QString pageUrl(const Settings &settings);
// What "brimvaled --status-url" prints: the page's address as the store says it, a token made
// and stored first if the page is on without one; nothing is started. Empty while it is off.
QString storedPageUrl(const SettingsStore &store);

} // namespace AccessToken
