// Envelopes (modes 4, 5, 13, 14) and the new self-adhesive sheets of 3 × 2
// and 2 × 2 labels (modes 11, 12), which are printed turned on A4.
#include "domestic_common.h"

#include "core/print/engine/tdp.h"
#include "core/print/text/text_wrap.h"

namespace veldrin::print {

using namespace domestic;

namespace {
// "國內大宗" and "郵資已付" beside the emblem.
void bulkPaid(Tdp &dp, double x, double y)
{
    // The captions are placed relative to the emblem, so the block moves as one. Their offset of
    // 0.33 clears the emblem, which is 100 / 360 = 0.28 inch wide.
    dp.AddPicture(x, y);
    text(dp, QStringLiteral("國內大宗"), x + 0.33, y + 0.02, 9);
    text(dp, QStringLiteral("郵資已付"), x + 0.33, y + 0.16, 9);
}

// Text turned for the envelopes with vertical columns.
QString upright(const QString &s)
{
    return ToVerticalText(s);
}

void tick(Tdp &dp, int mailClass, double xOrdinary, double yOrdinary, double xPrompt, double yPrompt, bool turned)
{
    // 普掛 (3, 4) and 限掛 (5, 6) letters and packets tick their caption.
    const bool ordinary = mailClass == 3 || mailClass == 4;
    const bool prompt = mailClass == 5 || mailClass == 6;
    if (!ordinary && !prompt)
        return;
    const double x = ordinary ? xOrdinary : xPrompt, y = ordinary ? yOrdinary : yPrompt;
    if (turned)
        rotated(dp, QStringLiteral("ˇ"), x, y, 12);
    else
        text(dp, QStringLiteral("ˇ"), x, y, 12);
}
// Text as vertical columns of `cells` characters from x towards the left,
// `step` apart, at most `columns` of them. Digits stand upright, so the
// columns are counted after the conversion; a text that needs more columns
// goes smaller (size and pitch together, the columns keep their length)
// down to `minSize`. Returns the length of the first column in inches.
double verticalLines(Tdp &dp, const QString &text, double x, double y, double step, double pitch, int size, int cells,
                     int columns, int minSize, int color = 0)
{
    const FittedLines f = FitAddressToCells(upright(text), cells, size, columns, minSize);
    const double scaled = pitch * f.size / size;
    for (int i = 0; i < qMin(columns, int(f.lines.size())); ++i)
        vertical(dp, f.lines.at(i), x - step * i, y, scaled, f.size, color);
    return f.lines.isEmpty() ? 0 : scaled * f.lines.first().size();
}

// The recipient's name down a column of `cells` with "收" after it.
void verticalName(Tdp &dp, const QString &name, double x, double y, double pitch, int size, int cells, int minSize)
{
    const FittedLines f = FitAddressToCells(upright(name), cells, size, 1, minSize);
    const double scaled = pitch * f.size / size;
    const QString column = f.lines.value(0);
    vertical(dp, column, x, y, scaled, f.size);
    vertical(dp, QStringLiteral("收"), x, y + scaled * (column.size() + 1), scaled, qMax(f.size - 4, 9));
}
} // namespace

int mediumVerticalEnvelope(Tdp &dp, const LayoutRecord &r, int)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    const PrintSettings &o = r.settings;
    dp.StartPage(false);
    dp.FontKind = 0;

    // Recipient postal code in the boxes at the top, the stamp on the right;
    // "限時" (top right) and "掛號" (bottom left) are ticked for the
    // registered letters and small packets.
    digitsAcross(dp, p.zip, 0.52, 0.43, 0.3, 0.1, 18);
    bulkPaid(dp, 4.3, 0.35);
    if (p.mailClass == 5 || p.mailClass == 6)
        text(dp, QStringLiteral("ˇ"), 5.5, 0.95, 12);
    if (p.mailClass >= 3 && p.mailClass <= 6)
        text(dp, QStringLiteral("ˇ"), 1.13, 7.35, 12);

    // Recipient address and name in columns from the right.
    verticalLines(dp, p.address, 4.6, 1.6, 0.32, 0.3, 16, 18, 2, 11);
    // The name and "收" end above the stored "(收件人)".
    verticalName(dp, p.name, 3.4, 2.3, 0.4, 24, 7, 10);
    vertical(dp, upright(p.phone), 2.9, 2.3, 0.14, 9);
    vertical(dp, upright(p.mobile), 2.72, 2.3, 0.14, 9);

    // Number and the details on the left.
    const ClassStamp st = classStamp(p.mailClass);
    text(dp, st.first + st.second, 0.3, 2.15, 12, st.color);
    if (!p.consignmentNumber.isEmpty()) {
        dp.AddBarcode(p.consignmentNumber, 0.2, 2.45, 0.35, fittingModule(p.consignmentNumber, 2.3, 0.014), 0);
        text(dp, spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), 0.3, 2.83, 10);
    }
    DetailsPlaces d;
    d.office = {0.3, 3.05, 10};
    d.serial = {0.3, 3.22, 10};
    d.piece = {0.3, 3.42, 12};
    d.enclosed = {1.1, 3.42, 12};
    d.measure = {0.3, 3.65, 9};
    d.time = {0.3, 3.82, 10};
    d.date = {0.3, 3.98, 9};
    d.weightOnly = true;
    detailsBlock(r, d, plainDetails(dp));
    lines(dp, cellLines(p.remarks, 10), 0.3, 4.15, 0.15, 9, 1, 3);

    // Sender at the bottom left: columns beside the stored "(寄件人)", its
    // postal code and phones on lines under them.
    verticalLines(dp, s.address, 2.3, 6.0, 0.18, 0.13, 9, 12, 2, 7);
    // The name in one column, smaller when long; a very long one takes two.
    const bool oneColumn = FitAddressToCells(upright(s.companyName), 10, 11, 1, 8).lines.size() <= 1;
    verticalLines(dp, s.companyName, 1.82, 6.0, 0.18, 0.17, 11, 10, oneColumn ? 1 : 2, oneColumn ? 8 : 11);
    digitsAcross(dp, s.zip, 0.3, 7.8, 0.16, 0.05, 10);
    text(dp, QStringLiteral("電話：") + senderPhones(s), 0.3, 7.98, 8);
    if (!s.contractNumber.isEmpty())
        text(dp, QStringLiteral("特約戶編號：") + s.contractNumber, 2.7, 7.8, 9);
    if (!o.servicePhone.isEmpty())
        text(dp, QStringLiteral("顧客服務專線：") + o.servicePhone, 2.7, 7.98, 8);
    return 1;
}

int mediumHorizontalEnvelope(Tdp &dp, const LayoutRecord &r, int)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    const PrintSettings &o = r.settings;
    dp.StartPage(false);
    dp.FontKind = 0;

    // Sender at the top left.
    text(dp, s.zip, 0.4, 0.45, 10);
    const FittedLines sa = FitToWidth(s.address, 3.5, 10, 2, 8);
    lines(dp, sa.lines, 0.4, 0.62, 0.16, sa.size, 0, 2);
    fitted(dp, s.companyName, 0.4, 0.95, 3.5, 11, 8);
    text(dp, senderPhones(s), 0.4, 1.13, 9);
    if (!s.contractNumber.isEmpty())
        text(dp, QStringLiteral("特約戶編號：") + s.contractNumber, 0.4, 1.3, 9);

    // Stamp box at the top right.
    bulkPaid(dp, 7.0, 0.45);
    const ClassStamp st = classStamp(p.mailClass);
    centred(dp, st.first + st.second, 7.42, 1.05, 10, st.color);

    // Recipient in the middle.
    text(dp, QStringLiteral("郵遞區號：") + p.zip, 2.8, 2.6, 18);
    const FittedLines al = FitToSample(p.address, QStringLiteral("零壹貳參肆伍陸柒捌玖零壹貳參肆伍陸柒"), 16, 2, 12);
    lines(dp, al.lines, 2.8, 2.98, 0.28, al.size, 0, 2);
    fitted(dp, p.name + QStringLiteral("  收"), 2.8, 3.6, 5.2, 20, 12);
    text(dp, phones(p), 2.8, 3.98, 11);

    // Number and the details at the bottom.
    if (!p.consignmentNumber.isEmpty()) {
        dp.AddBarcode(p.consignmentNumber, 0.55, 4.6, 0.35, 0.016, 0);
        text(dp, spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), 0.65, 4.98, 10);
    }
    DetailsPlaces d;
    d.office = {3.6, 4.62, 10};
    d.serial = {3.6, 4.8, 10};
    d.piece = {5.6, 4.62, 12};
    d.enclosed = {5.6, 4.85, 11};
    d.measure = {6.3, 4.62, 9};
    d.time = {6.3, 4.8, 10};
    d.date = {6.9, 4.8, 9};
    d.weightOnly = true;
    detailsBlock(r, d, plainDetails(dp));
    lines(dp, cellLines(p.remarks, 24), 3.6, 5.05, 0.15, 9, 1, 2);
    if (!o.servicePhone.isEmpty())
        right(dp, QStringLiteral("顧客服務專線：") + o.servicePhone, 8.0, 5.45, 8);
    return 1;
}

int standardVerticalEnvelope(Tdp &dp, const LayoutRecord &r, int)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    const PrintSettings &o = r.settings;
    dp.StartPage(false);
    dp.FontKind = 0;

    // Stamp at the top left, recipient postal code in the boxes.
    bulkPaid(dp, 0.25, 0.35);
    tick(dp, p.mailClass, 0.75, 2.82, 0.75, 2.66, false);
    for (int i = 0; i < p.zip.size(); ++i)
        text(dp, p.zip.mid(i, 1), 1.85 + 0.29 * i + (i >= 3 ? 0.12 : 0), 1.09, 18);

    // Recipient address and name as columns on the right.
    verticalLines(dp, p.address, 3.55, 1.7, 0.3, 0.25, 15, 20, 2, 10);
    verticalName(dp, p.name, 2.6, 2.1, 0.35, 22, 14, 14);
    vertical(dp, upright(p.phone), 2.2, 2.1, 0.15, 9);
    vertical(dp, upright(p.mobile), 2.02, 2.1, 0.15, 9);

    // Sender: address, name and phones as columns from y 3.7 on the left,
    // ending above the barcode's place at 8.0.
    verticalLines(dp, s.address, 1.3, 3.7, 0.2, 0.2, 10, 21, 2, 7);
    verticalLines(dp, QStringLiteral("姓名：") + s.companyName, 0.85, 3.7, 0, 0.2, 10, 21, 1, 7);
    vertical(dp, upright(QStringLiteral("電話：") + s.phone), 0.58, 3.7, 0.17, 8);
    vertical(dp, upright(s.mobile), 0.38, 4.21, 0.17, 8);
    for (int i = 0; i < s.zip.size(); ++i)
        text(dp, s.zip.mid(i, 1), 0.07 + 0.2 * i + (i >= 3 ? 0.03 : 0), 8.65, 11);

    // Class and the details at the top.
    const ClassStamp st = classStamp(p.mailClass);
    text(dp, st.first + st.second, 0.25, 1.15, 10, st.color);
    DetailsPlaces d;
    d.office = {0.25, 1.35, 9};
    d.serial = {0.25, 1.5, 9};
    d.piece = {0.25, 1.7, 11};
    d.enclosed = {0.25, 1.9, 10};
    d.measure = {0.25, 2.1, 8};
    d.time = {0.25, 2.3, 9};
    d.date = {0.25, 2.45, 8};
    d.postageCaption = QStringLiteral(" 郵資");
    d.weightOnly = true;
    detailsBlock(r, d, plainDetails(dp));

    if (o.stdEnvCustomNo && !s.contractNumber.isEmpty())
        text(dp, QStringLiteral("特約戶編號：") + s.contractNumber, 1.5, 8.65, 9);
    if (o.stdEnvBarcode && !p.consignmentNumber.isEmpty()) {
        // Its quiet zone ends on the envelope (4.13 inches wide).
        dp.AddBarcode(p.consignmentNumber, 1.5, 8.0, 0.3, moduleBefore(p.consignmentNumber, 1.5, 4.08, 0.017), 0);
        text(dp, spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), 1.55, 8.33, 9);
    }
    return 1;
}

int standardHorizontalEnvelope(Tdp &dp, const LayoutRecord &r, int)
{
    // Printed turned on the portrait paper: x across the paper is the
    // distance from the envelope's bottom edge, y along the envelope.
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    const PrintSettings &o = r.settings;
    dp.StartPage(false);
    dp.FontKind = 0;

    // Sender at the top left.
    digitsDown(dp, s.zip, 3.6, 0.98, 0.196, 0.14, 11);
    const FittedLines sa = FitToWidth(s.address, 3.4, 10, 2, 8);
    for (int i = 0; i < qMin(2, int(sa.lines.size())); ++i)
        rotated(dp, sa.lines.at(i), 3.38 - 0.17 * i, 0.35, sa.size);
    rotated(dp, s.companyName, 3.0, 0.35, 11);
    rotated(dp, senderPhones(s), 2.8, 0.35, 9);
    if (o.stdEnvCustomNo && !s.contractNumber.isEmpty())
        rotated(dp, QStringLiteral("特約戶編號：") + s.contractNumber, 2.62, 0.35, 9);

    // Stamp and ticks at the top right.
    dp.AddPicture(3.45, 8.35);
    rotated(dp, QStringLiteral("國內大宗"), 3.9, 7.88, 8);
    rotated(dp, QStringLiteral("郵資已付"), 3.75, 7.88, 8);
    tick(dp, p.mailClass, 3.4, 6.9, 3.52, 6.9, true);

    // Recipient postal code and address in the middle.
    digitsDown(dp, p.zip, 1.58, 5.0, 0.25, 0.14, 16);
    const FittedLines al = FitToSample(p.address, QStringLiteral("零壹貳參肆伍陸柒捌玖零壹貳參肆伍陸柒"), 15, 2, 11);
    for (int i = 0; i < qMin(2, int(al.lines.size())); ++i)
        rotated(dp, al.lines.at(i), 2.25 - 0.26 * i, 3.3, al.size);
    const QString name = p.name + QStringLiteral("  收");
    int nameSize = 20;
    while (nameSize > 12 && printedWidth(name, nameSize) > 5.9 * WrapReferenceDpi)
        --nameSize;
    rotated(dp, name, 1.25, 3.3, nameSize);
    rotated(dp, phones(p), 0.85, 3.3, 10);

    // Class and the details at the bottom left.
    const ClassStamp st = classStamp(p.mailClass);
    rotated(dp, st.first + st.second, 1.9, 0.35, 10, st.color);
    DetailsPlaces d;
    d.office = {1.7, 0.35, 9};
    d.serial = {1.55, 0.35, 9};
    d.piece = {1.35, 0.35, 11};
    d.enclosed = {1.35, 1.0, 10};
    d.measure = {1.1, 0.35, 8};
    d.time = {0.92, 0.35, 9};
    d.date = {0.75, 0.35, 8};
    d.postageCaption = QStringLiteral(" 郵資");
    d.weightOnly = true;
    detailsBlock(r, d, [&dp](const QString &t, const DetailPlace &at, int color) { rotated(dp, t, at.x, at.y, at.size, color, at.align); });
    if (o.stdEnvBarcode && !p.consignmentNumber.isEmpty()) {
        dp.AddRotatedBarcode(p.consignmentNumber, 0.3, 6.2, 0.3, 0.017);
        rotated(dp, spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), 0.28, 6.25, 9);
    }
    return 1;
}

namespace {
// A label printed turned on the portrait sheet, laid out in the label's own
// reading directions: u across from its left edge, v down from its top edge.
// `top` is the paper x of the label's top edge, `left` the paper y of its left edge.
struct Turned {
    // Held by reference: a Turned owns nothing, and the Tdp must outlive it. FontKind and the
    // current page are still shared with whatever else draws through the same Tdp.
    Tdp &dp;
    double top;
    double left;

    void text(const QString &s, double u, double v, int size, int color = 0, const QString &align = {}) const
    {
        // Going down the label lowers the paper x, and going right raises the paper y. For cell 1
        // of the six-label sheet (top 8.27, left 3.88), u 0.2 and v 1.22 become x 7.05 and y 4.08.
        rotated(dp, s, top - v, left + u, size, color, align);
    }
    void digits(const QString &d, double u, double v, double pitch, double gap, int size, int color = 0) const
    {
        digitsDown(dp, d, top - v, left + u, pitch, gap, size, color);
    }
    // v names the top of the bars, while the draw call starts from their lower edge, hence the
    // extra height taken off. With v 2.62 and height 0.4 the bars end at v 3.02, just above a
    // number at 3.04.
    void barcode(const QString &data, double u, double v, double height, double module) const
    {
        // Bars reach `height` towards the paper's right, which is up on the label.
        dp.AddRotatedBarcode(data, top - v - height, left + u, height, module);
    }
    void picture(double u, double v) const
    {
        constexpr double size = 100 / 360.0; // the emblem, 100 pixels at 360 per inch
        // The size is subtracted for the same reason as the bar height, so that v is the emblem's
        // upper edge.
        dp.AddPicture(top - v - size, left + u);
    }
};

DetailDraw turnedDetails(const Turned &t)
{
    return [&t](const QString &s, const DetailPlace &at, int color) { t.text(s, at.x, at.y, at.size, color, at.align); };
}

QString declaredAndInsured(const Posting &p)
{
    QStringList values;
    if (p.declaredValue != 0)
        values << QStringLiteral("報值 ") + QString::number(qint64(p.declaredValue)) + QStringLiteral("元");
    if (p.insuredValue != 0)
        values << QStringLiteral("保價 ") + QString::number(p.insuredValue) + QStringLiteral("元");
    return values.join(QStringLiteral("  "));
}

// One label of the 3 × 2 sheet (3.88 × 4.1 inches as read).
void threeByTwoLabel(const Turned &t, const LayoutRecord &r, bool newForm)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    const PrintSettings &o = r.settings;
    t.dp.FontKind = 0;
    const double right = 3.7;
    const QString toRight = QStringLiteral("右");

    // Sender along the top, clear of its postal code's six boxes, the
    // postage-paid box in the corner.
    t.digits(s.zip, 0.2, 0.5, 0.236, 0.16, 14);
    const FittedLines sa = FitToWidth(s.address, 1.5, 9, 2, 7);
    for (int i = 0; i < qMin(2, int(sa.lines.size())); ++i)
        t.text(sa.lines.at(i), 1.78, 0.42 + 0.14 * i, sa.size);
    t.text(s.companyName, 1.78, 0.72, fittingSize(s.companyName, 1.5, 10, 7));
    t.text(senderPhones(s), 1.78, 0.88, fittingSize(senderPhones(s), 1.5, 8, 6));
    if (!s.contractNumber.isEmpty())
        t.text(QStringLiteral("特約戶編號：") + s.contractNumber, 0.2, 0.88, 8);
    t.picture(3.42, 0.08);
    t.text(QStringLiteral("國    內"), 3.33, 0.42, 7);
    t.text(QStringLiteral("郵資已付"), 3.31, 0.54, 7);

    // Recipient; the name ends before the piece number.
    if (newForm)
        t.digits(p.zip, 0.2, 1.22, 0.27, 0.1, 18);
    else
        t.text(p.zip, 0.2, 1.22, 18);
    const ClassStamp st = classStamp(p.mailClass);
    t.text(st.first, right, 1.18, 12, st.color, toRight);
    t.text(st.second, right, 1.36, 12, st.color, toRight);
    const FittedLines al = FitToSample(p.address, Sample14, 14, 2, 11);
    for (int i = 0; i < qMin(2, int(al.lines.size())); ++i)
        t.text(al.lines.at(i), 0.2, 1.58 + 0.24 * i, al.size);
    const QString name = p.name + QStringLiteral("  收");
    const double pieceWidth = printedWidth(p.pieceNumber, 13) / WrapReferenceDpi;
    t.text(name, 0.2, 2.1, fittingSize(name, right - pieceWidth - 0.15 - 0.2, 16, 11));
    t.text(phones(p), 0.2, 2.4, fittingSize(phones(p), 2.5, 10, 7));

    // The barcode; office, time and date right of its quiet zone, the
    // serial beside the number under it.
    if (!p.consignmentNumber.isEmpty()) {
        t.barcode(p.consignmentNumber, 0.2, 2.62, 0.4, 0.015);
        t.text(spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), 0.3, 3.04, 10);
    }
    DetailsPlaces d;
    d.piece = {right, 2.1, 13, toRight};
    d.enclosed = {right, 2.36, 10, toRight};
    d.office = {right, 2.66, 9, toRight};
    d.time = {2.6, 2.84, 9};
    d.date = {right, 2.84, 8, toRight};
    d.serial = {right, 3.04, 8, toRight};
    d.measure = {0.2, 3.26, 8};
    detailsBlock(r, d, turnedDetails(t));
    t.text(declaredAndInsured(p), right, 3.26, 8, 0, toRight);

    // Contents and remarks along the bottom.
    const QStringList cl = cellLines(p.contents, 22);
    if (!cl.isEmpty())
        t.text(QStringLiteral("內裝物品：") + cl.first(), 0.2, 3.42, 8);
    const QStringList rl = cellLines(p.remarks, 22);
    if (!rl.isEmpty())
        t.text(rl.first(), 0.2, 3.58, 8, 1);
    if (!o.servicePhone.isEmpty())
        t.text(QStringLiteral("顧客服務專線：") + o.servicePhone, right, 3.76, 7, 0, toRight);
}

// One label of the 2 × 2 sheet (5.885 × 4.08 inches as read).
void twoByTwoLabel(const Turned &t, const LayoutRecord &r, bool newForm)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    const PrintSettings &o = r.settings;
    t.dp.FontKind = 0;
    const double right = 5.7;
    const QString toRight = QStringLiteral("右");

    t.digits(s.zip, 0.22, 0.5, 0.236, 0.4 - 0.236, 16);
    const FittedLines sa = FitToWidth(s.address, 3.2, 10, 2, 8);
    for (int i = 0; i < qMin(2, int(sa.lines.size())); ++i)
        t.text(sa.lines.at(i), 1.9, 0.42 + 0.16 * i, sa.size);
    t.text(s.companyName, 1.9, 0.78, fittingSize(s.companyName, 3.2, 11, 8));
    t.text(senderPhones(s), 1.9, 0.97, 9);
    if (!s.contractNumber.isEmpty())
        t.text(QStringLiteral("特約戶編號：") + s.contractNumber, 0.22, 0.97, 8);
    t.picture(5.32, 0.08);
    t.text(QStringLiteral("國    內"), 5.23, 0.42, 7);
    t.text(QStringLiteral("郵資已付"), 5.21, 0.54, 7);

    const ClassStamp st = classStamp(p.mailClass);
    t.text(st.first + st.second, 0.22, 1.3, 14, st.color);

    // Recipient from the middle; a long name is printed smaller, never off the label.
    if (newForm)
        t.digits(p.zip, 2.05, 2.0, 0.3, 0.1, 20);
    else
        t.text(p.zip, 2.05, 2.0, 20);
    const FittedLines al = FitToSample(p.address, QStringLiteral("零壹貳參肆伍陸柒捌玖零壹貳參肆伍"), 15, 2, 12);
    for (int i = 0; i < qMin(2, int(al.lines.size())); ++i)
        t.text(al.lines.at(i), 2.05, 2.33 + 0.24 * i, al.size);
    const QString name = p.name + QStringLiteral("  收");
    t.text(name, 2.05, 2.84, fittingSize(name, right - 2.05, 20, 12));
    t.text(phones(p), 2.05, 3.17, 11);

    // Office, serial and details on the left, the barcode below them.
    DetailsPlaces d;
    d.piece = {right, 1.3, 14, toRight};
    d.enclosed = {right, 1.58, 11, toRight};
    d.office = {0.22, 1.75, 10};
    d.serial = {0.22, 1.93, fittingSize(serialText(p), 1.75, 10, 7)};
    d.measure = {0.22, 2.13, 9};
    d.time = {0.22, 2.48, 10};
    d.date = {0.8, 2.5, 9};
    detailsBlock(r, d, turnedDetails(t));
    const QString values = declaredAndInsured(p);
    t.text(values, 0.22, 2.3, fittingSize(values, 1.75, 9, 7));
    const QStringList cl = cellLines(p.contents, 11);
    if (!cl.isEmpty())
        t.text(QStringLiteral("內裝物品："), 0.22, 2.7, 9);
    for (int i = 0; i < qMin(2, int(cl.size())); ++i)
        t.text(cl.at(i), 0.22, 2.86 + 0.15 * i, 9);
    const QStringList rl = cellLines(p.remarks, 11);
    if (!rl.isEmpty())
        t.text(rl.first(), 0.22, 3.18, 9, 1);
    if (!p.consignmentNumber.isEmpty()) {
        t.barcode(p.consignmentNumber, 0.22, 3.42, 0.4, 0.016);
        t.text(spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), 0.32, 3.84, 10);
    }
    if (!o.servicePhone.isEmpty())
        t.text(QStringLiteral("顧客服務專線：") + o.servicePhone, right, 3.88, 7, 0, toRight);
}

// 210 mm in inches, about 8.27. The labels' top edges face the right side of the paper, so
// positions are counted back from here.
constexpr double A4Width = 2100 / 254.0;
} // namespace

int sixLabelSheet(Tdp &dp, const LayoutRecord &r, int cell)
{
    startCell(dp, cell);
    // Cells 0 to 2 go down the right half of the paper and 3 to 5 down the left half. Cell 4 gives
    // oy 3.88 and ox -4.1, so its top edge is at x 4.17. The cell must stay below 6, as 6 would
    // land on the place of cell 3.
    const double oy = (cell % 3) * 3.88f;
    const double ox = cell >= 3 ? -4.1f : 0.0;
    // The new3x2 switch makes the label space the recipient's postal code digit by digit instead
    // of printing it as one string.
    threeByTwoLabel(Turned{dp, A4Width + ox, oy}, r, r.settings.new3x2);
    return 1;
}

int twoByTwoSheet(Tdp &dp, const LayoutRecord &r, int cell)
{
    startCell(dp, cell);
    // Two labels per column: cell 3 gives oy 5.885 and a top edge at 8.27 - 4.08 = 4.19. Valid
    // cells are 0 to 3.
    const double oy = (cell % 2) * 5.885f;
    const double ox = cell >= 2 ? -4.08f : 0.0;
    twoByTwoLabel(Turned{dp, A4Width + ox, oy}, r, r.settings.new2x2);
    return 1;
}

} // namespace veldrin::print
