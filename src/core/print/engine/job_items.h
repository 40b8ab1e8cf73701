#pragma once
// Page items described outside the program (veldrin-cli render --items), and
// the sample page that shows every kind of page item.
#include <QByteArray>
#include <QPointF>
#include <QString>

namespace veldrin::print {

class Tdp;

// Adds the pages of a JSON description to the job, one page per array:
//   {"pages": [[item, …], …]}  or simply  [[item, …], …]
// An item's fields are those of the page-item tables (橫向座標, 縱向座標,
// 字串, 字體大小, …, StartX, …, 條碼, 高, 寬, 條碼種類, 旋轉); "item" names its
// kind ("string", "line", "barcode", "picture") or the fields tell it.
// Starts a page per array (StartPage(false)). Returns false with `error` set
// on malformed input; nothing is added then.
bool addJsonPages(Tdp &tdp, const QByteArray &json, QString *error);

// Adds to the current page a sample of every kind of page item: plain,
// rotated, spaced, vertical and aligned strings in both faces and the four
// colours, repeated lines in every pen style, a code set C and a code set B
// barcode and the emblem, in a block of 3.67 × 1.4 inches at `origin`.
void addSampleItems(Tdp &tdp, QPointF origin);
// Where the sample block goes on a report class's page: a free place of its
// stored layout (a label of a sheet, below or beside a form).
QPointF sampleOrigin(int reportClass);
// The sample page of a report class: the stored layout (for the eight-label
// sheet, copied into its first seven labels) and the sample block. Starts a page.
void addSamplePage(Tdp &tdp, int reportClass);

} // namespace veldrin::print
