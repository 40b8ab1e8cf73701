#pragma once
// Text forms of numbers and dates used on printed forms.
#include <QDate>
#include <QString>

namespace veldrin {

// The lowest `width` decimal digits of |n|, zero-filled on the left:
// fixedDigits(123456789, 8) == "23456789", fixedDigits(5, 3) == "005".
QString fixedDigits(qint64 n, int width);

// ROC calendar date: 2024-03-05 → "113年03月05日". Empty for an invalid date.
QString rocDate(const QDate &date);

// An amount of New Taiwan dollars in capital numerals: 1005 → "壹仟零伍元整",
// 100010000 → "壹億零壹萬元整", 0 → "零元整". A negative amount is worded
// with "負" in front.
QString amountInWords(qint64 amount);

// Days in a month of an ROC year (year + 1911 is the Gregorian year);
// 0 for a month outside 1–12.
int daysInMonth(int rocYear, int month);

} // namespace veldrin
