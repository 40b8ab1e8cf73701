#pragma once
// The rules every domestic layout shares: the spaced consignment number,
// the class stamp, weight or size, delivery time, contents and remarks
// lines, and small helpers that draw them through the print data module.
#include "layout_table.h"
#include "layout_texts.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>

namespace veldrin::print {

class Tdp;

namespace domestic {

// Colour index of a class's stamp and texts: 3 green for 快捷郵件, 1 red for
// 代收貨款郵件, 0 black otherwise.
int classColor(int mailClass);

struct ClassStamp {
    QString first;  // centred: "普通掛號", "限時掛號" or the class name
    QString second; // right-aligned below it: "函件", "小包" or empty
    int color = 0;  // colour index
};
ClassStamp classStamp(int mailClass);

// The requested delivery times (0 prints nothing).
QString deliveryTimeLabel(int deliveryTime);

// The weight when the postage goes by weight: "1.5 Kg", or "350 g" for the
// letters and small packets, which are weighed in grams; otherwise empty.
QString weightText(const Posting &p);
QString sizeText(const Posting &p);
// The weight, or the size class when the postage goes by size.
QString weightOrSize(const Posting &p);
// 資費合計 when the print-postage switch is on and it is not 0.
QString postageText(const Posting &p, const PrintSettings &s);
// 交寄日期 when 列印交寄日期 is on.
QString postingDateText(const Posting &p, const PrintSettings &s);
// "第 n 號" of the mail number; empty without one.
QString serialText(const Posting &p);
// "內附清單" belongs on the first piece of a multi-piece posting.
bool enclosedListNote(const Posting &p, const PrintSettings &s);

// Length of the code page 950 form, the measure of the forms' size rules.
int ansiBytes(const QString &s);
// A text cut at each "\r\n" (or "\n") and split into lines of `cells` full-width cells.
QStringList cellLines(const QString &text, int cells);
// Lines of the 13-character printer-width wrap at 12 points (addresses, names).
QStringList wrap13(const QString &text);
// The phones on one line: 電話 + " " + 手機.
QString phones(const Posting &p);
QString senderPhones(const SenderRecord &s);

// Module width that keeps a Code 128 barcode of `data` within `width`
// inches, at most `module`.
double fittingModule(const QString &data, double width, double module);

// Drawing helpers: each sets size and colour, then adds the item.
void text(Tdp &dp, const QString &s, double x, double y, int size, int color = 0);
void centred(Tdp &dp, const QString &s, double x, double y, int size, int color = 0);
void right(Tdp &dp, const QString &s, double x, double y, int size, int color = 0);
void rotated(Tdp &dp, const QString &s, double x, double y, int size, int color = 0, const QString &align = {});
// The size, from `size` down to `minSize`, at which one line of text is no
// wider than `width` inches (`minSize` when none is).
int fittingSize(const QString &s, double width, int size, int minSize);
// One line of text no wider than `width` inches: at `size`, or smaller down
// to `minSize`, cut at the width when even that is too wide.
void fitted(Tdp &dp, const QString &s, double x, double y, double width, int size, int minSize, int color = 0,
            const QString &align = {});
// The 13- and 14-character samples of the printer-width wrap.
inline const QString Sample13 = QStringLiteral("零壹貳參肆伍陸柒捌玖零壹貳");
inline const QString Sample14 = QStringLiteral("零壹貳參肆伍陸柒捌玖零壹貳參");
// Lines from (x, y), `step` apart, at most `max` of them (0: all).
void lines(Tdp &dp, const QStringList &ls, double x, double y, double step, int size, int color = 0, int max = 0);
// Digits one by one across from x, `pitch` apart, `gap` more after the third.
void digitsAcross(Tdp &dp, const QString &digits, double x, double y, double pitch, double gap, int size, int color = 0);
// Digits one by one turned 90°, down from y, `pitch` apart, `gap` more after the third.
void digitsDown(Tdp &dp, const QString &digits, double x, double y, double pitch, double gap, int size, int color = 0);
// Vertical text: characters one under the other, `pitch` apart (face 標楷體).
void vertical(Tdp &dp, const QString &s, double x, double y, double pitch, int size, int color = 0);

// Starts the page of a label cell: a new sheet for cell 0 or when the job
// has no page yet, otherwise the current one.
void startCell(Tdp &dp, int cell);

// ---- the details block every label and envelope carries
// Where one detail goes: anchor, size and alignment ("" left, "中" centred,
// "右" right). A detail whose size is 0 has no place and is not printed.
struct DetailPlace {
    double x = 0, y = 0;
    int size = 0;
    QString align;
};
struct DetailsPlaces {
    DetailPlace office;   // 原寄局名
    DetailPlace serial;   // "第 n 號"
    DetailPlace piece;    // 件數編號
    DetailPlace enclosed; // "內附清單" (red), on the first piece of several
    DetailPlace measure;  // the weight, or the size class when it goes by size
    DetailPlace sizeClass; // with a place, the size class goes here and the measure is the weight only
    DetailPlace postage;  // with a place, postageCaption + 資費合計 goes here; else it follows the measure
    DetailPlace time;     // the requested delivery time (red)
    DetailPlace date;     // 交寄日期
    QString postageCaption = QStringLiteral("  郵資 ");
    bool weightOnly = false; // the measure is the weight, never the size class (envelopes)
};
// Draws one detail at its place (plain, or turned on the rotated sheets).
using DetailDraw = std::function<void(const QString &text, const DetailPlace &at, int color)>;
void detailsBlock(const LayoutRecord &r, const DetailsPlaces &places, const DetailDraw &draw);
// Plain strings on the page, shifted by the cell's offset.
DetailDraw plainDetails(Tdp &dp, double dx = 0, double dy = 0);

// ---- barcodes
// Code 128 needs a quiet zone of 10 modules on each side; captions keep out of it.
inline constexpr int QuietModules = 10;
// Length in inches of the code set C barcode of `data` at `module`.
double barcodeLength(const QString &data, double module);
// The module, at most `module`, of a barcode of `data` starting at x whose
// bars and right quiet zone end before a rule at `rule`.
double moduleBefore(const QString &data, double x, double rule, double module);

} // namespace domestic

// The layout routines (Part of the print modes table): each lays one posting
// out at a cell and returns the cells used.
int blankPaperNote(Tdp &dp, const LayoutRecord &r, int cell);      // mode 0, classes 2 and 3
int fivePartNote(Tdp &dp, const LayoutRecord &r, int cell);        // mode 1, classes 22 and 23
int fourLabelSheet(Tdp &dp, const LayoutRecord &r, int cell);      // mode 2, class 41
int dotMatrixStrip(Tdp &dp, const LayoutRecord &r, int cell);      // mode 3, class 31
int mediumVerticalEnvelope(Tdp &dp, const LayoutRecord &r, int cell);   // mode 4, class 32
int mediumHorizontalEnvelope(Tdp &dp, const LayoutRecord &r, int cell); // mode 5, class 33
int eightLabelSheet(Tdp &dp, const LayoutRecord &r, int cell);     // mode 6, class 34
int thermalLabel(Tdp &dp, const LayoutRecord &r, int cell);        // mode 7, class 35
int sixLabelSheet(Tdp &dp, const LayoutRecord &r, int cell);       // mode 11, class 44
int twoByTwoSheet(Tdp &dp, const LayoutRecord &r, int cell);       // mode 12, class 45
int standardVerticalEnvelope(Tdp &dp, const LayoutRecord &r, int cell);   // mode 13, class 46
int standardHorizontalEnvelope(Tdp &dp, const LayoutRecord &r, int cell); // mode 14, class 47

} // namespace veldrin::print
