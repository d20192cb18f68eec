/*
 * Starts the running test binary again through setpriv with uid and gid 65534, for the current
 * test function and data row alone, and reports the child's result and merged output.
 */
#include "AsNobody.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace AsNobody {

// False in the child that run() starts, so the test body runs there instead of starting yet
// another copy.
bool needed() { return ::geteuid() == 0; }

bool run(QString *output)
{
    QString test = QString::fromLatin1(QTest::currentTestFunction());
    // Function f with row r gives f:r.
    if (const char *tag = QTest::currentDataTag(); tag && *tag)
        test += u':' + QString::fromLatin1(tag);

    // The build tree may not be open to other users: the binary runs from a copy that is.
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("test"));
    // QTemporaryDir opens its folder to the owner alone, so the folder needs the wider mode as
    // well as the copy.
    if (!QFile::copy(QCoreApplication::applicationFilePath(), copy)
        || ::chmod(QFile::encodeName(scratch.path()).constData(), 0755) != 0
        || ::chmod(QFile::encodeName(copy).constData(), 0755) != 0) {
        *output = QStringLiteral("could not copy the test binary");
        return false;
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                              QStringLiteral("--clear-groups"), QStringLiteral("--"), copy, test});
    // After five minutes, or if setpriv cannot start, this is false and the run counts as failed.
    const bool finished = process.waitForFinished(300000);
    *output = test + QStringLiteral(" as nobody:\n") + QString::fromLocal8Bit(process.readAll());
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace AsNobody
