#pragma once
// The international and cross-strait forms, printed in print mode 1 on the
// post office's own pre-printed forms (which carry their own numbers and
// barcodes and double as the customs declaration): 國際包裹 (report class
// 26), 國際快捷 (27), 兩岸速遞 (29), 兩岸小包 (30) and 國際e小包 (43).
// One posting fills one form; the dispatcher counts the pages and each
// routine adds one to CurrentPage. They leave the print marks alone.
#include "layout_table.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace veldrin::print {

int internationalParcelForm(Tdp &dp, const LayoutRecord &r, int cell);    // 國際包裹, class 26
int internationalExpressForm(Tdp &dp, const LayoutRecord &r, int cell);   // 國際快捷, class 27
int crossStraitExpressForm(Tdp &dp, const LayoutRecord &r, int cell);     // 兩岸速遞, class 29
int crossStraitPacketForm(Tdp &dp, const LayoutRecord &r, int cell);      // 兩岸小包, class 30
int internationalEPacketForm(Tdp &dp, const LayoutRecord &r, int cell);   // 國際e小包, class 43

void registerInternationalLayouts(LayoutTable &table);

namespace intl {

// The forms were laid out for the dot-matrix printers these multi-part
// forms go through (180 dpi): the line widths of the WrapToPixels members
// are counted at that resolution, so that a line fills its box on any
// printer.
inline constexpr double FormPrinterDpi = 180;

// The lines of a text by WrapToPixels member 1 to 7, each line break of the
// text kept.
QStringList wrapMember(int member, const QString &text);

// Sets size and colour and adds a string: left, or centred with `centre`.
void put(Tdp &dp, const QString &s, double x, double y, int size, bool centre = false);

// The edition of the 國際快捷 form: 0, 1, or 2 for any other value.
int expressEdition(int newPostalEMSType);

// The contents lines a form has room for: 4 on the 111.07 edition of
// 國際快捷, 1 on every other international and cross-strait form.
int contentLinesOnForm(int mailClass, int newPostalEMSType);

// The contents as a form with `lines` item lines prints them. Rows that
// fit stand as they are; when there are more, the last line gathers every
// row from there on: the names joined with ", ", the quantities, weights
// and values summed (an origin or tariff number only when all agree), so
// that what the form declares is the whole of the contents.
std::vector<ContentRow> contentLines(const std::vector<ContentRow> &rows, int lines);

// What the clerk is told before a form is printed whose posting has more
// contents rows than lines; empty when they all have a line of their own.
QString contentsNotice(const Posting &posting, int lines);

// The sender's or recipient's name on 兩岸速遞: (text, y, size) per line.
// 兩岸速遞: the sender's lines end here, before the recipient's column (x 3.9).
constexpr double CrossStraitSenderRight = 3.8;

struct NameLine {
    QString text;
    double y = 0;
    int size = 0;
};
QVector<NameLine> crossStraitSenderName(const QString &companyName);

} // namespace intl
} // namespace veldrin::print
