#include "core/SettingsStore.h"

#include "core/Numbers.h"
#include "core/StoreFormat.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <cmath>
#include <sys/stat.h>
#include <variant>

namespace {

using Member = std::variant<bool Settings::*, int Settings::*, double Settings::*, QString Settings::*>;

struct Key
{
    const char *name;
    Member member;
};

// The one table of keys, in the store's order; defaults are the member initialisers of Settings.
const Key keys[] = {
    {"Warn", &Settings::Warn},
    {"WarnTxt", &Settings::WarnTxt},
    {"KickTK", &Settings::KickTK},
    {"TKLimit", &Settings::TKLimit},
    {"CheckInt", &Settings::CheckInt},
    {"Ban", &Settings::Ban},
    {"BanType", &Settings::BanType},
    {"BanFor", &Settings::BanFor},
    {"BanDuration", &Settings::BanDuration},
    {"NameCheck", &Settings::NameCheck},
    {"Host", &Settings::Host},
    {"Pwd", &Settings::Pwd},
    {"Port", &Settings::Port},
    {"Persona", &Settings::Persona},
    {"Voice", &Settings::Voice},
    {"intAnnouce", &Settings::intAnnouce},
    {"lngAnnounce", &Settings::lngAnnounce},
    {"BanTime", &Settings::BanTime},
    {"FileLoc", &Settings::FileLoc},
    {"SaveSettings", &Settings::SaveSettings},
    {"SaveLog", &Settings::SaveLog},
    {"LogBrief", &Settings::LogBrief},
    {"ForceKick", &Settings::ForceKick},
    {"KickBanned", &Settings::KickBanned},
    {"KickTeleFrag", &Settings::KickTeleFrag},
    {"KickPing", &Settings::KickPing},
    {"MaxPing", &Settings::MaxPing},
    {"PingPasses", &Settings::PingPasses},
    {"TellPlayers", &Settings::TellPlayers},
    {"LocalPort", &Settings::LocalPort},
    {"CommandDelay", &Settings::CommandDelay},
    {"QPort", &Settings::QPort},
    {"QPortMin", &Settings::QPortMin},
    {"QPortMax", &Settings::QPortMax},
    {"Rate", &Settings::Rate},
    {"RateMin", &Settings::RateMin},
    {"RateMax", &Settings::RateMax},
    {"SkipMap", &Settings::SkipMap},
    {"WinWidth", &Settings::WinWidth},
    {"WinHeight", &Settings::WinHeight},
    {"MsgRandom", &Settings::MsgRandom},
    {"SysTray", &Settings::SysTray},
    {"KickImpersonators", &Settings::KickImpersonators},
    {"StatusInterval", &Settings::StatusInterval},
    {"TellPause", &Settings::TellPause},
    {"WinState", &Settings::WinState},
    {"SaveHistory", &Settings::SaveHistory},
    {"LogMaxKiB", &Settings::LogMaxKiB},
    {"LogKeep", &Settings::LogKeep},
    // Notifications.
    {"NotifyURL", &Settings::NotifyURL},
    {"NotifyFormat", &Settings::NotifyFormat},
    {"NotifyEvents", &Settings::NotifyEvents},
    {"NotifyCommand", &Settings::NotifyCommand},
    // The players database.
    {"PlayersKeepDays", &Settings::PlayersKeepDays},
    {"KickAliases", &Settings::KickAliases},
    {"SharedAddressNames", &Settings::SharedAddressNames},
    {"WebPort", &Settings::WebPort},
    {"WebAddress", &Settings::WebAddress},
    {"WebToken", &Settings::WebToken},
};

const QString group = QStringLiteral("Settings");

QString keyName(const Key &key) { return QString::fromLatin1(key.name); }

// A key's value in its stored form.
QString textOf(const Settings &settings, const Member &member)
{
    QString text;
    std::visit(
        [&](auto m) {
            using T = std::remove_cvref_t<decltype(settings.*m)>;
            if constexpr (std::is_same_v<T, bool>)
                text = SettingsStore::boolText(settings.*m);
            else if constexpr (std::is_same_v<T, int>)
                text = QString::number(settings.*m);
            else if constexpr (std::is_same_v<T, double>)
                text = SettingsStore::doubleText(settings.*m);
            else
                text = settings.*m;
        },
        member);
    return text;
}

QByteArray fileBytes(const QString &path, bool *exists)
{
    QFile file(path);
    *exists = file.open(QIODevice::ReadOnly);
    return *exists ? file.readAll() : QByteArray();
}

// The keys as the store at path holds them; a missing key or one not in its form keeps its
// default.
Settings keysIn(const QString &path)
{
    Settings settings;
    QSettings store(path, StoreFormat::format());
    store.beginGroup(group);
    for (const Key &key : keys) {
        if (!store.contains(keyName(key)))
            continue;
        const QString text = store.value(keyName(key)).toString();
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(settings.*member)>;
                if constexpr (std::is_same_v<T, bool>) {
                    bool v;
                    if (SettingsStore::parseBool(text, &v))
                        settings.*member = v;
                } else if constexpr (std::is_same_v<T, int>) {
                    int v;
                    if (SettingsStore::parseInt(text, &v))
                        settings.*member = v;
                } else if constexpr (std::is_same_v<T, double>) {
                    double v;
                    if (SettingsStore::parseDouble(text, &v))
                        settings.*member = v;
                } else {
                    settings.*member = text;
                }
            },
            key.member);
    }
    return settings;
}

} // namespace

SettingsStore::SettingsStore(QString configDir) : m_configDir(std::move(configDir)) {}

QString SettingsStore::filePath(const QString &app) const
{
    return QDir(m_configDir).filePath(app + ".ini");
}

QString SettingsStore::readText(const QString &app, const QString &key, const QString &defaultValue) const
{
    if (!QFile::exists(filePath(app)))
        return defaultValue;
    QSettings store(filePath(app), StoreFormat::format());
    store.beginGroup(group);
    return store.value(key, defaultValue).toString();
}

QStringList SettingsStore::changedKeys(const Settings &a, const Settings &b)
{
    QStringList changed;
    for (const Key &key : keys)
        if (textOf(a, key.member) != textOf(b, key.member))
            changed << keyName(key);
    return changed;
}

bool SettingsStore::changedOnDisk() const
{
    if (!m_seen)
        return false;
    bool exists = false;
    const QByteArray bytes = fileBytes(filePath(QString::fromLatin1(CurrentApp)), &exists);
    return exists != m_seenExists || bytes != m_seenBytes;
}

void SettingsStore::remember() const
{
    const QString path = filePath(QString::fromLatin1(CurrentApp));
    m_seenBytes = fileBytes(path, &m_seenExists);
    m_seen = true;
    m_seenValues = Settings();
    if (!m_seenExists)
        return;
    // As read() reads them, without remembering again.
    m_seenValues = keysIn(path);
}

Settings SettingsStore::read(const QString &app) const
{
    if (app == QString::fromLatin1(CurrentApp)) {
        remember();
        return m_seenValues;
    }
    if (!QFile::exists(filePath(app)))
        return Settings();
    return keysIn(filePath(app));
}

QStringList SettingsStore::write(const Settings &settings, bool bAll) const
{
    // Edited by hand since the last read or write: only what changed here since then goes in.
    const bool edited = changedOnDisk();
    QList<const Key *> chosen;
    QStringList written;
    for (const Key &key : keys) {
        if (!bAll && qstrcmp(key.name, "SaveSettings") != 0)
            continue;
        if (edited && textOf(settings, key.member) == textOf(m_seenValues, key.member))
            continue;
        chosen << &key;
        written << keyName(key);
    }
    // Nothing changed here: the file stays byte for byte as the admin left it.
    if (edited && chosen.isEmpty())
        return written;
    // The file holds the rcon password: it is the user's alone from the moment it is created, and
    // so is a folder made here for it. A folder that was already there is the user's own
    // business (it is often all of ~/.config) and keeps its rights.
    const mode_t oldMask = ::umask(077);
    QDir().mkpath(m_configDir);
    {
        QSettings store(filePath(QString::fromLatin1(CurrentApp)), StoreFormat::format());
        store.beginGroup(group);
        for (const Key *key : chosen)
            store.setValue(keyName(*key), textOf(settings, key->member));
        store.setValue(QStringLiteral("RunBefore"), QStringLiteral("1"));
        store.endGroup();
        store.sync();
    }
    ::umask(oldMask);
    // A file that existed before with wider rights is narrowed too.
    QFile::setPermissions(filePath(QString::fromLatin1(CurrentApp)), QFile::ReadOwner | QFile::WriteOwner);
    // What Brimvale knows of the store now: the bytes as they are, and its own values where it
    // wrote them (a hand edit it left in place is still the admin's, not its own).
    m_seenBytes = fileBytes(filePath(QString::fromLatin1(CurrentApp)), &m_seenExists);
    m_seen = true;
    for (const Key *key : chosen)
        std::visit([&](auto member) { m_seenValues.*member = settings.*member; }, key->member);
    return written;
}

void SettingsStore::writeText(const QString &key, const QString &value) const
{
    const mode_t oldMask = ::umask(077);
    QDir().mkpath(m_configDir);
    {
        QSettings store(filePath(QString::fromLatin1(CurrentApp)), StoreFormat::format());
        store.beginGroup(group);
        store.setValue(key, value);
        store.endGroup();
        store.sync();
    }
    ::umask(oldMask);
    QFile::setPermissions(filePath(QString::fromLatin1(CurrentApp)), QFile::ReadOwner | QFile::WriteOwner);
}

QString SettingsStore::boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString SettingsStore::doubleText(double value)
{
    // Up to 15 significant digits, period as separator, no trailing zeros: 1.0 -> "1".
    return QString::number(value, 'g', 15);
}

bool SettingsStore::parseBool(const QString &text, bool *value)
{
    const QString t = text.trimmed();
    if (t.compare("True", Qt::CaseInsensitive) == 0) {
        *value = true;
        return true;
    }
    if (t.compare("False", Qt::CaseInsensitive) == 0) {
        *value = false;
        return true;
    }
    double number;
    if (parseDouble(t, &number)) {
        *value = number != 0;
        return true;
    }
    return false;
}

bool SettingsStore::parseInt(const QString &text, int *value)
{
    double number;
    if (!parseDouble(text, &number))
        return false;
    return Numbers::roundedWhole(number, Numbers::Int32Min, Numbers::Int32Max, value);
}

bool SettingsStore::parseDouble(const QString &text, double *value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // Plain decimal only: no hex, no exponent surprises from other locales, no inf/nan.
    for (QChar c : t) {
        if (!(c.isDigit() || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E'))
            return false;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}
