#pragma once
// Inside the receipt layouts: the page geometry of each format and the
// drawing of one listed row. Only receipts*.cpp include this.
#include "receipts.h"

namespace veldrin::print {
class Tdp;
}

namespace veldrin::print::receipt_detail {

struct Geometry {
    int perPage = 15;
    int perColumn = 15;      // rows 0…perColumn−1 fill the left column
    double firstBase = 2.4;  // base of row 0, inches
    double pitch = 0.57;
    double columnShift = 0;  // x offset of the right column
    double lift = 0.05;      // separators lie this far above a row's base
    double lineLeft = 0.3, lineRight = 7.8; // separator ends within a column (left column)
    double closeLift = 0;    // closing line: next row's base − closeLift
    double carryGap = 0.7;   // "移下頁": this far below the last row's base
    double footTop = 11.3;   // the closing block must end above this
};

Geometry geometryOf(int format);

// Ends of a separator in the column at x0: the whole width on one-column
// formats, the column's own half on two-column ones.
struct Span {
    double left, right;
};
Span lineSpan(const Geometry &g, double x0);

// Where one listed row goes.
struct RowPlace {
    int onPage = 0;   // 0-based on the page
    int overall = 0;  // 0-based in the job
    int page = 1;
    double x0 = 0;    // column offset
    double base = 0;
};

// Draws one row: separator, row number, the number text (already spaced,
// with its gap marker) and the row's data.
void drawRow(Tdp &tdp, const ReceiptInput &in, const ReceiptRow &row, const RowPlace &at, const QString &numberText);

// A string item at a size in the current face and colour.
void put(Tdp &tdp, const QString &text, double x, double y, int size, const QString &align = {});

// The weight or size column of a row.
QString weightText(const ReceiptRow &row, int mailClassIndex);
// Printed width of a text in inches (細明體, the splitters' measure).
double widthOf(const QString &text, int size);
// A whole or decimal number as the database holds it (1500, 1.5).
QString numberText(double v);
// The longest start of text that prints within `inches` at `size` points.
QString cutToWidth(const QString &text, int size, double inches);
// The largest size from `size` down to `minSize` at which text fits.
int sizeToFit(const QString &text, int size, int minSize, double inches);
// Lines of text no wider than `inches` at `size`, at most `maxLines`.
QStringList wrapToWidth(const QString &text, int size, double inches, int maxLines);

} // namespace veldrin::print::receipt_detail
