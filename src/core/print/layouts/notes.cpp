// The consignment notes: the multi-part note on blank paper (mode 0) and the
// pre-printed five-part notes of 掛號包裹 and 快捷郵件 (mode 1).
#include "domestic_common.h"

#include "core/print/engine/tdp.h"
#include "core/print/text/text_wrap.h"

namespace veldrin::print {

using namespace domestic;

namespace {
const char16_t *const PartNames[] = {u"投遞證明聯︻第一聯︼", u"寄件人聯︻第二聯︼", u"收寄局聯／報核聯︻第三聯︼",
                                     u"收件人聯︻第四聯︼"};

QString amount(double v)
{
    return QString::number(qint64(v));
}

void blankPart(Tdp &dp, const LayoutRecord &r, int part)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    const PrintSettings &o = r.settings;
    dp.StartPage(false);
    dp.FontKind = 0;
    vertical(dp, QString::fromUtf16(PartNames[part]), 7.1, 0.9, 0.2, 12, classColor(p.mailClass));
    // The sub-class box (一般, 報值, 保價).
    text(dp, QStringLiteral("ˇ"), 1.19 + 1.1 * p.subClass, 0.3, 12);

    // Sender.
    if (!s.contractNumber.isEmpty())
        text(dp, QStringLiteral("特約戶編號：") + s.contractNumber, 2.0, 0.63, 10);
    // The sender's lines end inside the left block (its rule is at 4.5).
    text(dp, s.zip, 1.19, 0.85, 12);
    fitted(dp, s.address, 1.17, 1.06, 3.25, 12, 9);
    fitted(dp, s.companyName, 1.17, 1.29, 3.25, 12, 9);
    text(dp, s.phone, 1.7, 1.5, 11);
    text(dp, s.mobile, 3.35, 1.5, 11);
    text(dp, QStringLiteral("電話："), 1.17, 1.5, 9);

    // Recipient.
    text(dp, p.zip, 1.25, 1.825, 14, 2);
    const int addrSize = ansiBytes(p.address) > 20 ? 11 : 14;
    QStringList al;
    WrapToSample(al, p.address, QStringLiteral("零壹貳參肆伍陸柒捌玖零壹貳參肆伍陸柒捌"), addrSize);
    lines(dp, al, 1.25, 2.15, addrSize == 14 ? 0.25 : 0.2, addrSize, 0, 3);
    QStringList nl;
    WrapToSample(nl, p.name, QStringLiteral("零壹貳參肆伍陸柒捌玖零壹貳參肆"), 16);
    lines(dp, nl, 1.25, 2.85, 0.28, 16, 0, 2);
    fitted(dp, QStringLiteral("電話：") + phones(p), 1.25, 3.45, 3.15, 11, 8);
    // The recipient-pays number and the remarks share the line above the
    // form's title, ending before "內附清單".
    double x = 1.25;
    if (!p.recipientContract.isEmpty()) {
        const QString contract = QStringLiteral("收件人繳納特約戶編號：") + p.recipientContract;
        text(dp, contract, x, 3.62, 9);
        x += printedWidth(contract, 9) / WrapReferenceDpi + 0.12;
    }
    QString remarks = p.remarks;
    remarks.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
    fitted(dp, remarks.trimmed(), x, 3.62, 3.65 - x, 9, 7, 1);

    // Number, office, serial, piece and class.
    if (!p.consignmentNumber.isEmpty()) {
        // A 20-digit number narrows the bars to stay in the column with
        // its quiet zone clear of the rule at 7.0.
        dp.AddBarcode(p.consignmentNumber, 4.7, 0.25, 0.3, moduleBefore(p.consignmentNumber, 4.7, 7.0, 0.017), 0);
        text(dp, spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), 4.75, 0.585, 11);
    }
    const ClassStamp st = classStamp(p.mailClass);
    right(dp, (st.first + st.second), 4.4, 1.78, 12, st.color);

    // Contents, weight, declared value and postage in the boxes on the right.
    const QStringList cl = cellLines(p.contents, 9);
    if (cl.size() <= 1)
        centred(dp, cl.value(0), 6.15, 1.05, 10);
    else
        lines(dp, cl, 5.4, 0.98, 0.16, 8, 0, 2);
    if (p.declaredValue != 0)
        centred(dp, amount(p.declaredValue) + QStringLiteral(" 元"), 6.15, 1.85, 10);
    DetailsPlaces d;
    d.piece = {4.4, 3.95, 14, QStringLiteral("右")};
    d.enclosed = {4.4, 3.7, 12, QStringLiteral("右")};
    d.office = {5.8, 3.0, 10, QStringLiteral("中")};
    d.serial = {5.8, 3.2, 10, QStringLiteral("中")};
    d.measure = {6.15, 1.45, 10, QStringLiteral("中")};
    d.postage = {6.15, 2.25, 11, QStringLiteral("中")};
    d.postageCaption.clear();
    d.time = {4.65, 2.6, 10};
    d.date = {5.4, 2.6, 10};
    detailsBlock(r, d, plainDetails(dp));
    if (!o.servicePhone.isEmpty())
        right(dp, QStringLiteral("顧客服務專線：") + o.servicePhone, 6.95, 4.25, 8);
}
} // namespace

int blankPaperNote(Tdp &dp, const LayoutRecord &r, int)
{
    for (int part = 0; part < 4; ++part)
        if (r.sender.parts[size_t(part)])
            blankPart(dp, r, part);
    return 1;
}

int fivePartNote(Tdp &dp, const LayoutRecord &r, int)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    const PrintSettings &o = r.settings;
    ++dp.CurrentPage;
    dp.FontKind = 0;

    // The sub-class mark in the boxes printed along the form's top edge.
    text(dp, QStringLiteral("ˇ"), 0.92 + 1.03 * p.subClass, -0.05, 12);

    // Sender, its postal code digit by digit in the boxes.
    digitsAcross(dp, s.zip, 0.95, 0.5, 0.25, 0.15, 13, 2);
    text(dp, s.address, 0.6, 0.74, 11);
    text(dp, s.companyName, 0.6, 0.92, 11);
    text(dp, senderPhones(s), 0.6, 1.09, 9);
    if (!s.contractNumber.isEmpty())
        text(dp, QStringLiteral("特約戶編號：") + s.contractNumber, 2.6, 0.3, 9);

    // Recipient.
    digitsAcross(dp, p.zip, 0.95, 1.52, 0.25, 0.15, 13, 2);
    if (!p.recipientContract.isEmpty())
        text(dp, p.recipientContract, 2.95, 1.6, 9);
    QStringList al;
    WrapToSample(al, p.address, QStringLiteral("零壹貳參肆伍陸柒捌玖零壹貳參肆伍陸柒捌"), 12);
    lines(dp, al, 0.6, 1.85, 0.19, 12, 0, 2);
    text(dp, p.name, 0.6, 2.2, 14);
    text(dp, phones(p), 0.6, 2.45, 11);
    lines(dp, cellLines(p.remarks, 20), 0.6, 2.7, 0.16, 9, 1, 2);

    // Number, class and piece on the right half.
    if (!p.consignmentNumber.isEmpty()) {
        dp.AddBarcode(p.consignmentNumber, 4.45, 0.35, 0.35, fittingModule(p.consignmentNumber, 2.9, 0.016), 0);
        text(dp, spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), 4.5, 0.74, 11);
    }
    text(dp, cellLines(p.contents, 14).value(0), 5.0, 1.3, 10);
    if (p.declaredValue != 0)
        text(dp, QStringLiteral("報值 ") + amount(p.declaredValue) + QStringLiteral(" 元"), 6.3, 1.65, 10);
    DetailsPlaces d;
    d.office = {7.6, 0.5, 10, QStringLiteral("中")};
    d.serial = {7.6, 0.7, 10, QStringLiteral("中")};
    d.piece = {8.8, 0.95, 13, QStringLiteral("右")};
    d.enclosed = {8.8, 1.15, 11, QStringLiteral("右")};
    d.measure = {5.0, 1.65, 10};
    d.postage = {5.0, 2.2, 11};
    d.postageCaption.clear();
    d.time = {6.3, 2.2, 10};
    d.date = {7.2, 2.2, 10};
    detailsBlock(r, d, plainDetails(dp));
    if (!o.servicePhone.isEmpty())
        right(dp, QStringLiteral("顧客服務專線：") + o.servicePhone, 8.8, 4.15, 8);
    return 1;
}

} // namespace veldrin::print
