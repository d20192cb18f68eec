/*
 * Parses text into bounded numbers, rounds halves to even and formats for the user's locale. Whole
 * numbers are read digit by digit, without the locale, while numeric and shortest go through the
 * default QLocale. The bool functions write their output only on success, so a caller's earlier
 * value survives a failure.
 */
#include "core/Numbers.h"

#include "core/Latin1.h"

#include <QLocale>
#include <cmath>

namespace Numbers {

bool toInt32Text(QStringView text, int *value)
{
    // Blanks trimmed on a view: a number read allocates nothing.
    while (!text.isEmpty() && text.front() == u' ')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back() == u' ')
        text.chop(1);
    const QStringView t = text;
    if (t.isEmpty())
        return false;
    qsizetype i = 0;
    bool negative = false;
    if (t.at(0) == u'-' || t.at(0) == u'+') {
        negative = t.at(0) == u'-';
        i = 1;
    }
    if (i >= t.size())
        return false;
    qint64 v = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        // Stopping just past 2^31 keeps v from overflowing on long input, yet lets -2147483648
        // through to the sign step.
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL || v < -2147483648LL)
        return false;
    if (value)
        *value = static_cast<int>(v);
    return true;
}

bool wholeNumber(const QString &text, int minimum, int maximum, int *value)
{
    int number = 0;
    if (!toInt32(text, &number) || number < minimum || number > maximum)
        return false;
    *value = number;
    return true;
}

bool numeric(const QString &text, double *value)
{
    bool ok = false;
    const double number = QLocale().toDouble(Latin1::trimBlanks(text), &ok);
    if (!ok || !std::isfinite(number))
        return false;
    *value = number;
    return true;
}

double roundHalfEven(double number)
{
    // The default rounding mode is to the nearest, a half to the even neighbour.
    return std::nearbyint(number);
}

qint64 roundHalfEven(qint64 num, qint64 den)
{
    // Division truncates toward zero, so a negative remainder is moved up: -7 / 2 gives q -3, r
    // -1, then q -4, r 1, a tie left at the even -4.
    qint64 q = num / den;
    qint64 r = num % den;
    if (r < 0) {
        r += den;
        q -= 1;
    }
    if (2 * r > den || (2 * r == den && (q & 1)))
        q += 1;
    return q;
}

bool roundedWhole(double number, int minimum, int maximum, int *value)
{
    const double rounded = roundHalfEven(number);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused before
    // the cast.
    if (!(rounded >= minimum && rounded <= maximum))
        return false;
    *value = static_cast<int>(rounded);
    return true;
}

QString shortest(double number)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(number, 'g', QLocale::FloatingPointShortest);
}

} // namespace Numbers
