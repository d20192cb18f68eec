#pragma once

#include <QString>

// How the dialogs read numbers out of their text fields.
namespace FieldNumbers {

constexpr int Int16Min = -32768;
constexpr int Int16Max = 32767;
constexpr int Int32Min = -2147483647 - 1;
constexpr int Int32Max = 2147483647;

// Whole-number text (sign allowed, surrounding blanks ignored) lying in minimum..maximum.
bool wholeNumber(const QString &text, int minimum, int maximum, int *value);
// Any finite number written with the user's decimal separator.
bool numeric(const QString &text, double *value);
// A number rounded to the nearest whole number, a half to the even neighbour, when the result
// lies in minimum..maximum.
bool roundedWhole(double number, int minimum, int maximum, int *value);
// The shortest text of a number with the user's decimal separator and no group separators.
QString shortest(double number);

} // namespace FieldNumbers
