#pragma once

#include <QString>
#include <QtGlobal>

// Numbers read out of text (replies, list files, the store, the dialogs' fields) and rounded,
// in one place.
namespace Numbers {

constexpr int Int16Min = -32768;
constexpr int Int16Max = 32767;
constexpr int Int32Min = -2147483647 - 1;
constexpr int Int32Max = 2147483647;

// Whole-number text that fits 32 bits, as the rules read numbers: optional sign, digits,
// surrounding blanks allowed. Anything else is not numeric.
bool toInt32(QStringView text, int *value);
// Whole-number text as toInt32 reads it, lying in minimum..maximum.
bool wholeNumber(const QString &text, int minimum, int maximum, int *value);
// Any finite number written with the user's decimal separator.
bool numeric(const QString &text, double *value);

// To the nearest whole number, a half to the even neighbour.
double roundHalfEven(double number);
// num / den to the nearest whole number, a half to the even neighbour; den > 0.
qint64 roundHalfEven(qint64 num, qint64 den);
// A number rounded half to even, when the result lies in minimum..maximum.
bool roundedWhole(double number, int minimum, int maximum, int *value);

// The shortest text of a number with the user's decimal separator and no group separators.
QString shortest(double number);

} // namespace Numbers
