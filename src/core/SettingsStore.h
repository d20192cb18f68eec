#pragma once

#include "core/Settings.h"

#include <QString>
#include <QStringList>

// The per-user store: one INI file per application name in the configuration directory,
// group [Settings], readable by the user alone. The only place that touches the file.
class SettingsStore
{
public:
    static constexpr const char *CurrentApp = "brimvale12";
    static constexpr const char *PreviousApp = "brimvale";

    explicit SettingsStore(QString configDir);

    QString filePath(const QString &app) const;

    // Every key in table order; a missing key, or one not in its key's form, reads as the default.
    Settings read(const QString &app) const;
    // SaveSettings and RunBefore "1" always; every other key when bAll. When the file changed on
    // disk since it was last read or written here (an admin's hand edit), only the keys whose
    // value differs from that last read or write are written: the hand edit wins everywhere
    // else. Returns the keys written then (empty: the file was left as edited).
    QStringList write(const Settings &settings, bool bAll) const;
    // Whether the current store's file is not what Brimvale last read or wrote.
    bool changedOnDisk() const;
    // The keys whose stored text differs between the two.
    static QStringList changedKeys(const Settings &a, const Settings &b);
    // One raw value (for FirstRun's look at RunBefore and the old FileLoc).
    QString readText(const QString &app, const QString &key, const QString &defaultValue) const;
    // One key of the current store, written at once whatever SaveSettings says (a key made by
    // the program, such as WebToken, that must outlive the run); the file stays the user's alone.
    void writeText(const QString &key, const QString &value) const;

    // The text forms of the store.
    static QString boolText(bool value);
    static QString doubleText(double value);
    static bool parseBool(const QString &text, bool *value);
    static bool parseInt(const QString &text, int *value);
    static bool parseDouble(const QString &text, double *value);

private:
    // The current store's bytes and values as last read or written here.
    void remember() const;

    QString m_configDir;
    mutable QByteArray m_seenBytes;
    mutable bool m_seenExists = false;
    mutable bool m_seen = false;
    mutable Settings m_seenValues;
};
