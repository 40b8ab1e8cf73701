// The label sheets and strips: four labels (mode 2), eight labels (mode 6),
// the dot-matrix strip (mode 3) and the thermal label (mode 7).
#include "domestic_common.h"

#include "core/data/mail_classes.h"
#include "core/print/engine/report_classes.h"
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
    // Three lines of address; a longer one is printed smaller rather than cut.
    const FittedLines al = FitToSample(p.address, Sample13, 12, 3, 10);
    lines(dp, al.lines, dx + 1.3, dy + 0.52, 0.17, al.size, 0, 3);
    lines(dp, wrap13(p.name), dx + 1.3, dy + 1.03, 0.17, 12, 0, 3);
    const QString ph = phones(p);
    text(dp, ph, dx + 1.3, dy + 1.23, ph.size() > 16 ? 9 : 11);
    right(dp, QString::number(p.position), dx + 3.5, dy + 0.35, 10);

    text(dp, s.zip, dx + 1.54, dy + 4.49, 11);
    const FittedLines sa = FitAddressToCells(s.address, 14, 11, 3, 9);
    lines(dp, sa.lines, dx + 1.22, dy + 4.68, 0.16, sa.size, 0, 3);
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
    const ClassStamp st = classStamp(p.mailClass);
    centred(dp, st.first, dx + 2.4, dy + 1.52, 12, st.color);
    right(dp, st.second, dx + 3.5, dy + 1.75, 12, st.color);
    DetailsPlaces d;
    d.office = {2.4, 1.73, 11, QStringLiteral("中")};
    d.serial = {2.4, 1.93, fittingSize(serialText(p), 3.8, 11, 8), QStringLiteral("中")};
    d.piece = {3.5, 2.35, 14, QStringLiteral("右")};
    // Ends inside the label frame (4.05), which keeps it on the paper in the
    // right-hand column as well.
    d.enclosed = {4.0, 2.6, 14, QStringLiteral("右")};
    d.measure = {1.07, 3.04, 8};
    d.sizeClass = {1.05, 3.05, 7};
    d.postage = {0.82, 3.18, 11};
    d.postageCaption.clear();
    d.time = {1.26, 3.53, 11};
    d.date = {1.12, 3.86, 11};
    detailsBlock(r, d, plainDetails(dp, dx, dy));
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

    // Recipient block; the phones end before the details right of the barcode.
    text(dp, p.zip, dx + 0.25, dy + 0.17, 14);
    const FittedLines al = FitToSample(p.address, Sample13, 12, 3, 10);
    lines(dp, al.lines, dx + 0.25, dy + 0.42, 0.18, al.size, 0, 3);
    const FittedLines nl = FitToSample(p.name, Sample13, 12, 2, 10);
    lines(dp, nl.lines, dx + 0.25, dy + 0.97, 0.18, nl.size, 0, 2);
    fitted(dp, phones(p), dx + 0.25, dy + 1.34, 2.0, 10, 7);
    right(dp, QString::number(p.position), dx + 3.05, dy + 0.17, 8);

    // Stamp box and class.
    dp.AddPicture(dx + 3.4, dy + 0.2);
    text(dp, QStringLiteral("國    內"), dx + 3.25, dy + 0.58, 7);
    const ClassStamp st = classStamp(p.mailClass);
    centred(dp, st.first, dx + 3.53, dy + 0.95, 10, st.color);
    centred(dp, st.second, dx + 3.53, dy + 1.11, 10, st.color);

    // Barcode and number; the details right of the bars' quiet zone, the
    // piece and "內附清單" above them.
    const double module = 0.013;
    if (!p.consignmentNumber.isEmpty()) {
        dp.AddBarcode(p.consignmentNumber, dx + 0.25, dy + 1.5, 0.3, module, 0);
        text(dp, spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), dx + 0.3, dy + 1.81, 10);
    }
    const double x0 = 0.25 + barcodeLength(QString(20, u'0'), module) + (QuietModules + 1) * module;
    DetailsPlaces d;
    d.piece = {3.92, 1.28, 11, QStringLiteral("右")};
    d.enclosed = {3.92 - printedWidth(p.pieceNumber, 11) / WrapReferenceDpi - 0.08, 1.29, 10, QStringLiteral("右")};
    d.office = {x0, 1.42, 8};
    d.serial = {x0, 1.55, 8};
    d.measure = {x0, 1.68, 8};
    d.time = {x0, 1.81, 9};
    d.date = {x0 + 0.5, 1.81, 8};
    d.postageCaption = QStringLiteral("  郵資 ");
    detailsBlock(r, d, plainDetails(dp, dx, dy));

    // Sender block under the dotted line.
    text(dp, s.zip, dx + 0.65, dy + 1.99, 9);
    fitted(dp, s.address, dx + 1.15, dy + 1.99, 2.8, 8, 6);
    fitted(dp, s.companyName, dx + 0.65, dy + 2.14, 1.6, 9, 7);
    fitted(dp, senderPhones(s), dx + 2.3, dy + 2.14, 1.62, 8, 6);
    if (!s.contractNumber.isEmpty())
        text(dp, QStringLiteral("特約戶編號：") + s.contractNumber, dx + 0.65, dy + 2.28, 8);
    if (!o.servicePhone.isEmpty())
        right(dp, QStringLiteral("顧客服務專線：") + o.servicePhone, dx + 3.92, dy + 2.28, 7);

    // Contents and remarks along the bottom.
    int used = 1;
    if (o.contentsSeparate && !p.contents.isEmpty()) {
        text(dp, QStringLiteral("內裝物品：如內附清單"), dx + 0.2, dy + 2.44, 9);
    } else {
        // Beside the remarks the contents keep to the left half.
        const QStringList cl = cellLines(p.contents, p.remarks.isEmpty() ? 22 : 13);
        if (!cl.isEmpty())
            text(dp, QStringLiteral("內裝物品：") + cl.first(), dx + 0.2, dy + 2.44, 9);
        lines(dp, cl.mid(1), dx + 0.92, dy + 2.58, 0.13, 9, 0, 1);
    }
    const QStringList rl = cellLines(p.remarks, 10);
    lines(dp, rl, dx + 2.55, dy + 2.44, 0.13, 9, 1, 2);

    // Each label carries its own copy of the stored frame.
    if (dp.useReportClass(EightLabelSheetClass)) {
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
        if (dp.useReportClass(EightLabelSheetClass))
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
    const FittedLines al = FitToSample(p.address, QStringLiteral("零壹貳參肆伍陸柒捌玖零壹"), 13, 3, 10);
    lines(dp, al.lines, 0.3, dy + 0.45, 0.22, al.size, 0, 3);
    // One line of name, before the sender's column at 4.0.
    fitted(dp, p.name, 0.3, dy + 1.05, 3.5, 16, 11);
    const QString ph = phones(p);
    text(dp, ph, 0.3, dy + 1.33, ph.size() > 20 ? 9 : 11);

    dp.AddPicture(0.38, dy + 1.56);
    text(dp, QStringLiteral("國    內"), 0.32, dy + 1.85, 8);
    text(dp, QStringLiteral("郵資已付"), 0.32, dy + 2.0, 8);
    const ClassStamp st = classStamp(p.mailClass);
    centred(dp, st.first, 1.9, dy + 1.85, 12, st.color);
    right(dp, st.second, 2.8, dy + 2.02, 12, st.color);
    if (!p.consignmentNumber.isEmpty()) {
        dp.AddBarcode(p.consignmentNumber, 0.25, dy + 2.2, 0.4, 0.016, 0);
        centred(dp, spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), 1.9, dy + 2.62, 12);
    }
    DetailsPlaces d;
    d.piece = {3.6, 1.85, 13, QStringLiteral("右")};
    d.enclosed = {3.6, 2.05, 12, QStringLiteral("右")};
    d.office = {1.9, 2.82, 10, QStringLiteral("中")};
    d.serial = {1.9, 2.98, 10, QStringLiteral("中")};
    d.measure = {4.0, 1.85, 9};
    d.postage = {4.0, 2.02, 9};
    d.postageCaption = QStringLiteral("郵資：");
    d.time = {4.0, 2.2, 11};
    d.date = {4.0, 2.4, 9};
    detailsBlock(r, d, plainDetails(dp, 0, dy));
    lines(dp, cellLines(p.remarks, 12), 4.0, dy + 2.6, 0.15, 9, 1, 3);

    // Sender along the right of the strip.
    text(dp, QStringLiteral("寄件人："), 4.0, dy + 0.1, 8);
    text(dp, s.zip, 4.6, dy + 0.1, 10);
    const FittedLines sa = FitAddressToCells(s.address, 14, 9, 3, 7);
    lines(dp, sa.lines, 4.0, dy + 0.3, 0.16, sa.size, 0, 3);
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
    dp.AddPicture(3.45, 0.08);
    text(dp, QStringLiteral("國  內"), 3.42, 0.37, 6);
    const FittedLines al = FitToSample(p.address, QStringLiteral("零壹貳參肆伍陸柒捌玖零壹"), 13, 2, 10);
    lines(dp, al.lines, 0.2, 0.36, 0.2, al.size, 0, 2);
    lines(dp, wrap13(p.name), 0.2, 0.8, 0.2, 13, 0, 1);
    text(dp, phones(p), 0.6, 1.2, 10);

    // A twenty-digit number narrows the bars so that office and serial fit
    // right of their quiet zone.
    const double module = fittingModule(p.consignmentNumber, 2.05, 0.016);
    if (!p.consignmentNumber.isEmpty()) {
        dp.AddBarcode(p.consignmentNumber, 0.4, 1.55, 0.4, module, 0);
        text(dp, spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), 0.4, 1.97, 11);
    }
    const double clear = 0.4 + barcodeLength(p.consignmentNumber, module) + (QuietModules + 2) * module;
    DetailsPlaces d;
    d.piece = {3.3, 0.08, 12, QStringLiteral("右")};
    d.enclosed = {4.0, 1.2, 10, QStringLiteral("右")};
    d.office = {4.05, 1.55, 9, QStringLiteral("右")};
    d.serial = {4.05, 1.7, fittingSize(serialText(p), 4.05 - clear, 9, 7), QStringLiteral("右")};
    d.measure = {3.05, 1.86, 8};
    d.postage = {3.05, 1.99, 8};
    d.postageCaption = QStringLiteral("郵資 ");
    d.time = {3.05, 2.1, 9};
    d.date = {4.05, 2.57, 7, QStringLiteral("右")};
    detailsBlock(r, d, plainDetails(dp));

    // Sender and the rest under the second rule (寄件人 is stored at 0.2, 2.3).
    text(dp, s.zip, 0.75, 2.3, 8);
    text(dp, s.companyName, 1.2, 2.3, 8);
    fitted(dp, s.address, 0.2, 2.44, 4.05 - 0.2 - 0.1 - printedWidth(senderPhones(s), 7) / WrapReferenceDpi, 7, 5);
    right(dp, senderPhones(s), 4.05, 2.44, 7);
    const QStringList cl = cellLines(p.contents, 18);
    if (!cl.isEmpty())
        text(dp, QStringLiteral("內裝物品：") + cl.first(), 0.2, 2.57, 7);
    if (!o.servicePhone.isEmpty())
        right(dp, QStringLiteral("顧客服務專線：") + o.servicePhone, 4.05, 2.69, 6);
    // Remarks beside the name.
    lines(dp, cellLines(p.remarks, 8), 2.75, 0.85, 0.15, 9, 1, 2);
    return 1;
}

} // namespace veldrin::print
