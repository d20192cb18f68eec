#pragma once

#include <QString>

// Root may create files in any folder, which hides what a folder refuses an ordinary user.
// A test that needs an ordinary user's rights starts with
//
//     if (AsNobody::needed()) {
//         QString output;
//         QVERIFY2(AsNobody::run(&output), qPrintable(output));
//         return;
//     }
//
// and so runs once more, as the user nobody, in a copy of its own binary.
namespace AsNobody {

bool needed();
// Runs the current test function (and data row) as nobody; true when it passed.
bool run(QString *output);

} // namespace AsNobody
