#include "zip_lookup.h"

#include "zip_database.h"

#include "core/common/prompt.h"
#include "core/data/database.h"

#include <QDir>
#include <QSqlError>

namespace veldrin::address {

namespace {

bool odd(qint32 v)
{
    return (v & 1) != 0;
}

bool within(qint32 v, qint32 lo, qint32 hi)
{
    return lo <= v && v <= hi;
}

} // namespace

bool matchScopeRule(const Rall1Row &r, const AddressParts &a)
{
    const qint32 N = a.Number, S = a.SubNumber, L = a.Lane, A = a.Alley;
    // P: the lane's parity when a lane is given, else the house number's.
    const bool pOdd = odd(L > 0 ? L : N);
    const bool pEven = !pOdd;

    auto test5 = [&] { return L > 0 ? within(L, r.NO_BGN, r.NO_END) : within(N, r.NO_BGN, r.NO_END); };
    auto test8 = [&] {
        return N == r.NO_END ? (r.NO_BGN <= N && S <= r.NO_END1) : within(N, r.NO_BGN, r.NO_END);
    };
    auto testB = [&] {
        return N == r.NO_BGN ? (r.NO_BGN1 <= S && N <= r.NO_END) : (r.NO_BGN < N && N <= r.NO_END);
    };
    auto testN = [&] { return L > 0 ? within(L, r.LANE, r.NO_END) : within(N, r.LANE, r.NO_END); };
    auto testDollar = [&] { return r.LANE == L && r.ALLEY == A && within(N, r.NO_BGN, r.NO_END); };
    auto laneAlleyRange = [&] { return r.LANE == L && within(A, r.ALLEY, r.ALLEY1); };

    const uchar code = r.CMP_LABLE.isEmpty() ? 0 : uchar(r.CMP_LABLE.at(0).unicode() & 0xFF);
    switch (code) {
    case '!':
    case '0':
        return true;
    case '1':
    case 0x40:
        return pOdd;
    case '2':
    case '*':
        return pEven;
    case '+':
        return within(N, r.NO_BGN, r.NO_END);
    case '=':
        return pOdd && within(N, r.NO_BGN, r.NO_END);
    case '[':
        return pEven && within(N, r.NO_BGN, r.NO_END);
    case 0x60:
        return N == r.NO_BGN;
    case '3':
        return N == r.NO_BGN && S == 0;
    case '4':
        return N == r.NO_BGN && S == r.NO_BGN1;
    case '5':
        return test5();
    case '6':
        return pOdd && test5();
    case '7':
        return pEven && test5();
    case '8':
        return test8();
    case '9':
        return pOdd && within(N, r.NO_BGN, r.NO_END) && S <= r.NO_END1;
    case 'A':
        return pEven && (N == r.NO_END ? (r.NO_BGN <= N && S <= r.NO_END1) : (r.NO_BGN <= N && N < r.NO_END));
    case 'B':
        return testB();
    case 'C':
        return odd(N) && testB();
    case 'D':
        return pEven && testB();
    case 'E':
        return N == r.NO_BGN && within(S, r.NO_BGN1, r.NO_END1);
    case 'F':
        if (!pOdd)
            return false;
        if (N == r.NO_BGN)
            return r.NO_BGN1 <= S && N <= r.NO_END;
        if (N == r.NO_END)
            return S == r.NO_END1;
        return r.NO_BGN < N && N < r.NO_END;
    case 'G':
        return pEven && N == r.NO_BGN && N == r.NO_END && within(S, r.NO_BGN1, r.NO_END1);
    case 'H':
        return within(L, r.LANE, r.LANE1);
    case 'I':
        return pOdd && within(L, r.LANE, r.LANE1);
    case 'J':
        return pEven && within(L, r.LANE, r.LANE1);
    case 'K':
        return r.LANE < L && L <= r.LANE1;
    case 'L': {
        bool parity = true;
        if (N > 0)
            parity = r.EVEN == N % 2;
        else if (L > 0)
            parity = r.EVEN == L % 2;
        return parity && (within(N, r.NO_BGN, r.LANE1) || within(L, r.NO_BGN, r.LANE1));
    }
    case 'M':
        return L > 0 ? within(L, r.NO_BGN, r.LANE1) : within(N, r.NO_BGN, r.LANE1);
    case 'N':
        return testN();
    case 'O':
        return pOdd && testN();
    case 'P':
        return pEven && testN();
    case 'W':
        return r.LANE == L;
    case 'X':
        return r.LANE == L && odd(N);
    case 'Y':
        return r.LANE == L && !odd(A > 0 ? A : N);
    case 'Z':
        return r.LANE == L && r.NO_BGN == N;
    case 'a':
        return r.LANE == L && r.NO_BGN == N && r.NO_BGN1 == S;
    case 'b':
        return r.LANE == L && within(N, r.NO_BGN, r.NO_END);
    case 'c':
        return odd(N) && r.LANE == L && within(N, r.NO_BGN, r.NO_END);
    case 'd':
        return pEven && r.LANE == L && within(N, r.NO_BGN, r.NO_END);
    case 'e':
        return r.LANE == L && within(N, r.NO_BGN, r.NO_END) && within(S, r.NO_BGN1, r.NO_END1);
    case 'f':
        return r.LANE == L && (N == r.NO_END ? S == r.NO_END1 : within(N, r.NO_BGN, r.NO_END));
    case 'g':
        return r.LANE == L && !odd(N) && (N == r.NO_END ? S == r.NO_END1 : within(N, r.NO_BGN, r.NO_END));
    case 'j':
        return r.LANE == L && !odd(N) && (N == r.NO_BGN ? S == r.NO_BGN1 : within(N, r.NO_BGN, r.NO_END));
    case 'k':
        return r.LANE == L && N == r.NO_BGN && N == r.NO_END && within(S, r.NO_BGN1, r.NO_END1);
    case 'n':
    case 'q':
        return laneAlleyRange();
    case 'o':
    case 'r':
        return odd(A) && laneAlleyRange();
    case 'p':
    case 's':
        return !odd(A) && laneAlleyRange();
    case 't':
        return r.LANE == L && r.ALLEY == A && within(N, r.NO_BGN, r.NO_END);
    case 'u':
        return odd(A) && r.LANE == L && r.ALLEY <= A;
    case 'v':
        return odd(L) && r.LANE == L && r.ALLEY <= A;
    case '#':
        return r.LANE == L && r.ALLEY == A && r.NO_BGN == N;
    case '$':
        return testDollar();
    case '%':
        return odd(N) && testDollar();
    case '^':
        return !odd(N) && testDollar();
    case '&':
        return r.ALLEY == A;
    case '?':
        return r.LANE == L && r.ALLEY == A && r.EVEN == (odd(N) ? 1 : 2);
    case '_':
        return r.LANE == a.Lin;
    case 0x7C:
        return odd(N) && within(N, r.ALLEY, r.ALLEY1);
    case '~':
        return r.LANE == L && r.ALLEY == A;
    case 0x7F:
        return N == r.NO_BGN && N == r.NO_END && within(S, r.NO_BGN1, r.NO_END1);
    case 0x80:
        return odd(S) && N == r.NO_BGN && N == r.NO_END && within(S, r.NO_BGN1, r.NO_END1);
    default:
        return false;
    }
}

QString zipDatabaseFileName()
{
    return QStringLiteral("Zip33.db");
}

namespace {
// Only the columns the rules read, in a fixed order.
const QString kColumns = QStringLiteral(
    "ZIPCODE, CMP_LABLE, NO_BGN, NO_END, NO_BGN1, NO_END1, LANE, LANE1, ALLEY, ALLEY1, EVEN");
} // namespace

LookUpZIP33xe4::LookUpZIP33xe4(const Database &zipDatabase) : m_db(&zipDatabase)
{
    prepare();
}

LookUpZIP33xe4::LookUpZIP33xe4(const QString &databaseFolder)
{
    m_owned = std::make_unique<Database>(
        Database::open(QDir(databaseFolder).filePath(zipDatabaseFileName()), Database::Mode::ReadOnly));
    m_db = m_owned.get();
    // A page cache larger than the file: a batch then reads every page once.
    // (Holding the read lock or mapping the file would be faster still, but
    // would get in the way of other connections to the same file.)
    m_db->scalar(QStringLiteral("PRAGMA cache_size=-16384"));
    prepare();
}

LookUpZIP33xe4::~LookUpZIP33xe4()
{
    // The queries must go before the connection they run on.
    m_q1 = QSqlQuery();
    m_q2 = QSqlQuery();
    m_q3 = QSqlQuery();
    m_q4 = QSqlQuery();
}

void LookUpZIP33xe4::prepare()
{
    const QSqlDatabase h = m_db->handle();
    const struct {
        QSqlQuery *q;
        QString where;
    } queries[] = {
        {&m_q1, QStringLiteral("CITY = ? and AREA = ? and ROAD = ?")},
        {&m_q2, QStringLiteral("AREA1 = ? and ROAD = ?")},
        {&m_q3, QStringLiteral("AREA1 = ?")},
        {&m_q4, QStringLiteral("CITY = ? and AREA = ?")},
    };
    for (const auto &[q, where] : queries) {
        *q = QSqlQuery(h);
        q->setForwardOnly(true);
        const QString sql = QStringLiteral("select %1 from RALL1 where %2").arg(kColumns, where);
        if (!q->prepare(sql))
            throw DbError(QStringLiteral("郵遞區號資料庫無法查詢"), q->lastError().text(), m_db->path());
    }
}

QSqlQuery &LookUpZIP33xe4::run(Query which)
{
    QSqlQuery *q = nullptr;
    switch (which) {
    case Query::ByCityAreaRoad:
        q = &m_q1;
        q->bindValue(0, City);
        q->bindValue(1, Area);
        q->bindValue(2, Road);
        break;
    case Query::ByArea1Road:
        q = &m_q2;
        q->bindValue(0, Area1);
        q->bindValue(1, Road);
        break;
    case Query::ByArea1:
        q = &m_q3;
        q->bindValue(0, Area1);
        break;
    case Query::ByCityArea:
        q = &m_q4;
        q->bindValue(0, City);
        q->bindValue(1, Area);
        break;
    }
    ++m_queries;
    m_lastRun = which;
    if (!q->exec())
        throw DbError(QStringLiteral("郵遞區號資料庫無法查詢"), q->lastError().text(), m_db->path());
    return *q;
}

void LookUpZIP33xe4::readRow(const QSqlQuery &q)
{
    m_row.ZIPCODE = q.value(0).toString();
    m_row.CMP_LABLE = q.value(1).toString();
    // toInt() of a null value is 0
    m_row.NO_BGN = q.value(2).toInt();
    m_row.NO_END = q.value(3).toInt();
    m_row.NO_BGN1 = q.value(4).toInt();
    m_row.NO_END1 = q.value(5).toInt();
    m_row.LANE = q.value(6).toInt();
    m_row.LANE1 = q.value(7).toInt();
    m_row.ALLEY = q.value(8).toInt();
    m_row.ALLEY1 = q.value(9).toInt();
    m_row.EVEN = q.value(10).toInt();
}

QString LookUpZIP33xe4::decide(QSqlQuery &q)
{
    // The query stands on its first row.
    readRow(q);
    bool more = q.next();
    if (!more) // exactly one row: its code, whatever its rule says
        return m_row.ZIPCODE;
    for (;;) {
        if (MatchScopeRule()) {
            q.finish();
            return m_row.ZIPCODE;
        }
        if (!more)
            return {};
        readRow(q);
        more = q.next();
    }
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
    QSqlQuery *q = &run(Query::ByCityAreaRoad);
    if (!q->next()) {
        q = &run(Query::ByArea1Road);
        if (!q->next()) {
            // a road stored without its last character (段, 路, …)
            const QString whole = Road;
            Road.chop(1);
            q = &run(Query::ByArea1Road);
            if (!q->next()) {
                Road = Road2;
                q = &run(Query::ByArea1Road);
                if (!q->next())
                    return {};
            }
        }
    }
    return decide(*q);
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
    QSqlQuery &q = (City.size() >= 3 && City.at(2) == u'市') ? run(Query::ByCityArea) : run(Query::ByArea1);
    if (!q.next())
        return {};
    const QString code = q.value(0).toString().left(3);
    q.finish();
    return code;
}

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Length of an old postal code written in front: 100, (100), （100）, 100011 …
qsizetype oldCodeLength(QStringView s)
{
    qsizetype i = 0;
    const bool open = !s.isEmpty() && (s[0] == u'(' || s[0] == u'（');
    if (open)
        ++i;
    const qsizetype start = i;
    while (i < s.size() && isAsciiDigit(s[i]))
        ++i;
    if (i - start < 3 || i - start > 6)
        return 0;
    if (i < s.size() && (s[i] == u')' || s[i] == u'）'))
        ++i;
    else if (open)
        return 0;
    return i;
}

// The road as written: everything up to the first number that is not a
// section (忠孝西路1段 stays whole, 中興八巷162巷 ends before 162).
qsizetype roadLength(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size()) {
        if (!isAsciiDigit(s[i])) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < s.size() && isAsciiDigit(s[j]))
            ++j;
        if (j < s.size() && s[j] == u'段') {
            i = j + 1;
            continue;
        }
        break;
    }
    return i;
}

} // namespace

void LookUpZIP33xe4::loadPlaceNames()
{
    PlaceNames p;
    QSqlQuery q(m_db->handle());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select CITY, AREA from Area")))
        throw DbError(QStringLiteral("郵遞區號資料庫無法查詢"), q.lastError().text(), m_db->path());
    while (q.next()) {
        const QString city = q.value(0).toString().trimmed();
        const QString area = q.value(1).toString().trimmed();
        if (city.isEmpty() || area.isEmpty())
            continue;
        QStringList &cities = p.citiesOf[area];
        if (!cities.contains(city))
            cities << city;
        if (!p.cities.contains(city))
            p.cities << city;
        p.longestDistrict = std::max(p.longestDistrict, area.size());
    }
    m_places = std::move(p);
}

QString LookUpZIP33xe4::lookUpRoad(const QString &city, const QString &district, const QString &road,
                                   const AddressParts &numbers)
{
    static_cast<AddressParts &>(*this) = numbers;
    City = city;
    Area = district.endsWith(u'區') ? district : QString();
    Area1 = townshipOf(city, district);
    // the key under which the table stored a road of that name
    Road = storedRoadName(city, district, road);
    Road2.clear();
    QSqlQuery *q = &run(Query::ByCityAreaRoad);
    if (!q->next()) {
        q = &run(Query::ByArea1Road);
        if (!q->next())
            return {};
    }
    return decide(*q);
}

QString LookUpZIP33xe4::LookUpByKnownPlaces(const QString &address)
{
    if (!m_places)
        loadPlaceNames();
    const PlaceNames &places = *m_places;
    const QString text = cleanAddress(address);
    QString names = text; // for matching place names only
    names.replace(u'台', u'臺');

    qsizetype at = oldCodeLength(text);
    QString city;
    for (const QString &c : places.cities) {
        if (QStringView(names).mid(at).startsWith(c)) {
            city = c;
            break;
        }
    }
    at += city.size();
    QString district;
    for (qsizetype n = std::min(places.longestDistrict, names.size() - at); n >= 2 && district.isEmpty(); --n) {
        const auto it = places.citiesOf.constFind(names.mid(at, n));
        if (it != places.citiesOf.cend() && (city.isEmpty() || it->contains(city)))
            district = it.key();
    }
    if (district.isEmpty())
        return {};
    at += district.size();
    const QStringList cities = city.isEmpty() ? places.citiesOf.value(district) : QStringList{city};

    const QString tail = text.mid(at);
    const qsizetype roadEnd = roadLength(tail);
    const QString road = tail.left(roadEnd);
    AddressParts numbers;
    parseAddress(tail.mid(roadEnd), numbers);

    // Codes found in the named district itself, and those found only
    // elsewhere in a city (a district's road query falls back to its city).
    struct Found {
        QStringList codes;
        AddressParts parts;
    } inDistrict, inCity;
    for (const QString &c : cities) {
        QString code;
        // Without its city the parser could not place the district; with it,
        // it reads the rest as it would have.
        if (city.isEmpty())
            code = LookUpAddress(c + district + tail);
        if (code.isEmpty() && !road.isEmpty())
            code = lookUpRoad(c, district, road, numbers);
        if (code.isEmpty())
            continue;
        const bool own = m_lastRun == Query::ByCityAreaRoad || (m_lastRun == Query::ByArea1Road && Area1 != City);
        Found &f = own ? inDistrict : inCity;
        if (!f.codes.contains(code)) {
            f.codes << code;
            f.parts = *this;
        }
    }
    // A district that has the road decides; otherwise one city that has it.
    for (const Found *f : {&inDistrict, &inCity}) {
        if (f->codes.size() == 1) {
            static_cast<AddressParts &>(*this) = f->parts;
            return f->codes.first();
        }
        if (!f->codes.isEmpty())
            return {}; // the district's cities disagree
    }

    // No road found: the district's three-digit code, when its cities agree.
    QString threeDigit;
    for (const QString &c : cities) {
        static_cast<AddressParts &>(*this) = numbers;
        City = c;
        Area = district.endsWith(u'區') ? district : QString();
        Area1 = townshipOf(c, district);
        const QString t = LookUpThreeDigit();
        if (t.isEmpty())
            continue;
        if (!threeDigit.isEmpty() && t != threeDigit)
            return {};
        threeDigit = t;
    }
    return threeDigit;
}

QString LookUpZIP33xe4::GetZipCode(const QString &address)
{
    QString r = LookUpAddress(address);
    if (r.isEmpty())
        r = LookUpWithoutPlaceNames(address);
    if (!r.isEmpty())
        return r;
    r = LookUpThreeDigit();
    // Only what the stages above leave without a full code goes further, and
    // a three-digit code is only replaced by a code of the same district.
    const AddressParts stages = *this;
    const QString known = LookUpByKnownPlaces(address);
    if (!known.isEmpty() && (r.isEmpty() || known.startsWith(r)))
        return known;
    static_cast<AddressParts &>(*this) = stages;
    return r;
}

QString LookUpZIP33xe4::GetZipCode(const QString &address, Prompt &prompt)
{
    const QString r = GetZipCode(address);
    if (r.isEmpty())
        prompt.info(notFoundMessage());
    return r;
}

QString LookUpZIP33xe4::notFoundMessage()
{
    return QStringLiteral("查無此地址的郵遞區號，請確認地址是否正確!");
}

} // namespace veldrin::address
