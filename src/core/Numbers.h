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

// toInt32 for any text; toInt32 reads plain digits itself.
bool toInt32Text(QStringView text, int *value);

// Whole-number text that fits 32 bits, as the rules read numbers: optional sign, digits,
// surrounding blanks allowed. Anything else is not numeric.
inline bool toInt32(QStringView text, int *value)
{
    // Most numbers read (pings, scores, slots at every scan) are a few plain digits: those are
    // read here, inline; nine digits always fit.
    const qsizetype n = text.size();
    if (n >= 1 && n <= 9) {
        int v = 0;
        qsizetype i = 0;
        for (; i < n; ++i) {
            const unsigned digit = unsigned(text[i].unicode()) - u'0';
            if (digit > 9)
                break;
            v = v * 10 + int(digit);
        }
        if (i == n) {
            *value = v;
            return true;
        }
    }
    return toInt32Text(text, value);
}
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
