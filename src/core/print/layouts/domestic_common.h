#pragma once
// The rules every domestic layout shares: the spaced consignment number,
// the class stamp, weight or size, delivery time, contents and remarks
// lines, and small helpers that draw them through the print data module.
#include "layout_table.h"
#include "layout_texts.h"

#include <QColor>
#include <QString>
#include <QStringList>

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
// 資費合計 when the print-postage switch is on and it is not 0.
QString postageText(const Posting &p, const PrintSettings &s);
// 交寄日期 when 列印交寄日期 is on.
QString postingDateText(const Posting &p, const PrintSettings &s);
// "內附清單" belongs on the first piece of a multi-piece posting.
bool enclosedListNote(const Posting &p, const PrintSettings &s);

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
