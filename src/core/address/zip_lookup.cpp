/*
 * Finds the postal code of a written address in the in-memory index. lookUp() normalizes the text
 * and first reads places and roads by the names in the table (readByPlaces); where no road is
 * found it falls back to the keyword parser and the keyed queries, and last to three digits. The
 * object is itself the parsed address: parsing fills its parts, the queries take their keys from
 * them, and the rules are matched against them. So a lookup changes the object, and each thread
 * needs its own, while the index can be shared. During explain(), m_explain points at the
 * explanation that the steps fill in as they go.
 */
#include "zip_lookup.h"

#include "delivery_scope.h"
#include "scope_rule.h"
#include "zip_reading.h"

#include "core/common/prompt.h"
#include "core/data/database.h"

#include <QDir>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <climits>
#include <functional>
#include <thread>

namespace veldrin::address {

using namespace reading;

// An empty CMP_LABLE becomes a null QChar, the form ZipIndex::Row::label has, so the rule matcher
// sees table rows and index rows alike.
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
    // Only the length counts: "100" is ThreeDigit and "100001" is Full.
    return code.size() <= 3 ? ZipStatus::ThreeDigit : ZipStatus::Full;
}

// Only the address of the database is kept, so it must outlive this object.
LookUpZIP33xe4::LookUpZIP33xe4(const Database &zipDatabase) : m_db(&zipDatabase) {}

LookUpZIP33xe4::LookUpZIP33xe4(const QString &databaseFolder)
{
    m_owned = std::make_unique<Database>(
        Database::open(QDir(databaseFolder).filePath(zipDatabaseFileName()), Database::Mode::ReadOnly));
    m_db = m_owned.get();
}

// With the index given, table() never goes to a database. The index must not be null.
LookUpZIP33xe4::LookUpZIP33xe4(std::shared_ptr<const ZipIndex> index) : m_index(std::move(index)) {}

LookUpZIP33xe4::~LookUpZIP33xe4() = default;

// The index is fetched on first use, not in the constructor, so the first lookup is the one that
// may take long or throw DbError.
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

// The keys are the current City, Area, Area1 and Road, so the address must be parsed before. The
// returned span points into the index and stays valid as long as the index does.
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

namespace {

// A row of the table in memory with the columns of RALL1.
Rall1Row rall1Of(const ZipIndex &x, const ZipIndex::Row &r)
{
    Rall1Row out;
    out.ZIPCODE = x.code(r);
    // One character is enough, since matchScopeRule() looks at the first character only.
    out.CMP_LABLE = r.label.isNull() ? QString() : QString(r.label);
    out.NO_BGN = r.NO_BGN;
    out.NO_END = r.NO_END;
    out.NO_BGN1 = r.NO_BGN1;
    out.NO_END1 = r.NO_END1;
    out.LANE = r.LANE;
    out.LANE1 = r.LANE1;
    out.ALLEY = r.ALLEY;
    out.ALLEY1 = r.ALLEY1;
    out.EVEN = r.EVEN;
    return out;
}

// `lone` marks a row taken because it was the only one, without its rule being asked. The scope
// stays empty here; explain() fills it from the database.
ZipExplanation::Decision decisionOf(const ZipIndex &x, qint32 row, bool lone)
{
    const ZipIndex::Row &r = x.row(row);
    const ZipIndex::Road &road = x.road(r.road);
    const ZipIndex::District &d = x.district(road.district);
    ZipExplanation::Decision e;
    e.city = d.city;
    e.area = d.area;
    e.road = road.stored;
    e.row = rall1Of(x, r);
    e.rowid = r.rowid;
    e.lone = lone;
    return e;
}

} // namespace

namespace {

// How far a scope lies from a house: 0 inside its bounds, else the distance
// in house numbers to its nearer end; -1 where it is of another lane or
// alley. A scope of the house's own lane or alley is nearer than one of
// the road it branches off (where the lane stands at its number).
double distanceTo(const DeliveryScope &d, const AddressParts &a)
{
    if (d.kind == DeliveryScope::Kind::Unparsed)
        return -1;
    double at = 0;
    double wider = 0;
    if (d.alley > 0 || d.lane > 0 || d.laneMain > 0) {
        if (d.lane != a.Lane)
            return -1;
        if (d.alley == a.Alley) {
            // The sub-number becomes a fraction, so 12之3 is 12.003 and lies between 12 and 13.
            at = a.Number + a.SubNumber / 1000.0;
        } else if (d.alley == 0 && a.Alley > 0) {
            // The scope covers the lane but the house is in an alley of it, so the alley's number
            // is what is compared. The 10000 puts such a scope behind those of the alley itself.
            at = a.Alley;
            wider = 10000;
        } else {
            return -1;
        }
    } else if (a.Lane > 0) {
        // A road scope for a house in a lane: the lane is placed by its number among the houses of
        // the road, again behind scopes of the lane itself.
        at = a.Lane;
        wider = 10000;
    } else if (a.Alley > 0) {
        return -1;
    } else {
        at = a.Number + a.SubNumber / 1000.0;
    }
    // a scope of the other side of the street is farther
    const qint32 side = a.Lane > 0 ? a.Lane : a.Number;
    // The wrong side costs as much as five house numbers: a scope that spans the house but is for
    // the other side scores 5, not 0.
    if ((d.parity == DeliveryScope::Parity::Odd && side % 2 == 0) || (d.parity == DeliveryScope::Parity::Even && side % 2 != 0))
        wider += 5;
    if (d.kind == DeliveryScope::Kind::Whole)
        return wider;
    // An open end lies beyond any house (1e9). An open sub-number counts as .999, so a scope
    // ending there still takes in 12之3 at 12.003.
    auto place = [](const ScopePoint &p) {
        return p.n == kOpenEnd ? 1e9 : double(p.n) + (p.s == kOpenEnd ? 0.999 : p.s / 1000.0);
    };
    const double lo = place(d.lo), hi = place(d.hi);
    // With bounds 10 to 20, a house at 23 is 3 away, one at 8 is 2 away and one at 15 is at 0,
    // each plus what `wider` adds.
    return wider + (at < lo ? lo - at : at > hi ? at - hi : 0);
}

// The rows nearest the house, one per scope, at most six, in table order.
std::vector<ZipExplanation::Decision> nearestRows(const Database &db, std::vector<ZipExplanation::Decision> rows,
                                                         const AddressParts &house)
{
    std::vector<std::pair<double, ZipExplanation::Decision>> scored;
    QSet<QString> scopes;
    for (ZipExplanation::Decision &d : rows) {
        // This is one query per row, which is why it is left to explain() and not done in a plain
        // lookup.
        d.scope = db.scalar(QStringLiteral("select SCOOP from RALL1 where rowid = ?"), {{{}, d.rowid}}).toString();
        const QString key = d.city + d.area + d.road + d.scope;
        if (scopes.contains(key))
            continue; // the other rule rows of one scope
        scopes.insert(key);
        const double distance = distanceTo(parseDeliveryScope(d.scope), house);
        if (distance >= 0) {
            d.scope = d.scope.simplified();
            scored.emplace_back(distance, d);
        }
    }
    // The stable sort keeps rows of equal distance in the order they came, so the cut at six gives
    // the same rows each time. The sort by rowid after it only restores the table order of those
    // kept.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    if (scored.size() > 6)
        scored.resize(6);
    std::sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.second.rowid < b.second.rowid; });
    std::vector<ZipExplanation::Decision> out;
    for (auto &s : scored)
        out.push_back(std::move(s.second));
    return out;
}

} // namespace

void LookUpZIP33xe4::setRow(qint32 i)
{
    const ZipIndex &x = table();
    const ZipIndex::Row &r = x.row(i);
    m_row = rall1Of(x, r);
    m_rowid = r.rowid;
}

// Takes the first row, in table order, whose rule holds the house, so the order of `rows` matters.
// The span must not be empty, because its last row is read when none matches. An empty result
// means rows were found but none fits.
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

// Tries ever looser keys and stops at the first query that gives rows: city, area and road; then
// Area1 with the road; then the road less its last character; then Road2. Rows that match no rule
// do not lead to a looser key. Road keeps the form of the last try, so later steps see that one
// and not what the parser wrote.
QString LookUpZIP33xe4::LookUpAddress(const QString &address)
{
    parseAddress(address, *this);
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
    // City, Area, Area1 and Road are what the previous LookUpAddress() left, so this must run
    // after it. The list holds copies of the names, and only the first occurrence of each is cut.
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
    // A name such as 臺北市, with 市 as its third character, is looked up by city and area; anything
    // else goes by Area1. The size test guards at(2).
    const bool cityDistrict = City.size() >= 3 && City.at(2) == u'市';
    const ZipIndex::Row *r = runFirst(cityDistrict ? Query::ByCityArea : Query::ByArea1);
    return r ? table().code(*r).left(3) : QString();
}


// The kind decides how lookUp() goes on: RoadFound ends the lookup even when the code is empty,
// while the other two lead to the keyword parser.
struct LookUpZIP33xe4::Reading {
    enum Kind { NoPlace, PlaceOnly, RoadFound } kind = NoPlace;
    QString code;
    AddressParts parts;
    bool hasParts = false;
};

// Works in two halves: first the places and the roads that can follow them are collected in
// `found`, trying wider or corrected places where that fails; then `found` is narrowed until one
// code is left or only three digits can be given.
LookUpZIP33xe4::Reading LookUpZIP33xe4::readByPlaces(const QString &t)
{
    Reading out;
    const ZipIndex &x = table();
    Places p;
    QString rest;
    std::vector<Found> found;
    if (readPlaces(x, t, p)) {
        found = readRoads(x, p, t, rest, m_queries);
    } else {
        // a name or other words before the address (王小明 高市前鎮區…, 林小姐、大里區…):
        // the first place after them from which a road reads
        bool placed = false;
        // At most 30 characters are skipped, and at least three must remain. A place from which no
        // road reads is passed over, since a personal name can contain a place name.
        for (qsizetype j = 1; !placed && j + 2 < t.size() && j <= 30; ++j) {
            Places q;
            if (!readPlacesAt(x, t, j, q))
                continue;
            found = readRoads(x, q, t, rest, m_queries);
            if (!found.empty()) {
                p = std::move(q);
                placed = true;
            }
        }
        if (!placed)
            return out;
    }
    out.kind = Reading::PlaceOnly;
    auto bestRank = [](const std::vector<Found> &f) {
        // An empty list keeps INT_MAX and so loses to any reading; a lower rank is better.
        int best = INT_MAX;
        for (const Found &e : f)
            best = std::min(best, e.rank);
        return best;
    };
    // The city alone, where the district read has no such road; where the
    // district was only a stem (臺中市太平八街), also where the city reads
    // the road better (太平八街, not 八街 filed under a village of 太平區).
    if (p.cityEnd >= 0 && (found.empty() || (p.stemOnly && bestRank(found) > 0))) {
        // Works on a copy, so the district reading stays whole if the city reads no better. On
        // equal rank the district reading is kept.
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
            // Without a written district the branch for missing roads below gives no three digits,
            // as a city alone does not settle them.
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
    // Readings without a code go before the ranking; otherwise one with a better rank could push
    // out a reading that does have a code.
    if (anyCode)
        std::erase_if(found, [](const Found &f) { return f.code.isEmpty(); });
    // `found` is not empty here, and each cut keeps the reading that set its limit, so front()
    // stays valid further down.
    const int best = std::min_element(found.begin(), found.end(), [](const Found &a, const Found &b) {
                         return a.rank < b.rank;
                     })->rank;
    std::erase_if(found, [best](const Found &f) { return f.rank > best; });
    const qsizetype longest = std::max_element(found.begin(), found.end(), [](const Found &a, const Found &b) {
                                  return a.length < b.length;
                              })->length;
    std::erase_if(found, [longest](const Found &f) { return f.length < longest; });
    QStringList codes;
    bool floorUncovered = false;
    for (const Found &f : found) {
        if (!f.code.isEmpty() && !codes.contains(f.code))
            codes << f.code;
        floorUncovered = floorUncovered || f.floorUncovered;
    }
    // The written code only chooses among codes already found and is never returned itself. With
    // codes from 100 and 220 and 10058 written in front, those starting with 100 stay. If it fits
    // all or none, it settles nothing and is ignored.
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
            // The readings are cut along with the codes, so that front() and the explanation speak
            // only of the codes kept.
            std::erase_if(found, [&](const Found &f) { return !codes.contains(f.code); });
        }
    }

    // Takes the house from the reading but the place and road names from the table, so the parts
    // show the stored spelling. Area is filled only for names ending in 區; Area1 is filled in
    // either case.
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
    const bool floorOpen = std::any_of(found.begin(), found.end(), [](const Found &f) { return f.floorOpen; });
    // One code is not enough when some floor is uncovered: the unwritten floor might be one the
    // table does not hold, so only three digits are given then.
    if (codes.size() == 1 && !floorUncovered) {
        adopt(found.front());
        setRow(found.front().row);
        out.code = codes.first();
        return out;
    }
    if (!codes.isEmpty()) {
        out.code = commonThree(codes);
        // Parts are adopted only when all readings name the same road; otherwise front() would be
        // an arbitrary choice, and lookUp() clears the parts.
        const bool oneRoad = std::all_of(found.begin(), found.end(), [&](const Found &f) {
            return f.district == found.front().district && f.road == found.front().road;
        });
        if (oneRoad)
            adopt(found.front());
        if (m_explain) {
            if (floorOpen)
                m_explain->notes << QStringLiteral("未寫樓層，此門牌各樓層的郵遞區號不同（%1%2），無法判定")
                                        .arg(codes.join(u'、'),
                                             floorUncovered ? QStringLiteral("，有些樓層表中沒有") : QString());
            else
                m_explain->notes << QStringLiteral("多處的投遞範圍含此門牌（%1），無法判定").arg(codes.join(u'、'));
        }
        return out;
    }
    // roads found, but no scope holds the house: their district's three digits
    QStringList threes;
    for (const Found &f : found) {
        // The road's own codes are asked before the district's, as they say more about this road.
        // The district's digits step in where the road's codes give no known district code.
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
    if (m_explain) {
        m_explain->notes << QStringLiteral("路名在表中，但沒有投遞範圍含此門牌");
        // every row of the roads; explain() keeps the nearest
        m_explain->nearest.clear();
        for (const Found &f : found) {
            for (qint32 i : x.rowsOf(x.road(f.road)))
                m_explain->nearest.push_back(decisionOf(x, i, false));
        }
        // Kept apart from the parts, which may stay empty when several roads were found;
        // nearestRows() still needs a house to measure from.
        m_uncoveredHouse = found.front().parts;
    }
    return out;
}

void LookUpZIP33xe4::explainPlaces(const ZipIndex &x, const std::vector<qint32> &districts)
{
    if (!m_explain || districts.size() < 2)
        return;
    QStringList names;
    for (qint32 d : districts)
        names << describe(x.district(d));
    // At most eight names are listed, but the note gives the full number of places.
    if (names.size() > 8)
        names = names.mid(0, 8) << QStringLiteral("…");
    m_explain->notes << QStringLiteral("地名可指 %1 處：%2").arg(districts.size()).arg(names.join(u'、'));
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
        // The assignment goes through the base type, so only the address parts are replaced; the
        // index, the database and the query count stay.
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
    // Stored after the parses, which write to the same parts from a text that no longer has the
    // floor.
    Floor = floor;
    // The keyword result counts only if it is a full code of a known district and does not
    // contradict the places read: with 220 from the places, a code starting with 100 is dropped
    // and 220 is returned.
    if (zipStatus(r) == ZipStatus::Full && table().knownDistrictCode(QStringView(r).left(3))
        && (reading.code.isEmpty() || r.startsWith(reading.code)))
        return r;
    // The decision belonged to the keyword result just rejected and would explain a code that is
    // not returned.
    if (m_explain)
        m_explain->decisions.clear();
    if (!reading.code.isEmpty()) {
        if (m_explain)
            m_explain->reading = QStringLiteral("地名（由郵遞區號表）");
        if (reading.hasParts)
            static_cast<AddressParts &>(*this) = reading.parts;
        return reading.code;
    }
    // Nothing came from the places, so the names left by the last keyword parse are used.
    return LookUpThreeDigit();
}

QString LookUpZIP33xe4::GetZipCode(const QString &address)
{
    return lookUp(address);
}

QString LookUpZIP33xe4::GetZipCode(const QString &address, Prompt &prompt)
{
    const QString r = GetZipCode(address);
    // A three-digit result counts as found, so the message appears only for an empty one.
    if (r.isEmpty())
        prompt.info(notFoundMessage());
    return r;
}

ZipExplanation LookUpZIP33xe4::explain(const QString &address)
{
    ZipExplanation e;
    e.address = address;
    // The pointer is to a local, so it is reset on both ways out; left set, the next plain lookup
    // would write into a dead object.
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
    // the post office's own words for the rows that decided, and the rows
    // nearest a house no row holds
    const bool scopes = m_db && m_db->hasColumn(QStringLiteral("RALL1"), QStringLiteral("SCOOP"));
    if (scopes) {
        for (ZipExplanation::Decision &d : e.decisions) {
            const QVariant v = m_db->scalar(QStringLiteral("select SCOOP from RALL1 where rowid = ?"), {{{}, d.rowid}});
            d.scope = v.toString().simplified();
        }
    }
    // With a full code, or without the SCOOP column, the collected rows are dropped, since their
    // distance can be worked out only from the scope text.
    e.nearest = scopes && e.status != ZipStatus::Full ? nearestRows(*m_db, std::move(e.nearest), m_uncoveredHouse)
                                                       : std::vector<ZipExplanation::Decision>();
    return e;
}

QString LookUpZIP33xe4::notFoundMessage()
{
    return QStringLiteral("查無此地址的郵遞區號，請確認地址是否正確!");
}

// Results keep the order of the addresses. Each worker has its own LookUpZIP33xe4, as a lookup
// changes the object, and writes only its own slice of `out`, so no lock is needed.
std::vector<QString> lookUpMany(const std::shared_ptr<const ZipIndex> &index, const std::vector<QString> &addresses,
                                int threads)
{
    std::vector<QString> out(addresses.size());
    const size_t n = addresses.size();
    // Zero or negative `threads` gives one worker, and there are never more workers than
    // addresses: 8 threads for 3 addresses make 3. An empty list gives one worker with nothing to
    // do.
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
    // The slices meet without gap or overlap even when n does not divide evenly: 10 addresses for
    // 3 workers give 0–3, 3–6 and 6–10. The first slice is left for the calling thread.
    for (size_t w = 1; w < workers; ++w)
        pool.emplace_back(work, n * w / workers, n * (w + 1) / workers);
    work(0, n / workers);
    // The threads use `out`, `addresses` and `work` by reference, so all must be joined before the
    // function returns.
    for (std::thread &t : pool)
        t.join();
    return out;
}

} // namespace veldrin::address
