// 國際包裹 and 國際快捷, and what the five international forms share.
#include "international_forms.h"

#include "form_texts.h"

#include "core/common/texts.h"
#include "core/print/dispatch/print_modes.h"
#include "core/print/engine/tdp.h"
#include "core/print/text/text_wrap.h"

namespace veldrin::print {

using namespace forms;

namespace intl {

QStringList wrapMember(int member, const QString &text)
{
    using Member = void (*)(QStringList &, const QString &, double);
    static const Member members[] = {WrapToPixels1, WrapToPixels2, WrapToPixels3, WrapToPixels4,
                                     WrapToPixels5, WrapToPixels6, WrapToPixels7};
    QStringList out;
    if (member < 1 || member > 7)
        return out;
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString &piece : t.split(u'\n'))
        if (!piece.trimmed().isEmpty())
            members[member - 1](out, piece.trimmed(), FormPrinterDpi);
    return out;
}

void put(Tdp &dp, const QString &s, double x, double y, int size, bool centre)
{
    if (s.isEmpty())
        return;
    dp.FontSize = size;
    if (centre)
        dp.AddAlignedText(s, QStringLiteral("中"), x, y);
    else
        dp.AddText(s, x, y);
}

int expressEdition(int newPostalEMSType)
{
    return newPostalEMSType == 0 || newPostalEMSType == 1 ? newPostalEMSType : 2;
}

int contentLinesOnForm(int mailClass, int newPostalEMSType)
{
    return mailClass == 8 && expressEdition(newPostalEMSType) == 2 ? 4 : 1;
}

std::vector<ContentRow> contentLines(const std::vector<ContentRow> &rows, int lines)
{
    lines = qMax(1, lines);
    if (int(rows.size()) <= lines)
        return rows;
    std::vector<ContentRow> out(rows.begin(), rows.begin() + (lines - 1));
    ContentRow rest;
    QStringList names;
    bool sameOrigin = true, sameTariff = true;
    const ContentRow &first = rows[size_t(lines - 1)];
    for (size_t i = size_t(lines - 1); i < rows.size(); ++i) {
        const ContentRow &c = rows[i];
        if (!c.name.trimmed().isEmpty())
            names << c.name.trimmed();
        if (c.quantity)
            rest.quantity = rest.quantity.value_or(0) + *c.quantity;
        if (c.weight)
            rest.weight = rest.weight.value_or(0) + *c.weight;
        if (c.value)
            rest.value = rest.value.value_or(0) + *c.value;
        sameOrigin = sameOrigin && c.origin == first.origin;
        sameTariff = sameTariff && c.tariffNumber == first.tariffNumber;
    }
    rest.name = names.join(QStringLiteral(", "));
    if (sameOrigin)
        rest.origin = first.origin;
    if (sameTariff)
        rest.tariffNumber = first.tariffNumber;
    out.push_back(rest);
    return out;
}

QString contentsNotice(const Posting &posting, int lines)
{
    lines = qMax(1, lines);
    const std::vector<ContentRow> &rows = posting.contentRows;
    if (int(rows.size()) <= lines)
        return {};
    QStringList gathered;
    for (size_t i = size_t(lines - 1); i < rows.size(); ++i)
        gathered << (rows[i].name.trimmed().isEmpty() ? QStringLiteral("(無名稱)") : rows[i].name.trimmed());
    return QStringLiteral("第 %1 筆 %2：表單只有 %3 列內裝物品，共 %4 項；%5 合併印在%6一列，數量、重量、價值印合計")
        .arg(posting.position)
        .arg(posting.name.trimmed(), QString::number(lines), QString::number(rows.size()), gathered.join(QStringLiteral("、")),
             lines == 1 ? QStringLiteral("同") : QStringLiteral("最後"));
}

} // namespace intl

using namespace intl;

namespace {

// Lines one under the other from y, `pitch` apart; returns the y of the last
// line (or `y − pitch` when there is none).
double column(Tdp &dp, const QStringList &ls, double x, double y, double pitch, int size)
{
    for (int i = 0; i < ls.size(); ++i)
        put(dp, ls.at(i), x, y + pitch * i, size);
    return y + pitch * (ls.size() - 1);
}

} // namespace

int internationalParcelForm(Tdp &dp, const LayoutRecord &r, int)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    const bool newEdition = r.settings.newPostalParcel;
    dp.FontColor = Black;
    dp.FontKind = 0;
    ++dp.CurrentPage;

    // Sender: a one-line name at 0.72, a longer one from 0.6; the address
    // follows the name's last line.
    const QStringList name = wrapMember(1, s.companyName);
    const double nameLast = name.size() <= 1 ? column(dp, name, 0.16, 0.72, 0.12, 9) : column(dp, name, 0.16, 0.6, 0.12, 9);
    column(dp, wrapMember(2, s.address), 0.16, qMax(nameLast, 0.72) + 0.12, 0.12, 9);
    put(dp, s.zip, 1.35, 1.16, 9);
    put(dp, s.phone.trimmed(), 2.76, 1.16, 9);

    // Recipient, blue to the end of the form.
    dp.FontColor = Blue;
    const QStringList recipient = wrapMember(3, p.name) + wrapMember(3, p.address);
    column(dp, recipient, 0.16, 1.6, 0.14, 10);
    put(dp, phoneOf(p), 2.35, 2.33, 10);
    put(dp, p.country, 1.48, 2.33, 10, true);
    if (p.subClass >= 0 && p.subClass <= 2)
        tick(dp, true, 4.23 + 1.22 * p.subClass, 1.3, 10);

    const std::vector<ContentRow> contents = contentLines(p.contentRows, 1);
    if (!contents.empty()) {
        const ContentRow &c = contents.front();
        const double y = newEdition ? 2.7 : 2.85;
        put(dp, c.name, 0.16, 2.7, fittingSize(c.name, 2.45 - 0.16, 10, 6));
        put(dp, storedNumber(c.quantity), 2.6, y, 10, true);
        if (c.value && *c.value != 0)
            put(dp, valueText(*c.value), 4.6, y, 10, true);
        if (c.weight)
            put(dp, weightText(*c.weight), 5.3, 2.85, 10, true);
        put(dp, c.origin, 3.47, y, 10, true);
    }
    put(dp, storedNumber(p.length), 5.85, 2.95, 10, true);
    put(dp, storedNumber(p.width), 6.35, 2.95, 10, true);
    put(dp, storedNumber(p.height), 6.8, 2.95, 10, true);
    put(dp, storedNumber(p.volumetricWeight), 6.2, 3.3, 10, true);

    // Insurance: the amount as stored and in words. The words stop short
    // of the amount they would otherwise run into.
    tick(dp, p.insured, 4.21, 1.66, 10);
    const QString stored = p.hasInsuredValue ? QString::number(p.insuredValue) : QString();
    put(dp, stored, 6.1, 1.9, 10, true);
    if (p.insuredValue != 0) {
        const QString words = amountInWords(p.insuredValue);
        const double room = 6.1 - printedWidth(stored, 10) / WrapReferenceDpi / 2 - 0.06 - 4.85;
        put(dp, words, 4.85, 1.9, fittingSize(words, room, 10, 6));
    }

    if (r.settings.printDate && p.postingDate.isValid()) {
        put(dp, QString::number(p.postingDate.year()), 3.9, 4.38, 10, true);
        put(dp, QString::number(p.postingDate.month()), 4.42, 4.38, 10, true);
        put(dp, QString::number(p.postingDate.day()), 4.92, 4.38, 10, true);
    }
    put(dp, s.officeName, 4.5, 3.85, 10, true);

    if (newEdition) {
        tick(dp, p.gift, 0.22, 3.0, 8);
        tick(dp, p.documents, 0.8, 3.0, 8);
        tick(dp, p.sample, 1.46, 3.0, 8);
        tick(dp, p.returned, 2.1, 3.0, 8);
        tick(dp, p.goods, 2.67, 3.0, 8);
        tick(dp, p.other, 3.35, 3.0, 8);
    } else {
        tick(dp, p.documents, 0.17, 3.25, 10);
        tick(dp, p.gift, 0.9, 3.25, 10);
        tick(dp, p.sample, 1.66, 3.25, 10);
        tick(dp, p.goods, 2.37, 3.25, 10);
        tick(dp, p.other, 3.15, 3.25, 10);
    }
    return 1;
}

int internationalExpressForm(Tdp &dp, const LayoutRecord &r, int)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    const int ed = expressEdition(r.settings.newPostalEMSType);
    dp.FontColor = Black;
    ++dp.CurrentPage;
    dp.FontSize = 12;
    dp.FontKind = 1;

    // Sender: the address one pitch plus 0.05 under the name's last line.
    const QStringList name = wrapMember(7, s.companyName);
    const double nameLast = name.isEmpty() ? 1.38 - 0.22 : column(dp, name, 0, 1.38, 0.17, 12);
    column(dp, wrapMember(7, s.address), 0, nameLast + 0.22, 0.17, 12);
    const QString senderMobile = s.mobile.trimmed(), senderPhone = s.phone.trimmed();
    if (ed == 0) {
        put(dp, s.zip, 1.14, 2.49, 10);
        put(dp, senderPhone, 2.04, 2.5, 10);
    } else if (ed == 1) {
        put(dp, senderMobile.isEmpty() ? senderPhone : senderMobile, 1.97, 2.35, 10);
        put(dp, s.identity, 0.7, 2.35, 10);
    } else if (!senderMobile.isEmpty()) {
        put(dp, senderMobile, 1.99, 2.37, 10);
    } else {
        put(dp, senderPhone, 1.99, 2.35, 10);
    }
    const double contractY[] = {1.03, 1.05, 0.99};
    put(dp, s.contractNumber, 1.45, contractY[ed], 10);

    // Recipient, blue to the end of the form.
    dp.FontColor = Blue;
    const double rx = ed == 2 ? 3.4 : 3.8;
    const QStringList rname = wrapMember(7, p.name);
    const double rnameLast = rname.isEmpty() ? 1.25 - 0.22 : column(dp, rname, rx, rname.size() == 1 ? 1.25 : 1.2, 0.17, 12);
    column(dp, wrapMember(7, p.address), rx, rnameLast + 0.22, 0.17, 12);
    const QPointF zip[] = {{4.41, 2.5}, {4.5, 2.35}, {4.1, 2.35}};
    const QPointF phone[] = {{5.6, 2.5}, {5.55, 2.35}, {5.25, 2.35}};
    const QPointF country[] = {{4.6, 2.3}, {4.7, 2.1}, {4.3, 2.13}};
    put(dp, p.zip, zip[ed].x(), zip[ed].y(), 10);
    put(dp, phoneOf(p), phone[ed].x(), phone[ed].y(), 10);
    put(dp, p.country, country[ed].x(), country[ed].y(), 10);
    if (ed == 2)
        put(dp, s.officeName, 6.0, 4.16, 12, true);
    else
        put(dp, s.officeName, 0.7, 2.98, 8, true);
    if (r.settings.printDate && p.postingDate.isValid()) {
        const double x0 = ed == 2 ? 5.41 : 0, x1 = ed == 2 ? 6.06 : 0.65, x2 = ed == 2 ? 6.47 : 1.2;
        const double y = ed == 2 ? 4.77 : 3.35;
        put(dp, QString::number(p.postingDate.year()), x0, y, 10);
        put(dp, QString::number(p.postingDate.month()), x1, y, 10);
        put(dp, QString::number(p.postingDate.day()), x2, y, 10);
    }

    // Kinds of contents, in face 0.
    dp.FontKind = 0;
    if (ed == 0) {
        tick(dp, p.documents, 1.75, 2.85, 11);
        tick(dp, p.gift, 2.45, 2.85, 11);
        tick(dp, p.sample, 3.05, 2.85, 11);
        tick(dp, p.goods, 3.73, 2.85, 11);
        tick(dp, p.other, 4.51, 2.85, 11);
    } else if (ed == 1) {
        tick(dp, p.gift, 1.92, 2.63, 11);
        tick(dp, p.documents, 2.44, 2.63, 11);
        tick(dp, p.goods, 2.99, 2.63, 11);
        tick(dp, p.sample, 3.53, 2.63, 11);
        tick(dp, p.returned, 4.1, 2.63, 11);
        tick(dp, p.other, 4.69, 2.63, 11);
    } else {
        tick(dp, p.gift, -0.18, 2.63, 11);
        tick(dp, p.documents, 0.28, 2.63, 11);
        tick(dp, p.sample, 1.02, 2.63, 11);
        tick(dp, p.returned, 2.18, 2.63, 11);
        tick(dp, p.goods, 3.19, 2.63, 11);
        tick(dp, p.other, 4.15, 2.63, 11);
    }
    if (ed != 2)
        tick(dp, p.insured, 5.84, ed == 0 ? 2.8 : 2.65, 9);

    // Contents and dimensions, in face 1.
    dp.FontKind = 1;
    const std::vector<ContentRow> contents = contentLines(p.contentRows, contentLinesOnForm(8, r.settings.newPostalEMSType));
    if (!contents.empty()) {
        if (ed != 2) {
            const ContentRow &c = contents.front();
            put(dp, c.name, 1.82, 3.39, fittingSize(c.name, 3.6 - 1.82, 10, 6));
            if (c.value && *c.value != 0)
                put(dp, valueText(*c.value), 3.95, 3.35, 10, true);
            if (c.weight)
                put(dp, weightText(*c.weight), 4.85, 3.35, 10, true);
        } else {
            // The 111.07 edition lists four items and their total value.
            qint64 total = 0;
            const int n = int(contents.size());
            for (int i = 0; i < n; ++i) {
                const ContentRow &c = contents[size_t(i)];
                const double y = 3.26 + 0.23 * i;
                put(dp, c.name, -0.15, y, fittingSize(c.name, 2.15 + 0.15, 10, 6));
                put(dp, storedNumber(c.quantity), 2.21, y, 10);
                put(dp, storedNumber(c.weight), 2.8, y, 10);
                if (c.value && *c.value != 0)
                    put(dp, QString::number(*c.value), 3.4, y, 10);
                put(dp, c.tariffNumber, 3.97, y, 10);
                put(dp, c.origin, 4.77, y, 10);
                total += c.value.value_or(0);
            }
            put(dp, QString::number(total), 1.43, 4.15, 10);
        }
    }
    const double dimY = ed == 2 ? 4.46 : 3.9;
    const double dimX[2][4] = {{3.73, 4.08, 4.38, 4.78}, {1.19, 1.75, 2.34, 3.5}};
    const double *dx = dimX[ed == 2 ? 1 : 0];
    put(dp, storedNumber(p.length), dx[0], dimY, 10, true);
    put(dp, storedNumber(p.width), dx[1], dimY, 10, true);
    put(dp, storedNumber(p.height), dx[2], dimY, 10, true);
    put(dp, storedNumber(p.volumetricWeight), dx[3], dimY, 10, true);
    if (p.hasInsuredValue) {
        const QPointF at[] = {{6.55, 3.05}, {6.55, 3.02}, {4.6, 4.42}};
        put(dp, QString::number(p.insuredValue), at[ed].x(), at[ed].y(), 10, true);
    }

    // The next job starts in face 0.
    dp.FontKind = 0;
    return 1;
}

void registerInternationalLayouts(LayoutTable &t)
{
    const struct {
        int mailClass;
        LayoutFn fn;
    } forms[] = {{7, internationalParcelForm},
                 {8, internationalExpressForm},
                 {9, crossStraitExpressForm},
                 {10, crossStraitPacketForm},
                 {11, internationalEPacketForm}};
    for (const auto &f : forms) {
        LayoutEntry e{f.fn, *reportClassFor(1, f.mailClass), false, PageCounting::FivePart, {}, {}};
        const int mailClass = f.mailClass;
        e.notice = [mailClass](const Posting &p, const PrintSettings &s) {
            return intl::contentsNotice(p, intl::contentLinesOnForm(mailClass, s.newPostalEMSType));
        };
        t.set(1, f.mailClass, e);
    }
}

} // namespace veldrin::print
