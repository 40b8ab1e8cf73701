#pragma once
// Breaking addresses, names and remarks into lines that fit the boxes of a
// form, and the vertical presentation of text on Chinese-style envelopes.
// Every splitter appends its lines, in order, to the caller's list (which is
// not cleared first).
#include <QString>
#include <QStringList>

namespace veldrin::print {

// Character classes of the splitters.
bool isHalfWidth(QChar c);           // UTF-16 unit 32…126
bool isWrapDigit(QChar c);           // 0-9 or full-width ０-９
bool isLatinLetter(QChar c);         // A-Z, a-z
// Text whose code page 950 form has one byte per UTF-16 unit (ASCII only).
bool isSingleByteText(const QString &text);
// The code page 950 (Big5) form of a text.
QByteArray toCodePage950(const QString &text);

// Printed width of a text in face "細明體" at `points`, in device pixels of a
// 600-dpi printer. Line breaks therefore do not depend on the printer.
double printedWidth(const QString &text, int points);
constexpr double WrapReferenceDpi = 600;

// n full-width cells (2n half-width units) per line; empty text gives one empty line.
void SplitByCells(QStringList &list, QString text, int n);

// Where an address may break: never inside a number ("122", "12F", "B1"),
// nor between a number and its unit (號 樓 巷 弄 段 鄰 室 衖 …, also 一段,
// 三樓), nor inside "號之3", "3樓之1", "12-1號"; and no line starts with a
// closing bracket or a comma, nor ends with an opening bracket. True when a
// line may end before text[i] (0 < i < size).
bool mayBreakBefore(const QString &text, int i);
// SplitByCells for addresses: a line that would end inside a number group
// ends before it instead (a group wider than the line is cut).
void SplitAddressByCells(QStringList &list, QString text, int n);

// Lines no wider than `sample` printed at `size` points in "細明體". ASCII
// text breaks between words; other text between characters, never inside a
// run of digits unless the run alone is wider than the limit. Empty text
// appends nothing.
void WrapToSample(QStringList &list, const QString &text, const QString &sample, int size);
void WrapToSample11(QStringList &list, const QString &text); // "零壹貳參肆伍陸柒捌玖零" at 15 pt
void WrapToSample12(QStringList &list, const QString &text); // 12 characters at 13 pt
void WrapToSample13(QStringList &list, const QString &text); // 13 characters at 12 pt
void WrapToSample14(QStringList &list, const QString &text); // 14 characters at 11 pt

// The lines of a box `maxLines` lines high and as wide as `sample` printed
// at `size`: WrapToSample at `size`, or, when that needs more lines, at the
// largest smaller size down to `minSize` whose lines fit (the last tried
// when none does; the caller prints at most maxLines).
struct FittedLines {
    QStringList lines;
    int size = 0;
};
FittedLines FitToSample(const QString &text, const QString &sample, int size, int maxLines, int minSize);
// The same for a box `inches` wide.
FittedLines FitToWidth(const QString &text, double inches, int size, int maxLines, int minSize);
// The same for a box of `cells` full-width cells at `size`: SplitAddressByCells
// with the cells that fit at each smaller size.
FittedLines FitAddressToCells(const QString &text, int cells, int size, int maxLines, int minSize);

// Breaks at a width in device pixels of a 600-dpi printer: a break inside a
// run of letters appends "-", spaces at a break are dropped, runs of digits
// (with `keepWords` also runs of letters and digits) stay on one line, and
// Chinese text keeps a number with its unit as the address splitters do.
// Text of single-byte words (a foreign address in Latin letters) breaks at
// the last space that fits, and a word is split with "-" only when it alone
// is wider than a line. `dpi` is the resolution the limits are counted in.
struct PixelWrap {
    int size = 9;          // points, face "細明體"
    int firstLimit = 630;  // width of the first line
    int limit = 630;       // width of the other lines
    bool keepWords = false;
    double dpi = WrapReferenceDpi;
};
void WrapToPixels(QStringList &list, const QString &text, const PixelWrap &rule);
void WrapToPixels1(QStringList &list, const QString &text, double dpi = WrapReferenceDpi); //  9 pt, 400 then 630
void WrapToPixels2(QStringList &list, const QString &text, double dpi = WrapReferenceDpi); //  9 pt, 630
void WrapToPixels3(QStringList &list, const QString &text, double dpi = WrapReferenceDpi); // 10 pt, 630
void WrapToPixels4(QStringList &list, const QString &text, double dpi = WrapReferenceDpi); // 14 pt, 620
void WrapToPixels5(QStringList &list, const QString &text, double dpi = WrapReferenceDpi); // 14 pt, 620, words kept
void WrapToPixels6(QStringList &list, const QString &text, double dpi = WrapReferenceDpi); // 12 pt, 550, words kept
void WrapToPixels7(QStringList &list, const QString &text, double dpi = WrapReferenceDpi); // 12 pt, 530

// n characters per line, a double-byte character never split on the code
// page 950 form, and a trailing number moved whole to the next line.
void SplitAnsiBytes(QStringList &list, QString text, int n);
// At the last space within the first n bytes of the code page 950 form.
void SplitAnsiWords(QStringList &list, QString text, int n);
// ASCII text: SplitAnsiWords with n; other text: SplitAnsiBytes with n / 2.
void SplitAnsi(QStringList &list, const QString &text, int n);

// Digits to full-width digits, "-" to "｜", "(" to "︵", ")" to "︶", "x" to "＊".
QString ToVerticalText(const QString &text);

} // namespace veldrin::print
