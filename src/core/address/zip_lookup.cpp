#include "zip_lookup.h"

#include "scope_rule.h"

#include "core/common/prompt.h"
#include "core/data/database.h"

#include <QDir>
#include <QSqlQuery>
#include <algorithm>
#include <climits>
#include <functional>
#include <thread>

namespace veldrin::address {

bool matchScopeRule(const Rall1Row &r, const AddressParts &a)
{
    return detail::matchRule(r.CMP_LABLE.isEmpty() ? QChar() : r.CMP_LABLE.at(0), r, a);
}

QString zipDatabaseFileName()
{
    return QStringLiteral("Zip33.db");
}

ZipStatus zipStatus(const QString &code)
{
    if (code.isEmpty())
        return ZipStatus::NotFound;
    return code.size() <= 3 ? ZipStatus::ThreeDigit : ZipStatus::Full;
}

LookUpZIP33xe4::LookUpZIP33xe4(const Database &zipDatabase) : m_db(&zipDatabase) {}

LookUpZIP33xe4::LookUpZIP33xe4(const QString &databaseFolder)
{
    m_owned = std::make_unique<Database>(
        Database::open(QDir(databaseFolder).filePath(zipDatabaseFileName()), Database::Mode::ReadOnly));
    m_db = m_owned.get();
}

LookUpZIP33xe4::LookUpZIP33xe4(std::shared_ptr<const ZipIndex> index) : m_index(std::move(index)) {}

LookUpZIP33xe4::~LookUpZIP33xe4() = default;

const ZipIndex &LookUpZIP33xe4::table()
{
    if (!m_index)
        m_index = ZipIndex::of(*m_db);
    return *m_index;
}

std::shared_ptr<const ZipIndex> LookUpZIP33xe4::index()
{
    table();
    return m_index;
}

std::span<const qint32> LookUpZIP33xe4::run(Query which)
{
    const ZipIndex &x = table();
    ++m_queries;
    if (which == Query::ByCityAreaRoad)
        return x.byCityAreaRoad(City, Area, Road);
    return x.byArea1Road(Area1, Road);
}

const ZipIndex::Row *LookUpZIP33xe4::runFirst(Query which)
{
    const ZipIndex &x = table();
    ++m_queries;
    if (which == Query::ByCityArea)
        return x.firstByCityArea(City, Area);
    return x.firstByArea1(Area1);
}

void LookUpZIP33xe4::setRow(qint32 i)
{
    const ZipIndex &x = table();
    const ZipIndex::Row &r = x.row(i);
    m_row.ZIPCODE = x.code(r);
    m_row.CMP_LABLE = r.label.isNull() ? QString() : QString(r.label);
    m_row.NO_BGN = r.NO_BGN;
    m_row.NO_END = r.NO_END;
    m_row.NO_BGN1 = r.NO_BGN1;
    m_row.NO_END1 = r.NO_END1;
    m_row.LANE = r.LANE;
    m_row.LANE1 = r.LANE1;
    m_row.ALLEY = r.ALLEY;
    m_row.ALLEY1 = r.ALLEY1;
    m_row.EVEN = r.EVEN;
    m_rowid = r.rowid;
}

namespace {

ZipExplanation::Decision decisionOf(const ZipIndex &x, qint32 row, bool lone)
{
    const ZipIndex::Row &r = x.row(row);
    const ZipIndex::Road &road = x.road(r.road);
    const ZipIndex::District &d = x.district(road.district);
    ZipExplanation::Decision e;
    e.city = d.city;
    e.area = d.area;
    e.road = road.stored;
    e.row.ZIPCODE = x.code(r);
    e.row.CMP_LABLE = r.label.isNull() ? QString() : QString(r.label);
    e.row.NO_BGN = r.NO_BGN;
    e.row.NO_END = r.NO_END;
    e.row.NO_BGN1 = r.NO_BGN1;
    e.row.NO_END1 = r.NO_END1;
    e.row.LANE = r.LANE;
    e.row.LANE1 = r.LANE1;
    e.row.ALLEY = r.ALLEY;
    e.row.ALLEY1 = r.ALLEY1;
    e.row.EVEN = r.EVEN;
    e.rowid = r.rowid;
    e.lone = lone;
    return e;
}

} // namespace

QString LookUpZIP33xe4::decide(std::span<const qint32> rows)
{
    const ZipIndex &x = table();
    if (rows.size() == 1) { // exactly one row: its code, whatever its rule says
        setRow(rows.front());
        if (m_explain)
            m_explain->decisions = {decisionOf(x, rows.front(), true)};
        return m_row.ZIPCODE;
    }
    for (qint32 i : rows) {
        const ZipIndex::Row &r = x.row(i);
        if (detail::matchRule(r.label, r, *this)) {
            setRow(i);
            if (m_explain)
                m_explain->decisions = {decisionOf(x, i, false)};
            return m_row.ZIPCODE;
        }
    }
    setRow(rows.back()); // the query stands on its last row
    return {};
}

void LookUpZIP33xe4::ParseAddress(const QString &address)
{
    parseAddress(address, *this);
}

bool LookUpZIP33xe4::MatchScopeRule() const
{
    return matchScopeRule(m_row, *this);
}

QString LookUpZIP33xe4::LookUpAddress(const QString &address)
{
    ParseAddress(address);
    std::span<const qint32> rows = run(Query::ByCityAreaRoad);
    if (rows.empty()) {
        rows = run(Query::ByArea1Road);
        if (rows.empty()) {
            // a road stored without its last character (段, 路, …)
            Road.chop(1);
            rows = run(Query::ByArea1Road);
            if (rows.empty()) {
                Road = Road2;
                rows = run(Query::ByArea1Road);
                if (rows.empty())
                    return {};
            }
        }
    }
    return decide(rows);
}

QString LookUpZIP33xe4::LookUpWithoutPlaceNames(const QString &address)
{
    // A place name the parser left glued to the road is cut from the address.
    QString shortened = address;
    for (const QString &name : {City, Area, Area1}) {
        if (!name.isEmpty() && Road.contains(name)) {
            const qsizetype at = shortened.indexOf(name);
            if (at >= 0)
                shortened.remove(at, name.size());
        }
    }
    return LookUpAddress(shortened);
}

QString LookUpZIP33xe4::LookUpThreeDigit()
{
    const bool cityDistrict = City.size() >= 3 && City.at(2) == u'市';
    const ZipIndex::Row *r = runFirst(cityDistrict ? Query::ByCityArea : Query::ByArea1);
    return r ? table().code(*r).left(3) : QString();
}

// ---------------------------------------------------------------------------
// Reading by the table's place names and roads

namespace {

struct Places {
    std::vector<qint32> districts; // the places the address may stand for
    bool districtWritten = false;  // a district or township was named (not only a city)
    qsizetype roadFrom = 0;        // where the road begins
    QString writtenCode;           // an old code written in front
    // A district written without its ending (臺北市大安忠孝東路) is only
    // taken when a road of it follows; else the city alone is read.
    // Also where a district named in full after its city has no road
    // written (臺南市東山市場: the road 東山市場 of 東山區), the city alone.
    std::vector<qint32> cityDistricts;
    qsizetype cityEnd = -1;
    bool stemOnly = false;
    // A word after the city that ends like a district but is none of the
    // city's (關三鎮 for 關山鎮): where the road follows it, the districts
    // one character away, else any district of the city.
    qsizetype misspeltFrom = -1, misspeltEnd = -1;
    std::vector<qint32> nearDistricts;
};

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
        for (int section = 1; section <= 12; ++section) {
            const QString key = rest.left(name).toString() + QString::number(section) + u'段';
            const ZipIndex::RoadMatch m = x.longestRoad(d, key);
            if (m.length == key.size()) {
                for (qint32 r : m.roads)
                    p.roads.append(r);
            }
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

} // namespace

namespace {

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

namespace {

// Every place and road the address may stand for, with how well it reads
// (rank, lower is better) and the row that decides its code.
struct Found {
    qint32 district = 0;
    qint32 road = 0;
    qint32 row = -1;
    bool lone = false;
    bool byVillage = false;
    int rank = 0;
    qsizetype length = 0;
    AddressParts parts;
    QString code;
};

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

} // namespace

struct LookUpZIP33xe4::Reading {
    enum Kind { NoPlace, PlaceOnly, RoadFound } kind = NoPlace;
    QString code;
    AddressParts parts;
    bool hasParts = false;
};

LookUpZIP33xe4::Reading LookUpZIP33xe4::readByPlaces(const QString &t)
{
    Reading out;
    const ZipIndex &x = table();
    Places p;
    QString rest;
    const PlaceReader reader(x, t);
    if (!reader.read(p)) {
        // a name or other words before the address (王小明 高市前鎮區…, 林小姐、大里區…):
        // the first place after them from which a road reads
        bool placed = false;
        for (qsizetype j = 1; !placed && j + 2 < t.size() && j <= 30; ++j) {
            Places q;
            if (!reader.readAt(j, q))
                continue;
            Places tried = q;
            if (!readRoads(x, tried, t, rest, m_queries).empty()) {
                p = std::move(q);
                placed = true;
            }
        }
        if (!placed)
            return out;
    }
    out.kind = Reading::PlaceOnly;
    std::vector<Found> found = readRoads(x, p, t, rest, m_queries);
    auto bestRank = [](const std::vector<Found> &f) {
        int best = INT_MAX;
        for (const Found &e : f)
            best = std::min(best, e.rank);
        return best;
    };
    // The city alone, where the district read has no such road; where the
    // district was only a stem (臺中市太平八街), also where the city reads
    // the road better (太平八街, not 八街 filed under a village of 太平區).
    if (p.cityEnd >= 0 && (found.empty() || (p.stemOnly && bestRank(found) > 0))) {
        Places city = p;
        city.districts = std::move(city.cityDistricts);
        city.roadFrom = city.cityEnd;
        city.districtWritten = false;
        QString cityRest;
        std::vector<Found> byCity = readRoads(x, city, t, cityRest, m_queries);
        if (!byCity.empty() && (found.empty() || bestRank(byCity) < bestRank(found))) {
            p = std::move(city);
            found = std::move(byCity);
            rest = std::move(cityRest);
        }
    }
    if (found.empty() && p.misspeltEnd >= 0) {
        // a misspelt district: the road after it, in the districts it is near, else in the city
        const std::vector<qint32> city = p.districts;
        p.roadFrom = p.misspeltEnd;
        if (!p.nearDistricts.empty()) {
            p.districts = p.nearDistricts;
            p.districtWritten = true;
            found = readRoads(x, p, t, rest, m_queries);
        }
        if (found.empty()) {
            p.districts = city;
            p.districtWritten = false;
            found = readRoads(x, p, t, rest, m_queries);
        }
        if (!found.empty() && m_explain)
            m_explain->notes << QStringLiteral("區名有誤：%1").arg(t.mid(p.misspeltFrom, p.misspeltEnd - p.misspeltFrom));
    }
    explainPlaces(x, p.districts);
    if (found.empty()) {
        QStringList threes;
        if (p.districtWritten) {
            for (qint32 d : p.districts)
                threes << x.district(d).threeDigit;
        }
        out.code = commonThree(threes);
        if (!out.code.isEmpty() && !x.knownDistrictCode(out.code))
            out.code.clear();
        if (m_explain)
            m_explain->notes << QStringLiteral("在表中找不到路名：%1").arg(rest);
        return out;
    }
    out.kind = Reading::RoadFound;

    // The readings that read best: the lowest rank, then the longest road.
    // Between places that still differ, an old code written in front decides.
    const bool anyCode = std::any_of(found.begin(), found.end(), [](const Found &f) { return !f.code.isEmpty(); });
    if (anyCode)
        std::erase_if(found, [](const Found &f) { return f.code.isEmpty(); });
    const int best = std::min_element(found.begin(), found.end(), [](const Found &a, const Found &b) {
                         return a.rank < b.rank;
                     })->rank;
    std::erase_if(found, [best](const Found &f) { return f.rank > best; });
    const qsizetype longest = std::max_element(found.begin(), found.end(), [](const Found &a, const Found &b) {
                                  return a.length < b.length;
                              })->length;
    std::erase_if(found, [longest](const Found &f) { return f.length < longest; });
    QStringList codes;
    for (const Found &f : found) {
        if (!f.code.isEmpty() && !codes.contains(f.code))
            codes << f.code;
    }
    if (codes.size() > 1 && p.writtenCode.size() >= 3) {
        const QString three = p.writtenCode.left(3);
        QStringList written;
        for (const QString &c : codes) {
            if (c.startsWith(three))
                written << c;
        }
        if (!written.isEmpty() && written.size() < codes.size()) {
            if (m_explain)
                m_explain->notes << QStringLiteral("前面寫的郵遞區號 %1 選定 %2").arg(p.writtenCode, written.join(u'、'));
            codes = written;
            std::erase_if(found, [&](const Found &f) { return !codes.contains(f.code); });
        }
    }

    auto adopt = [&](const Found &f) {
        const ZipIndex::District &d = x.district(f.district);
        out.parts = f.parts;
        out.parts.City = d.city;
        out.parts.Area = d.area.endsWith(u'區') ? d.area : QString();
        out.parts.Area1 = d.area1;
        out.parts.Road = x.road(f.road).stored;
        out.hasParts = true;
    };
    if (m_explain) {
        m_explain->decisions.clear();
        for (const Found &f : found) {
            if (f.row >= 0)
                m_explain->decisions.push_back(decisionOf(x, f.row, f.lone));
            if (f.byVillage)
                m_explain->notes << QStringLiteral("此路在表中列於村里之下：%1").arg(x.road(f.road).stored);
        }
    }
    if (codes.size() == 1) {
        adopt(found.front());
        setRow(found.front().row);
        out.code = codes.first();
        return out;
    }
    if (codes.size() > 1) {
        out.code = commonThree(codes);
        if (m_explain)
            m_explain->notes << QStringLiteral("多處的投遞範圍含此門牌（%1），無法判定").arg(codes.join(u'、'));
        return out;
    }
    // roads found, but no scope holds the house: their district's three digits
    QStringList threes;
    for (const Found &f : found) {
        QStringList ofRoad;
        for (qint32 i : x.rowsOf(x.road(f.road)))
            ofRoad << x.code(x.row(i));
        QString three = commonThree(ofRoad);
        if (three.isEmpty() || !x.knownDistrictCode(three))
            three = x.district(f.district).threeDigit;
        threes << three;
    }
    out.code = commonThree(threes);
    if (!out.code.isEmpty() && !x.knownDistrictCode(out.code))
        out.code.clear();
    const bool one = std::all_of(found.begin(), found.end(), [&](const Found &f) {
        return f.district == found.front().district && f.road == found.front().road;
    });
    if (one)
        adopt(found.front());
    if (m_explain)
        m_explain->notes << QStringLiteral("路名在表中，但沒有投遞範圍含此門牌");
    return out;
}

void LookUpZIP33xe4::explainPlaces(const ZipIndex &x, const std::vector<qint32> &districts)
{
    if (!m_explain || districts.size() < 2)
        return;
    QStringList names;
    for (qint32 d : districts)
        names << describe(x.district(d));
    if (names.size() > 8)
        names = names.mid(0, 8) << QStringLiteral("…");
    m_explain->notes << QStringLiteral("地名可指 %1 處：%2").arg(districts.size()).arg(names.join(u'、'));
}

QString LookUpZIP33xe4::LookUpByKnownPlaces(const QString &address)
{
    const Reading r = readByPlaces(normalizeAddressText(address));
    if (r.hasParts)
        static_cast<AddressParts &>(*this) = r.parts;
    return r.code;
}

QString LookUpZIP33xe4::lookUp(const QString &address)
{
    const QString text = normalizeAddressText(address);
    if (m_explain)
        m_explain->normalized = text;
    Reading reading = readByPlaces(text);
    if (reading.kind == Reading::RoadFound) {
        if (m_explain)
            m_explain->reading = QStringLiteral("地名與路名（由郵遞區號表）");
        if (reading.hasParts)
            static_cast<AddressParts &>(*this) = reading.parts;
        else
            clear();
        return reading.code;
    }

    // The keyword parser on the text without its floor part.
    if (m_explain) {
        m_explain->reading = QStringLiteral("關鍵字");
        m_explain->decisions.clear();
    }
    qint32 floor = 0;
    const QString keywords = withoutFloorPart(text, &floor);
    QString r = LookUpAddress(keywords);
    if (r.isEmpty())
        r = LookUpWithoutPlaceNames(keywords);
    Floor = floor;
    if (zipStatus(r) == ZipStatus::Full && table().knownDistrictCode(QStringView(r).left(3))
        && (reading.code.isEmpty() || r.startsWith(reading.code)))
        return r;
    if (m_explain)
        m_explain->decisions.clear();
    if (!reading.code.isEmpty()) {
        if (m_explain)
            m_explain->reading = QStringLiteral("地名（由郵遞區號表）");
        if (reading.hasParts)
            static_cast<AddressParts &>(*this) = reading.parts;
        return reading.code;
    }
    return LookUpThreeDigit();
}

QString LookUpZIP33xe4::GetZipCode(const QString &address)
{
    return lookUp(address);
}

QString LookUpZIP33xe4::GetZipCode(const QString &address, Prompt &prompt)
{
    const QString r = GetZipCode(address);
    if (r.isEmpty())
        prompt.info(notFoundMessage());
    return r;
}

ZipExplanation LookUpZIP33xe4::explain(const QString &address)
{
    ZipExplanation e;
    e.address = address;
    m_explain = &e;
    try {
        e.code = lookUp(address);
    } catch (...) {
        m_explain = nullptr;
        throw;
    }
    m_explain = nullptr;
    e.status = zipStatus(e.code);
    e.parts = *this;
    // the post office's own words for the rows that decided
    if (m_db && !e.decisions.empty() && m_db->hasColumn(QStringLiteral("RALL1"), QStringLiteral("SCOOP"))) {
        for (ZipExplanation::Decision &d : e.decisions) {
            const QVariant v = m_db->scalar(QStringLiteral("select SCOOP from RALL1 where rowid = ?"), {{{}, d.rowid}});
            d.scope = v.toString().simplified();
        }
    }
    return e;
}

QString LookUpZIP33xe4::notFoundMessage()
{
    return QStringLiteral("查無此地址的郵遞區號，請確認地址是否正確!");
}

std::vector<QString> lookUpMany(const std::shared_ptr<const ZipIndex> &index, const std::vector<QString> &addresses,
                                int threads)
{
    std::vector<QString> out(addresses.size());
    const size_t n = addresses.size();
    const size_t workers = std::clamp<size_t>(size_t(std::max(threads, 1)), 1, std::max<size_t>(1, n));
    auto work = [&](size_t from, size_t to) {
        LookUpZIP33xe4 zip(index);
        for (size_t i = from; i < to; ++i)
            out[i] = zip.GetZipCode(addresses[i]);
    };
    if (workers == 1) {
        work(0, n);
        return out;
    }
    std::vector<std::thread> pool;
    for (size_t w = 1; w < workers; ++w)
        pool.emplace_back(work, n * w / workers, n * (w + 1) / workers);
    work(0, n / workers);
    for (std::thread &t : pool)
        t.join();
    return out;
}

} // namespace veldrin::address
