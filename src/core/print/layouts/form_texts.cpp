#include "form_texts.h"

#include "domestic_common.h"

#include "core/print/engine/tdp.h"
#include "core/print/text/text_wrap.h"

#include <QLocale>
#include <cmath>

namespace veldrin::print::forms {

QString valueText(qint64 value)
{
    QLocale c(QLocale::English, QLocale::UnitedStates);
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return c.toString(value);
}

qint64 wholeDollars(double amount)
{
    return qint64(roundHalfAway(amount, 0));
}

double roundHalfAway(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    // Round the decimal form the value was typed as, not its binary
    // approximation (1.005 is stored as 1.00499999…).
    const QString typed = QString::number(value, 'g', 15);
    const double scaled = typed.toDouble() * std::pow(10.0, decimals);
    const double nudged = QString::number(scaled, 'g', 15).toDouble();
    return std::round(nudged) / std::pow(10.0, decimals);
}

QString weightText(double kilograms)
{
    return storedNumber(roundHalfAway(kilograms, 2));
}

QString storedNumber(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    return QString::number(value, 'g', 15);
}

QString storedNumber(const std::optional<double> &value)
{
    return value ? storedNumber(*value) : QString();
}

QString storedNumber(const std::optional<int> &value)
{
    return value ? QString::number(*value) : QString();
}

QString storedNumber(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QString();
}

QString phoneOf(const Posting &p)
{
    return p.mobile.trimmed().isEmpty() ? p.phone.trimmed() : p.mobile.trimmed();
}

void digitBoxes(Tdp &dp, const QString &digits, double x, double y, double pitch, int gapBefore, double gap, int size,
                int color)
{
    for (int i = 0; i < digits.size(); ++i)
        domestic::text(dp, digits.mid(i, 1), x + pitch * i + (gapBefore > 0 && i >= gapBefore ? gap : 0), y, size, color);
}

void tick(Tdp &dp, bool on, double x, double y, int size)
{
    if (on)
        domestic::text(dp, QStringLiteral("ˇ"), x, y, size, dp.FontColor);
}

} // namespace veldrin::print::forms
