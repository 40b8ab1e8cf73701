// Reading an address by the table's own place names and roads: where the
// city and district (or township) are written, and the roads of those places
// that the text after them may name, each with the row that decides its code.
#include "zip_reading.h"

#include "scope_rule.h"

#include <QStringList>
#include <algorithm>
#include <functional>

namespace veldrin::address::reading {

namespace {

// An ASCII digit (the text is normalised: no other digits are left).
inline bool digit(QChar c)
{
    return char16_t(c.unicode() - u'0') < 10;
}

class PlaceReader {
public:
    PlaceReader(const ZipIndex &x, QStringView t) : x(x), t(t) {}

    bool read(Places &p) const
    {
        qsizetype i = codeAt(0, p);
        if (atOrAfterCountry(i, p))
            return true;
        // a label in front (收件地址：, 地址: …)
        const qsizetype colon = t.left(12).indexOf(u':');
        if (colon >= 0) {
            p.writtenCode.clear();
            if (atOrAfterCountry(codeAt(colon + 1, p), p))
                return true;
        }
        // other text before the address: begin at the first county or city named in full
        for (qsizetype j = i + 1; j + 3 <= t.size() && j < i + 40; ++j) {
            const QChar last = t[j + 2];
            if ((last == u'市' || last == u'縣') && x.citiesCalled(t.mid(j, 3))) {
                if (at(j, p))
                    return true;
            }
        }
        return false;
    }

    // The places named at j, after an old code or the country.
    bool readAt(qsizetype j, Places &p) const { return atOrAfterCountry(codeAt(j, p), p); }

private:
    bool atOrAfterCountry(qsizetype i, Places &p) const
    {
        if (at(i, p))
            return true;
        // the country written first
        static const char16_t *const kCountries[] = {u"中華民國", u"臺灣省", u"台灣省", u"臺灣", u"台灣",
                                                     u"Taiwan", u"TAIWAN", u"taiwan"};
        for (const char16_t *c : kCountries) {
            const QStringView country(c);
            if (t.mid(i).startsWith(country)) {
                const qsizetype j = codeAt(i + country.size(), p);
                if (at(j, p))
                    return true;
            }
        }
        return false;
    }

    qsizetype codeAt(qsizetype i, Places &p) const
    {
        const qsizetype n = oldCodeLength(t.mid(i));
        if (n > 0) {
            for (QChar c : t.mid(i, n)) {
                if (c.isDigit())
                    p.writtenCode += c;
            }
        }
        return i + n;
    }

    // Districts (or townships) named at j, of the given cities (any city
    // when none are given).
    bool districtAt(qsizetype j, const QStringList *cities, std::vector<qint32> &ids, qsizetype &len,
                    bool formerNames = true) const
    {
        auto take = [&](const std::vector<qint32> *found) {
            if (!found)
                return false;
            ids.clear();
            for (qint32 d : *found) {
                if (!cities || cities->contains(x.district(d).city))
                    ids.push_back(d);
            }
            return !ids.empty();
        };
        const qsizetype most = std::min<qsizetype>(5, t.size() - j);
        for (qsizetype n = most; n >= 2; --n) {
            if (take(x.districtsNamed(t.mid(j, n)))) {
                len = n;
                return true;
            }
        }
        // a former or mistaken ending: 板橋市 for 板橋區, 頭份鎮 for 頭份市
        for (qsizetype n = formerNames ? most : 0; n >= 3; --n) {
            const QChar last = t[j + n - 1];
            if (last != u'區' && last != u'鄉' && last != u'鎮' && last != u'市')
                continue;
            if (take(x.districtsByStem(t.mid(j, n - 1)))) {
                len = n;
                return true;
            }
        }
        return false;
    }

    // After a city at j: the same city written again (新北市新北市金山區…, 屏東縣
    // 屏東縣內埔鄉…, as shop exports join their fields), an old code before it.
    qsizetype afterRepeatedCity(qsizetype j, const QStringList &cities) const
    {
        for (;;) {
            const qsizetype k = j + oldCodeLength(t.mid(j));
            // 桃園縣桃園市: the district's former name, no city again
            std::vector<qint32> ids;
            qsizetype len = 0;
            if (districtAt(k, &cities, ids, len))
                return j;
            qsizetype taken = 0;
            for (qsizetype n = std::min<qsizetype>(4, t.size() - k); n >= 2 && taken == 0; --n) {
                const QChar last = t[k + n - 1];
                if (last != u'市' && last != u'縣')
                    continue;
                if (const QStringList *again = x.citiesCalled(t.mid(k, n))) {
                    if (std::any_of(again->begin(), again->end(), [&](const QString &c) { return cities.contains(c); }))
                        taken = n;
                }
            }
            if (taken == 0)
                return j;
            j = k + taken;
        }
    }

    bool at(qsizetype i, Places &p) const
    {
        const QStringList *cityOnly = nullptr;
        qsizetype cityOnlyLength = 0;
        for (qsizetype n = std::min<qsizetype>(4, t.size() - i); n >= 2; --n) {
            const QStringList *cities = x.citiesCalled(t.mid(i, n));
            if (!cities)
                continue;
            qsizetype len = 0;
            // the district decides between cities of one name (新竹 → 新竹市 or 新竹縣);
            // an old code may stand between them (台北市100中正區)
            const qsizetype after = afterRepeatedCity(i + n, *cities);
            const qsizetype code = oldCodeLength(t.mid(after));
            if (districtAt(after + code, cities, p.districts, len)) {
                p.districtWritten = true;
                p.roadFrom = after + code + len;
                p.endingAt = p.roadFrom - 1;
                p.cityDistricts.clear();
                for (const QString &c : *cities) {
                    if (const auto *ds = x.districtsOf(c))
                        p.cityDistricts.insert(p.cityDistricts.end(), ds->begin(), ds->end());
                }
                p.cityEnd = after + code;
                return true;
            }
            const QChar last = t[i + n - 1];
            if (!cityOnly && (last == u'市' || last == u'縣')) {
                cityOnly = cities;
                cityOnlyLength = after - i;
            }
        }
        // A district without its city; a city named in full is not read as
        // the former name of a district (桃園市 is the city, not 桃園區).
        qsizetype len = 0;
        if (districtAt(i, nullptr, p.districts, len, !cityOnly)) {
            p.districtWritten = true;
            p.roadFrom = i + len;
            p.endingAt = p.roadFrom - 1;
            return true;
        }
        if (!cityOnly)
            return false;
        // a city without its district: every district of it
        p.districts.clear();
        for (const QString &c : *cityOnly) {
            if (const auto *ds = x.districtsOf(c))
                p.districts.insert(p.districts.end(), ds->begin(), ds->end());
        }
        p.districtWritten = false;
        p.roadFrom = i + cityOnlyLength;
        if (p.districts.empty())
            return false;
        // a district of it written without 區, 鄉, 鎮 or 市
        std::vector<qint32> named;
        qsizetype stemLength = 0;
        for (qint32 d : p.districts) {
            const QString &area = x.district(d).area;
            if (area.size() < 3)
                continue;
            if (!ZipIndex::sameName(t.mid(p.roadFrom, area.size() - 1), QStringView(area).chopped(1)))
                continue;
            if (area.size() - 1 > stemLength)
                named.clear();
            if (area.size() - 1 >= stemLength) {
                stemLength = area.size() - 1;
                named.push_back(d);
            }
        }
        if (!named.empty()) {
            p.cityDistricts = std::move(p.districts);
            p.cityEnd = p.roadFrom;
            p.stemOnly = true;
            p.districts = std::move(named);
            p.districtWritten = true;
            p.roadFrom += stemLength;
        } else {
            misspeltDistrict(p);
        }
        return true;
    }

    void misspeltDistrict(Places &p) const
    {
        for (qsizetype n = 3; n <= 4 && p.roadFrom + n < t.size(); ++n) {
            const QChar last = t[p.roadFrom + n - 1];
            if (last != u'區' && last != u'鄉' && last != u'鎮' && last != u'市')
                continue;
            QString word = foldVariants(t.mid(p.roadFrom, n));
            word.replace(u'台', u'臺');
            if (std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); }))
                return;
            p.misspeltFrom = p.roadFrom;
            p.misspeltEnd = p.roadFrom + n;
            for (qint32 d : p.districts) {
                const QString &area = x.district(d).area;
                if (area.size() != n)
                    continue;
                int differ = 0;
                for (qsizetype k = 0; k + 1 < n; ++k)
                    differ += foldVariant(area[k]) != word[k];
                if (differ == 1)
                    p.nearDistricts.push_back(d);
            }
            return;
        }
    }

    const ZipIndex &x;
    QStringView t;
};

// One way of reading the road of a district at the start of the text.
struct RoadPick {
    ZipIndex::Roads roads;
    QString after;          // the text after the road
    qsizetype length = 0;   // characters of the text the road (with its village) took
    qint32 lin = 0;
    bool villageIgnored = false; // a village was written, the road is read without it
    bool byVillage = false;      // found under a village the address did not name
    bool sectionLeftOut = false; // every section of a road written without one
};

// Number and 鄰 at the start of s: "12鄰" → 12, and its length.
qsizetype neighbourhoodAt(QStringView s, qint32 &lin)
{
    qsizetype j = 0;
    while (j < s.size() && (digit(s[j]) || isNumeralChar(s[j])))
        ++j;
    if (j == 0 || j >= s.size() || s[j] != u'鄰')
        return 0;
    const int v = chineseNumber(s.left(j));
    lin = v > 0 ? v : 0;
    return j + 1;
}

// Whether what follows a road is its house number: nothing, or a number
// (digits or numerals) before 巷, 弄, 號, 之, -, 鄰, a floor or a blank; or
// the 段 of a road stored without it.
bool numbersFollow(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    if (i >= s.size() || s[i] == u'段' || s[i] == u'-' || s[i] == u'之')
        return true;
    const qsizetype start = i;
    while (i < s.size() && (digit(s[i]) || isNumeralChar(s[i])))
        ++i;
    if (i == start)
        return false;
    if (i >= s.size())
        return true;
    static const QString units = QStringLiteral("巷弄號之-附鄰樓Ff層室 段");
    return units.contains(s[i]);
}

// The readings of the road of district d at the start of r (in road-key
// form): the longest road name written there; a village written before it
// (南龍里, also with its 鄰) taken into the name or left aside; and a road
// that the table files only under villages, found without one.
std::vector<RoadPick> pickRoads(const ZipIndex &x, qint32 d, const QString &r)
{
    std::vector<RoadPick> picks;
    qsizetype village = 0;
    for (qsizetype k = 2; k <= 4 && k < r.size(); ++k) {
        if (r[k - 1] == u'里' || r[k - 1] == u'村') {
            bool digits = false;
            for (qsizetype i = 0; i < k; ++i)
                digits = digits || digit(r[i]);
            if (!digits)
                village = k;
            break;
        }
    }
    auto add = [&](const ZipIndex::RoadMatch &m, QStringView text, qsizetype skipped, qint32 lin) -> RoadPick & {
        RoadPick p;
        p.roads = m.roads;
        p.after = text.mid(m.length).toString();
        p.length = skipped + m.length;
        p.lin = lin;
        picks.push_back(std::move(p));
        return picks.back();
    };
    const ZipIndex::RoadMatch whole = x.longestRoad(d, r);
    if (whole)
        add(whole, r, 0, 0).villageIgnored = village > 0 && whole.length <= village;

    QStringView rest(r);
    qint32 lin = 0;
    qsizetype skipped = 0;
    if (village > 0) {
        rest = rest.mid(village);
        skipped = village;
        if (const qsizetype n = neighbourhoodAt(rest, lin)) {
            rest = rest.mid(n);
            skipped += n;
            const QString filed = r.left(village) + rest.toString();
            const ZipIndex::RoadMatch m = x.longestRoad(d, filed);
            if (m && m.length > village)
                add(m, filed, skipped - village, lin);
        }
    } else if (const qsizetype n = neighbourhoodAt(rest, lin)) {
        rest = rest.mid(n);
        skipped = n;
    }
    ZipIndex::RoadMatch plain = whole;
    if (skipped > 0) {
        plain = x.longestRoad(d, rest);
        if (plain)
            add(plain, rest, skipped, lin).villageIgnored = village > 0;
    }
    // filed under villages: only a name longer than any plain road's
    const ZipIndex::RoadMatch filed = x.longestRoad(d, rest, true);
    if (filed && filed.length > plain.length)
        add(filed, rest, skipped, lin).byVillage = true;
    // a road read short (仁愛 of 仁愛里文華路1069號) leaves the sections of the
    // road written after it to be tried, and so does a road found only under
    // a village (萬興里二溪路 beside 二溪路１段…７段)
    if (std::any_of(picks.begin(), picks.end(), [](const RoadPick &p) { return numbersFollow(p.after) && !p.byVillage; }))
        return picks;
    // a road with sections written without one (重慶南路122號): every section;
    // the name ends at the first number that is no part of it (新港3街58號)
    auto sectionsOf = [&](QStringView from, bool villageIgnored) {
        if (!x.mayBegin(false, d, from))
            return false; // no road of the district begins so
        qsizetype name = 0;
        static const QString houseUnits = QStringLiteral("號巷弄之-樓");
        while (name < from.size()) {
            if (isNumeralChar(from[name])) {
                // a house number in numerals (樹林街五百四十六號), not a numeral of the name
                qsizetype end = name;
                while (end < from.size() && isNumeralChar(from[end]))
                    ++end;
                if (end == from.size() || houseUnits.contains(from[end]))
                    break;
                name = end;
                continue;
            }
            if (!digit(from[name])) {
                ++name;
                continue;
            }
            qsizetype end = name;
            while (end < from.size() && digit(from[end]))
                ++end;
            if (end < from.size() && (from[end] == u'路' || from[end] == u'街' || from[end] == u'道')) {
                name = end;
                continue;
            }
            break;
        }
        if (name < 2 || name >= from.size())
            return false;
        RoadPick p;
        QString key = from.left(name).toString();
        for (int section = 1; section <= 12; ++section) {
            key.truncate(name);
            key += QString::number(section) + u'段';
            for (qint32 r : x.roadsKeyed(d, key))
                p.roads.append(r);
        }
        if (p.roads.isEmpty())
            return false;
        p.after = from.mid(name).toString();
        p.length = (r.size() - from.size()) + name;
        p.lin = lin;
        p.sectionLeftOut = true;
        p.villageIgnored = villageIgnored;
        picks.push_back(std::move(p));
        return true;
    };
    // what looked like a village may begin the name (美村路); else the road after the village
    if (village > 0 && skipped == village) {
        if (!sectionsOf(r, false))
            sectionsOf(rest, true);
    } else {
        sectionsOf(rest, false);
    }
    return picks;
}


// Whether a road read at the start of `text`, followed by `after`, is the
// start of a place's name instead (金山 of 金山區, 內埔 of 內埔鄉).
bool placeFollows(const ZipIndex &x, QStringView text, QStringView after)
{
    if (after.isEmpty())
        return false;
    const QChar c = after.front();
    if (c != u'區' && c != u'鄉' && c != u'鎮' && c != u'市' && c != u'縣')
        return false;
    const qsizetype end = text.size() - after.size() + 1;
    for (qsizetype n = 2; n <= 4 && n <= end; ++n) {
        const QStringView name = text.mid(end - n, n);
        if (x.districtsNamed(name) || x.citiesCalled(name) || (n >= 3 && x.districtsByStem(name.chopped(1))))
            return true;
    }
    return false;
}

// Whether s begins with a section (2段): the road matched is shorter than the one written.
bool sectionFollows(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && (digit(s[i]) || isNumeralChar(s[i])))
        ++i;
    return i > 0 && i < s.size() && s[i] == u'段';
}

AddressParts numbersOf(const HouseNumber &h)
{
    AddressParts a;
    a.Lin = h.Lin;
    a.Lane = h.Lane;
    a.Alley = h.Alley;
    a.Number = h.Number;
    a.SubNumber = h.SubNumber;
    a.Floor = h.Floor;
    return a;
}

// The row of a road that decides an address: its only row whatever its rule;
// else the first row whose rule holds the house, where the rows of a scope of
// the address's own alley (28弄雙52號至66號, 319弄全), then of its own lane
// (111巷全), come before the wider scopes, which the table may list first
// and whose rules also take lanes and alleys by their number. Rows of a
// scope limited to floors (3號15樓) decide only for a house of the written
// floor and come before the rows without floors; where no floor is written
// and the floors of the house have other codes, those rows go to
// `floorOpen`. Without a house number only a road of one code answers. -1
// when none.
qint32 decideRoad(const ZipIndex &x, const ZipIndex::Road &road, const AddressParts &a, bool numbered, bool *lone,
                  std::vector<qint32> *floorOpen)
{
    const std::span<const qint32> rows = x.rowsOf(road);
    *lone = rows.size() == 1;
    if (*lone)
        return rows.front();
    if (!numbered && a.Lane == 0 && a.Alley == 0) {
        for (qint32 i : rows) {
            if (x.row(i).zip != x.row(rows.front()).zip)
                return -1;
        }
        return rows.front();
    }
    // A range of the road ending at house n (雙 22號至 46號, 46號至46之10號)
    // is written as rows ending in an 'e' row for n and a 'W' row for the
    // lane at n; that 'W' row is no scope of the lane itself.
    auto rangeEnd = [&](size_t k) {
        const ZipIndex::Row &r = x.row(rows[k]);
        if (r.label != u'W' || k == 0)
            return false;
        const ZipIndex::Row &before = x.row(rows[k - 1]);
        return before.rowid == r.rowid - 1 && before.zip == r.zip && before.label == u'e' && before.LANE == 0
            && before.NO_BGN == r.LANE && before.NO_END == r.LANE;
    };
    // rules of a lane's range that take its alleys by number (n, o, p)
    static const QString alleyRanges = QStringLiteral("nop");
    // the alley of a row: its column, or for a house with sub-numbers in an
    // alley (174巷27弄1之3號, whose rule names the lane only) its scope's
    auto rowAlley = [&](const ZipIndex::Row &r) {
        if (r.ALLEY != 0 || r.label != u'e')
            return r.ALLEY;
        const ZipIndex::Limits *f = x.limitsOf(r);
        return f ? f->alley : 0;
    };
    auto alleyScope = [&](size_t k) {
        const ZipIndex::Row &r = x.row(rows[k]);
        return a.Alley > 0 && r.LANE == a.Lane && rowAlley(r) == a.Alley && !alleyRanges.contains(r.label);
    };
    auto laneScope = [&](size_t k) {
        const ZipIndex::Row &r = x.row(rows[k]);
        return a.Lane > 0 && r.LANE == a.Lane
            && ((rowAlley(r) == 0 && r.ALLEY1 == 0) || alleyRanges.contains(r.label)) && !rangeEnd(k);
    };
    // The floors of a building concern its own houses, not a lane off the
    // road; a side of a lane off a sub-number, the houses of the lane (the
    // sub-number as the address is read: 159之11巷100號 is 159, lane 11, 100).
    auto fit = [&](size_t k) {
        const ZipIndex::Limits *f = x.limitsOf(x.row(rows[k]));
        if (!f)
            return FloorFit::NoFloors;
        if (f->laneSide != 0 && f->laneSide != (a.SubNumber % 2 != 0 ? 1 : 2))
            return FloorFit::Outside;
        if (f->lo == 0 && f->hi == 0)
            return FloorFit::NoFloors;
        if (f->lane != a.Lane || f->alley != a.Alley)
            return FloorFit::Outside;
        return floorFit(f->lo, f->hi, a.Floor);
    };
    // A house with sub-numbers in a lane (174巷連 1之18號以下) is a house of
    // the lane itself: an alley of the lane stands at the house number it
    // branches off at; a house of one alley is none of another.
    AddressParts atAlley = a;
    atAlley.Number = a.Alley;
    atAlley.SubNumber = 0;
    auto holds = [&](size_t k) {
        const ZipIndex::Row &r = x.row(rows[k]);
        if (r.label == u'e' && r.LANE > 0 && a.Alley > 0) {
            if (const ZipIndex::Limits *f = x.limitsOf(r)) {
                if (f->alley == 0)
                    return detail::matchRule(r.label, r, atAlley);
                if (f->alley != a.Alley)
                    return false;
            }
        }
        return detail::matchRule(r.label, r, a);
    };
    // With a sub-number, a row that tests it goes before one that does not
    // (283巷 1號 is written as a rule for every 1之n).
    static const QString subRules = QStringLiteral("3489ABCDEFGaefgjk\x7F");
    const bool sub = a.SubNumber > 0;
    auto any = [](size_t) { return true; };
    qint32 decided = -1;
    for (const auto &own : {std::function<bool(size_t)>(alleyScope), std::function<bool(size_t)>(laneScope),
                            std::function<bool(size_t)>(any)}) {
        for (const bool testsSub : {true, false}) {
            if (testsSub && !sub)
                continue;
            for (const FloorFit wanted : {FloorFit::Inside, FloorFit::NoFloors}) {
                for (size_t k = 0; k < rows.size() && decided < 0; ++k) {
                    const ZipIndex::Row &r = x.row(rows[k]);
                    if (sub && testsSub != (subRules.contains(r.label) || r.label.unicode() == 0x80))
                        continue;
                    if (fit(k) == wanted && own(k) && holds(k))
                        decided = rows[k];
                }
            }
        }
    }
    // no floor written: the floors of the house that have codes of their own
    for (size_t k = 0; floorOpen && a.Floor == 0 && k < rows.size(); ++k) {
        const ZipIndex::Row &r = x.row(rows[k]);
        if (fit(k) == FloorFit::Open && holds(k) && (decided < 0 || r.zip != x.row(decided).zip))
            floorOpen->push_back(rows[k]);
    }
    return decided;
}

// The places written again after the district, as shop exports join their
// county and district fields to an address line that has them too
// (臺北市中正區臺北市中正區…, 100 臺北市 中正區 100臺北市中正區…, with the
// country in front): old codes, the country, the city in any of its names
// and the district in full. A district of the city other than the one read
// is taken beside it; the road then decides between them.
void skipRepeatedPlaces(const ZipIndex &x, Places &p, QStringView t)
{
    static const char16_t *const kCountries[] = {u"中華民國", u"臺灣省", u"台灣省", u"臺灣", u"台灣"};
    QStringList cities;
    for (qint32 d : p.districts) {
        if (!cities.contains(x.district(d).city))
            cities << x.district(d).city;
    }
    // a district of the cities in full, or with a former ending (板橋市)
    auto districtNamed = [&](qsizetype at, qsizetype &len) -> const std::vector<qint32> * {
        // a district read, also one whose name has no such ending (釣魚臺, 東沙群島)
        for (qint32 d : p.districts) {
            const QString &area = x.district(d).area;
            if (ZipIndex::sameName(t.mid(at, area.size()), area)) {
                len = area.size();
                return x.districtsNamed(area);
            }
        }
        for (qsizetype n = std::min<qsizetype>(5, t.size() - at); n >= 2; --n) {
            const QChar last = t[at + n - 1];
            if (last != u'區' && last != u'鄉' && last != u'鎮' && last != u'市')
                continue;
            // 東勢鄉 is a township of 雲林縣 and the former name of 東勢區 of 臺中市
            for (const std::vector<qint32> *ds :
                 {x.districtsNamed(t.mid(at, n)), n >= 3 ? x.districtsByStem(t.mid(at, n - 1)) : nullptr}) {
                if (ds && std::any_of(ds->begin(), ds->end(), [&](qint32 d) { return cities.contains(x.district(d).city); })) {
                    len = n;
                    return ds;
                }
            }
        }
        return nullptr;
    };
    // a road of the district that begins with the name (東山市場, 內埔市場) is no place written again
    auto roadAt = [&](qsizetype at) {
        const QString key = roadKey(t.mid(at, 16));
        return std::any_of(p.districts.begin(), p.districts.end(), [&](qint32 d) {
            const ZipIndex::RoadMatch m = x.longestRoad(d, key);
            return m.length >= 2 && !placeFollows(x, key, QStringView(key).mid(m.length));
        });
    };
    for (int guard = 0; guard < 8; ++guard) {
        if (roadAt(p.roadFrom))
            return;
        const qsizetype code = p.roadFrom + oldCodeLength(t.mid(p.roadFrom));
        qsizetype at = code;
        for (const char16_t *c : kCountries) {
            if (t.mid(at).startsWith(QStringView(c))) {
                at += QStringView(c).size();
                at += oldCodeLength(t.mid(at));
                break;
            }
        }
        // the city, in any of its names, before its district or at the end of the places
        qsizetype city = 0;
        for (qsizetype n = std::min<qsizetype>(4, t.size() - at); n >= 2 && city == 0; --n) {
            const QStringList *named = x.citiesCalled(t.mid(at, n));
            if (!named || !std::any_of(named->begin(), named->end(), [&](const QString &c) { return cities.contains(c); }))
                continue;
            const QChar last = t[at + n - 1];
            qsizetype len = 0;
            if (last == u'市' || last == u'縣' || districtNamed(at + n + oldCodeLength(t.mid(at + n)), len))
                city = n;
        }
        if (city > 0) {
            at += city;
            at += oldCodeLength(t.mid(at));
        }
        qsizetype len = 0;
        if (const std::vector<qint32> *ds = districtNamed(at, len)) {
            for (qint32 d : *ds) {
                if (cities.contains(x.district(d).city) && std::find(p.districts.begin(), p.districts.end(), d) == p.districts.end())
                    p.districts.push_back(d);
            }
            at += len;
            p.endingAt = at - 1;
        } else if (city == 0) {
            // nothing more of the places: a code alone, when a name follows (the
            // country alone may begin the road: 台灣大道)
            static const QString units = QStringLiteral("號巷弄之樓鄰段-");
            if (code > p.roadFrom && code < t.size() && !t[code].isDigit() && !units.contains(t[code]))
                p.roadFrom = code;
            return;
        }
        if (at == p.roadFrom)
            return;
        p.roadFrom = at;
    }
}

} // namespace

bool readPlaces(const ZipIndex &x, QStringView t, Places &p)
{
    return PlaceReader(x, t).read(p);
}

bool readPlacesAt(const ZipIndex &x, QStringView t, qsizetype at, Places &p)
{
    return PlaceReader(x, t).readAt(at, p);
}

// The three digits all the codes share, or empty.
QString commonThree(const QStringList &codes)
{
    if (codes.isEmpty())
        return {};
    const QString first = codes.first().left(3);
    if (first.size() < 3)
        return {};
    for (const QString &c : codes) {
        if (!c.startsWith(first))
            return {};
    }
    return first;
}

QString describe(const ZipIndex::District &d)
{
    return d.city + d.area;
}

// Every place and road the address may stand for from the places read,
// with how well it reads and the row that decides its code.
std::vector<Found> readRoads(const ZipIndex &x, Places &p, const QString &t, QString &rest, int &queries)
{
    if (p.districtWritten)
        skipRepeatedPlaces(x, p, t);
    rest = roadKey(QStringView(t).mid(p.roadFrom));

    std::vector<Found> found;
    auto read = [&](const QString &text, const std::vector<qint32> &districts, qsizetype shorter) {
        for (qint32 d : districts) {
            for (const RoadPick &pick : pickRoads(x, d, text)) {
                if (sectionFollows(pick.after))
                    continue; // a road of that name, but without the section written
                if (placeFollows(x, text, pick.after))
                    continue; // 金山 of 金山區中山路: the name of a place, no road
                const HouseNumber h = readHouseNumber(pick.after);
                AddressParts a = numbersOf(h);
                if (a.Lin == 0)
                    a.Lin = pick.lin;
                // Ranks: a road read short leaves words before the number
                // (四維 of 四維三路, 泰雅一路 of 泰雅一路五八九巷牛頭246號); no road
                // of the name written, only one filed under a village or with
                // sections; a village written but not in the road's name; a
                // lone row whose rule does not hold the house.
                int rank = 0;
                if (!numbersFollow(pick.after) || (!h.numbered && pick.after.contains(u'號')))
                    rank += 8;
                if (pick.byVillage || pick.sectionLeftOut)
                    rank += 4;
                if (pick.villageIgnored)
                    rank += 2;
                for (qint32 roadId : pick.roads) {
                    const ZipIndex::Road &road = x.road(roadId);
                    Found f;
                    f.district = d;
                    f.road = roadId;
                    f.parts = a;
                    f.byVillage = pick.byVillage;
                    f.rank = rank;
                    f.length = pick.length - shorter;
                    ++queries;
                    std::vector<qint32> floorOpen;
                    f.row = decideRoad(x, road, a, h.numbered, &f.lone, &floorOpen);
                    if (f.lone && !detail::matchRule(x.row(f.row).label, x.row(f.row), a))
                        f.rank += 1;
                    auto codeOf = [&](Found &e) {
                        if (e.row < 0)
                            return;
                        const QString &code = x.code(x.row(e.row));
                        // a code outside every district is no answer
                        if (code.size() > 3 && x.knownDistrictCode(QStringView(code).left(3)))
                            e.code = code;
                        else
                            e.row = -1;
                    };
                    codeOf(f);
                    f.floorOpen = !floorOpen.empty();
                    // the floors the writing leaves open, each a reading of its own
                    for (qint32 other : floorOpen) {
                        Found o = f;
                        o.row = other;
                        o.lone = false;
                        o.code.clear();
                        o.floorUncovered = f.row < 0;
                        codeOf(o);
                        found.push_back(std::move(o));
                    }
                    found.push_back(std::move(f));
                }
            }
        }
    };
    read(rest, p.districts, 0);

    // The district's ending may begin the road (清水鎮政路: 清水 and 鎮政路,
    // 中山市民大道: 中山 and 市民大道): read so too, where a road of the
    // district begins with it. Both readings end where the road ends; where
    // both find a road, neither is preferred.
    if (p.districtWritten && p.roadFrom > 0 && p.endingAt == p.roadFrom - 1) {
        const QChar ending = t[p.endingAt];
        std::vector<qint32> ofEnding;
        for (qint32 d : p.districts) {
            if (x.district(d).roadsBeginWith.contains(ending))
                ofEnding.push_back(d);
        }
        if (!ofEnding.empty())
            read(roadKey(QStringView(t).mid(p.roadFrom - 1)), ofEnding, 1);
    }
    return found;
}

} // namespace veldrin::address::reading
