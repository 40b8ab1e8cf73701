#pragma once
// Code 128 encoding, kept apart from drawing: data → symbol values (start,
// data, check, stop) → bar and space widths in modules.
#include <QString>
#include <vector>

namespace veldrin::print::code128 {

enum Kind : int { SetC = 0, SetB = 1 };

constexpr int StartB = 104;
constexpr int StartC = 105;
constexpr int Stop = 106;

// Bar and space widths of a symbol value 0…106 as digits ("212222"; the stop
// symbol has seven elements, "2331112").
const char *pattern(int value);

// True when code set C can take the data whole: an even number of ASCII digits.
bool fitsSetC(const QString &data);
// True when every character lies in code set B (ASCII 32…127).
bool fitsSetB(const QString &data);

// Symbol values for the data in the requested set, with check and stop.
// Data that code set C cannot take whole is encoded in code set B, so an odd
// digit never reads past the end. Empty data, or data code set B cannot take
// either, gives no symbols (nothing is drawn rather than a wrong barcode).
// `used` receives the set actually used.
std::vector<int> encode(const QString &data, int kind, int *used = nullptr);

// The element widths in modules, bar first, bars and spaces alternating.
std::vector<int> elements(const std::vector<int> &symbols);

} // namespace veldrin::print::code128
