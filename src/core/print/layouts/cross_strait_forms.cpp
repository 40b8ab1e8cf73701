// 兩岸速遞, 兩岸小包 and 國際e小包.
#include "international_forms.h"

#include "domestic_common.h"
#include "form_texts.h"

#include "core/common/texts.h"
#include "core/print/engine/tdp.h"
#include "core/print/text/text_wrap.h"


namespace veldrin::print {

using namespace forms;
using namespace intl;

// A name without a break takes the lower place, y 1.2, at 15. With a break, the part before it
// goes up to 0.95 and the rest takes 1.2, both starting from 14. A break at the very end gives a
// single line again.
QVector<intl::NameLine> intl::crossStraitSenderName(const QString &companyName)
{
    // The threshold counts code page 950 bytes, so 14 Chinese characters (28 bytes) keep the
    // normal size and 15 (30 bytes) drop to 12.
    const auto sizeFor = [](const QString &s, int normal) { return domestic::ansiBytes(s) > 29 ? 12 : normal; };
    QString t = companyName;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const qsizetype br = t.indexOf(u'\n');
    if (br < 0)
        return {{t, 1.2, sizeFor(t, 15)}};
    // The first break splits the name and later ones become spaces, so three lines A, B and C
    // print as "A" over "B C".
    const QString before = t.left(br), after = t.mid(br + 1).replace(u'\n', u' ');
    if (after.isEmpty())
        return {{before, 1.2, sizeFor(before, 14)}};
    return {{before, 0.95, 14}, {after, 1.2, sizeFor(after, 14)}};
}

// Fills one page per record, so the cell argument has no name and the result is 1. The older
// edition prints the volume and a chargeable weight; the newer one has insurance boxes to tick
// instead.
int crossStraitExpressForm(Tdp &dp, const LayoutRecord &r, int)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    const bool newEdition = r.settings.crossStraitNewForm;
    // Colour stays on dp between records: this form ends in blue, so the sender's part has to set
    // black again.
    dp.FontColor = Black;
    dp.FontKind = 0;
    ++dp.CurrentPage;

    if (r.settings.printDate && p.postingDate.isValid()) {
        put(dp, QString::number(p.postingDate.year()), 0.6, 0.62, 11, true);
        put(dp, QString::number(p.postingDate.month()), 1.2, 0.62, 11, true);
        put(dp, QString::number(p.postingDate.day()), 1.7, 0.62, 11, true);
    }
    put(dp, s.officeName, 2.7, 0.6, 11, true);
    // A line of 36 double-byte characters at size 15 would run into the
    // recipient's column: lines shrink to end before it.
    const double senderWidth = CrossStraitSenderRight - 0.45;
    for (const NameLine &l : crossStraitSenderName(s.companyName))
        put(dp, l.text, 0.45, l.y, fittingSize(l.text, senderWidth, l.size, 8));
    QStringList address;
    SplitAddressByCells(address, s.address, 18); // 36 bytes of the code page 950 form
    for (int i = 0; i < address.size(); ++i)
        put(dp, address.at(i), 0.45, 1.6 + 0.3 * i, fittingSize(address.at(i), senderWidth, 15, 9));
    put(dp, s.zip, 1.2, 2.3, 12, true);
    put(dp, s.phone.trimmed(), 2.9, 2.3, 12, true);
    put(dp, s.contractNumber, 2.95, 0.85, 10);

    // Recipient, blue to the end of the form.
    dp.FontColor = Blue;
    put(dp, p.name, 4.0, 0.92, domestic::ansiBytes(p.name) > 39 ? 12 : 15);
    const QStringList raddress = wrapMember(4, p.address);
    for (int i = 0; i < raddress.size(); ++i)
        put(dp, raddress.at(i), 3.9, 1.28 + 0.3 * i, 14);
    put(dp, p.zip, 4.5, 1.95, 10, true);
    put(dp, phoneOf(p), 6.5, 1.9, 10);

    const std::vector<ContentRow> contents = contentLines(p.contentRows, 1);
    // c points into contents, so the vector has to stay alive until the last use of c below; c is
    // null when there is no contents row to print.
    const ContentRow *c = contents.empty() ? nullptr : &contents.front();
    if (c) {
        // The name column ends where the weight column starts.
        put(dp, c->name, 0.45, 3.15, fittingSize(c->name, 1.45 - 0.45, 12, 6));
        put(dp, storedNumber(c->quantity), 2.4, 3.15, 12, true);
        // A missing value and a value of 0 both leave the box blank; the weight below needs only
        // to be present.
        if (c->value && *c->value != 0)
            put(dp, valueText(*c->value), 3.0, 3.15, 12, true);
        if (c->weight)
            put(dp, weightText(*c->weight), 1.75, 3.15, 12, true);
        put(dp, c->origin, 3.56, 3.15, 12, true);
    }
    put(dp, storedNumber(p.length), 4.45, 2.3, 12, true);
    put(dp, storedNumber(p.width), 5.25, 2.3, 12, true);
    put(dp, storedNumber(p.height), 6.05, 2.3, 12, true);
    if (!newEdition) {
        // A missing dimension counts as 0 and so suppresses the volume. Widening the first factor
        // keeps the product out of 32-bit arithmetic; 40 × 30 × 20 gives 24000.
        const qint64 volume = qint64(p.length.value_or(0)) * p.width.value_or(0) * p.height.value_or(0);
        if (volume > 0)
            put(dp, QString::number(volume), 6.5, 2.3, 12, true);
    }
    put(dp, storedNumber(p.volumetricWeight), 4.3, 2.65, 12, true);
    const QString rowWeight = c ? storedNumber(c->weight) : QString();
    put(dp, rowWeight, 5.5, 2.8, 12, true);
    if (!newEdition) {
        // The chargeable weight: the volumetric one when it is the larger (in whole kilograms).
        const double actual = c ? c->weight.value_or(0) : 0;
        const double volumetric = p.volumetricWeight.value_or(0);
        // The rounding serves the comparison only. With 1.6 against 2.4 both become 2, and the tie
        // prints the row's weight; with 1.6 against 2.5 it is 2 against 3, and the volumetric
        // weight is printed.
        const bool byVolume = roundHalfAway(actual, 0) < roundHalfAway(volumetric, 0);
        put(dp, byVolume ? storedNumber(p.volumetricWeight) : rowWeight, 6.6, 2.8, 12, true);
    } else if (p.insured) {
        tick(dp, true, 6.63, 2.15, 10);
        put(dp, p.hasInsuredValue ? QString::number(p.insuredValue) : QString(), 6.6, 2.68, 7, true);
    } else {
        tick(dp, true, 6.98, 2.15, 10);
    }
    return 1;
}

int crossStraitPacketForm(Tdp &dp, const LayoutRecord &r, int)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    dp.FontColor = Black;
    dp.FontKind = 0;
    ++dp.CurrentPage;
    dp.FontSize = 12;

    put(dp, s.contractNumber, 1.5, 0.32, 12);
    // These limits count characters, not code page 950 bytes as on the express form: 19 characters
    // stay at 14 whether Chinese or Latin, and 20 go down to 10.
    put(dp, s.companyName, 0.25, 0.75, s.companyName.size() > 19 ? 10 : 14);
    put(dp, s.address, 0.25, 1.0, s.address.size() > 19 ? 10 : 14);
    put(dp, s.phone.trimmed(), 0.8, 1.28, 12);

    // Recipient, blue to the end of the form.
    dp.FontColor = Blue;
    put(dp, p.name, 0.25, 1.7, p.name.size() > 29 ? 11 : 14);
    const QStringList address = wrapMember(6, p.address);
    // One or two address lines are set 0.3 apart from 1.95; three or more close up to 0.21 from
    // 1.92, so three fall at 1.92, 2.13 and 2.34. At most six are drawn.
    if (address.size() > 2) {
        for (int i = 0; i < qMin(6, int(address.size())); ++i)
            put(dp, address.at(i), 0.25, 1.92 + 0.21 * i, 12);
    } else {
        for (int i = 0; i < address.size(); ++i)
            put(dp, address.at(i), 0.25, 1.95 + 0.3 * i, 12);
    }
    put(dp, phoneOf(p), 2.0, 2.66, 10);
    put(dp, p.zip, 0.35, 2.66, 10);

    if (const std::vector<ContentRow> contents = contentLines(p.contentRows, 1); !contents.empty()) {
        const ContentRow &c = contents.front();
        put(dp, c.name, 3.4, 1.5, fittingSize(c.name, 4.55 - 3.4, 10, 6));
        put(dp, storedNumber(c.quantity), 4.7, 1.5, 10, true);
        if (c.value && *c.value != 0)
            put(dp, valueText(*c.value), 5.75, 1.5, 10, true);
        if (c.weight)
            put(dp, weightText(*c.weight), 5.2, 1.5, 10, true);
    }
    // The length alone decides whether this line appears. The quotient is not worked out here: the
    // stored volumetric weight follows the equals sign, for example 1.2 after 30×20×12.
    if (p.length)
        put(dp, QStringLiteral("%1×%2×%3÷6000=%4")
                    .arg(storedNumber(p.length), storedNumber(p.width), storedNumber(p.height), storedNumber(p.volumetricWeight)),
            2.7, 3.05, 8, true);
    if (p.weight != 0)
        put(dp, storedNumber(p.weight), 2.7, 3.45, 12, true);
    put(dp, domestic::postingDateText(p, r.settings), 3.4, 3.45, 12);

    // The form's first box reads "Gift 禮品" and holds the tick of 文件,
    // the second "Documents 文件" the tick of 禮品 (the workspace pairs them so).
    tick(dp, p.documents, 3.4, 0.6, 7);
    tick(dp, p.gift, 3.4, 0.75, 7);
    tick(dp, p.sample, 4.42, 0.6, 7);
    tick(dp, p.other, 4.42, 0.75, 7);
    return 1;
}

int internationalEPacketForm(Tdp &dp, const LayoutRecord &r, int)
{
    const Posting &p = r.posting;
    const SenderRecord &s = r.sender;
    dp.FontColor = Black;
    dp.FontKind = 0;
    ++dp.CurrentPage;
    dp.FontSize = 12;

    put(dp, s.contractNumber, 5.25, 0.48, 12);
    // Name and address are wrapped separately and then joined, so the address starts on a fresh
    // line right below the name; a name of two lines puts it at 0.82 + 2 × 0.28 = 1.38.
    const QStringList sender = wrapMember(5, s.companyName) + wrapMember(5, s.address);
    for (int i = 0; i < sender.size(); ++i)
        put(dp, sender.at(i), 0.25, 0.82 + 0.28 * i, 12);
    put(dp, s.phone.trimmed(), 0.65, 1.93, 12);

    // Recipient, blue to the end of the form.
    dp.FontColor = Blue;
    const QStringList recipient = wrapMember(5, p.name) + wrapMember(5, p.address);
    for (int i = 0; i < recipient.size(); ++i)
        put(dp, recipient.at(i), 0.25, 2.35 + 0.28 * i, 12);
    put(dp, p.country, 1.0, 3.47, 12);
    put(dp, phoneOf(p), 1.9, 3.75, 12);
    put(dp, p.zip, 0.8, 3.75, 12);

    if (const std::vector<ContentRow> contents = contentLines(p.contentRows, 1); !contents.empty()) {
        const ContentRow &c = contents.front();
        put(dp, c.name, 3.5, 2.0, fittingSize(c.name, 4.65 - 3.5, 10, 6));
        put(dp, storedNumber(c.quantity), 4.8, 2.0, 10, true);
        if (c.value && *c.value != 0)
            put(dp, valueText(*c.value), 5.7, 2.0, 10, true);
        if (c.weight)
            put(dp, weightText(*c.weight), 5.2, 2.0, 10, true);
    }
    if (r.settings.printDate && p.postingDate.isValid()) {
        // AddAlignedText is given no size or colour, so both come from dp: 12 is set here, and the
        // blue of the recipient part still holds.
        dp.FontSize = 12;
        dp.AddAlignedText(QStringLiteral("%1/%2/%3")
                              .arg(p.postingDate.year())
                              .arg(fixedDigits(p.postingDate.month(), 2), fixedDigits(p.postingDate.day(), 2)),
                          QStringLiteral("左"), 4.6, 4.45);
    }

    tick(dp, p.gift, 3.29, 1.13, 7);
    tick(dp, p.sample, 4.19, 1.13, 7);
    tick(dp, p.documents, 3.29, 1.31, 7);
    tick(dp, p.returned, 4.19, 1.31, 7);
    tick(dp, p.goods, 3.29, 1.5, 7);
    tick(dp, p.other, 4.19, 1.5, 7);
    return 1;
}

} // namespace veldrin::print
