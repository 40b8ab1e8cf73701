// One listed row of each receipt format. Positions are inches on the A4
// sheet; the column captions and frames are the stored layout of the
// format's report class (data/layouts/class_8, 9, 10, 12, 42).
#include "receipt_draw.h"

#include "domestic_common.h"

#include "core/data/mail_classes.h"
#include "core/print/engine/tdp.h"
#include "core/print/text/text_wrap.h"

namespace veldrin::print::receipt_detail {

namespace {
const QString kRight = QStringLiteral("右");
const QString kCentre = QStringLiteral("中");

// Contents are one memo; on a receipt row its lines read as one.
QString oneLine(const QString &text)
{
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(u'\n', u' ');
    s.replace(u'\r', u' ');
    return s.trimmed();
}

QString nameWithId(const ReceiptRow &row)
{
    return row.customerName + u'(' + row.customerId + u')';
}

QString zipAndAddress(const ReceiptRow &row)
{
    return row.zip + u' ' + row.address;
}

// "代收貨款：1500", "報值金額：3000", or both on one line.
QString valueCaptions(const ReceiptRow &row, const QString &codCaption)
{
    QStringList parts;
    if (row.cod > 0)
        parts << codCaption + numberText(row.cod);
    if (row.declared > 0)
        parts << QStringLiteral("報值金額：") + numberText(row.declared);
    return parts.join(QStringLiteral("  "));
}

void separator(Tdp &tdp, const Geometry &g, const RowPlace &at, bool solid)
{
    const Span s = lineSpan(g, at.x0);
    const double y = at.base - g.lift;
    if (solid)
        tdp.AddLine(3, 0, s.left, y, s.right, y);
    else
        tdp.AddLine(1, 2, s.left, y, s.right, y);
}

void rows15(Tdp &tdp, const ReceiptInput &in, const ReceiptRow &row, const RowPlace &at, const QString &number,
            bool barcode)
{
    const Geometry g = geometryOf(in.format);
    const double b = at.base;
    separator(tdp, g, at, at.onPage == 0);
    tdp.FontKind = 0;
    put(tdp, QString::number(at.onPage + 1), 0.2, b + 0.04, 9, kRight);
    if (barcode) {
        // At 9 points a twenty-digit number with its marker ends before the
        // weight; the bars narrow so that their quiet zone ends before the
        // name's column.
        put(tdp, number, 0.35, b + 0.04, 9);
        tdp.AddBarcode(row.number.trimmed(), 0.35, b + 0.19, 0.3, domestic::moduleBefore(row.number.trimmed(), 0.35, 2.45, 0.014), 0);
        put(tdp, row.pieces, 5.4, b + 0.36, 10);
        put(tdp, cutToWidth(oneLine(row.contents), 10, 2.85), 2.5, b + 0.36, 10);
    } else {
        put(tdp, number, 1.95, b + 0.04, 10, kRight);
        put(tdp, row.pieces, 0.5, b + 0.18, 10);
        put(tdp, cutToWidth(oneLine(row.contents), 10, 4.8), 0.5, b + 0.36, 10);
    }
    put(tdp, cutToWidth(nameWithId(row), 10, 2.85), 2.5, b + 0.025, 10);
    const QString address = zipAndAddress(row);
    const int addressSize = sizeToFit(address, 9, 7, 2.87);
    put(tdp, cutToWidth(address, addressSize, 2.87), 2.48, b + 0.2, addressSize);
    // Phones end before the sales number and the remark.
    const double besideSales = 7.7 - 0.08 - widthOf(row.salesNo, 12) - 5.4;
    const double besideRemark = 7.7 - 0.08 - widthOf(row.remark, 12) - 5.4;
    const int phoneSize = sizeToFit(row.phone, 11, 8, besideSales);
    put(tdp, cutToWidth(row.phone, phoneSize, besideSales), 5.4, b, phoneSize);
    const int mobileSize = sizeToFit(row.mobile, 11, 8, besideRemark);
    put(tdp, cutToWidth(row.mobile, mobileSize, besideRemark), 5.4, b + 0.18, mobileSize);
    // Size labels are wider than weights: they shrink rather than run into the number.
    const QString weight = weightText(row, in.mailClassIndex);
    put(tdp, weight, 2.45, b + 0.025, sizeToFit(weight, 9, 5, 0.47), kRight);
    put(tdp, row.salesNo, 7.7, b, 12, kRight);
    put(tdp, row.remark, 7.7, b + 0.18, 12, kRight);
    const QString postage = row.postage > 0 ? numberText(row.postage) + u'元' : QString();
    if (!barcode) {
        put(tdp, postage, 2.255, b + 0.18, 11, kRight);
        put(tdp, valueCaptions(row, QStringLiteral("代收貨款：")), 7.7, b + 0.36, 9, kRight);
        return;
    }
    // The barcode format prints the postage on the amounts' line; with an
    // amount to collect or a declared value both share one right-aligned
    // string so that they cannot overprint each other.
    const QString values = valueCaptions(row, QStringLiteral("代收貨價："));
    if (values.isEmpty()) {
        put(tdp, postage, 6.7, b + 0.36, 11);
    } else {
        // Right of the piece number, smaller when long.
        const QString line = (postage.isEmpty() ? QString() : postage + QStringLiteral("  ")) + values;
        const double room = 7.7 - (5.4 + widthOf(row.pieces, 10) + 0.1);
        const int size = sizeToFit(line, 9, 6, room);
        put(tdp, line, 7.7, b + 0.36, size, kRight);
    }
}

void rows50(Tdp &tdp, const ReceiptInput &in, const ReceiptRow &row, const RowPlace &at, const QString &number)
{
    const Geometry g = geometryOf(in.format);
    const double b = at.base;
    if (at.onPage == 0 || at.onPage % 5 == 0)
        separator(tdp, g, at, at.onPage == 0);
    tdp.FontKind = 0;
    put(tdp, QString::number(at.onPage + 1), 0.19, b, 9, kRight);
    put(tdp, number, 1.8, b, 9, kRight);
    // Size classes are wider than weights: they shrink rather than run into the number.
    const QString weight = weightText(row, in.mailClassIndex);
    put(tdp, weight, 2.35, b, sizeToFit(weight, 9, 6, 0.5), kRight);
    // Long numbers (extensions) go down to size 6 before they are cut.
    const int phoneSize = row.phone.size() > 10 ? sizeToFit(row.phone, 8, 6, 0.77) : 9;
    put(tdp, cutToWidth(row.phone, phoneSize, 0.77), 2.365, b, phoneSize);
    put(tdp, cutToWidth(row.customerName, 9, 1.5), 3.15, b, 9);
    put(tdp, u'(' + row.zip + u')', 4.7, b, 9);
    const int addressSize = sizeToFit(row.address, 9, 7, 2.58);
    put(tdp, cutToWidth(row.address, addressSize, 2.58), 5.25, b, addressSize);
}

void rows100(Tdp &tdp, const ReceiptInput &in, const ReceiptRow &row, const RowPlace &at, const QString &number)
{
    const Geometry g = geometryOf(in.format);
    const double b = at.base;
    const double x = at.x0;
    const int inColumn = at.onPage % g.perColumn;
    if (inColumn % 5 == 0)
        separator(tdp, g, at, inColumn == 0);
    tdp.FontKind = 0;
    put(tdp, QString::number(at.onPage + 1), x + 0.19, b, 8, kRight);
    const int numberSize = sizeToFit(number, 8, 7, 1.38);
    put(tdp, number, x + 1.65, b, numberSize, kRight);
    put(tdp, cutToWidth(row.customerName, 8, 0.97), x + 1.7, b, 8);
    put(tdp, cutToWidth(row.zip, 8, 0.48), x + 2.7, b, 8);
    const int phoneSize = row.phone.size() > 10 ? 6 : 8;
    put(tdp, cutToWidth(row.phone, phoneSize, 0.58), x + 3.2, b, phoneSize);
}

void rowsCod(Tdp &tdp, const ReceiptInput &in, const ReceiptRow &row, const RowPlace &at, const QString &number)
{
    const Geometry g = geometryOf(in.format);
    const double b = at.base;
    separator(tdp, g, at, at.onPage == 0);
    tdp.FontKind = 1; // rows in 細明體
    put(tdp, QString::number(at.onPage + 1), 0.3, b, 7, kRight);
    put(tdp, number, 0.94, b, 7, kCentre);
    // Letters and small packets in grams, parcels and express in kilograms;
    // the postage and the collection fee in columns of their own.
    const QString weight = weightText(row, in.mailClassIndex);
    put(tdp, weight, 1.95, b, sizeToFit(weight, 8, 6, 0.5), kCentre);
    const double postage = row.postage - row.codFee;
    if (postage > 0)
        put(tdp, numberText(postage), 2.65, b, 8, kRight);
    if (row.codFee > 0)
        put(tdp, numberText(row.codFee), 3.1, b, 8, kRight);
    put(tdp, cutToWidth(oneLine(row.contents), 8, 0.95), 3.22, b, 8);
    if (row.cod > 0)
        put(tdp, numberText(row.cod), 4.6, b, 8, kRight);
    put(tdp, cutToWidth(row.customerName, 8, 0.95), 4.63, b, 8);
    const QString address = zipAndAddress(row);
    const int addressSize = sizeToFit(address, 8, 6, 2.2);
    put(tdp, cutToWidth(address, addressSize, 2.2), 5.62, b, addressSize);
    tdp.FontKind = 0;
}

void rows40Barcode(Tdp &tdp, const ReceiptInput &in, const ReceiptRow &row, const RowPlace &at, const QString &number)
{
    const Geometry g = geometryOf(in.format);
    const double b = at.base;
    const double x = at.x0;
    const int inColumn = at.onPage % g.perColumn;
    separator(tdp, g, at, inColumn == 0);
    tdp.FontKind = 0;
    // Row numbers run on across pages; they stand on the number's line, so
    // that the bars keep their quiet zone.
    put(tdp, QString::number(at.page * g.perPage - (g.perPage - 1) + at.onPage), x + 0.25, b + 0.3, 7, kRight);
    tdp.AddBarcode(row.number.trimmed(), x + 0.35, b, 0.3, domestic::moduleBefore(row.number.trimmed(), 0.35, 2.48, 0.014), 0);
    put(tdp, number, x + 0.35, b + 0.3, 7);
    const double width = 1.25;
    put(tdp, cutToWidth(nameWithId(row), 7, width), x + 2.5, b, 7);
    const QStringList address = wrapToWidth(zipAndAddress(row), 7, width, 2);
    for (int i = 0; i < address.size(); ++i)
        put(tdp, address.at(i), x + 2.5, b + 0.1 * (i + 1), 7);
    QStringList phones;
    for (const QString &p : {row.phone.trimmed(), row.mobile.trimmed()})
        if (!p.isEmpty())
            phones << p;
    put(tdp, cutToWidth(phones.join(u' '), 7, width), x + 2.5, b + 0.3, 7);
}
} // namespace

Geometry geometryOf(int format)
{
    Geometry g;
    switch (ReceiptFormat(format)) {
    case ReceiptFormat::Rows15:
    case ReceiptFormat::Rows15Barcode:
        break;
    case ReceiptFormat::Rows50:
        g.perPage = g.perColumn = 50;
        g.firstBase = 2.1;
        g.pitch = 0.17;
        g.lift = g.closeLift = 0.025;
        g.carryGap = 0;
        break;
    case ReceiptFormat::Rows100:
        g.perPage = 100;
        g.perColumn = 50;
        g.firstBase = 2.1;
        g.pitch = 0.17;
        g.columnShift = 3.8;
        g.lift = g.closeLift = 0.025;
        g.lineLeft = 0.1;
        g.carryGap = 0;
        break;
    case ReceiptFormat::Cod40:
        g.perPage = g.perColumn = 40;
        g.firstBase = 1.98;
        g.pitch = 0.21;
        g.lift = g.closeLift = 0.03;
        g.lineLeft = 0.1;
        g.carryGap = 0;
        g.footTop = 10.65;
        break;
    case ReceiptFormat::Rows40Barcode:
        g.perPage = 40;
        g.perColumn = 20;
        g.firstBase = 1.8;
        g.pitch = 0.44;
        g.columnShift = 3.8;
        g.lift = g.closeLift = 0.02;
        g.lineLeft = 0.1;
        g.carryGap = 0;
        break;
    }
    return g;
}

Span lineSpan(const Geometry &g, double x0)
{
    if (g.columnShift <= 0)
        return {g.lineLeft, g.lineRight};
    if (x0 < g.columnShift)
        return {g.lineLeft, g.columnShift - 0.05};
    return {g.columnShift + 0.05, g.lineRight};
}

void drawRow(Tdp &tdp, const ReceiptInput &in, const ReceiptRow &row, const RowPlace &at, const QString &numberText)
{
    tdp.FontColor = 0;
    switch (ReceiptFormat(in.format)) {
    case ReceiptFormat::Rows15:
        rows15(tdp, in, row, at, numberText, false);
        break;
    case ReceiptFormat::Rows15Barcode:
        rows15(tdp, in, row, at, numberText, true);
        break;
    case ReceiptFormat::Rows50:
        rows50(tdp, in, row, at, numberText);
        break;
    case ReceiptFormat::Rows100:
        rows100(tdp, in, row, at, numberText);
        break;
    case ReceiptFormat::Cod40:
        rowsCod(tdp, in, row, at, numberText);
        break;
    case ReceiptFormat::Rows40Barcode:
        rows40Barcode(tdp, in, row, at, numberText);
        break;
    }
}

void put(Tdp &tdp, const QString &text, double x, double y, int size, const QString &align)
{
    if (text.isEmpty())
        return;
    tdp.FontSize = size;
    if (align.isEmpty())
        tdp.AddText(text, x, y);
    else
        tdp.AddAlignedText(text, align, x, y);
}

QString weightText(const ReceiptRow &row, int mailClassIndex)
{
    // Letters and small packets are weighed in grams, also when they go cash on delivery.
    const QString unit = weighsInKilograms(mailClassIndex, row.subClass) || mailClassIndex > PromptPacket
                             ? QStringLiteral("kg ")
                             : QStringLiteral("g ");
    if (mailClassIndex >= RegisteredLetter && mailClassIndex <= PromptPacket)
        return row.weight.isEmpty() ? QString() : row.weight + unit;
    if (mailClassIndex <= CashOnDelivery) {
        switch (row.feeMethod) {
        case 1:
            return row.weight + unit;
        case 2:
            return sizeClassLabel(row.sizeClass) + u' ';
        default:
            return row.weight.isEmpty() ? QString() : row.weight + unit;
        }
    }
    return row.weight.isEmpty() ? QString() : row.weight + unit;
}

double widthOf(const QString &text, int size)
{
    return text.isEmpty() ? 0 : printedWidth(text, size) / WrapReferenceDpi;
}

QString numberText(double v)
{
    return QString::number(v, 'g', 15);
}

namespace {
// Widths are measured on the 600-dpi reference of the text splitters, with
// a little room for the other face.
bool fits(const QString &text, int size, double inches)
{
    // No character is wider than one em: short texts need no measuring.
    if (text.size() * size / 72.0 * 1.04 <= inches)
        return true;
    return printedWidth(text, size) * 1.04 <= inches * WrapReferenceDpi;
}
} // namespace

QString cutToWidth(const QString &text, int size, double inches)
{
    if (fits(text, size, inches))
        return text;
    int lo = 0, hi = int(text.size());
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (fits(text.left(mid), size, inches))
            lo = mid;
        else
            hi = mid - 1;
    }
    if (lo > 0 && text.at(lo - 1).isHighSurrogate())
        --lo;
    return text.left(lo);
}

int sizeToFit(const QString &text, int size, int minSize, double inches)
{
    int s = size;
    while (s > minSize && !fits(text, s, inches))
        --s;
    return s;
}

QStringList wrapToWidth(const QString &text, int size, double inches, int maxLines)
{
    QStringList lines;
    QString rest = text;
    while (!rest.isEmpty() && lines.size() < maxLines) {
        const QString line = cutToWidth(rest, size, inches);
        if (line.isEmpty())
            break;
        lines << line;
        rest = rest.mid(line.size());
    }
    return lines;
}

} // namespace veldrin::print::receipt_detail
