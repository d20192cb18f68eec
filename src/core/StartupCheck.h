#pragma once

#include <QString>
#include <QStringList>

struct Settings;

// What would stop unattended use, one line per problem: brimvale --check.
namespace StartupCheck {

// The list files a start loads (and creates when missing) from the working directory.
QStringList listFileNames();

// fileLoc is the working directory the settings lead to, ending with '/'.
QStringList problems(const Settings &settings, const QString &fileLoc);

} // namespace StartupCheck
