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

QString serialText(const Posting &p)
{
    // An empty serial must not leave the bare "第  號" behind, because the drawing helpers skip only
    // a string that is wholly empty.
    return p.serial.isEmpty() ? QString() : QStringLiteral("第 ") + p.serial + QStringLiteral(" 號");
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
    // The two groups share no class, so a single tick is drawn at one of the two positions; other
    // classes have already returned.
    const double x = ordinary ? xOrdinary : xPrompt, y = ordinary ? yOrdinary : yPrompt;
    if (turned)
        rotated(dp, QStringLiteral("ˇ"), x, y, 12);
    else
        text(dp, QStringLiteral("ˇ"), x, y, 12);
}
} // namespace

// The cell argument is ignored here and in the other envelope layouts: each envelope starts its
// own page and reports one cell used. FontKind is set right after the page because the items drawn
// later take their face from dp.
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
    QStringList al;
    SplitByCells(al, p.address, 18);
    // Columns run from right to left, so the second one has the smaller x (4.6, then 4.28). Text
    // beyond two columns of 18 cells is not printed.
    for (int i = 0; i < qMin(2, int(al.size())); ++i)
        vertical(dp, upright(al.at(i)), 4.6 - 0.32 * i, 1.6, 0.3, 16);
    QStringList nl;
    SplitByCells(nl, p.name, 10);
    // value(0) yields an empty string for an empty list, where at(0) would be out of range. Only
    // the first 10 cells of the name are drawn.
    vertical(dp, nl.value(0), 3.4, 2.3, 0.4, 24);
    // The +1 leaves one empty place after the name: three characters stand at 2.3, 2.7 and 3.1,
    // and "收" follows at 2.3 + 0.4 * 4 = 3.9. The pitch here has to match the one used for the
    // name.
    vertical(dp, QStringLiteral("收"), 3.4, 2.3 + 0.4 * (nl.value(0).size() + 1), 0.4, 20);
    vertical(dp, upright(p.phone), 2.9, 2.3, 0.14, 9);
    vertical(dp, upright(p.mobile), 2.72, 2.3, 0.14, 9);

    // Number, office, serial and piece on the left.
    const ClassStamp st = classStamp(p.mailClass);
    text(dp, st.first + st.second, 0.3, 2.15, 12, st.color);
    // AddBarcode is called directly, without a helper that skips empty strings, so the empty
    // number has to be caught here.
    if (!p.consignmentNumber.isEmpty()) {
        // The 2.3 inch limit ends the bars at x 2.5 at the latest, left of the phone columns at
        // 2.72 and 2.9, which cover the same height.
        dp.AddBarcode(p.consignmentNumber, 0.2, 2.45, 0.35, fittingModule(p.consignmentNumber, 2.3, 0.014), 0);
        text(dp, spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), 0.3, 2.83, 10);
    }
    text(dp, s.officeName, 0.3, 3.05, 10);
    text(dp, serialText(p), 0.3, 3.22, 10);
    text(dp, p.pieceNumber, 0.3, 3.42, 12);
    if (enclosedListNote(p, o))
        text(dp, QStringLiteral("內附清單"), 1.1, 3.42, 12, 1);
    // Weight and postage share one line, for example "350 g  郵資 36". Either part may be missing,
    // and when both are the line is skipped.
    QString facts = weightText(p);
    const QString postage = postageText(p, o);
    if (!postage.isEmpty())
        facts += QStringLiteral("  郵資 ") + postage;
    text(dp, facts, 0.3, 3.65, 9);
    text(dp, deliveryTimeLabel(p.deliveryTime), 0.3, 3.82, 10, 1);
    text(dp, postingDateText(p, o), 0.3, 3.98, 9);
    // Three lines at most, at 4.15, 4.30 and 4.45.
    lines(dp, cellLines(p.remarks, 10), 0.3, 4.15, 0.15, 9, 1, 3);

    // Sender at the bottom left: columns beside the stored "(寄件人)", its
    // postal code and phones on lines under them.
    QStringList sa;
    SplitByCells(sa, s.address, 12);
    // Twelve characters at pitch 0.13 take 1.56 inches, so the columns end near 7.56, above the
    // postal code at 7.8. A longer address line needs a smaller pitch or a lower row below.
    for (int i = 0; i < qMin(2, int(sa.size())); ++i)
        vertical(dp, upright(sa.at(i)), 2.3 - 0.18 * i, 6.0, 0.13, 9);
    QStringList sn;
    SplitByCells(sn, s.companyName, 11);
    vertical(dp, sn.value(0), 1.82, 6.0, 0.17, 11);
    digitsAcross(dp, s.zip, 0.3, 7.8, 0.16, 0.05, 10);
    text(dp, QStringLiteral("電話：") + senderPhones(s), 0.3, 7.98, 8);
    // The caption alone makes the string non-empty, so text() would still print it; the number
    // itself has to be tested. The same holds for the service phone and for the captions in the
    // other layouts.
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
    QStringList sa;
    SplitByCells(sa, s.address, 20);
    // Two lines at 0.62 and 0.78 are all that fits above the company name at 0.95.
    lines(dp, sa, 0.4, 0.62, 0.16, 10, 0, 2);
    text(dp, s.companyName, 0.4, 0.95, 11);
    text(dp, senderPhones(s), 0.4, 1.13, 9);
    if (!s.contractNumber.isEmpty())
        text(dp, QStringLiteral("特約戶編號：") + s.contractNumber, 0.4, 1.3, 9);

    // Stamp box at the top right.
    bulkPaid(dp, 7.0, 0.45);
    const ClassStamp st = classStamp(p.mailClass);
    centred(dp, st.first + st.second, 7.42, 1.05, 10, st.color);

    // Recipient in the middle.
    text(dp, QStringLiteral("郵遞區號：") + p.zip, 2.8, 2.6, 18);
    QStringList al;
    // The 18-character sample sets the line width, and the 16 after it is the size the lines are
    // drawn at below. Change both sizes together, or lines will break at the wrong place. At 16
    // points 18 characters span 4 inches, from 2.8 to 6.8.
    WrapToSample(al, p.address, QStringLiteral("零壹貳參肆伍陸柒捌玖零壹貳參肆伍陸柒"), 16);
    lines(dp, al, 2.8, 2.98, 0.28, 16, 0, 2);
    text(dp, p.name + QStringLiteral("  收"), 2.8, 3.6, 20);
    text(dp, phones(p), 2.8, 3.98, 11);

    // Number, office, serial and details at the bottom.
    if (!p.consignmentNumber.isEmpty()) {
        // The module is fixed here instead of fitted: twenty digits take 145 * 0.016 = 2.32 inches
        // and end at x 2.87, before the office name at 3.6.
        dp.AddBarcode(p.consignmentNumber, 0.55, 4.6, 0.35, 0.016, 0);
        text(dp, spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), 0.65, 4.98, 10);
    }
    text(dp, s.officeName, 3.6, 4.62, 10);
    text(dp, serialText(p), 3.6, 4.8, 10);
    text(dp, p.pieceNumber, 5.2, 4.62, 12);
    if (enclosedListNote(p, o))
        text(dp, QStringLiteral("內附清單"), 5.2, 4.85, 11, 1);
    QString facts = weightText(p);
    const QString postage = postageText(p, o);
    if (!postage.isEmpty())
        facts += QStringLiteral("  郵資 ") + postage;
    text(dp, facts, 6.3, 4.62, 9);
    text(dp, deliveryTimeLabel(p.deliveryTime), 6.3, 4.8, 10, 1);
    text(dp, postingDateText(p, o), 6.9, 4.8, 9);
    // The second line falls at 5.20, which keeps the remarks above the service phone at 5.45.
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
    // Both captions share x 0.75 and differ only in height, 2.66 for prompt and 2.82 for ordinary
    // registered mail.
    tick(dp, p.mailClass, 0.75, 2.82, 0.75, 2.66, false);
    // Follows the spacing rule of digitsAcross: the digits start at 1.85, 2.14 and 2.43, and the
    // fourth at 1.85 + 0.87 + 0.12 = 2.84.
    for (int i = 0; i < p.zip.size(); ++i)
        text(dp, p.zip.mid(i, 1), 1.85 + 0.29 * i + (i >= 3 ? 0.12 : 0), 1.09, 18);

    // Recipient address and name as columns on the right.
    QStringList al;
    SplitByCells(al, p.address, 20);
    for (int i = 0; i < qMin(2, int(al.size())); ++i)
        vertical(dp, upright(al.at(i)), 3.55 - 0.3 * i, 1.7, 0.25, 15);
    QStringList nl;
    SplitByCells(nl, p.name, 14);
    vertical(dp, nl.value(0), 2.6, 2.1, 0.35, 22);
    // Again one empty place after the name: two characters put "收" at 2.1 + 0.35 * 3 = 3.15.
    vertical(dp, QStringLiteral("收"), 2.6, 2.1 + 0.35 * (nl.value(0).size() + 1), 0.35, 18);
    vertical(dp, upright(p.phone), 2.2, 2.1, 0.15, 9);
    vertical(dp, upright(p.mobile), 2.02, 2.1, 0.15, 9);

    // Sender: address, name and phones as columns from y 3.7 on the left.
    QStringList sa;
    SplitByCells(sa, s.address, 22);
    // Twenty-two characters at pitch 0.2 reach from 3.7 to 8.1, which ends above the postal code
    // row at 8.65. The columns stay left of x 1.5, where the barcode begins.
    for (int i = 0; i < qMin(2, int(sa.size())); ++i)
        vertical(dp, upright(sa.at(i)), 1.3 - 0.2 * i, 3.7, 0.2, 10);
    vertical(dp, QStringLiteral("姓名：") + s.companyName, 0.85, 3.7, 0.2, 10);
    vertical(dp, upright(QStringLiteral("電話：") + s.phone), 0.58, 3.7, 0.17, 8);
    // The mobile number has no caption of its own. It starts at 3.7 + 3 * 0.17 = 4.21, level with
    // the phone number that follows the three characters of "電話：" in the next column.
    vertical(dp, upright(s.mobile), 0.38, 4.21, 0.17, 8);
    for (int i = 0; i < s.zip.size(); ++i)
        text(dp, s.zip.mid(i, 1), 0.07 + 0.2 * i + (i >= 3 ? 0.03 : 0), 8.65, 11);

    // Office, serial, piece and class at the top.
    const ClassStamp st = classStamp(p.mailClass);
    text(dp, st.first + st.second, 0.25, 1.15, 10, st.color);
    text(dp, s.officeName, 0.25, 1.35, 9);
    text(dp, serialText(p), 0.25, 1.5, 9);
    text(dp, p.pieceNumber, 0.25, 1.7, 11);
    if (enclosedListNote(p, o))
        text(dp, QStringLiteral("內附清單"), 0.25, 1.9, 10, 1);
    QString facts = weightText(p);
    const QString postage = postageText(p, o);
    if (!postage.isEmpty())
        facts += QStringLiteral(" 郵資") + postage;
    text(dp, facts, 0.25, 2.1, 8);
    text(dp, deliveryTimeLabel(p.deliveryTime), 0.25, 2.3, 9, 1);
    text(dp, postingDateText(p, o), 0.25, 2.45, 8);

    if (o.stdEnvCustomNo && !s.contractNumber.isEmpty())
        text(dp, QStringLiteral("特約戶編號：") + s.contractNumber, 1.5, 8.65, 9);
    // Bars and readable number depend on the same switch and are drawn together, so neither
    // appears without the other.
    if (o.stdEnvBarcode && !p.consignmentNumber.isEmpty()) {
        // The bars may run from 1.5 to 4.0. Twenty digits fit at the full 0.017 (2.47 inches),
        // while 22 digits need 156 modules and bring it down to about 0.016.
        dp.AddBarcode(p.consignmentNumber, 1.5, 8.0, 0.3, fittingModule(p.consignmentNumber, 2.5, 0.017), 0);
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
    QStringList sa;
    SplitByCells(sa, s.address, 20);
    // A line further down the envelope has a smaller x, so the second address line is at 3.21 and
    // the company name follows at 3.0.
    for (int i = 0; i < qMin(2, int(sa.size())); ++i)
        rotated(dp, sa.at(i), 3.38 - 0.17 * i, 0.35, 10);
    rotated(dp, s.companyName, 3.0, 0.35, 11);
    rotated(dp, senderPhones(s), 2.8, 0.35, 9);
    if (o.stdEnvCustomNo && !s.contractNumber.isEmpty())
        rotated(dp, QStringLiteral("特約戶編號：") + s.contractNumber, 2.62, 0.35, 9);

    // Stamp and ticks at the top right.
    dp.AddPicture(3.45, 8.35);
    // bulkPaid draws upright captions, so the turned ones are placed here one by one. The larger
    // x, 3.9, is the upper line, and y 7.95 puts both before the emblem at 8.35 in reading
    // direction.
    rotated(dp, QStringLiteral("國內大宗"), 3.9, 7.95, 8);
    rotated(dp, QStringLiteral("郵資已付"), 3.75, 7.95, 8);
    tick(dp, p.mailClass, 3.4, 6.9, 3.52, 6.9, true);

    // Recipient postal code and address in the middle.
    digitsDown(dp, p.zip, 1.58, 5.0, 0.25, 0.14, 16);
    QStringList al;
    // The sample's 18 characters at 15 points span 3.75 inches, so address lines run from y 3.3 to
    // about 7.05. The size has to stay equal to the one in the rotated call below.
    WrapToSample(al, p.address, QStringLiteral("零壹貳參肆伍陸柒捌玖零壹貳參肆伍陸柒"), 15);
    for (int i = 0; i < qMin(2, int(al.size())); ++i)
        rotated(dp, al.at(i), 2.25 - 0.26 * i, 3.3, 15);
    rotated(dp, p.name + QStringLiteral("  收"), 1.25, 3.3, 20);
    rotated(dp, phones(p), 0.85, 3.3, 10);

    // Office, serial, piece and class at the bottom left.
    const ClassStamp st = classStamp(p.mailClass);
    rotated(dp, st.first + st.second, 1.9, 0.35, 10, st.color);
    rotated(dp, s.officeName, 1.7, 0.35, 9);
    rotated(dp, serialText(p), 1.55, 0.35, 9);
    rotated(dp, p.pieceNumber, 1.35, 0.35, 11);
    // The note shares the line of the piece number at x 1.35 and starts further along, at y 1.0.
    if (enclosedListNote(p, o))
        rotated(dp, QStringLiteral("內附清單"), 1.35, 1.0, 10, 1);
    QString facts = weightText(p);
    const QString postage = postageText(p, o);
    if (!postage.isEmpty())
        facts += QStringLiteral(" 郵資") + postage;
    rotated(dp, facts, 1.1, 0.35, 8);
    rotated(dp, deliveryTimeLabel(p.deliveryTime), 0.92, 0.35, 9, 1);
    rotated(dp, postingDateText(p, o), 0.75, 0.35, 8);
    if (o.stdEnvBarcode && !p.consignmentNumber.isEmpty()) {
        dp.AddRotatedBarcode(p.consignmentNumber, 0.3, 6.2, 0.3, 0.017);
        // The bars reach from x 0.3 up to 0.6, so 0.28 sets the number just beneath them as the
        // envelope is read.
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

QStringList firstLines(const QString &text, int cells, int max)
{
    QStringList ls;
    SplitByCells(ls, text, cells);
    // mid returns what there is when the list is shorter, so callers can loop over the result's
    // own size.
    return ls.mid(0, max);
}

// One label of the 3 × 2 sheet (3.88 × 4.1 inches as read).
void threeByTwoLabel(const Turned &t, const LayoutRecord &r, bool newForm)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    const PrintSettings &o = r.settings;
    t.dp.FontKind = 0;
    // Right-aligned items end here, 0.18 inch inside the 3.88 inch label. The emblem, starting at
    // 3.42 and 0.28 wide, ends at the same margin.
    const double right = 3.7;

    // Sender along the top, the postage-paid box in the corner.
    t.digits(s.zip, 0.2, 0.5, 0.236, 0.16, 14);
    const QStringList sa = firstLines(s.address, 12, 2);
    for (int i = 0; i < sa.size(); ++i)
        t.text(sa.at(i), 1.65, 0.42 + 0.14 * i, 9);
    t.text(s.companyName, 1.65, 0.72, 10);
    t.text(senderPhones(s), 1.65, 0.88, 8);
    if (!s.contractNumber.isEmpty())
        t.text(QStringLiteral("特約戶編號：") + s.contractNumber, 0.2, 0.88, 8);
    t.picture(3.42, 0.08);
    t.text(QStringLiteral("國    內"), 3.33, 0.42, 7);
    t.text(QStringLiteral("郵資已付"), 3.31, 0.54, 7);

    // Recipient.
    if (newForm)
        t.digits(p.zip, 0.2, 1.22, 0.27, 0.1, 18);
    else
        t.text(p.zip, 0.2, 1.22, 18);
    const ClassStamp st = classStamp(p.mailClass);
    // The two parts of the stamp stand on separate lines here; a class without a second part
    // leaves the lower line blank.
    t.text(st.first, right, 1.18, 12, st.color, QStringLiteral("右"));
    t.text(st.second, right, 1.36, 12, st.color, QStringLiteral("右"));
    QStringList al;
    // Fourteen sample characters at 14 points give lines of about 2.7 inches from u 0.2.
    WrapToSample(al, p.address, QStringLiteral("零壹貳參肆伍陸柒捌玖零壹貳參"), 14);
    for (int i = 0; i < qMin(2, int(al.size())); ++i)
        t.text(al.at(i), 0.2, 1.58 + 0.24 * i, 14);
    t.text(p.name + QStringLiteral("  收"), 0.2, 2.1, 16);
    t.text(p.pieceNumber, right, 2.1, 13, 0, QStringLiteral("右"));
    if (enclosedListNote(p, o))
        t.text(QStringLiteral("內附清單"), right, 2.36, 10, 1, QStringLiteral("右"));
    t.text(phones(p), 0.2, 2.4, 10);

    // Number, office and serial.
    if (!p.consignmentNumber.isEmpty()) {
        t.barcode(p.consignmentNumber, 0.2, 2.62, 0.4, 0.015);
        t.text(spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), 0.3, 3.04, 10);
    }
    t.text(s.officeName, right, 2.66, 9, 0, QStringLiteral("右"));
    t.text(serialText(p), right, 2.82, 9, 0, QStringLiteral("右"));

    // Details along the bottom.
    QString facts = weightText(p);
    // Weight needs feeMethod 1 and size needs 2, so at most one of them has text and the size
    // never replaces a printed weight.
    if (facts.isEmpty())
        facts = sizeText(p);
    const QString postage = postageText(p, o);
    if (!postage.isEmpty())
        facts += QStringLiteral("  郵資 ") + postage;
    // Zero means no declared value. The cast selects the integer form of QString::number, since
    // the floating-point form would print 1200000 as 1.2e+06.
    if (p.declaredValue != 0)
        facts += QStringLiteral("  報值 ") + QString::number(qint64(p.declaredValue)) + QStringLiteral("元");
    if (p.insuredValue != 0)
        facts += QStringLiteral("  保價 ") + QString::number(p.insuredValue) + QStringLiteral("元");
    t.text(facts, 0.2, 3.26, 8);
    t.text(deliveryTimeLabel(p.deliveryTime), 2.75, 3.24, 9, 1);
    t.text(postingDateText(p, o), right, 3.26, 8, 0, QStringLiteral("右"));
    const QStringList cl = cellLines(p.contents, 22);
    // first() must not be called on an empty list, and the caption is left out along with the
    // contents. Just the first line of 22 cells is printed.
    if (!cl.isEmpty())
        t.text(QStringLiteral("內裝物品：") + cl.first(), 0.2, 3.42, 8);
    const QStringList rl = cellLines(p.remarks, 22);
    if (!rl.isEmpty())
        t.text(rl.first(), 0.2, 3.58, 8, 1);
    if (!o.servicePhone.isEmpty())
        t.text(QStringLiteral("顧客服務專線：") + o.servicePhone, right, 3.76, 7, 0, QStringLiteral("右"));
}

// One label of the 2 × 2 sheet (5.885 × 4.08 inches as read).
void twoByTwoLabel(const Turned &t, const LayoutRecord &r, bool newForm)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    const PrintSettings &o = r.settings;
    t.dp.FontKind = 0;
    const double right = 5.7;

    // The gap is added on top of the pitch, so writing it as 0.4 - 0.236 makes the step from the
    // third to the fourth digit exactly 0.4: the digits start at 0.22, 0.456, 0.692 and 1.092.
    t.digits(s.zip, 0.22, 0.5, 0.236, 0.4 - 0.236, 16);
    const QStringList sa = firstLines(s.address, 22, 2);
    for (int i = 0; i < sa.size(); ++i)
        t.text(sa.at(i), 1.9, 0.42 + 0.16 * i, 10);
    t.text(s.companyName, 1.9, 0.78, 11);
    t.text(senderPhones(s), 1.9, 0.97, 9);
    if (!s.contractNumber.isEmpty())
        t.text(QStringLiteral("特約戶編號：") + s.contractNumber, 0.22, 0.97, 8);
    t.picture(5.32, 0.08);
    t.text(QStringLiteral("國    內"), 5.23, 0.42, 7);
    t.text(QStringLiteral("郵資已付"), 5.21, 0.54, 7);

    const ClassStamp st = classStamp(p.mailClass);
    t.text(st.first + st.second, 0.22, 1.3, 14, st.color);
    t.text(p.pieceNumber, right, 1.3, 14, 0, QStringLiteral("右"));
    if (enclosedListNote(p, o))
        t.text(QStringLiteral("內附清單"), right, 1.58, 11, 1, QStringLiteral("右"));

    // Recipient from the middle.
    if (newForm)
        t.digits(p.zip, 2.05, 2.0, 0.3, 0.1, 20);
    else
        t.text(p.zip, 2.05, 2.0, 20);
    QStringList al;
    // Sixteen characters at 15 points span about 3.3 inches, from 2.05 to 5.4, which stays inside
    // the right margin of 5.7.
    WrapToSample(al, p.address, QStringLiteral("零壹貳參肆伍陸柒捌玖零壹貳參肆伍"), 15);
    for (int i = 0; i < qMin(2, int(al.size())); ++i)
        t.text(al.at(i), 2.05, 2.33 + 0.24 * i, 15);
    t.text(p.name + QStringLiteral("  收"), 2.05, 2.84, 20);
    t.text(phones(p), 2.05, 3.17, 11);

    // Office, serial and details on the left, the barcode below them.
    t.text(s.officeName, 0.22, 1.75, 10);
    t.text(serialText(p), 0.22, 1.93, 10);
    QString facts = weightText(p);
    if (facts.isEmpty())
        facts = sizeText(p);
    const QString postage = postageText(p, o);
    if (!postage.isEmpty())
        facts += QStringLiteral("  郵資 ") + postage;
    t.text(facts, 0.22, 2.13, 9);
    QString values;
    if (p.declaredValue != 0)
        values += QStringLiteral("報值 ") + QString::number(qint64(p.declaredValue)) + QStringLiteral("元 ");
    if (p.insuredValue != 0)
        values += QStringLiteral("保價 ") + QString::number(p.insuredValue) + QStringLiteral("元");
    // The declared part ends in a space that separates it from the insured part; trimming removes
    // it when no insured value follows.
    t.text(values.trimmed(), 0.22, 2.3, 9);
    t.text(deliveryTimeLabel(p.deliveryTime), 0.22, 2.48, 10, 1);
    t.text(postingDateText(p, o), 0.8, 2.5, 9);
    // Eleven cells at 9 points are about 1.4 inches wide, which keeps the contents left of the
    // recipient block at 2.05. The caption has its own line here, with up to two lines below it
    // before the remark at 3.18.
    const QStringList cl = cellLines(p.contents, 11);
    if (!cl.isEmpty())
        t.text(QStringLiteral("內裝物品："), 0.22, 2.7, 9);
    for (int i = 0; i < qMin(2, int(cl.size())); ++i)
        t.text(cl.at(i), 0.22, 2.86 + 0.15 * i, 9);
    const QStringList rl = cellLines(p.remarks, 11);
    if (!rl.isEmpty())
        t.text(rl.first(), 0.22, 3.18, 9, 1);
    if (!p.consignmentNumber.isEmpty()) {
        // Bars from 3.42 to 3.82 and the number at 3.84 use the last space on a label 4.08 inches
        // high.
        t.barcode(p.consignmentNumber, 0.22, 3.42, 0.4, 0.016);
        t.text(spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), 0.32, 3.84, 10);
    }
    if (!o.servicePhone.isEmpty())
        t.text(QStringLiteral("顧客服務專線：") + o.servicePhone, right, 3.88, 7, 0, QStringLiteral("右"));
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
