// The label sheets and strips: four labels (mode 2), eight labels (mode 6),
// the dot-matrix strip (mode 3) and the thermal label (mode 7).
#include "domestic_common.h"

#include "core/data/mail_classes.h"
#include "core/print/engine/tdp.h"
#include "core/print/text/text_wrap.h"

namespace veldrin::print {

using namespace domestic;

namespace {
// The contents of the separate contents label: name, caption and the
// contents split at 60 bytes.
void contentsLabel(Tdp &dp, const Posting &p, double dx, double dy)
{
    dp.FontKind = 0;
    text(dp, QStringLiteral("客戶名稱：") + p.name, dx + 0.2, dy + 0.05, 11);
    text(dp, QStringLiteral("內裝物品清單："), dx + 1.0, dy + 0.25, 11);
    QStringList ls;
    QString memo = p.contents;
    memo.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString &piece : memo.split(u'\n'))
        SplitAnsi(ls, piece, 60);
    lines(dp, ls, dx + 0.2, dy + 0.45, 0.16, 10, 0, 14);
}
} // namespace

int fourLabelSheet(Tdp &dp, const LayoutRecord &r, int cell)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    const PrintSettings &o = r.settings;
    startCell(dp, cell);
    const double dx = (cell % 2) * 4.2f;
    const double dy = (cell / 2) * 5.89f;
    dp.FontKind = 0;

    text(dp, p.zip, dx + 1.62, dy + 0.35, 12);
    lines(dp, wrap13(p.address), dx + 1.3, dy + 0.52, 0.17, 12, 0, 3);
    lines(dp, wrap13(p.name), dx + 1.3, dy + 1.03, 0.17, 12, 0, 3);
    const QString ph = phones(p);
    text(dp, ph, dx + 1.3, dy + 1.23, ph.size() > 16 ? 9 : 11);
    right(dp, QString::number(p.position), dx + 3.5, dy + 0.35, 10);

    text(dp, s.zip, dx + 1.54, dy + 4.49, 11);
    QStringList sa;
    SplitByCells(sa, s.address, 14);
    lines(dp, sa, dx + 1.22, dy + 4.68, 0.16, 11, 0, 3);
    text(dp, s.companyName, dx + 1.21, dy + 5.0, 11);
    text(dp, s.phone, dx + 1.21, dy + 5.17, 11);
    text(dp, s.mobile, dx + 2.5, dy + 5.17, 11);
    if (!s.contractNumber.isEmpty())
        text(dp, QStringLiteral("   特約戶：") + s.contractNumber, dx + 2.0, dy + 4.47, 10);

    dp.AddPicture(dx + 1.4, dy + 1.65);
    const bool shortPiece = p.pieceNumber.size() < 6;
    if (!p.consignmentNumber.isEmpty()) {
        dp.AddBarcode(p.consignmentNumber, dx + (shortPiece ? 0.6 : 0.4), dy + 2.2, 0.4, 0.016, 0);
        const double nx = o.twentyDigits ? (shortPiece ? 1.76 : 1.56) : (shortPiece ? 1.54 : 1.34);
        centred(dp, spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), dx + nx, dy + 2.63, 13);
    }
    if (!o.servicePhone.isEmpty())
        right(dp, QStringLiteral("顧客服務專線：") + o.servicePhone, dx + 3.5, dy + 2.84, 8);
    centred(dp, s.officeName, dx + 2.4, dy + 1.73, 11);
    if (!p.serial.isEmpty())
        centred(dp, QStringLiteral("第 ") + p.serial + QStringLiteral(" 號"), dx + 2.4, dy + 1.93, 11);
    right(dp, p.pieceNumber, dx + 3.5, dy + 2.35, 14);
    // Ends inside the label frame (4.05), which keeps it on the paper in the
    // right-hand column as well.
    if (enclosedListNote(p, o))
        right(dp, QStringLiteral("內附清單"), dx + 4.0, dy + 2.6, 14, 1);
    const ClassStamp st = classStamp(p.mailClass);
    centred(dp, st.first, dx + 2.4, dy + 1.52, 12, st.color);
    right(dp, st.second, dx + 3.5, dy + 1.75, 12, st.color);
    text(dp, weightText(p), dx + 1.07, dy + 3.04, 8);
    text(dp, sizeText(p), dx + 1.05, dy + 3.05, 7);
    text(dp, postageText(p, o), dx + 0.82, dy + 3.18, 11);
    text(dp, deliveryTimeLabel(p.deliveryTime), dx + 1.26, dy + 3.53, 11, 1);
    text(dp, postingDateText(p, o), dx + 1.12, dy + 3.86, 11);
    const QStringList cl = cellLines(p.contents, 17);
    const double y0 = cl.size() <= 1 ? 4.18 : cl.size() == 2 ? 4.105 : 4.0;
    lines(dp, cl, dx + 1.06, dy + y0, 0.14, 10, 0, 3);
    lines(dp, cellLines(p.remarks, 8), dx + 2.3, dy + 3.05, 0.14, 10, 1);
    return 1;
}

int eightLabelSheet(Tdp &dp, const LayoutRecord &r, int cell)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    const PrintSettings &o = r.settings;
    static const double xs[] = {0, 4.134f};
    static const double ys[] = {0, 2.92325f, 5.8465f, 8.76975f};
    startCell(dp, cell);
    double dx = xs[cell % 2], dy = ys[(cell / 2) % 4];
    dp.FontKind = 0;

    // Recipient block.
    text(dp, p.zip, dx + 0.25, dy + 0.17, 14);
    lines(dp, wrap13(p.address), dx + 0.25, dy + 0.42, 0.18, 12, 0, 3);
    lines(dp, wrap13(p.name), dx + 0.25, dy + 0.97, 0.18, 12, 0, 2);
    const QString ph = phones(p);
    text(dp, ph, dx + 0.25, dy + 1.34, ph.size() > 24 ? 8 : 10);
    right(dp, QString::number(p.position), dx + 3.05, dy + 0.17, 8);

    // Stamp box, class, serial and piece.
    dp.AddPicture(dx + 3.4, dy + 0.2);
    text(dp, QStringLiteral("國    內"), dx + 3.25, dy + 0.58, 7);
    const ClassStamp st = classStamp(p.mailClass);
    centred(dp, st.first, dx + 3.53, dy + 0.95, 10, st.color);
    centred(dp, st.second, dx + 3.53, dy + 1.11, 10, st.color);
    right(dp, p.pieceNumber, dx + 3.92, dy + 1.3, 11);
    if (enclosedListNote(p, o))
        right(dp, QStringLiteral("內附清單"), dx + 3.92, dy + 1.48, 10, 1);
    centred(dp, s.officeName, dx + 2.6, dy + 1.34, 9);
    if (!p.serial.isEmpty())
        centred(dp, QStringLiteral("第 ") + p.serial + QStringLiteral(" 號"), dx + 2.6, dy + 1.48, 9);

    // Barcode and number.
    if (!p.consignmentNumber.isEmpty()) {
        dp.AddBarcode(p.consignmentNumber, dx + 0.25, dy + 1.5, 0.3, 0.013, 0);
        text(dp, spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), dx + 0.3, dy + 1.81, 10);
    }
    // Weight, postage, time, date on the right of the number.
    QString facts = weightText(p);
    if (facts.isEmpty())
        facts = sizeText(p);
    const QString postage = postageText(p, o);
    if (!postage.isEmpty())
        facts += (facts.isEmpty() ? QString() : QStringLiteral("  ")) + QStringLiteral("郵資 ") + postage;
    text(dp, facts, dx + 2.3, dy + 1.66, 8);
    text(dp, deliveryTimeLabel(p.deliveryTime), dx + 2.3, dy + 1.79, 9, 1);
    text(dp, postingDateText(p, o), dx + 2.8, dy + 1.79, 8);

    // Sender block under the dotted line.
    text(dp, s.zip, dx + 0.65, dy + 1.99, 9);
    text(dp, s.address, dx + 1.15, dy + 1.99, 8);
    text(dp, s.companyName, dx + 0.65, dy + 2.14, 9);
    text(dp, senderPhones(s), dx + 2.3, dy + 2.14, 8);
    if (!s.contractNumber.isEmpty())
        text(dp, QStringLiteral("特約戶編號：") + s.contractNumber, dx + 0.65, dy + 2.28, 8);
    if (!o.servicePhone.isEmpty())
        right(dp, QStringLiteral("顧客服務專線：") + o.servicePhone, dx + 3.92, dy + 2.28, 7);

    // Contents and remarks along the bottom.
    int used = 1;
    if (o.contentsSeparate && !p.contents.isEmpty()) {
        text(dp, QStringLiteral("內裝物品：如內附清單"), dx + 0.2, dy + 2.44, 9);
    } else {
        const QStringList cl = cellLines(p.contents, 22);
        if (!cl.isEmpty())
            text(dp, QStringLiteral("內裝物品：") + cl.first(), dx + 0.2, dy + 2.44, 9);
        lines(dp, cl.mid(1), dx + 0.92, dy + 2.58, 0.13, 9, 0, 1);
    }
    const QStringList rl = cellLines(p.remarks, 10);
    lines(dp, rl, dx + 2.55, dy + 2.44, 0.13, 9, 1, 2);

    // Each label carries its own copy of the stored frame.
    if (dp.useReportClass(34)) {
        dp.CopyLayoutLines(dx, dy);
        dp.CopyLayoutStrings(dx, dy);
    }

    if (o.contentsSeparate && !p.contents.isEmpty()) {
        // The contents go onto the next label, a new sheet after the eighth.
        const int next = (cell + 1) % 8;
        startCell(dp, next);
        dx = xs[next % 2];
        dy = ys[next / 2];
        contentsLabel(dp, p, dx, dy);
        if (dp.useReportClass(34))
            dp.CopyLayoutLines(dx, dy);
        used = 2;
    }
    return used;
}

int dotMatrixStrip(Tdp &dp, const LayoutRecord &r, int cell)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    const PrintSettings &o = r.settings;
    startCell(dp, cell);
    const double dy = cell * 3.6666667;
    dp.FontKind = 0;

    text(dp, p.zip, 0.2, dy + 0.0, 24);
    right(dp, QString::number(p.position), 3.6, dy + 0.1, 9);
    QStringList al;
    WrapToSample12(al, p.address);
    lines(dp, al, 0.3, dy + 0.45, 0.22, 13, 0, 3);
    QStringList nl;
    WrapToSample11(nl, p.name);
    lines(dp, nl, 0.3, dy + 1.05, 0.26, 16, 0, 1);
    const QString ph = phones(p);
    text(dp, ph, 0.3, dy + 1.33, ph.size() > 20 ? 9 : 11);

    dp.AddPicture(0.38, dy + 1.56);
    text(dp, QStringLiteral("國    內"), 0.32, dy + 1.85, 8);
    text(dp, QStringLiteral("郵資已付"), 0.32, dy + 2.0, 8);
    const ClassStamp st = classStamp(p.mailClass);
    centred(dp, st.first, 1.9, dy + 1.85, 12, st.color);
    right(dp, st.second, 2.8, dy + 2.02, 12, st.color);
    right(dp, p.pieceNumber, 3.6, dy + 1.85, 13);
    if (enclosedListNote(p, o))
        right(dp, QStringLiteral("內附清單"), 3.6, dy + 2.05, 12, 1);
    if (!p.consignmentNumber.isEmpty()) {
        dp.AddBarcode(p.consignmentNumber, 0.25, dy + 2.2, 0.4, 0.016, 0);
        centred(dp, spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), 1.9, dy + 2.62, 12);
    }
    centred(dp, s.officeName, 1.9, dy + 2.82, 10);
    if (!p.serial.isEmpty())
        centred(dp, QStringLiteral("第 ") + p.serial + QStringLiteral(" 號"), 1.9, dy + 2.98, 10);
    QString facts = weightText(p);
    if (facts.isEmpty())
        facts = sizeText(p);
    text(dp, facts, 4.0, dy + 1.85, 9);
    const QString postage = postageText(p, o);
    if (!postage.isEmpty())
        text(dp, QStringLiteral("郵資：") + postage, 4.0, dy + 2.02, 9);
    text(dp, deliveryTimeLabel(p.deliveryTime), 4.0, dy + 2.2, 11, 1);
    text(dp, postingDateText(p, o), 4.0, dy + 2.4, 9);
    lines(dp, cellLines(p.remarks, 12), 4.0, dy + 2.6, 0.15, 9, 1, 3);

    // Sender along the right of the strip.
    text(dp, QStringLiteral("寄件人："), 4.0, dy + 0.1, 8);
    text(dp, s.zip, 4.6, dy + 0.1, 10);
    QStringList sa;
    SplitByCells(sa, s.address, 14);
    lines(dp, sa, 4.0, dy + 0.3, 0.16, 9, 0, 3);
    text(dp, s.companyName, 4.0, dy + 0.8, 10);
    text(dp, senderPhones(s), 4.0, dy + 0.98, 9);
    if (!s.contractNumber.isEmpty())
        text(dp, QStringLiteral("特約戶編號：") + s.contractNumber, 4.0, dy + 1.16, 9);
    if (!o.servicePhone.isEmpty())
        text(dp, QStringLiteral("顧客服務專線：") + o.servicePhone, 4.0, dy + 1.34, 8);

    if (o.contentsSeparate && !p.contents.isEmpty()) {
        text(dp, QStringLiteral("內裝物品：如內附清單"), 0.3, dy + 3.2, 10);
        const int next = (cell + 1) % 3;
        startCell(dp, next);
        contentsLabel(dp, p, 0.1, next * 3.6666667);
        return 2;
    }
    const QStringList cl = cellLines(p.contents, 24);
    if (!cl.isEmpty())
        text(dp, QStringLiteral("內裝物品：") + cl.first(), 0.3, dy + 3.2, 10);
    lines(dp, cl.mid(1), 1.05, dy + 3.36, 0.15, 10, 0, 1);
    return 1;
}

int thermalLabel(Tdp &dp, const LayoutRecord &r, int)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    const PrintSettings &o = r.settings;
    dp.StartPage(false);
    dp.FontKind = 0;

    text(dp, p.zip, 0.2, 0.0, 18);
    const ClassStamp st = classStamp(p.mailClass);
    centred(dp, (st.first + QStringLiteral(" ") + st.second).trimmed(), 2.3, 0.05, 13, 1);
    right(dp, p.pieceNumber, 3.3, 0.08, 12);
    dp.AddPicture(3.45, 0.08);
    text(dp, QStringLiteral("國  內"), 3.42, 0.37, 6);
    QStringList al;
    WrapToSample12(al, p.address);
    lines(dp, al, 0.2, 0.36, 0.2, 13, 0, 2);
    lines(dp, wrap13(p.name), 0.2, 0.8, 0.2, 13, 0, 1);
    text(dp, phones(p), 0.6, 1.2, 10);
    if (enclosedListNote(p, o))
        right(dp, QStringLiteral("內附清單"), 4.0, 1.2, 10, 1);

    if (!p.consignmentNumber.isEmpty()) {
        dp.AddBarcode(p.consignmentNumber, 0.4, 1.55, 0.4, 0.016, 0);
        text(dp, spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), 0.4, 1.97, 11);
    }
    centred(dp, s.officeName, 3.55, 1.55, 9);
    if (!p.serial.isEmpty())
        centred(dp, QStringLiteral("第 ") + p.serial + QStringLiteral(" 號"), 3.55, 1.7, 9);
    QString facts = weightText(p);
    if (facts.isEmpty())
        facts = sizeText(p);
    text(dp, facts, 3.05, 1.86, 8);
    const QString postage = postageText(p, o);
    if (!postage.isEmpty())
        text(dp, QStringLiteral("郵資 ") + postage, 3.05, 1.99, 8);
    text(dp, deliveryTimeLabel(p.deliveryTime), 3.05, 2.1, 9, 1);

    // Sender and the rest under the second rule (寄件人 is stored at 0.2, 2.3).
    text(dp, s.zip, 0.75, 2.3, 8);
    text(dp, s.companyName, 1.2, 2.3, 8);
    QStringList sa;
    SplitByCells(sa, s.address, 18);
    lines(dp, sa, 0.2, 2.44, 0.12, 7, 0, 1);
    right(dp, senderPhones(s), 4.05, 2.44, 7);
    const QStringList cl = cellLines(p.contents, 18);
    if (!cl.isEmpty())
        text(dp, QStringLiteral("內裝物品：") + cl.first(), 0.2, 2.57, 7);
    right(dp, postingDateText(p, o), 4.05, 2.57, 7);
    if (!o.servicePhone.isEmpty())
        right(dp, QStringLiteral("顧客服務專線：") + o.servicePhone, 4.05, 2.69, 6);
    // Remarks beside the name.
    lines(dp, cellLines(p.remarks, 8), 2.75, 0.85, 0.15, 9, 1, 2);
    return 1;
}

} // namespace veldrin::print
