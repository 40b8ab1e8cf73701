#pragma once
// What a page item may ask of the renderer: positions, sizes, repeats and
// counts that fit on the paper. A stored layout row or an outside job asking
// for more (a line repeated 2,147,483,647 times, a font the size of a house)
// is refused with a message instead of exhausting memory.
#include "page_items.h"

#include <QSizeF>
#include <QString>

namespace veldrin::print {

inline constexpr int kMaxRepeats = 1000;          // 行數 of one line item
inline constexpr int kMaxTextLength = 5000;       // characters of one string
inline constexpr int kMaxBarcodeLength = 200;     // characters of one barcode
inline constexpr int kMaxItemsPerPage = 20000;    // items of every kind on one page
inline constexpr double kMaxPenWidth = 1000;      // 線條大小, device pixels

// Why the item cannot be drawn on paper of that size (inches), naming the
// item by its kind and 序號; empty when it can.
QString itemProblem(const StringItem &s, QSizeF paper);
QString itemProblem(const LineItem &l, QSizeF paper);
QString itemProblem(const BarcodeItem &b, QSizeF paper);
QString itemProblem(const PictureItem &p, QSizeF paper);

} // namespace veldrin::print
