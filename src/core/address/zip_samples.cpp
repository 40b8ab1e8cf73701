#include "zip_samples.h"

#include "address_text.h"
#include "zip_lookup.h"

#include <QHash>
#include <QSet>
#include <optional>

namespace veldrin::address {

namespace {

// A small generator of our own, so the sample is the same on every platform.
class Rng {
public:
    explicit Rng(quint32 seed) : m_state(seed ? seed : 1) {}
    quint32 next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // 0 … n-1
    qint32 below(qint32 n) { return n <= 1 ? 0 : qint32(next() % quint32(n)); }
    qint32 between(qint32 lo, qint32 hi) { return hi <= lo ? lo : lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }

private:
    quint32 m_state;
};

qint32 withParity(qint32 n, DeliveryScope::Parity parity)
{
    if (parity == DeliveryScope::Parity::Odd && (n & 1) == 0)
        return n + 1;
    if (parity == DeliveryScope::Parity::Even && (n & 1) != 0)
        return n + 1;
    return n;
}

std::optional<HouseAddress> pickAddress(const DeliveryScope &d, Rng &rng, QStringList &forms)
{
    using Kind = DeliveryScope::Kind;
    for (int attempt = 0; attempt < 30; ++attempt) {
        QStringList f;
        HouseAddress a;
        a.laneMain = d.laneMain;
        a.lane = d.lane;
        a.alley = d.alley;
        const bool laneLevel = d.alley == 0 && (d.lane > 0 || d.laneMain > 0);
        if (d.kind == Kind::Whole) {
            const qint32 n = withParity(rng.between(1, 300), d.parity);
            const int shape = rng.below(100);
            if (d.onRoad() && shape < 20) {
                a.lane = n;
                a.number = rng.between(1, 60);
                f << QStringLiteral("lane");
                if (rng.chance(40)) {
                    a.alley = rng.between(1, 30);
                    f << QStringLiteral("alley");
                }
            } else if (laneLevel && d.laneMain == 0 && shape < 20) {
                a.alley = withParity(rng.between(1, 40), d.parity);
                a.number = rng.between(1, 60);
                f << QStringLiteral("alley");
            } else {
                a.number = d.onRoad() || d.laneMain > 0 ? n : withParity(rng.between(1, 80), d.parity);
            }
        } else if (d.kind == Kind::Point) {
            a.number = d.lo.n;
            a.sub = d.lo.s;
            if (d.hi.s > d.lo.s && d.laneMain == 0)
                a.sub = rng.between(d.lo.s, std::min<qint32>(d.hi.s, d.lo.s + 5));
        } else {
            const qint32 top = d.hi.n == kOpenEnd ? d.lo.n + 200 : d.hi.n;
            const qint32 n = withParity(rng.between(std::max<qint32>(d.lo.n, 1), top), d.parity);
            const int shape = rng.below(100);
            if (d.onRoad() && shape < 25) {
                a.lane = n;
                a.number = rng.between(1, 60);
                f << QStringLiteral("lane");
                if (rng.chance(30)) {
                    a.alley = rng.between(1, 30);
                    f << QStringLiteral("alley");
                }
            } else if (laneLevel && d.laneMain == 0 && shape < 20) {
                a.alley = n;
                a.number = rng.between(1, 40);
                f << QStringLiteral("alley");
            } else {
                a.number = n;
                if (d.laneMain == 0 && n == d.lo.n)
                    a.sub = d.lo.s;
                if (d.laneMain == 0 && n == d.hi.n && d.hi.s != kOpenEnd)
                    a.sub = rng.between(a.sub, d.hi.s);
            }
        }
        if (a.lane == 0 && a.alley == 0 && a.sub == 0 && d.laneMain == 0 && rng.chance(15))
            a.sub = rng.between(1, 5);
        if (a.number <= 0 && d.laneMain == 0)
            continue;
        if (scopeContains(d, a)) {
            forms << f;
            return a;
        }
    }
    return std::nullopt;
}

// Chinese numerals as people write small numbers: 五, 十二, 二十一, 一百零五.
QString numerals(qint32 v)
{
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    if (v <= 0 || v > 999)
        return QString::number(v);
    QString s;
    const qint32 h = v / 100, t = (v / 10) % 10, u = v % 10;
    if (h > 0)
        s += digits[h] + QStringLiteral("百");
    if (t > 0)
        s += (t == 1 && h == 0 ? QString() : QString(digits[t])) + QStringLiteral("十");
    else if (h > 0 && u > 0)
        s += u'零';
    if (u > 0)
        s += digits[u];
    return s;
}

QString withFullWidthDigits(QString s)
{
    for (QChar &c : s) {
        if (c.unicode() >= u'0' && c.unicode() <= u'9')
            c = QChar(char16_t(0xFF10 + (c.unicode() - u'0')));
    }
    return s;
}

QString withFullWidthForms(QString s)
{
    for (QChar &c : s) {
        const char16_t u = c.unicode();
        if (u > 0x20 && u < 0x7F)
            c = QChar(char16_t(u + 0xFEE0));
    }
    return s;
}

// A village written in front of a road: 2 to 4 characters ending in 里 or
// 村, followed by a name of at least two characters (美村路 is a road).
qsizetype villageLength(const QString &road)
{
    for (qsizetype k = 2; k <= 4 && k + 1 < road.size(); ++k) {
        if (road[k - 1] == u'里' || road[k - 1] == u'村') {
            for (qsizetype i = 0; i < k; ++i) {
                if (road[i].isDigit())
                    return 0;
            }
            static const QString roadEnds = QStringLiteral("路街巷段弄道");
            return roadEnds.contains(road[k]) ? 0 : k;
        }
    }
    return 0;
}

QString key(const QString &city, const QString &area, const QString &road = QString())
{
    return city + u'|' + area + u'|' + road;
}

QString commonThree(const QStringList &codes)
{
    if (codes.isEmpty())
        return {};
    const QString first = codes.first().left(3);
    for (const QString &c : codes) {
        if (!c.startsWith(first))
            return {};
    }
    return first;
}

// What the writer of an address may leave out, and what the table then
// offers instead; read from the scope records alone.
struct TableFacts {
    QHash<QString, std::vector<int>> byRoad;      // city|area|road → scopes in file order
    QHash<QString, QSet<QString>> roadsOf;        // city|area| → roads
    QHash<QString, QStringList> citiesOfArea;     // area → cities
    QHash<QString, QStringList> areasOfCity;      // city → areas
    QHash<QString, QStringList> villaged;         // city|area|base → roads with a village in front
    QHash<QString, QStringList> sectioned;        // city|area|base → the roads base一段, base２段, …

    explicit TableFacts(const std::vector<CompiledScope> &scopes)
    {
        for (int i = 0; i < int(scopes.size()); ++i) {
            const ScopeRecord &r = scopes[size_t(i)].record;
            std::vector<int> &list = byRoad[key(r.city, r.area, r.road)];
            list.push_back(i);
            if (list.size() > 1)
                continue;
            roadsOf[key(r.city, r.area)].insert(r.road);
            QStringList &cities = citiesOfArea[r.area];
            if (!cities.contains(r.city))
                cities << r.city;
            QStringList &areas = areasOfCity[r.city];
            if (!areas.contains(r.area))
                areas << r.area;
            if (const qsizetype v = villageLength(r.road))
                villaged[key(r.city, r.area, r.road.mid(v))] << r.road;
            if (const QString base = withoutSection(r.road); !base.isEmpty())
                sectioned[key(r.city, r.area, base)] << r.road;
        }
    }

    // 重慶南路 of 重慶南路一段 (also ２段, 3段); empty when the road has no section.
    static QString withoutSection(const QString &road)
    {
        if (!road.endsWith(u'段'))
            return {};
        qsizetype s = road.size() - 1;
        while (s > 0 && (road[s - 1].isDigit() || isNumeralChar(road[s - 1])))
            --s;
        return s < road.size() - 1 && s >= 2 ? road.left(s) : QString();
    }

    // The roads of a district an address names, written with or without a
    // village: the road as written if the district has it; without a village,
    // the roads filed under villages when the district has no plain one.
    QStringList roadsNamed(const QString &city, const QString &area, const QString &written, bool villageWritten,
                           bool sectionLeftOut = false) const
    {
        const QSet<QString> roads = roadsOf.value(key(city, area));
        if (roads.contains(written))
            return {written};
        if (sectionLeftOut)
            return sectioned.value(key(city, area, written));
        if (villageWritten)
            return {};
        return villaged.value(key(city, area, written));
    }
};

// Where the other names of a city come from.
const QHash<QString, QString> &abbreviations()
{
    static const QHash<QString, QString> a = {
        {QStringLiteral("臺北市"), QStringLiteral("北市")}, {QStringLiteral("臺中市"), QStringLiteral("中市")},
        {QStringLiteral("臺南市"), QStringLiteral("南市")}, {QStringLiteral("高雄市"), QStringLiteral("高市")},
        {QStringLiteral("桃園市"), QStringLiteral("桃市")}, {QStringLiteral("新竹市"), QStringLiteral("竹市")},
        {QStringLiteral("新竹縣"), QStringLiteral("竹縣")}, {QStringLiteral("嘉義市"), QStringLiteral("嘉市")},
        {QStringLiteral("嘉義縣"), QStringLiteral("嘉縣")}, {QStringLiteral("基隆市"), QStringLiteral("基市")},
    };
    return a;
}

// The counties merged into municipalities (2010, 2014), and the districts
// that were the old cities' own (never written under the county).
const QHash<QString, QString> &formerCounties()
{
    static const QHash<QString, QString> c = {
        {QStringLiteral("新北市"), QStringLiteral("臺北縣")}, {QStringLiteral("桃園市"), QStringLiteral("桃園縣")},
        {QStringLiteral("臺中市"), QStringLiteral("臺中縣")}, {QStringLiteral("臺南市"), QStringLiteral("臺南縣")},
        {QStringLiteral("高雄市"), QStringLiteral("高雄縣")},
    };
    return c;
}

bool wasCityDistrict(const QString &city, const QString &area)
{
    static const QSet<QString> old = {
        QStringLiteral("臺中市中區"), QStringLiteral("臺中市東區"), QStringLiteral("臺中市南區"),
        QStringLiteral("臺中市西區"), QStringLiteral("臺中市北區"), QStringLiteral("臺中市北屯區"),
        QStringLiteral("臺中市西屯區"), QStringLiteral("臺中市南屯區"), QStringLiteral("臺南市東區"),
        QStringLiteral("臺南市南區"), QStringLiteral("臺南市北區"), QStringLiteral("臺南市安南區"),
        QStringLiteral("臺南市安平區"), QStringLiteral("臺南市中西區"), QStringLiteral("高雄市鹽埕區"),
        QStringLiteral("高雄市鼓山區"), QStringLiteral("高雄市左營區"), QStringLiteral("高雄市楠梓區"),
        QStringLiteral("高雄市三民區"), QStringLiteral("高雄市新興區"), QStringLiteral("高雄市前金區"),
        QStringLiteral("高雄市苓雅區"), QStringLiteral("高雄市前鎮區"), QStringLiteral("高雄市旗津區"),
        QStringLiteral("高雄市小港區"),
    };
    return old.contains(city + area);
}

// How a written address came about: its text, the forms used, and the
// places (city, district, road) a reader may take it for.
struct Writing {
    QString text;
    QStringList forms;
    QStringList candidates; // city|area|road
    bool laneInNumeralsAllowed = true;
};

QString sectionWritten(const QString &road, Rng &rng, QStringList &forms)
{
    if (!road.endsWith(u'段') || road.size() < 2)
        return road;
    const QChar s = road.at(road.size() - 2);
    int value = -1;
    if (isNumeralChar(s))
        value = chineseNumber(QStringView(&s, 1));
    else if (s.unicode() >= 0xFF10 && s.unicode() <= 0xFF19)
        value = s.unicode() - 0xFF10;
    if (value <= 0 || value >= 10)
        return road;
    const QString head = road.left(road.size() - 2);
    switch (rng.below(3)) {
    case 0:
        forms << QStringLiteral("section 一段");
        return head + numerals(value) + u'段';
    case 1:
        forms << QStringLiteral("section 1段");
        return head + QString::number(value) + u'段';
    default:
        forms << QStringLiteral("section １段");
        return head + fullWidthNumber(value) + u'段';
    }
}

// The house number part: lane, alley, number with sub-number, floor, room.
QStringList numberParts(const HouseAddress &a, bool numeralLanes, bool unicodeBlanks, Rng &rng, QStringList &forms)
{
    QStringList parts;
    auto small = [&](qint32 v, const char *form) {
        if (numeralLanes && v <= 99) {
            forms << QString::fromLatin1(form);
            return numerals(v);
        }
        return QString::number(v);
    };
    if (a.laneMain > 0)
        parts << QStringLiteral("%1之%2巷").arg(a.laneMain).arg(a.lane);
    else if (a.lane > 0)
        parts << small(a.lane, "lane in numerals") + u'巷';
    if (a.alley > 0)
        parts << small(a.alley, "alley in numerals") + u'弄';

    QString number;
    bool noNumberMark = false;
    if (a.number > 0) {
        const QString n = QString::number(a.number);
        if (a.sub > 0) {
            const QString s = QString::number(a.sub);
            const int how = rng.below(100);
            if (how < 35) {
                number = n + u'之' + s + u'號';
                forms << QStringLiteral("之 sub-number");
            } else if (how < 65) {
                number = n + u'-' + s + u'號';
                forms << QStringLiteral("- sub-number");
            } else if (how < 80) {
                number = n + (rng.chance(70) ? QStringLiteral("號之") : QStringLiteral("號-")) + s;
                forms << QStringLiteral("號之 sub-number");
            } else if (how < 85) {
                number = n + u'附' + s + u'號';
                forms << QStringLiteral("附 sub-number");
            } else {
                // 之 or - as the keyboard gave it
                static const QStringList slips = {QStringLiteral("–"), QStringLiteral("—"), QStringLiteral("一"),
                                                  QStringLiteral("ㄧ"), QStringLiteral("ー"), QStringLiteral("－"),
                                                  QStringLiteral("‐"), QStringLiteral("支")};
                number = n + slips[rng.below(int(slips.size()))] + s + u'號';
                forms << QStringLiteral("slip for 之");
            }
        } else {
            number = n + u'號';
        }
        if (rng.chance(5) && !number.contains(u'附') && number.endsWith(u'號')) {
            number.chop(1); // 中正路12 / 中正路12之3
            noNumberMark = true;
            forms << QStringLiteral("no 號");
        } else if (unicodeBlanks && rng.chance(25) && number.endsWith(u'號')) {
            number.insert(number.size() - 1, QChar(0x3000)); // 77　號
        }
        parts << number;
    }

    // floor and room
    const int f = rng.below(100);
    const qint32 floor = rng.between(1, 20);
    const qint32 sub = rng.between(1, 6);
    QString fl;
    if (f < 14) {
        fl = QStringLiteral("%1樓").arg(floor);
        forms << QStringLiteral("floor 樓");
    } else if (f < 28) {
        fl = QString::number(floor) + (rng.chance(80) ? u'F' : u'f');
        forms << QStringLiteral("floor F");
    } else if (f < 33) {
        fl = numerals(floor) + u'樓';
        forms << QStringLiteral("floor in numerals");
    } else if (f < 40) {
        switch (rng.below(5)) {
        case 0: fl = QStringLiteral("%1樓之%2").arg(floor).arg(sub); break;
        case 1: fl = numerals(floor) + QStringLiteral("樓之%1").arg(sub); break;
        case 2: fl = QStringLiteral("%1樓之").arg(floor) + numerals(sub); break;
        case 3: fl = numerals(floor) + QStringLiteral("樓之") + numerals(sub); break;
        default: fl = QStringLiteral("%1F-%2").arg(floor).arg(sub); break;
        }
        forms << QStringLiteral("floor with 之");
    } else if (f < 44) {
        const qint32 b = rng.between(1, 3);
        switch (rng.below(5)) {
        case 0: fl = QStringLiteral("B%1").arg(b); break;
        case 1: fl = QStringLiteral("B%1F").arg(b); break;
        case 2: fl = QStringLiteral("地下") + numerals(b) + u'樓'; break;
        case 3: fl = QStringLiteral("地下%1樓").arg(b); break;
        default: fl = QStringLiteral("地下室"); break;
        }
        forms << QStringLiteral("basement");
    } else if (f < 48) {
        const qint32 room = floor * 100 + sub;
        switch (rng.below(3)) {
        case 0: fl = QStringLiteral("%1樓%2室").arg(floor).arg(room); break;
        case 1: fl = QStringLiteral("%1室").arg(room); break;
        default: fl = QStringLiteral("%1F Rm.%2").arg(floor).arg(sub); break;
        }
        forms << QStringLiteral("room");
    }
    if (!fl.isEmpty()) {
        // a number ending in a digit (12號之3, 中正路12) and a floor beginning
        // with one are kept apart, as anyone writing would
        if (noNumberMark || (!parts.isEmpty() && parts.last().back().isDigit() && fl.front().isDigit()))
            parts << QStringLiteral(" ") + fl; // a number without 號 keeps a blank before the floor
        else
            parts << fl;
    }
    return parts;
}

Writing writeAddress(const TableFacts &facts, const ScopeRecord &r, const HouseAddress &a, Rng &rng)
{
    Writing w;
    QStringList &forms = w.forms;

    // places: which city and district are written, and what they may stand for
    enum class CityForm { Full, None, Short, Abbreviation, FormerCounty } cityForm = CityForm::Full;
    const int c = rng.below(100);
    if (c < 8)
        cityForm = CityForm::None;
    else if (c < 12 && r.city.size() == 3)
        cityForm = CityForm::Short;
    else if (c < 15 && abbreviations().contains(r.city))
        cityForm = CityForm::Abbreviation;
    else if (c < 22 && formerCounties().contains(r.city) && r.area.endsWith(u'區') && r.area.size() >= 3
             && !wasCityDistrict(r.city, r.area))
        cityForm = CityForm::FormerCounty;
    const bool noDistrict = (cityForm == CityForm::Full || cityForm == CityForm::Abbreviation) && rng.chance(4);

    QStringList cities;
    QString city;
    switch (cityForm) {
    case CityForm::Full:
        city = r.city;
        cities << r.city;
        break;
    case CityForm::None:
        forms << QStringLiteral("no county");
        cities = facts.citiesOfArea.value(r.area);
        break;
    case CityForm::Short: {
        city = r.city.chopped(1);
        forms << QStringLiteral("city without 市/縣");
        for (const QString &other : facts.citiesOfArea.value(r.area)) {
            if (other.chopped(1) == city)
                cities << other;
        }
        break;
    }
    case CityForm::Abbreviation:
        city = abbreviations().value(r.city);
        forms << QStringLiteral("city abbreviation");
        cities << r.city;
        break;
    case CityForm::FormerCounty:
        city = formerCounties().value(r.city);
        forms << QStringLiteral("former county");
        cities << r.city;
        break;
    }
    if (city.contains(u'臺') && rng.chance(40)) {
        city.replace(u'臺', u'台');
        forms << QStringLiteral("台 for 臺");
    }
    if (city.endsWith(u'市') && rng.chance(2)) {
        city.back() = QChar(u'巿');
        forms << QStringLiteral("巿 for 市");
    }

    QString area = r.area;
    QList<QPair<QString, QString>> districts; // city, area
    if (noDistrict) {
        area.clear();
        forms << QStringLiteral("no district");
        for (const QString &ci : cities) {
            for (const QString &ar : facts.areasOfCity.value(ci))
                districts.append({ci, ar});
        }
    } else {
        if (cityForm == CityForm::FormerCounty) {
            static const QString endings = QStringLiteral("市鎮鄉");
            area = area.chopped(1) + endings[rng.below(3)];
        }
        for (const QString &ci : cities)
            districts.append({ci, r.area});
    }

    // the road: its village, section and 台/臺 as written
    QString road = r.road;
    const qsizetype v = villageLength(road);
    QString village;
    bool villageWritten = v > 0;
    if (v > 0) {
        village = road.left(v);
        road = road.mid(v);
        if (rng.chance(50)) {
            villageWritten = false;
            village.clear();
            forms << QStringLiteral("village left out");
        } else if (rng.chance(30)) {
            village += QStringLiteral("%1鄰").arg(rng.between(1, 30));
            forms << QStringLiteral("village and 鄰");
        }
    } else if (rng.chance(6)) {
        // a village of the writer's own, where the table files none
        static const QStringList names = {QStringLiteral("中正里"), QStringLiteral("福德里"), QStringLiteral("仁愛里"),
                                          QStringLiteral("光明里"), QStringLiteral("民生里"), QStringLiteral("復興村")};
        const QString name = names[rng.below(int(names.size()))];
        bool filed = false;
        for (const auto &[ci, ar] : districts)
            filed = filed || facts.roadsOf.value(key(ci, ar)).contains(name + road);
        if (!filed) {
            village = name + (rng.chance(60) ? QStringLiteral("%1鄰").arg(rng.between(1, 30)) : QString());
            forms << QStringLiteral("village and 鄰");
        }
    }
    // the section left out (重慶南路122號): every section of the road may be meant
    const QString base = TableFacts::withoutSection(road);
    const bool sectionLeftOut = !base.isEmpty() && !villageWritten && a.lane == 0 && a.laneMain == 0 && rng.chance(4);
    // A road of the very name written in one of the places is what the
    // address names; only where there is none, one filed under a village or
    // with sections.
    const QString written = sectionLeftOut ? base : villageWritten ? r.road : road;
    for (const bool literal : {true, false}) {
        for (const auto &[ci, ar] : districts) {
            if (literal) {
                if (facts.roadsOf.value(key(ci, ar)).contains(written))
                    w.candidates << key(ci, ar, written);
            } else {
                for (const QString &rd : facts.roadsNamed(ci, ar, written, villageWritten, sectionLeftOut))
                    w.candidates << key(ci, ar, rd);
            }
        }
        if (!w.candidates.isEmpty())
            break;
    }
    QString roadText = sectionLeftOut ? base : sectionWritten(road, rng, forms);
    if (sectionLeftOut)
        forms << QStringLiteral("section left out");
    if ((roadText.contains(u'臺') || roadText.contains(u'台')) && rng.chance(50)) {
        for (QChar &ch : roadText) {
            if (ch == u'臺')
                ch = u'台';
            else if (ch == u'台')
                ch = u'臺';
        }
        forms << QStringLiteral("台/臺 in the road");
    }

    // a lane in numerals only where no road of the table is named so
    bool numeralLanes = rng.chance(25) && (a.lane > 0 || a.alley > 0) && a.laneMain == 0;
    if (numeralLanes) {
        for (const auto &[ci, ar] : districts) {
            const QSet<QString> roads = facts.roadsOf.value(key(ci, ar));
            for (const QString &rd : roads) {
                if (rd.startsWith(road) && rd.size() > road.size() && (rd.endsWith(u'巷') || rd.endsWith(u'弄'))
                    && rd.size() <= road.size() + 4)
                    numeralLanes = false;
            }
        }
    }
    const bool asciiBlanks = rng.chance(8);
    const bool unicodeBlanks = !asciiBlanks && rng.chance(8);
    const bool commas = !asciiBlanks && !unicodeBlanks && rng.chance(3);
    const QStringList numbers = numberParts(a, numeralLanes, unicodeBlanks, rng, forms);

    // put together
    QStringList parts;
    if (rng.chance(3)) {
        static const QStringList countries = {QStringLiteral("台灣"), QStringLiteral("臺灣"), QStringLiteral("台灣省"),
                                              QStringLiteral("中華民國")};
        parts << countries[rng.below(int(countries.size()))];
        forms << QStringLiteral("country first");
    }
    if (rng.chance(12)) {
        const QString zip3 = r.zipCode.left(3);
        switch (rng.below(3)) {
        case 0: parts << u'(' + zip3 + u')'; break;
        case 1: parts << zip3; break;
        default: parts << r.zipCode; break;
        }
        forms << QStringLiteral("old code in front");
    }
    if (!city.isEmpty())
        parts << city;
    if (!area.isEmpty())
        parts << area;
    if (!village.isEmpty())
        parts << village;
    parts << roadText;
    const qsizetype placeParts = parts.size();
    parts << numbers;

    QString text;
    static const QList<QChar> blanks = {QChar(0x3000), QChar(0x00A0), QChar(0x2002), QChar(0x200B), QChar(u'\t')};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        if (i > 0) {
            const bool leadingBlank = part.startsWith(u' ');
            if (leadingBlank)
                part.remove(0, 1);
            if (asciiBlanks && (leadingBlank || rng.chance(70)))
                text += u' ';
            else if (unicodeBlanks && (leadingBlank || rng.chance(40)))
                text += blanks[rng.below(int(blanks.size()))];
            else if (commas && i < placeParts && rng.chance(70))
                text += (rng.chance(50) ? QStringLiteral(",") : QStringLiteral("，"));
            else if (leadingBlank)
                text += u' ';
        }
        text += part;
    }
    if (asciiBlanks)
        forms << QStringLiteral("ASCII blanks");
    if (unicodeBlanks) {
        if (rng.chance(50))
            text.prepend(blanks[rng.below(int(blanks.size()))]);
        if (rng.chance(30))
            text.append(QChar(0x3000));
        forms << QStringLiteral("Unicode blanks");
    }
    if (commas)
        forms << QStringLiteral("commas");
    if (rng.chance(3)) {
        // simplified or variant characters of the keywords
        text.replace(u'號', u'号');
        text.replace(u'樓', u'楼');
        if (rng.chance(50))
            text.replace(u'區', u'区');
        forms << QStringLiteral("simplified characters");
    }
    if (rng.chance(15)) {
        text = withFullWidthDigits(text);
        forms << QStringLiteral("full-width digits");
    } else if (rng.chance(5)) {
        text = withFullWidthForms(text);
        forms << QStringLiteral("full-width forms");
    }
    w.text = text;
    return w;
}

} // namespace

std::vector<SampleAddress> makeSampleAddresses(const std::vector<CompiledScope> &scopes, int count, quint32 seed)
{
    const TableFacts facts(scopes);
    Rng rng(seed);
    std::vector<SampleAddress> out;
    int guard = 0;
    while (int(out.size()) < count && !scopes.empty() && guard++ < count * 20) {
        const int i = rng.below(int(scopes.size()));
        const CompiledScope &c = scopes[size_t(i)];
        if (c.scope.kind == DeliveryScope::Kind::Unparsed)
            continue;
        QStringList forms;
        const auto a = pickAddress(c.scope, rng, forms);
        if (!a)
            continue;
        Writing w = writeAddress(facts, c.record, *a, rng);
        // The code of each road the address may name: its first scope
        // holding the house, the most particular first: a scope of the very
        // alley, then of the very lane, then any of the road.
        QStringList codes;
        for (const QString &k : std::as_const(w.candidates)) {
            const std::vector<int> ofRoad = facts.byRoad.value(k);
            int found = -1;
            auto first = [&](auto &&particular) {
                for (size_t n = 0; found < 0 && n < ofRoad.size(); ++n) {
                    const DeliveryScope &d = scopes[size_t(ofRoad[n])].scope;
                    if (particular(d) && scopeContains(d, *a))
                        found = ofRoad[n];
                }
            };
            const bool inLane = a->lane > 0 || a->laneMain > 0;
            if (a->alley > 0)
                first([&](const DeliveryScope &d) {
                    return d.alley == a->alley && d.lane == a->lane && d.laneMain == a->laneMain;
                });
            if (inLane)
                first([&](const DeliveryScope &d) {
                    return d.alley == 0 && d.lane == a->lane && d.laneMain == a->laneMain;
                });
            first([](const DeliveryScope &) { return true; });
            if (found >= 0 && !codes.contains(scopes[size_t(found)].record.zipCode))
                codes << scopes[size_t(found)].record.zipCode;
        }
        // an old code written in front picks among them (its first three digits)
        if (codes.size() > 1 && w.forms.contains(QStringLiteral("old code in front"))) {
            QStringList written;
            for (const QString &code : std::as_const(codes)) {
                if (code.startsWith(c.record.zipCode.left(3)))
                    written << code;
            }
            if (!written.isEmpty())
                codes = written;
        }
        SampleAddress s;
        s.expected = codes.size() == 1 ? codes.first() : commonThree(codes);
        if (s.expected.isEmpty())
            continue; // the places written stand for districts with nothing in common
        s.record = i;
        s.pattern = c.scope.pattern;
        s.wholeRoad = c.scope.kind == DeliveryScope::Kind::Whole && c.scope.onRoad();
        s.text = w.text;
        s.forms = forms + w.forms;
        out.push_back(std::move(s));
    }
    return out;
}

AccuracyReport measureAccuracy(LookUpZIP33xe4 &lookup, const std::vector<CompiledScope> &scopes,
                               const std::vector<SampleAddress> &samples, std::vector<QString> *codes)
{
    AccuracyReport rep;
    QHash<QString, int> examplesPerCause;
    for (const SampleAddress &s : samples) {
        const QString got = lookup.GetZipCode(s.text);
        if (codes)
            codes->push_back(got);
        const bool hit = got == s.expected;
        ++rep.total;
        rep.hits += hit;
        rep.fullBefore += got.size() > 3;
        if (s.wholeRoad) {
            ++rep.wholeRoadTotal;
            rep.wholeRoadHits += hit;
        }
        if (s.expected.size() <= 3) {
            ++rep.openTotal;
            rep.openHits += hit;
        }
        const CompiledScope &c = scopes[size_t(s.record)];
        const bool countyLess = s.forms.contains(QStringLiteral("no county")) && c.record.area.endsWith(u'區');
        if (!countyLess) {
            ++rep.placeableTotal;
            rep.placeableHits += hit;
            if (s.wholeRoad) {
                ++rep.placeableWholeRoadTotal;
                rep.placeableWholeRoadHits += hit;
            }
        }
        QStringList forms = s.forms;
        if (forms.isEmpty())
            forms << QStringLiteral("plain");
        for (const QString &f : forms) {
            rep.byForm[f].first += hit;
            ++rep.byForm[f].second;
        }
        rep.byPattern[s.pattern].first += hit;
        ++rep.byPattern[s.pattern].second;
        if (hit)
            continue;

        QString cause;
        if (s.expected.size() <= 3 && got.size() > 3)
            cause = QStringLiteral("a full code where the writing leaves a choice");
        else if (got.size() == 3 || got.isEmpty())
            cause = s.expected.size() <= 3 ? QStringLiteral("other three digits") : QStringLiteral("no full code");
        else if (c.scope.approximations)
            cause = QStringLiteral("scope not exactly expressible (floors, notes, …)");
        else
            cause = QStringLiteral("another scope's code");
        ++rep.missesByCause[cause];
        if (examplesPerCause[cause]++ < 15)
            rep.examples << QStringLiteral("%1: %2 → %3 (expected %4; scope %5 of %6)")
                                .arg(cause, s.text, got.isEmpty() ? QStringLiteral("—") : got, s.expected,
                                     c.record.scope.simplified(), c.record.road);
    }
    return rep;
}

double AccuracyReport::weakestForm(int minimum, QString *form) const
{
    double weakest = 1;
    for (auto it = byForm.begin(); it != byForm.end(); ++it) {
        if (it.value().second < minimum)
            continue;
        const double share = double(it.value().first) / it.value().second;
        if (share < weakest) {
            weakest = share;
            if (form)
                *form = it.key();
        }
    }
    return weakest;
}

QString AccuracyReport::text() const
{
    QStringList lines;
    lines << QStringLiteral("addresses: %1, right code: %2 (%3%)").arg(total).arg(hits).arg(100.0 * share(), 0, 'f', 2);
    lines << QStringLiteral("from whole-road scopes: %1, right code: %2 (%3%)")
                 .arg(wholeRoadTotal)
                 .arg(wholeRoadHits)
                 .arg(100.0 * wholeRoadShare(), 0, 'f', 2);
    lines << QStringLiteral("without county-less district addresses: %1 / %2 (%3%), whole-road %4 / %5 (%6%)")
                 .arg(placeableHits)
                 .arg(placeableTotal)
                 .arg(100.0 * placeableShare(), 0, 'f', 2)
                 .arg(placeableWholeRoadHits)
                 .arg(placeableWholeRoadTotal)
                 .arg(100.0 * placeableWholeRoadShare(), 0, 'f', 2);
    lines << QStringLiteral("writing leaves a choice (three digits expected): %1 / %2").arg(openHits).arg(openTotal);
    lines << QStringLiteral("misses by cause:");
    for (auto it = missesByCause.begin(); it != missesByCause.end(); ++it)
        lines << QStringLiteral("  %1: %2").arg(it.key()).arg(it.value());
    lines << QStringLiteral("by written form (right / total):");
    for (auto it = byForm.begin(); it != byForm.end(); ++it)
        lines << QStringLiteral("  %1: %2 / %3 (%4%)")
                     .arg(it.key())
                     .arg(it.value().first)
                     .arg(it.value().second)
                     .arg(100.0 * it.value().first / std::max(1, it.value().second), 0, 'f', 1);
    lines << QStringLiteral("by scope pattern, the weakest (right / total):");
    QList<QPair<double, QString>> weak;
    for (auto it = byPattern.begin(); it != byPattern.end(); ++it) {
        if (it.value().first < it.value().second)
            weak.append({double(it.value().first) / it.value().second,
                         QStringLiteral("  %1: %2 / %3").arg(it.key()).arg(it.value().first).arg(it.value().second)});
    }
    std::sort(weak.begin(), weak.end());
    for (int i = 0; i < std::min<qsizetype>(15, weak.size()); ++i)
        lines << weak[i].second;
    lines << QStringLiteral("examples of misses:");
    for (const QString &e : examples)
        lines << QStringLiteral("  ") + e;
    return lines.join(u'\n');
}

} // namespace veldrin::address
