/*
 * Cuts a Taiwanese address into fields by walking a fixed keyword table over a shrinking copy of
 * the text. A claimed piece goes into a slot and is removed from the copy, so later keywords see
 * only what is left. After the walk the slots are assembled into AddressParts, with leftover text
 * and the village names as fallbacks for the road. The numeral helpers turn Chinese numerals into
 * values and sections into full-width digits. Nothing is kept between calls.
 */
#include "address_parser.h"

#include <optional>

namespace veldrin::address {

void AddressParts::clear()
{
    *this = AddressParts();
}

namespace {

// Tells which side of the keyword holds the text: Place claims everything from the start through
// the keyword, Numeric the digits or numerals right before it, Hyphen the digits right after it.
enum class Kind { Place, Numeric, Hyphen };

// Where a keyword's text goes.
enum Slot {
    CountySlot,
    City1Slot,
    City2Slot,
    TownSlot,
    TownshipSlot,
    DistrictSlot,
    UrbanVillageSlot,
    RuralVillageSlot,
    LinSlot,
    SectionSlot,
    LaneSlot,
    AlleySlot,
    HyphenSlot,
    NumberSlot,
    FloorSlot,
    FloorFSlot,
    RoomSlot,
    RoadSlot,
    StreetSlot,
    // Sizes the slot array in parseAddress, so it has to stay last.
    SlotCount
};

struct Keyword {
    char16_t ch;
    Kind kind;
    Slot slot;
};

// The walk order decides which piece claims which text.
constexpr Keyword kKeywords[] = {
    {u'縣', Kind::Place, CountySlot},      {u'市', Kind::Place, City1Slot},
    {u'市', Kind::Place, City2Slot},       {u'鎮', Kind::Place, TownSlot},
    {u'鄉', Kind::Place, TownshipSlot},    {u'區', Kind::Place, DistrictSlot},
    {u'里', Kind::Place, UrbanVillageSlot}, {u'村', Kind::Place, RuralVillageSlot},
    {u'鄰', Kind::Numeric, LinSlot},       {u'段', Kind::Numeric, SectionSlot},
    {u'巷', Kind::Numeric, LaneSlot},      {u'弄', Kind::Numeric, AlleySlot},
    {u'-', Kind::Hyphen, HyphenSlot},      {u'號', Kind::Numeric, NumberSlot},
    {u'樓', Kind::Numeric, FloorSlot},     {u'F', Kind::Numeric, FloorFSlot},
    {u'室', Kind::Numeric, RoomSlot},      {u'路', Kind::Place, RoadSlot},
    {u'街', Kind::Place, StreetSlot},
};

// -1 marks a character that is no numeral; isChineseNumeral tests for it, and chineseNumeralValue
// clamps it to 0.
int numeralOf(QChar c)
{
    switch (c.unicode()) {
    case u'一': return 1;
    case u'二': return 2;
    case u'三': return 3;
    case u'四': return 4;
    case u'五': return 5;
    case u'六': return 6;
    case u'七': return 7;
    case u'八': return 8;
    case u'九': return 9;
    case u'十': return 10;
    case u'百': return 11;
    default: return -1;
    }
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// A digit run too long for 32 bits counts as not given.
qint32 toInt32(const QString &digits)
{
    if (digits.isEmpty())
        return 0;
    // toInt reports overflow through ok: 2147483647 is kept, 2147483648 becomes 0.
    bool ok = false;
    const qint32 v = digits.toInt(&ok);
    return ok ? v : 0;
}

bool isNoise(QChar c)
{
    switch (c.unicode()) {
    case u'?':
    case u'\n':
    case u'\t':
    case u'\'':
    case 0x00A0:
    case u';':
    case u'"':
    case u' ':
        return true;
    default:
        return false;
    }
}

} // namespace

bool isChineseNumeral(QChar c)
{
    return numeralOf(c) >= 0;
}

int chineseNumeralValue(QStringView s)
{
    const auto n = s.size();
    if (n == 1)
        return std::max(numeralOf(s[0]), 0);
    if (n == 2) {
        if (s[0] == u'十')
            return 10 + std::max(numeralOf(s[1]), 0);
        if (s[1] == u'十')
            return 10 * std::max(numeralOf(s[0]), 0);
        return 0;
    }
    // 二十三 gives 10 * 2 + 3 = 23; three characters without 十 in the middle give 0.
    if (n == 3) {
        if (s[1] == u'十')
            return 10 * std::max(numeralOf(s[0]), 0) + std::max(numeralOf(s[2]), 0);
        return 0;
    }
    return 0;
}

QString fullWidthNumber(qint64 value)
{
    if (value <= 0)
        return {};
    QString s = QString::number(value);
    for (QChar &c : s)
        c = QChar(char16_t(0xFF10 + (c.unicode() - u'0')));
    return s;
}

QString asciiDigits(const QString &text)
{
    QString s = text;
    for (QChar &c : s) {
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            c = QChar(char16_t(u'0' + (c.unicode() - 0xFF10)));
    }
    return s;
}

QString cleanAddress(const QString &address)
{
    QString s;
    s.reserve(address.size());
    for (QChar c : address) {
        if (isNoise(c))
            continue;
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            c = QChar(char16_t(u'0' + (c.unicode() - 0xFF10)));
        s += c;
    }
    return s;
}

// The address is copied before out is cleared, so it may refer to a string inside out. Example:
// 中正路12號5樓 loses 12號, then 5樓, then 中正路, which leaves Number 12, Floor 5, Road 中正路 and an empty
// rest.
void parseAddress(const QString &address, AddressParts &out, QString *restOut)
{
    // 1. clean
    QString rest = cleanAddress(address);
    // 2. every parse starts from an empty record
    out.clear();
    // 3. normalise: 之 to the hyphen (full-width digits are ASCII already)
    rest.replace(u'之', u'-');

    // An entry that is set but empty differs from an unset one: in 中山路段12號 a bare 段 is left once 路
    // is claimed, and the empty section still puts 段 back on the road.
    std::optional<QString> slotText[SlotCount];
    // Text in front of the house number at the moment 號 is handled; the road falls back on it when
    // no 路 or 街 was claimed.
    QString numberPrefix;

    // 4. one walk over the keyword table
    for (const Keyword &kw : kKeywords) {
        // The first occurrence in what is left counts. The second 市 row finds another 市 only
        // because the first row cut its own away.
        const qsizetype p = rest.indexOf(QChar(kw.ch));
        if (p < 0)
            continue;
        switch (kw.kind) {
        case Kind::Numeric: {
            qsizetype digits = 0;
            while (p - 1 - digits >= 0 && isAsciiDigit(rest[p - 1 - digits]))
                ++digits;
            qsizetype numerals = 0;
            while (p - 1 - numerals >= 0 && isChineseNumeral(rest[p - 1 - numerals]))
                ++numerals;
            if (digits > 0) {
                slotText[kw.slot] = rest.mid(p - digits, digits);
                if (kw.slot == NumberSlot)
                    numberPrefix = rest.left(p - digits);
                rest.remove(p - digits, digits + 1);
            } else if (numerals > 0 && kw.slot != LaneSlot) {
                // Stored as decimal text so that the assembly treats both spellings alike: 一段 and
                // 1段 both become １段.
                slotText[kw.slot] = QString::number(chineseNumeralValue(QStringView(rest).mid(p - numerals, numerals)));
                rest.remove(p - numerals, numerals + 1);
            } else if (numerals > 0) {
                // a lane written in Chinese numerals stays in the text
            } else if (kw.slot == LaneSlot) {
                // a named lane (文化巷) is part of the road
                slotText[RoadSlot] = rest.left(p + 1);
                rest.remove(0, p + 1);
            }
            break;
        }
        case Kind::Hyphen: {
            rest.remove(QChar(u'、'));
            // Look again: removing 、 before the hyphen moves it.
            const qsizetype h = rest.indexOf(u'-');
            qsizetype digits = 0;
            while (h + 1 + digits < rest.size() && isAsciiDigit(rest[h + 1 + digits]))
                ++digits;
            if (digits > 0) {
                // This row has to come before the 號 row: in 12-3號 the -3 is cut out here, and 號
                // then finds 12 right before it.
                slotText[HyphenSlot] = rest.mid(h + 1, digits);
                rest.remove(h, digits + 1);
            }
            break;
        }
        case Kind::Place: {
            const QString raw = rest.left(p + 1);
            QString token = raw;
            if (kw.slot == CountySlot || kw.slot == City1Slot || kw.slot == City2Slot) {
                // drops an old postal code written in front: (100)台北市
                token.removeIf([](QChar c) {
                    return isAsciiDigit(c) || c == u'(' || c == u')' || c == u'（' || c == u'）';
                });
            }
            std::optional<QString> value;
            // Length, keyword included, is the test for a plausible name: 台北市 has 3 characters,
            // 重慶南路 has 4. Longer text stays in rest unless 區 is its second character.
            if (token.size() == 3 || token.size() == 4) {
                const bool cityOrTown = kw.ch == u'市' || kw.ch == u'鎮';
                // In 中正區市民大道 the text up to 市 is 中正區市; refusing it leaves 中正區 for the 區 row.
                if (!(cityOrTown && token[2] == u'區'))
                    value = token;
            } else if (token.size() >= 2 && token[1] == u'區') {
                value = raw;
            }
            if (value) {
                slotText[kw.slot] = *value;
                // Cuts by the raw length, so a postal code dropped from the token leaves the text
                // too.
                rest.remove(0, p + 1);
            }
            break;
        }
        }
    }

    // 5. a section the walk did not take (平鎮段)
    if (!rest.isEmpty()) {
        // In 平鎮段 there is no numeral before 段, and 平鎮 is too short for the 鎮 row, so 平鎮 becomes
        // the section and the road ends as 平鎮段.
        const qsizetype p = rest.indexOf(u'段');
        if (p >= 0) {
            slotText[SectionSlot] = rest.left(p);
            rest.remove(0, p + 1);
        }
    }

    // 6. assemble
    auto slot = [&](Slot s) -> QString { return slotText[s].value_or(QString()); };
    auto filled = [&](Slot s) { return slotText[s].has_value() && !slotText[s]->isEmpty(); };

    // 桃園縣中壢市 gives City 桃園縣 and Area1 中壢市; 台北市 alone fills both fields.
    out.City = filled(CountySlot) ? slot(CountySlot) : slot(City1Slot);
    out.Area = slot(DistrictSlot);
    if (filled(TownSlot))
        out.Area1 = slot(TownSlot);
    else if (filled(TownshipSlot))
        out.Area1 = slot(TownshipSlot);
    else if (filled(City2Slot))
        out.Area1 = slot(City2Slot);
    else
        out.Area1 = slot(City1Slot);
    for (QString *s : {&out.City, &out.Area1}) {
        const qsizetype t = s->indexOf(u'台');
        if (t >= 0)
            (*s)[t] = u'臺';
    }

    if (filled(RoadSlot)) {
        out.Road = slot(RoadSlot);
    } else if (filled(StreetSlot)) {
        out.Road = slot(StreetSlot);
    } else if (!rest.isEmpty()) {
        // For 市民大道12號 both texts are 市民大道; without a house number Road starts empty and Road2
        // alone carries the text.
        out.Road = numberPrefix;
        out.Road2 = rest;
    } else if (filled(RuralVillageSlot)) {
        out.Road = slot(RuralVillageSlot);
        // Drops 村 and the character before it: 大同村 gives 大. The min is there because chopped must
        // not be asked for more than the text holds.
        out.Road2 = out.Road.chopped(std::min<qsizetype>(2, out.Road.size()));
    } else if (filled(UrbanVillageSlot)) {
        out.Road = slot(UrbanVillageSlot);
        out.Road2 = out.Road.chopped(std::min<qsizetype>(2, out.Road.size()));
    }

    if (slotText[SectionSlot]) {
        QString section = *slotText[SectionSlot];
        // ㄧ is no numeral to the walk, so ㄧ段 arrives here through step 5 and has to become 一
        // before the comparison below.
        const qsizetype b = section.indexOf(QChar(char16_t(0x3127))); // bopomofo ㄧ typed for 一
        if (b >= 0)
            section[b] = u'一';
        bool digitsOnly = true;
        for (QChar c : section)
            digitsOnly = digitsOnly && isAsciiDigit(c);
        if (digitsOnly)
            out.Road += fullWidthNumber(toInt32(section)) + u'段';
        else if (section == QStringLiteral("一"))
            out.Road += QStringLiteral("１段"); // the table writes sections in full-width digits
        else
            out.Road += section + u'段';
    }

    // In these fields 0 stands for not given as well as for a number too large.
    out.SubNumber = toInt32(slot(HyphenSlot));
    out.Number = toInt32(slot(NumberSlot));
    out.Alley = toInt32(slot(AlleySlot));
    out.Lane = toInt32(slot(LaneSlot));
    out.Lin = toInt32(slot(LinSlot));
    out.Floor = toInt32(slot(FloorSlot));

    if (restOut)
        *restOut = rest;
}

} // namespace veldrin::address
