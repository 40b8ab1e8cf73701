#pragma once
// Text forms and drawing helpers shared by the cash-on-delivery and the
// international forms.
#include "core/print/dispatch/print_records.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace veldrin::print {

class Tdp;

namespace domestic {
// The largest size from `size` down to `minSize` at which `text` is not
// wider than `width` inches (measured in face "細明體"); domestic_common.h.
int fittingSize(const QString &text, double width, int size, int minSize);
} // namespace domestic

namespace forms {

// Colour indices of the forms' texts.
inline constexpr int Black = 0, Red = 1, Blue = 2;

// A whole number with thousands separators: 12345 → "12,345".
QString valueText(qint64 value);
// An amount of dollars rounded to whole dollars (halves away from zero).
qint64 wholeDollars(double amount);
// Rounded to `decimals` places, halves away from zero, as written in
// decimal (1.005 → 1.01, −2.5 → −3 with no decimals).
double roundHalfAway(double value, int decimals);
// Rounded to two decimals, without trailing zeros: 1.005 → "1.01", 2.50 → "2.5", 3 → "3".
QString weightText(double kilograms);
// A number as stored, without trailing zeros: 1.5 → "1.5", 2 → "2".
QString storedNumber(double value);
QString storedNumber(const std::optional<double> &value);
QString storedNumber(const std::optional<int> &value);
QString storedNumber(const std::optional<qint64> &value);

// The recipient's phone: 手機, or 電話 when 手機 is empty.
QString phoneOf(const Posting &p);

// Characters one by one across from x, `pitch` apart, with `gap` more
// before the character at `gapBefore` (0: no gap).
void digitBoxes(Tdp &dp, const QString &digits, double x, double y, double pitch, int gapBefore, double gap, int size,
                int color = 0);

using domestic::fittingSize;

// Ticks "ˇ" at (x, y) when `on`.
void tick(Tdp &dp, bool on, double x, double y, int size);

} // namespace forms
} // namespace veldrin::print
