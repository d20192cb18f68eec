#pragma once

#include "TestEngine.h"

#include <QTest>

// banned.txt could not be saved: the names in force are still the old ones, the administrator
// was told so once, the fault is in ErrLog.txt, and the process runs on.
inline void verifyBannedNamesKept(TestEngine &t, const QStringList &old)
{
    QCOMPARE(t->lists().BannedNames, old);
    QCOMPARE(t.dialogs.messages.size(), 1);
    QVERIFY2(t.dialogs.messages.at(0).startsWith(QStringLiteral("banned.txt was not saved (")),
             qPrintable(t.dialogs.messages.at(0)));
    QVERIFY(t.dialogs.messages.at(0).endsWith(QStringLiteral("); the list stays as it was.")));
    QVERIFY(t.readWorkFile(QStringLiteral("ErrLog.txt")).contains(QStringLiteral("AppMsg: Error saving changes to banned.txt")));
    QVERIFY(t.endedWith.isEmpty());
}
