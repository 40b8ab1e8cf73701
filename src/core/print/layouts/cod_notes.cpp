/*
 * Lays out a posting whose amount is collected from the recipient, as a five-part note or as an A4
 * detail form on pre-printed or blank paper. registerCodLayouts enters the three layouts in the
 * table together with a check of the sender's payment account. Each layout takes one LayoutRecord,
 * moves the Tdp to a new page and adds items at positions in inches; nothing is drawn here. The
 * two detail layouts differ only in their DetailGeometry and share detailForm, which writes the
 * same section twice and the payment part once. The Tdp's current page and font members are shared
 * state that new items pick up, so they must be set before the first item is added.
 */
#include "cod_notes.h"

#include "domestic_common.h"
#include "form_texts.h"
#include "layout_texts.h"

#include "core/common/texts.h"
#include "core/data/mail_classes.h"
#include "core/print/dispatch/cod_check.h"
#include "core/print/dispatch/print_modes.h"
#include "core/print/engine/tdp.h"
#include "core/print/text/text_wrap.h"

namespace veldrin::print {

using namespace domestic;
using namespace forms;

namespace {

// Postal codes and account numbers as typed, without blanks and hyphens.
QString boxDigits(const QString &s)
{
    // Only hyphens and white space go; letters and other signs stay, so a result meant for a digit
    // barcode still has to pass evenDigits.
    QString out;
    for (QChar c : s)
        if (c != u'-' && !c.isSpace())
            out += c;
    return out;
}

// Code set C packs two digits into one symbol, so a number qualifies only when it is not empty,
// has an even length and holds nothing but ASCII digits: "00123456" passes, "1234567" and "12A4"
// do not.
bool evenDigits(const QString &s)
{
    if (s.isEmpty() || s.size() % 2 != 0)
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The weight with the unit it is weighed in (grams for letters and small packets).
QString codWeight(const Posting &p)
{
    // A weight of 0 counts as not given and leaves the box empty instead of printing "0g".
    if (p.weight == 0)
        return {};
    return storedNumber(p.weight) + (weighsInKilograms(p.mailClass, p.subClass) ? QStringLiteral("kg") : QStringLiteral("g"));
}

// Draws the rectangle as four solid lines. The corners are in inches, but the width is a pen width
// in device pixels, as AddLine takes it.
void frame(Tdp &dp, double x1, double y1, double x2, double y2, double width)
{
    dp.AddLine(width, 0, x1, y1, x2, y1);
    dp.AddLine(width, 0, x1, y2, x2, y2);
    dp.AddLine(width, 0, x1, y1, x1, y2);
    dp.AddLine(width, 0, x2, y1, x2, y2);
}

// ---- five-part note

void fivePartSender(Tdp &dp, const LayoutRecord &r, bool accounts)
{
    // The widths handed to fittingSize are the right edge of the field less its start, e.g. 4.15 -
    // 1.55 = 2.6 inches for the address. Move a field and both numbers must change together.
    const SenderRecord &s = r.sender;
    digitBoxes(dp, boxDigits(s.zip).left(6), 0.52, 0.46, 0.16, 3, 0.1, 10);
    text(dp, s.address, 1.55, 0.46, fittingSize(s.address, 4.15 - 1.55, 10, 7));
    text(dp, s.companyName, 0.5, 0.64, fittingSize(s.companyName, 2.85 - 0.5, 10, 7));
    // The mobile number stands in only when the phone is blank; the field has room for one of
    // them.
    text(dp, s.phone.trimmed().isEmpty() ? s.mobile.trimmed() : s.phone.trimmed(), 2.91, 0.65, 10);
    text(dp, s.contractNumber, 1.15, 0.23, 10);
    if (!accounts)
        return;
    // Savings needs an office and an account number of up to 7 digits each, giro a single number
    // of up to 8; the left() calls keep a longer entry from running past its boxes. With any other
    // pay-in value both rows stay empty.
    if (r.settings.codPayIn == PayInSavings) {
        digitBoxes(dp, boxDigits(s.savingsOffice).left(7), 1.08, 0.85, 0.16, 6, 0.1, 10);
        digitBoxes(dp, boxDigits(s.savingsAccount).left(7), 2.845, 0.85, 0.16, 6, 0.09, 10);
    } else if (r.settings.codPayIn == PayInGiro) {
        digitBoxes(dp, boxDigits(s.giroAccount).left(8), 1.08, 1.05, 0.16, 0, 0, 10);
    }
}

// The contract number's place and size come from the caller, because in the recipient-pays variant
// the transaction type starts at x 2.5 on the same line (y 1.64) and the number has to move right.
void fivePartRecipient(Tdp &dp, const Posting &p, double contractX, int contractSize)
{
    digitBoxes(dp, boxDigits(p.zip).left(6), 0.7, 1.59, 0.25, 3, 0.15, 13, Blue);
    text(dp, p.address, 0.6, 1.85, fittingSize(p.address, 4.15 - 0.6, 12, 8), Blue);
    text(dp, p.name, 0.6, 2.08, fittingSize(p.name, 4.15 - 0.6, 12, 8), Blue);
    text(dp, p.phone.trimmed(), 1.05, 2.35, 11, Blue);
    text(dp, p.mobile.trimmed(), 2.95, 2.35, 11, Blue);
    text(dp, p.recipientContract, contractX, 1.64, contractSize, Blue);
}

void fivePartGoods(Tdp &dp, const LayoutRecord &r)
{
    const Posting &p = r.posting;
    const PrintSettings &o = r.settings;
    centred(dp, codWeight(p), 4.85, 1.78, 11);
    // The contents box ends where the amount box starts (x 5.6).
    const QStringList one = cellLines(p.contents, 7);
    // Contents that fit one line are centred at 11 points. Otherwise the text is wrapped again
    // with the wider limit for 9 points, and only its first two lines are printed. value() yields
    // an empty string for a line that does not exist, so empty contents are harmless here.
    if (one.size() <= 1) {
        centred(dp, one.value(0), 5.0, 1.49, 11);
    } else {
        const QStringList two = cellLines(p.contents, 9);
        centred(dp, two.value(0), 5.0, 1.40, 9);
        centred(dp, two.value(1), 5.0, 1.55, 9);
    }
    if (o.printPostage)
        centred(dp, QString::number(wholeDollars(p.postage)), 4.35, 2.37, 11);
    // The service fee does not depend on printPostage, unlike the postage and the total on either
    // side of it.
    if (wholeDollars(p.codServiceFee) != 0)
        centred(dp, QString::number(wholeDollars(p.codServiceFee)), 4.9, 2.37, 11);
    if (o.printPostage && p.totalPostage != 0)
        centred(dp, QString::number(p.totalPostage), 5.4, 2.37, 11);
    // Delivery times 1 and 2 share the left box, 3 has its own; any other value ticks nothing.
    if (p.deliveryTime == 1 || p.deliveryTime == 2)
        text(dp, QStringLiteral("ˇ"), 4.28, 0.42, 11);
    else if (p.deliveryTime == 3)
        text(dp, QStringLiteral("ˇ"), 4.6, 0.42, 11);
}

// ---- A4 detail form

struct DetailGeometry {
    // The defaults are the positions on blank paper; printedGeometry overrides those that differ,
    // so changing a default can also move a field of the pre-printed form.
    bool blank = false;
    // Added to each y of the section: the sender's address at 0.4 comes again at 3.72. The payment
    // positions below are absolute and are not shifted.
    double section = 3.32;                // distance of the second section below the first
    double noRedirectX = 4.4, noRedirectY = 2.99; // tick "退回寄件人"
    // Used by both sections; the payment part places its own copy of the barcode at customerX and
    // numberBarY.
    double numberBarX = 5.27;             // the consignment number's barcode
    // Payment part.
    double captionY1 = 7.71, captionY2 = 7.89, accountY = 7.8;
    double senderY = 8.2;
    double wordsX = 1.5, wordsY = 8.5433;
    double customerX = 1.1, customerY = 8.83;
    double numberY = 9.08, numberBarY = 9.23;
    double dollarX = 1.8, dollarY = 10.65;
    double amountBarX = 1.2, amountBarY = 10.8;
};

DetailGeometry blankGeometry()
{
    DetailGeometry g;
    g.blank = true;
    // Its quiet zone clear of the column's rule at 5.2.
    g.numberBarX = 5.34;
    return g;
}

DetailGeometry printedGeometry(const PrintSettings &)
{
    // The sections of both editions of the pre-printed form lie 3.32 inch
    // apart; only the payment part and the redirect box sit elsewhere.
    DetailGeometry g;
    g.noRedirectX = 4.22;
    g.noRedirectY = 2.9;
    g.captionY1 = 7.45;
    g.captionY2 = 7.63;
    g.accountY = 7.54;
    g.senderY = 7.94;
    g.wordsX = 1.5;
    g.wordsY = 8.24;
    g.customerX = 0.55;
    g.customerY = 8.54;
    g.numberY = 8.79;
    g.numberBarY = 8.94;
    g.dollarX = 1.65;
    g.dollarY = 10.32;
    g.amountBarY = 10.47;
    return g;
}

// Writes one section, with dy added to each vertical position: 0 for the upper one, g.section for
// the lower. A new item that leaves out dy would be printed twice on the upper section.
void detailSection(Tdp &dp, const LayoutRecord &r, const DetailGeometry &g, double dy)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    const PrintSettings &o = r.settings;

    // The emblem is added only on blank paper.
    if (g.blank)
        dp.AddPicture(0.25, 0.25 + dy);
    if (o.printDate && p.postingDate.isValid()) {
        // Years are counted in the Republic of China calendar, so 2024 prints as 113.
        centred(dp, QString::number(p.postingDate.year() - 1911), 0.57, 0.95 + dy, 10);
        centred(dp, QString::number(p.postingDate.month()), 0.57, 1.25 + dy, 10);
        centred(dp, QString::number(p.postingDate.day()), 0.57, 1.55 + dy, 10);
    }

    // Sender and the account the money goes to.
    if (!s.contractNumber.isEmpty())
        right(dp, QStringLiteral("特約戶編號:") + s.contractNumber, 5.0, 0.22 + dy, 9);
    // The trim removes the separating blank when the postal code or the address is missing.
    const QString senderLine = (s.zip + u' ' + s.address).trimmed();
    text(dp, senderLine, 1.6, 0.4 + dy, fittingSize(senderLine, 5.1 - 1.6, 9, 7));
    text(dp, s.companyName, 1.75, 0.56 + dy, fittingSize(s.companyName, 4.1 - 1.75, 9, 7));
    text(dp, s.phone.trimmed().isEmpty() ? s.mobile.trimmed() : s.phone.trimmed(), 4.2, 0.56 + dy, 9);
    if (o.codPayIn == PayInGiro) {
        text(dp, QStringLiteral("劃撥帳號"), 1.6, 0.74 + dy, 8);
        text(dp, boxDigits(s.giroAccount), 2.26, 0.72 + dy, 10);
    } else if (o.codPayIn == PayInSavings) {
        text(dp, QStringLiteral("局號"), 1.6, 0.74 + dy, 8);
        text(dp, boxDigits(s.savingsOffice), 1.92, 0.72 + dy, 10);
        text(dp, QStringLiteral("帳號"), 3.4, 0.74 + dy, 8);
        text(dp, boxDigits(s.savingsAccount), 3.72, 0.72 + dy, 10);
    }

    // Recipient: the name follows the address's last line, the phones the
    // name. One line of address at 12 points; a longer one takes two lines
    // at the size that fits them, never separating a number from its unit.
    text(dp, p.zip, 1.82, 0.9 + dy, 12);
    // The first call tests whether the address fits one line at 12 points; only if it breaks is it
    // fitted again, from 11 points down to 8 over two lines.
    FittedLines address = FitToWidth(p.address, 5.1 - 1.54, 12, 1, 12);
    if (address.lines.size() > 1)
        address = FitToWidth(p.address, 5.1 - 1.54, 11, 2, 8);
    const int addressLines = qMin(2, int(address.lines.size()));
    lines(dp, address.lines, 1.54, 1.08 + dy, 0.15, address.size, 0, addressLines);
    // With at most two lines, 1.08 + 0.30 gives 1.38, so the name stays at 1.38 and the phones at
    // 1.56 for one line as for two. Allowing a third line would move them to 1.53 and 1.71,
    // towards the contents at 1.95.
    const double nameY = qMax(1.38, 1.08 + 0.15 * double(addressLines));
    text(dp, p.name, 1.54, nameY + dy, fittingSize(p.name, 5.1 - 1.54, 12, 8));
    text(dp, phones(p), 1.54, qMax(1.56, nameY + 0.18) + dy, 11);
    text(dp, deliveryTimeLabel(p.deliveryTime), 4.3, 0.9 + dy, 11, Red);

    // Contents and the amount to collect.
    QStringList contents = cellLines(p.contents, 10);
    // Three lines at most, at 1.95, 2.085 and 2.22; further lines are dropped.
    for (int i = 0; i < qMin(3, int(contents.size())); ++i)
        centred(dp, contents.at(i), 2.1, 1.95 + 0.135 * i + dy, 9);
    const qint64 amount = wholeDollars(p.codAmount);
    // An amount of 0 leaves both amount fields of the section empty.
    if (amount != 0) {
        centred(dp, valueText(amount), 3.6, 2.15 + dy, 12);
        centred(dp, valueText(amount), 4.8, 2.15 + dy, 13);
    }

    // Number, class, office and fees in the right column.
    if (!p.consignmentNumber.isEmpty()) {
        // The start differs between the forms (5.27 or 5.34), so the module width is worked out
        // from it instead of being fixed as in the payment part.
        dp.AddBarcode(p.consignmentNumber, g.numberBarX, 0.3 + dy, 0.3, moduleBefore(p.consignmentNumber, g.numberBarX, 8.0, 0.012), 0);
        centred(dp, spacedConsignmentNumber(p.consignmentNumber, o.twentyDigits), 6.16, 0.64 + dy, 11);
    }
    const QString sub = codSubClassLabel(p.subClass);
    // A sub-class without a label must not leave an empty pair of brackets.
    if (!sub.isEmpty())
        centred(dp, QStringLiteral("【") + sub + QStringLiteral("】"), 6.3, 0.84 + dy, 10, Red);
    centred(dp, s.officeName, 6.3, 1.02 + dy, 10);
    centred(dp, serialText(p), 6.3, 1.2 + dy, 10);
    centred(dp, weightOrSize(p), 6.32, 1.45 + dy, 10);
    if (o.printPostage) {
        centred(dp, QString::number(wholeDollars(p.postage)), 6.16, 1.65 + dy, 10);
        centred(dp, QString::number(wholeDollars(p.codServiceFee)), 6.16, 1.82 + dy, 10);
        centred(dp, QString::number(p.totalPostage), 6.16, 1.99 + dy, 10);
    }
    if (!p.remarks.isEmpty()) {
        // A remark too long for one line of the column takes two smaller ones.
        const QString remark = QStringLiteral("※") + p.remarks.left(32);
        // The text is centred on 6.4 and may reach left to 5.25, so its full width is twice 1.15,
        // or 2.3 inches.
        const int size = fittingSize(remark, 2 * (6.4 - 5.25), 10, 8);
        // The size returned can be the smallest allowed and still too wide, so the width is
        // measured again, converted to inches, before one line is chosen.
        if (printedWidth(remark, size) / WrapReferenceDpi <= 2 * (6.4 - 5.25)) {
            centred(dp, remark, 6.4, 2.3 + dy, size);
        } else {
            const QStringList two = cellLines(remark, 17);
            centred(dp, two.value(0), 6.4, 2.2 + dy, 7);
            centred(dp, two.value(1), 6.4, 2.33 + dy, 7);
        }
    }

    // Undeliverable: back to the sender, or to the redirect name and address.
    if (p.redirectName.isEmpty() && p.redirectAddress.isEmpty()) {
        text(dp, QStringLiteral("ˇ"), g.noRedirectX, g.noRedirectY + dy, 8);
    } else {
        text(dp, QStringLiteral("ˇ"), 4.4, 2.67 + dy, 8);
        text(dp, p.redirectName, 5.67, 2.63 + dy, fittingSize(p.redirectName, 7.9 - 5.67, 8, 6));
        text(dp, p.redirectAddress, 5.67, 2.8 + dy, fittingSize(p.redirectAddress, 7.9 - 5.67, 8, 6));
    }
}

// Writes the part below the two sections, once per page and without an offset. The account block
// depends on the pay-in way; the amount, customer and number follow in either case.
void paymentPart(Tdp &dp, const LayoutRecord &r, const DetailGeometry &g)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    if (r.settings.codPayIn == PayInGiro) {
        const QString giro = boxDigits(s.giroAccount);
        text(dp, QStringLiteral("劃撥"), 0.4, g.captionY1, 9);
        text(dp, QStringLiteral("帳號"), 0.4, g.captionY2, 9);
        // AddSpacedText has no size or colour argument and takes both from the Tdp, so they are
        // set here instead of relying on what the last item left.
        dp.FontSize = 15;
        dp.FontColor = Black;
        if (!giro.isEmpty())
            dp.AddSpacedText(giro, false, 0.84, g.accountY, 0.15f);
        // The number is printed as text even when it cannot be encoded; only the barcode is left
        // out.
        if (evenDigits(giro))
            dp.AddBarcode(giro, 2.5, g.accountY, 0.2, 0.014, 0);
    } else if (r.settings.codPayIn == PayInSavings) {
        // The numbers stand beside their captions, not on them.
        const QString office = boxDigits(s.savingsOffice), account = boxDigits(s.savingsAccount);
        text(dp, QStringLiteral("局號"), 0.39, g.captionY1, 9);
        text(dp, QStringLiteral("帳號"), 0.39, g.captionY2, 9);
        text(dp, office, 0.84, g.captionY1, 13);
        text(dp, account, 0.84, g.captionY2, 13);
        // One barcode carries both numbers, so the joined length counts: 7 + 7 = 14 digits can be
        // encoded, while a missing office leaves 7 and no barcode.
        if (evenDigits(office + account))
            dp.AddBarcode(office + account, 2.0, g.accountY, 0.2, 0.014, 0);
    }
    text(dp, s.companyName, 0.4, g.senderY, fittingSize(s.companyName, 7.5 - 0.4, 11, 8));
    const qint64 amount = wholeDollars(p.codAmount);
    text(dp, amountInWords(amount), g.wordsX, g.wordsY, 13);

    QString customer = p.name;
    if (!p.customerNumber.isEmpty())
        customer += QStringLiteral("(") + p.customerNumber + QStringLiteral(")");
    text(dp, customer, g.customerX, g.customerY, 8);
    text(dp, p.address, g.customerX, g.customerY + 0.12, 8);
    if (!p.consignmentNumber.isEmpty()) {
        text(dp, QStringLiteral("代收貨款號碼：") + p.consignmentNumber, g.customerX, g.numberY, 9);
        dp.AddBarcode(p.consignmentNumber, g.customerX, g.numberBarY, 0.18, 0.012, 0);
    }
    centred(dp, QStringLiteral("$ ") + valueText(amount), g.dollarX, g.dollarY, 10);
    // Code set B, because an amount may have an odd number of digits, such as 980, which code set
    // C cannot pair.
    dp.AddBarcode(QString::number(amount), g.amountBarX, g.amountBarY, 0.2, 0.014, 1);
}

int detailForm(Tdp &dp, const LayoutRecord &r, const DetailGeometry &g)
{
    // Must come before the sections: items take the page number current when they are added, and
    // passing false gives every record a page of its own.
    dp.StartPage(false);
    dp.FontKind = 0;
    dp.FontColor = Black;
    detailSection(dp, r, g, 0);
    detailSection(dp, r, g, g.section);
    paymentPart(dp, r, g);
    return 1;
}

} // namespace

QString codSubClassLabel(int subClass)
{
    static const char16_t *labels[] = {u"信函", u"限時函件", u"小包", u"包裹", u"快捷"};
    // The sub-class is the index into the table, so the order of the labels is fixed and the bound
    // 5 must grow with it. A value outside 0 to 4 gives an empty string, which callers take as no
    // label.
    return subClass >= 0 && subClass < 5 ? QString::fromUtf16(labels[subClass]) : QString();
}

int codFivePartNote(Tdp &dp, const LayoutRecord &r, int)
{
    const Posting &p = r.posting;
    const PrintSettings &o = r.settings;
    // Advances the page itself instead of calling StartPage, which is why this layout is
    // registered with PageCounting::FivePart. It has to happen before the first item, or the note
    // would land on the previous page.
    ++dp.CurrentPage;
    dp.FontKind = 0;
    dp.FontColor = Black;
    const qint64 amount = wholeDollars(p.codAmount);

    if (!o.receivePay) {
        fivePartSender(dp, r, true);
        // The four ticks form a two by two grid: 0 and 1 in the upper row, 2 and 3 in the lower.
        // Sub-class 4 has no box, and the range test also keeps the index inside the arrays.
        if (o.codTicksSubClass && p.subClass >= 0 && p.subClass <= 3) {
            const double x[] = {1.17, 1.75, 1.17, 1.75}, y[] = {-0.07, -0.07, 0.08, 0.08};
            text(dp, QStringLiteral("ˇ"), x[p.subClass], y[p.subClass], 11);
        }
        fivePartGoods(dp, r);
        if (amount != 0) {
            text(dp, amountInWords(amount), 1.32, 1.25, 11);
            centred(dp, valueText(amount), 6.1, 2.1, 15);
        }
        fivePartRecipient(dp, p, 2.8, 11);
        return 1;
    }

    // 收件人繳納郵資: the recipient pays the postage at the counter machine
    // (transaction L007). The boxes of the sub-class and of the payment
    // account do not apply and are struck out; the amount in words moves
    // into the amount box, the recipient's contract number after the
    // transaction type.
    fivePartSender(dp, r, false);
    fivePartGoods(dp, r);
    text(dp, QStringLiteral("收件人繳納郵資請使用L007入機"), 1.38, 1.26, 10);
    frame(dp, 1.35, 1.24, 3.41, 1.41, 3);
    // Any type other than 2 is printed as 1.
    text(dp, QStringLiteral("交易類型選擇 %1").arg(o.receivePayType == 2 ? 2 : 1), 2.5, 1.64, 10);
    // This line runs between the two tick rows at -0.07 and 0.08; the next, at 0.95, runs between
    // the savings row at 0.85 and the giro row at 1.05.
    dp.AddLine(3, 0, 0.2, 0, 1.13, 0);
    dp.AddLine(3, 0, 0.2, 0.95, 4.0, 0.95);
    frame(dp, -0.2, 1.46, 4.05, 2.56, 3);
    frame(dp, 5.6, 1.38, 6.5, 2.55, 3);
    if (amount != 0) {
        const QStringList words = cellLines(amountInWords(amount), 6);
        // The words run down from 1.5 in steps of 0.15, so four lines end at 1.95, above the
        // figures at 2.1.
        for (int i = 0; i < words.size(); ++i)
            centred(dp, words.at(i), 6.05, 1.5 + 0.15 * i, 9);
        centred(dp, valueText(amount), 6.1, 2.1, 15);
    }
    fivePartRecipient(dp, p, 3.5, 10);
    return 1;
}

int codDetailFormPrinted(Tdp &dp, const LayoutRecord &r, int)
{
    return detailForm(dp, r, printedGeometry(r.settings));
}

int codDetailFormBlank(Tdp &dp, const LayoutRecord &r, int)
{
    return detailForm(dp, r, blankGeometry());
}

void registerCodLayouts(LayoutTable &t)
{
    // Shared by the three entries: it tests the sender's account data against the pay-in way
    // chosen in the settings.
    const LayoutCheck payment = [](const SenderRecord &s, const PrintSettings &o) { return codPaymentProblem(o.codPayIn, s); };
    // reportClassFor is dereferenced directly, so it must know a report class for CodClass with
    // each of the modes 1, 8 and 9.
    t.set(1, CodClass, LayoutEntry{codFivePartNote, *reportClassFor(1, CodClass), true, PageCounting::FivePart, {}, payment});
    t.set(8, CodClass, LayoutEntry{codDetailFormPrinted, *reportClassFor(8, CodClass), true, PageCounting::StartPage, {}, payment});
    t.set(9, CodClass, LayoutEntry{codDetailFormBlank, *reportClassFor(9, CodClass), true, PageCounting::StartPage, {}, payment});
}

} // namespace veldrin::print
