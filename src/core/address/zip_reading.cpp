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
            const qsizetype code = oldCodeLength(t.mid(i + n));
            if (districtAt(i + n + code, cities, p.districts, len)) {
                p.districtWritten = true;
                p.roadFrom = i + n + code + len;
                p.cityDistricts.clear();
                for (const QString &c : *cities) {
                    if (const auto *ds = x.districtsOf(c))
                        p.cityDistricts.insert(p.cityDistricts.end(), ds->begin(), ds->end());
                }
                p.cityEnd = i + n + code;
                return true;
            }
            const QChar last = t[i + n - 1];
            if (!cityOnly && (last == u'市' || last == u'縣')) {
                cityOnly = cities;
                cityOnlyLength = n;
            }
        }
        // A district without its city; a city named in full is not read as
        // the former name of a district (桃園市 is the city, not 桃園區).
        qsizetype len = 0;
        if (districtAt(i, nullptr, p.districts, len, !cityOnly)) {
            p.districtWritten = true;
            p.roadFrom = i + len;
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
            QString written = t.mid(p.roadFrom, area.size() - 1).toString();
            written.replace(u'台', u'臺');
            if (written != QStringView(area).chopped(1))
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
            QString word = t.mid(p.roadFrom, n).toString();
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
                    differ += area[k] != word[k];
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
    while (j < s.size() && (s[j].isDigit() || isNumeralChar(s[j])))
        ++j;
    if (j == 0 || j >= s.size() || s[j] != u'鄰')
        return 0;
    const int v = chineseNumber(s.left(j));
    lin = v > 0 ? v : 0;
    return j + 1;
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
                digits = digits || r[i].isDigit();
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
    if (!picks.empty())
        return picks;
    // a road with sections written without one (重慶南路122號): every section;
    // the name ends at the first number that is no part of it (新港3街58號)
    if (village > 0 && skipped == village)
        rest = r; // what looked like a village may begin the name (美村路)
    qsizetype name = 0;
    while (name < rest.size()) {
        if (!rest[name].isDigit()) {
            ++name;
            continue;
        }
        qsizetype end = name;
        while (end < rest.size() && rest[end].isDigit())
            ++end;
        if (end < rest.size() && (rest[end] == u'路' || rest[end] == u'街' || rest[end] == u'道')) {
            name = end;
            continue;
        }
        break;
    }
    if (name >= 2 && name < rest.size()) {
        RoadPick p;
        QString key = rest.left(name).toString();
        for (int section = 1; section <= 12; ++section) {
            key.truncate(name);
            key += QString::number(section) + u'段';
            for (qint32 r : x.roadsKeyed(d, key))
                p.roads.append(r);
        }
        if (!p.roads.isEmpty()) {
            p.after = rest.mid(name).toString();
            p.length = (r.size() - rest.size()) + name;
            p.lin = lin;
            p.sectionLeftOut = true;
            picks.push_back(std::move(p));
        }
    }
    return picks;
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
    while (i < s.size() && (s[i].isDigit() || isNumeralChar(s[i])))
        ++i;
    if (i == start)
        return false;
    if (i >= s.size())
        return true;
    static const QString units = QStringLiteral("巷弄號之-附鄰樓Ff層室 段");
    return units.contains(s[i]);
}

// Whether s begins with a section (2段): the road matched is shorter than the one written.
bool sectionFollows(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && (s[i].isDigit() || isNumeralChar(s[i])))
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
// and whose rules also take lanes and alleys by their number. Without a
// house number only a road of one code answers. -1 when none.
qint32 decideRoad(const ZipIndex &x, const ZipIndex::Road &road, const AddressParts &a, bool numbered, bool *lone)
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
    auto alleyScope = [&](size_t k) {
        const ZipIndex::Row &r = x.row(rows[k]);
        return a.Alley > 0 && r.LANE == a.Lane && r.ALLEY == a.Alley && !alleyRanges.contains(r.label);
    };
    auto laneScope = [&](size_t k) {
        const ZipIndex::Row &r = x.row(rows[k]);
        return a.Lane > 0 && r.LANE == a.Lane && ((r.ALLEY == 0 && r.ALLEY1 == 0) || alleyRanges.contains(r.label))
            && !rangeEnd(k);
    };
    // With a sub-number, a row that tests it goes before one that does not
    // (283巷 1號 is written as a rule for every 1之n).
    static const QString subRules = QStringLiteral("3489ABCDEFGaefgjk\x7F");
    const bool sub = a.SubNumber > 0;
    auto any = [](size_t) { return true; };
    for (const auto &own : {std::function<bool(size_t)>(alleyScope), std::function<bool(size_t)>(laneScope),
                            std::function<bool(size_t)>(any)}) {
        for (const bool testsSub : {true, false}) {
            if (testsSub && !sub)
                continue;
            for (size_t k = 0; k < rows.size(); ++k) {
                const ZipIndex::Row &r = x.row(rows[k]);
                if (sub && testsSub != (subRules.contains(r.label) || r.label.unicode() == 0x80))
                    continue;
                if (own(k) && detail::matchRule(r.label, r, a))
                    return rows[k];
            }
        }
    }
    return -1;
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
    // a city or district written twice (臺北市中正區中正區…)
    if (p.districtWritten) {
        const ZipIndex::District &d = x.district(p.districts.front());
        for (const QString &name : {d.area, d.city}) {
            QString written = t.mid(p.roadFrom, name.size());
            written.replace(u'台', u'臺');
            if (written == name)
                p.roadFrom += name.size();
        }
    }
    rest = roadKey(QStringView(t).mid(p.roadFrom));

    std::vector<Found> found;
    for (qint32 d : p.districts) {
        for (const RoadPick &pick : pickRoads(x, d, rest)) {
            if (sectionFollows(pick.after))
                continue; // a road of that name, but without the section written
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
                f.length = pick.length;
                ++queries;
                f.row = decideRoad(x, road, a, h.numbered, &f.lone);
                if (f.lone && !detail::matchRule(x.row(f.row).label, x.row(f.row), a))
                    f.rank += 1;
                if (f.row >= 0) {
                    const QString &code = x.code(x.row(f.row));
                    // a code outside every district is no answer
                    if (code.size() > 3 && x.knownDistrictCode(QStringView(code).left(3)))
                        f.code = code;
                    else
                        f.row = -1;
                }
                found.push_back(std::move(f));
            }
        }
    }

    return found;
}

} // namespace veldrin::address::reading
