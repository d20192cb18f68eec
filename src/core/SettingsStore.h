#pragma once

#include "core/Settings.h"

#include <QString>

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
    // SaveSettings and RunBefore "1" always; every other key when bAll.
    void write(const Settings &settings, bool bAll) const;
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
    QString m_configDir;
};
