/*
 * Parses and formats numbers for text fields; the readers return false and leave *value untouched
 * when the input is unusable.
 */
#include "ui/FieldNumbers.h"

#include "core/Latin1.h"

#include <QLocale>
#include <cmath>

namespace FieldNumbers {

bool wholeNumber(const QString &text, int minimum, int maximum, int *value)
{
    int number = 0;
    if (!Latin1::toInt32(text, &number) || number < minimum || number > maximum)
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

bool roundedWhole(double number, int minimum, int maximum, int *value)
{
    // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    const double rounded = std::nearbyint(number);
    // Written as a negated range test so that NaN, which fails every comparison, is refused before
    // the cast to int.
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

} // namespace FieldNumbers
