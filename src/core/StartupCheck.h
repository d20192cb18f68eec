#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class SettingsStore;
struct Settings;

// What would stop unattended use, one line per problem: brimvale --check, and the start itself.
namespace StartupCheck {

// The list files a start loads (and creates when missing) from the working directory.
QStringList listFileNames();

struct Finding
{
    enum Kind {
        Refusal, // the start ends with it
        Problem, // the start says it on standard error and goes on
        Note,    // what the start assumed (said by --check only)
    };
    Kind kind;
    QString text;
};

// The checks the start makes on the settings read from store under app; fileLoc is the
// working directory they lead to, ending with '/'.
QList<Finding> startChecks(const SettingsStore &store, const QString &app, const Settings &settings,
                           const QString &fileLoc);

// Every line of --check: the start's own checks, then what else would stop unattended use.
QStringList problems(const SettingsStore &store, const QString &app, const Settings &settings, const QString &fileLoc);

} // namespace StartupCheck
