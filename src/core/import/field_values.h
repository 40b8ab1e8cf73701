#pragma once
// Reading the cells of order files the way shop and ERP exports write them:
// blanks and full-width spaces around values, ="0912…" and '0912… that
// keep leading zeros in Excel, full-width digits, thousands separators and
// currency signs in amounts, weights with units, dates in several forms
// (ROC years, serial day numbers), phone numbers that lost their leading 0.
#include <QDate>
#include <QString>
#include <optional>

namespace veldrin::import {

// Full-width ASCII forms (！…～) and the ideographic space to their ASCII forms.
QString toHalfWidth(const QString &text);

// A cell as text: trimmed (also of full-width and no-break spaces), an
// Excel text guard (="…" or a leading apostrophe before a digit or +)
// removed, line breaks turned into blanks unless `keepLineBreaks` (then
// CR LF becomes LF).
QString cleanCell(const QString &raw, bool keepLineBreaks = false);

// A number: full-width digits, thousands separators, NT$/$/元 and blanks
// allowed; nullopt for anything else ("abc", "1-2", "").
std::optional<double> parseNumber(const QString &text);
// A whole number; "30.0" is 30, "30.5" is not one.
std::optional<qint64> parseWhole(const QString &text);

// A weight in the unit of the class (grams or kilograms); a unit written
// after the number (kg, 公斤, g, 公克, 克) is converted.
std::optional<double> parseWeight(const QString &text, bool grams);

// A date: 2024/3/5, 2024-03-05, 2024.3.5, 20240305, 2024年3月5日, ROC
// 113/3/5 or 1130305, a spreadsheet serial day number (e.g. 45356), each
// optionally followed by a time. nullopt when none of these.
std::optional<QDate> parseDateText(const QString &text);

// A telephone or mobile number with the leading 0 a spreadsheet dropped
// put back: nine digits starting with 9 (a mobile) or with 2–8 (an area
// code without its 0). Anything else is returned as it is.
QString restoreLeadingZero(const QString &phone);
// A telephone or mobile number as it goes on the label: full-width digits
// made plain, a number a spreadsheet turned into 9.12345678E+8 or
// 912345678.0 written out, Taiwan's country code (+886, 00886) replaced by
// the leading 0, a dropped leading 0 put back (912345678, 912-345-678).
// Other numbers (foreign ones, extensions) are kept as written.
QString normalizePhone(const QString &phone);

// The digits of a whole number a spreadsheet wrote in scientific form
// (1.00006E+5) or with decimals (912345678.0); empty when the text is no
// such number or the scientific form lost digits (8.86912E+11).
QString spreadsheetDigits(const QString &text);

// A postal code typed or read with full-width digits, blanks or a dash
// ("100 45", "１００４５", "10045.0") as plain digits; other text unchanged.
QString normalizePostalCode(const QString &text);

// An address as shop exports write it, made ready for the postal-code
// lookup: a country name before the county or city (台灣台北市…, 中華民國…)
// or after the address (…, 台灣, Taiwan) left off. The address stored is
// the one in the file.
QString addressForLookup(const QString &address);
// The postal code written before an address ("404006北區…", "(100)臺北市…"),
// or empty.
QString leadingPostalCode(const QString &address);

} // namespace veldrin::import
