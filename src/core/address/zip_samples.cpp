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
    template <class T>
    const T &pick(const std::vector<T> &v) { return v[size_t(below(qint32(v.size())))]; }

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
        // a scope limited to floors is a building: its own houses, no lanes off it
        const int shapes = d.hasFloors() ? 100 : 0;
        if (d.kind == Kind::Whole) {
            const qint32 n = withParity(rng.between(1, 300), d.parity);
            const int shape = std::max(rng.below(100), shapes);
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
            const int shape = std::max(rng.below(100), shapes);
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
            if (d.hasFloors()) {
                // a floor of the building, now and then none written
                f << QStringLiteral("floor row");
                if (rng.chance(15)) {
                    f << QStringLiteral("floor row, no floor written");
                } else {
                    const qint32 lo = d.floorLo == -kOpenEnd ? (rng.chance(10) ? -1 : 1) : d.floorLo;
                    const qint32 hi = d.floorHi == kOpenEnd ? std::max(lo, 1) + rng.below(20) : d.floorHi;
                    a.floor = rng.between(lo, std::max(lo, hi));
                    if (a.floor == 0)
                        a.floor = 1;
                }
            }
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

    QHash<QString, QStringList> folded;           // city|area|name with variants folded → roads

    static QString foldedName(const QString &road) { return foldVariants(roadKey(road)); }
    static QString foldedKey(const QString &city, const QString &area, const QString &road)
    {
        return key(city, area, foldedName(road));
    }

    // The roads of a district a name written as in the table stands for:
    // the road of that name, or the one road whose name folds to it (山脚路
    // for 山腳路); two roads of one folded name are told apart as written.
    QStringList namedAs(const QString &city, const QString &area, const QString &written) const
    {
        if (roadsOf.value(key(city, area)).contains(written))
            return {written};
        const QStringList same = folded.value(key(city, area, foldedName(written)));
        return same.size() == 1 ? same : QStringList();
    }

    explicit TableFacts(const std::vector<CompiledScope> &scopes)
    {
        for (int i = 0; i < int(scopes.size()); ++i) {
            const ScopeRecord &r = scopes[size_t(i)].record;
            std::vector<int> &list = byRoad[key(r.city, r.area, r.road)];
            list.push_back(i);
            if (list.size() > 1)
                continue;
            roadsOf[key(r.city, r.area)].insert(r.road);
            folded[key(r.city, r.area, foldedName(r.road))] << r.road;
            QStringList &cities = citiesOfArea[r.area];
            if (!cities.contains(r.city))
                cities << r.city;
            QStringList &areas = areasOfCity[r.city];
            if (!areas.contains(r.area))
                areas << r.area;
            if (const qsizetype v = villageLength(r.road))
                villaged[foldedKey(r.city, r.area, r.road.mid(v))] << r.road;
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
        // a name without a section may also be one filed under a village
        // (萬興里二溪路 beside 二溪路１段…７段), and the other way round
        QStringList out = sectioned.value(key(city, area, written));
        if (!villageWritten)
            out += villaged.value(foldedKey(city, area, written));
        return out;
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

// 20 to 49 as 廿, 卅 and 卌 with the units (廿三, 卅, 一百卌五); empty for
// numbers without such tens.
QString tensNumerals(qint32 v)
{
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    static const QString tens = QStringLiteral("廿卅卌");
    const qint32 t = (v / 10) % 10;
    if (v <= 0 || v > 999 || t < 2 || t > 4)
        return {};
    QString s;
    if (v >= 100)
        s += digits[v / 100] + QStringLiteral("百");
    s += tens[t - 2];
    if (v % 10)
        s += digits[v % 10];
    return s;
}

// Digits one by one in numerals (一二二 for 122).
QString numeralsByPlace(qint32 v)
{
    static const QString digits = QStringLiteral("〇一二三四五六七八九");
    QString s;
    for (QChar c : QString::number(v))
        s += digits[c.unicode() - u'0'];
    return s;
}

// The floor as written: above ground in one of the usual ways (5樓, 5F,
// 五樓, 5樓之2, 5F-2, 廿五樓), a basement (B1, B1F, 地下一樓, 地下1樓, 地下室).
QString floorText(qint32 floor, bool tens, Rng &rng, QStringList &forms)
{
    if (floor < 0) {
        const qint32 b = -floor;
        forms << QStringLiteral("basement");
        switch (rng.below(b == 1 ? 5 : 4)) {
        case 0: return QStringLiteral("B%1").arg(b);
        case 1: return QStringLiteral("B%1F").arg(b);
        case 2: return QStringLiteral("地下") + numerals(b) + u'樓';
        case 3: return QStringLiteral("地下%1樓").arg(b);
        default: return QStringLiteral("地下室");
        }
    }
    const qint32 sub = rng.between(1, 6);
    if (tens && !tensNumerals(floor).isEmpty()) {
        forms << QStringLiteral("廿/卅/卌 numerals");
        return tensNumerals(floor) + u'樓';
    }
    const int f = rng.below(40);
    if (f < 14) {
        forms << QStringLiteral("floor 樓");
        return QStringLiteral("%1樓").arg(floor);
    }
    if (f < 28) {
        forms << QStringLiteral("floor F");
        return QString::number(floor) + (rng.chance(80) ? u'F' : u'f');
    }
    if (f < 33) {
        forms << QStringLiteral("floor in numerals");
        return numerals(floor) + u'樓';
    }
    forms << QStringLiteral("floor with 之");
    switch (rng.below(5)) {
    case 0: return QStringLiteral("%1樓之%2").arg(floor).arg(sub);
    case 1: return numerals(floor) + QStringLiteral("樓之%1").arg(sub);
    case 2: return QStringLiteral("%1樓之").arg(floor) + numerals(sub);
    case 3: return numerals(floor) + QStringLiteral("樓之") + numerals(sub);
    default: return QStringLiteral("%1F-%2").arg(floor).arg(sub);
    }
}

// The house number part: lane, alley, number with sub-number, floor, room.
// `floorFixed`: the floor is the one in `a` (none when 0); otherwise one is
// chosen, or none, and put in `a`.
QStringList numberParts(HouseAddress &a, bool numeralLanes, bool unicodeBlanks, bool floorFixed, Rng &rng,
                        QStringList &forms)
{
    QStringList parts;
    // 廿, 卅 and 卌 (廿三號, 卅六巷十三弄卅號), where a number has such tens
    const bool tens = rng.chance(8);
    bool tensUsed = false;
    auto small = [&](qint32 v, const char *form) {
        if (numeralLanes && tens && !tensNumerals(v).isEmpty()) {
            tensUsed = true;
            return tensNumerals(v);
        }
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
        QString n = QString::number(a.number);
        bool inNumerals = false;
        if (tens && !tensNumerals(a.number).isEmpty()) {
            n = tensNumerals(a.number);
            tensUsed = inNumerals = true;
        } else if (a.number <= 999 && rng.chance(3)) {
            n = rng.chance(70) ? numerals(a.number) : numeralsByPlace(a.number);
            inNumerals = true;
            forms << QStringLiteral("number in numerals");
        }
        if (a.sub > 0) {
            const QString s = QString::number(a.sub);
            const int how = inNumerals ? rng.below(35) : rng.below(100);
            if (how < 30) {
                number = n + u'之' + s + u'號';
                forms << QStringLiteral("之 sub-number");
            } else if (how < 35) {
                number = n + QStringLiteral("號之") + numerals(a.sub);
                forms << QStringLiteral("號之一 sub-number");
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
        if (!inNumerals && rng.chance(5) && !number.contains(u'附') && number.endsWith(u'號')) {
            number.chop(1); // 中正路12 / 中正路12之3
            noNumberMark = true;
            forms << QStringLiteral("no 號");
        } else if (!inNumerals && rng.chance(2) && number.endsWith(u'號') && !number.contains(u'-')) {
            number = (rng.chance(50) ? QStringLiteral("No.") : QStringLiteral("No. ")) + number.chopped(1);
            noNumberMark = true;
            forms << QStringLiteral("No. before the number");
        } else if (unicodeBlanks && rng.chance(25) && number.endsWith(u'號')) {
            number.insert(number.size() - 1, QChar(0x3000)); // 77　號
        }
        parts << number;
    }

    // the name of the building before its floor
    if (rng.chance(floorFixed ? 10 : 3)) {
        static const QStringList buildings = {QStringLiteral("國泰大樓"), QStringLiteral("遠東企業大廈"),
                                              QStringLiteral("信義廣場"), QStringLiteral("A棟"),
                                              QStringLiteral("B座"), QStringLiteral("第二大樓"),
                                              QStringLiteral("金城商業大樓"), QStringLiteral("帝寶社區")};
        parts << buildings[rng.below(int(buildings.size()))];
        forms << QStringLiteral("building name");
    }

    // floor and room
    QString fl;
    if (floorFixed) {
        if (a.floor != 0)
            fl = floorText(a.floor, tens, rng, forms);
    } else {
        a.floor = 0;
        const int f = rng.below(100);
        const qint32 floor = rng.between(1, 20);
        const qint32 sub = rng.between(1, 6);
        if (f < 40) {
            a.floor = floor;
            fl = floorText(floor, tens, rng, forms);
        } else if (f < 44) {
            a.floor = -rng.between(1, 3);
            fl = floorText(a.floor, tens, rng, forms);
        } else if (f < 48) {
            const qint32 room = floor * 100 + sub;
            switch (rng.below(4)) {
            case 0: fl = QStringLiteral("%1樓%2室").arg(floor).arg(room); a.floor = floor; break;
            case 1: fl = QStringLiteral("%1室").arg(room); break;
            case 2: fl = QStringLiteral("%1樓%2室").arg(floor).arg(QChar(u'A' + rng.below(4))); a.floor = floor; break;
            default: fl = QStringLiteral("%1F Rm.%2").arg(floor).arg(sub); a.floor = floor; break;
            }
            forms << QStringLiteral("room");
        }
    }
    if (tensUsed)
        forms << QStringLiteral("廿/卅/卌 numerals");
    if (!fl.isEmpty()) {
        // a number ending in a digit (12號之3, 中正路12) and a floor beginning
        // with one are kept apart, as anyone writing would
        auto number = [](QChar c) { return c.isDigit() || isNumeralChar(c); };
        if (noNumberMark || (!parts.isEmpty() && number(parts.last().back()) && number(fl.front())))
            parts << QStringLiteral(" ") + fl; // a number without 號 keeps a blank before the floor
        else
            parts << fl;
    }
    return parts;
}

// The forms of characters people type for a place-name character: the one
// the other edition of the table has (脚 for 腳 and back), or a variant that
// is in common use.
QString otherForms(QChar c)
{
    static const QString common = QStringLiteral("脚塩舘双峯豊内黄温徳峡芦栄広鉄羣衞綫裏衆淸靑呉説税録爲恵竜沢庄崗恒厦鷄啓猪犂壳関亀菓窰");
    const QChar usual = foldVariant(c);
    if (usual != c)
        return QString(usual);
    QString out;
    for (QChar v : variantsOf(c)) {
        if (common.contains(v))
            out += v;
    }
    return out;
}

// A name with some of its characters in another form; empty when it has none.
QString withVariants(const QString &name, Rng &rng)
{
    QString out;
    bool changed = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i].isHighSurrogate() && i + 1 < name.size()) {
            // a character beyond U+FFFF, as the 3+3 edition writes it
            const QString wide = name.mid(i, 2);
            const QString usual = roadKey(wide);
            out += usual != wide && rng.chance(80) ? usual : wide;
            changed = changed || usual != wide;
            ++i;
            continue;
        }
        const QString others = otherForms(name[i]);
        if (!others.isEmpty() && rng.chance(80)) {
            out += others[rng.below(int(others.size()))];
            changed = true;
        } else {
            out += name[i];
        }
    }
    return changed && out != name ? out : QString();
}

// Which cause a sample is drawn for (the scopes of some are few).
enum class Focus { None, Floors, EndingRoad, Variants, Repeated };

Writing writeAddress(const TableFacts &facts, const ScopeRecord &r, HouseAddress &a, bool floorFixed, Focus focus,
                     Rng &rng)
{
    Writing w;
    QStringList &forms = w.forms;
    // A shop export: the county and district fields, each in full, before an
    // address line that has them too (100 臺北市 中正區 臺北市中正區…).
    const bool repeated = rng.chance(focus == Focus::Repeated ? 90 : 4);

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
                for (const QString &rd : facts.namedAs(ci, ar, written))
                    w.candidates << key(ci, ar, rd);
            } else {
                for (const QString &rd : facts.roadsNamed(ci, ar, written, villageWritten, sectionLeftOut))
                    w.candidates << key(ci, ar, rd);
            }
        }
        if (!w.candidates.isEmpty())
            break;
    }
    // A district written without its ending before a road beginning with
    // one (清水 鎮政路 of 清水區, 中山 市民大道 of 中山區); a reader may also take
    // the ending for a former one of the district's (清水鎮) and the road
    // for the rest (政路).
    static const QString endings = QStringLiteral("區鄉鎮市");
    if (!repeated && !area.isEmpty() && area.size() >= 3 && village.isEmpty() && !road.isEmpty()
        && endings.contains(road.front())
        && endings.contains(area.back()) && rng.chance(focus == Focus::EndingRoad ? 70 : 30)) {
        area.chop(1);
        forms << QStringLiteral("district without its ending, road beginning with 鎮/鄉/市");
        for (const auto &[ci, ar] : districts) {
            if (facts.roadsOf.value(key(ci, ar)).contains(road.mid(1)))
                w.candidates << key(ci, ar, road.mid(1));
        }
    }
    // variant characters in the road's name or the district's (崁脚 for 崁腳,
    // 双溪區 for 雙溪區); never a form that is another road's own name
    if (rng.chance(focus == Focus::Variants ? 80 : 3)) {
        bool used = false;
        const QString roadV = sectionLeftOut ? QString() : withVariants(road, rng);
        if (!roadV.isEmpty()) {
            bool another = false;
            for (const auto &[ci, ar] : districts) {
                const QSet<QString> roads = facts.roadsOf.value(key(ci, ar));
                another = another || roads.contains(roadV) || roads.contains(village + roadV);
            }
            if (!another) {
                road = roadV;
                used = true;
            }
        }
        if (!area.isEmpty() && rng.chance(used ? 30 : 60)) {
            const QString areaV = withVariants(area, rng);
            if (!areaV.isEmpty() && !facts.citiesOfArea.contains(areaV)) {
                area = areaV;
                used = true;
            }
        }
        if (used)
            forms << QStringLiteral("variant characters");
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
    const QStringList numbers = numberParts(a, numeralLanes, unicodeBlanks, floorFixed, rng, forms);

    // put together
    QStringList parts;
    if (repeated) {
        QStringList front;
        if (rng.chance(40))
            front << (rng.chance(70) ? r.zipCode.left(3) : r.zipCode);
        QString fullCity = r.city;
        if (rng.chance(30))
            fullCity.replace(u'臺', u'台');
        front << fullCity << r.area;
        static const QStringList joins = {QStringLiteral(" "), QString(), QStringLiteral("\u3000"), QStringLiteral(",")};
        const QString join = joins[rng.below(int(joins.size()))];
        parts << front.join(join) + join;
        forms << QStringLiteral("county and district repeated");
        if (front.size() > 2 && !forms.contains(QStringLiteral("old code in front")))
            forms << QStringLiteral("old code in front");
        // the fields name the place
        const QString place = key(r.city, r.area);
        w.candidates.erase(std::remove_if(w.candidates.begin(), w.candidates.end(),
                                          [&](const QString &k) { return !k.startsWith(place); }),
                           w.candidates.end());
    }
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
    if (!area.isEmpty()) {
        if (rng.chance(2) && area.size() >= 2) {
            parts << u'(' + area + u')';
            forms << QStringLiteral("district in brackets");
        } else {
            parts << area;
        }
    }
    if (!village.isEmpty())
        parts << village;
    parts << roadText;
    const qsizetype placeParts = parts.size();
    parts << numbers;
    // what people write after the address: a note, a name, the code again
    const int after = rng.below(100);
    if (after < 4) {
        static const QStringList notes = {QStringLiteral("(請放管理室)"), QStringLiteral("（管理室代收）"),
                                          QStringLiteral(" 請放警衛室"), QStringLiteral("～請先電聯"),
                                          QStringLiteral("(近捷運站)"), QStringLiteral(" 電話:0912-345-678"),
                                          QStringLiteral("【公司】"), QStringLiteral(" 白天不在家請放門口")};
        parts << notes[rng.below(int(notes.size()))];
        forms << QStringLiteral("note after");
    } else if (after < 6) {
        static const QStringList names = {QStringLiteral(" 王小明 收"), QStringLiteral(" 陳先生"),
                                          QStringLiteral("(林小姐)"), QStringLiteral(" 張大同收")};
        parts << names[rng.below(int(names.size()))];
        forms << QStringLiteral("name after");
    } else if (after < 8) {
        parts << (rng.chance(50) ? u' ' + r.zipCode.left(3) : u'(' + r.zipCode.left(3) + u')');
        forms << QStringLiteral("code at the end");
    }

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

// How a scope limited to floors stands to an address: the floors of a
// building are its own houses', not those of a lane off the road.
FloorFit floorFitOf(const DeliveryScope &d, const HouseAddress &a)
{
    if (!d.hasFloors())
        return FloorFit::NoFloors;
    if (a.lane != d.lane || a.alley != d.alley || a.laneMain != d.laneMain)
        return FloorFit::Outside;
    return floorFit(d.floorLo, d.floorHi, a.floor);
}

// The codes of one road for an address: its first scope holding the house,
// the most particular first (a scope of the very alley, then of the very
// lane, then any of the road), and among them first those limited to the
// written floor; where no floor is written, also the codes of the floors
// that have codes of their own. `uncovered`: some of those floors have none.
QStringList codesOfRoad(const std::vector<CompiledScope> &scopes, const std::vector<int> &ofRoad, const HouseAddress &a,
                        bool &uncovered)
{
    int found = -1;
    // a scope naming the house's own sub-numbers (243附號, 連 243之1號至
    // 243之5號) before a range that takes them in (單 243號至 249號)
    const qint32 house = a.laneMain > 0 ? a.laneMain : a.number;
    const qint32 houseSub = a.laneMain > 0 ? a.number : a.sub;
    auto ownSub = [&](const DeliveryScope &d) {
        if (houseSub == 0)
            return false;
        if (d.kind == DeliveryScope::Kind::Point)
            return d.lo.n == house && (d.lo.s != 0 || d.hi.s != 0);
        return (d.lo.n == house && d.lo.s > 0) || (d.hi.n == house && d.hi.s > 0 && d.hi.s != kOpenEnd);
    };
    auto first = [&](auto &&particular) {
        for (const bool sub : {true, false}) {
            for (const FloorFit wanted : {FloorFit::Inside, FloorFit::NoFloors}) {
                for (size_t n = 0; found < 0 && n < ofRoad.size(); ++n) {
                    const DeliveryScope &d = scopes[size_t(ofRoad[n])].scope;
                    if ((!sub || ownSub(d)) && floorFitOf(d, a) == wanted && particular(d) && scopeContains(d, a))
                        found = ofRoad[n];
                }
            }
        }
    };
    const bool inLane = a.lane > 0 || a.laneMain > 0;
    if (a.alley > 0)
        first([&](const DeliveryScope &d) { return d.alley == a.alley && d.lane == a.lane && d.laneMain == a.laneMain; });
    if (inLane)
        first([&](const DeliveryScope &d) { return d.alley == 0 && d.lane == a.lane && d.laneMain == a.laneMain; });
    first([](const DeliveryScope &) { return true; });
    QStringList codes;
    if (found >= 0)
        codes << scopes[size_t(found)].record.zipCode;
    bool open = false;
    for (int n : ofRoad) {
        const DeliveryScope &d = scopes[size_t(n)].scope;
        if (a.floor == 0 && floorFitOf(d, a) == FloorFit::Open && scopeContains(d, a)) {
            open = true;
            if (!codes.contains(scopes[size_t(n)].record.zipCode))
                codes << scopes[size_t(n)].record.zipCode;
        }
    }
    uncovered = uncovered || (open && found < 0);
    return codes;
}

} // namespace

std::vector<SampleAddress> makeSampleAddresses(const std::vector<CompiledScope> &scopes, int count, quint32 seed)
{
    const TableFacts facts(scopes);
    // The scopes of the causes that few scopes have, drawn more often than
    // their share: buildings with floors, roads beginning with 區, 鄉, 鎮 or
    // 市, and names with characters of more than one form.
    std::vector<int> floorScopes, endingRoads, variantNames;
    static const QString endings = QStringLiteral("區鄉鎮市");
    for (int i = 0; i < int(scopes.size()); ++i) {
        const CompiledScope &c = scopes[size_t(i)];
        if (c.scope.kind == DeliveryScope::Kind::Unparsed)
            continue;
        if (c.scope.hasFloors())
            floorScopes.push_back(i);
        if (!c.record.road.isEmpty() && endings.contains(c.record.road.front()) && c.record.area.size() >= 3)
            endingRoads.push_back(i);
        bool variant = false;
        for (QChar ch : c.record.road + c.record.area)
            variant = variant || !otherForms(ch).isEmpty() || ch.isHighSurrogate();
        if (variant)
            variantNames.push_back(i);
    }
    Rng rng(seed);
    std::vector<SampleAddress> out;
    int guard = 0;
    while (int(out.size()) < count && !scopes.empty() && guard++ < count * 20) {
        Focus focus = Focus::None;
        int i = rng.below(int(scopes.size()));
        const int draw = rng.below(100);
        auto from = [&](const std::vector<int> &v, Focus f) {
            if (!v.empty()) {
                i = rng.pick(v);
                focus = f;
            }
        };
        if (draw < 4)
            from(floorScopes, Focus::Floors);
        else if (draw < 6)
            from(endingRoads, Focus::EndingRoad);
        else if (draw < 10)
            from(variantNames, Focus::Variants);
        else if (draw < 13)
            focus = Focus::Repeated;
        const CompiledScope &c = scopes[size_t(i)];
        if (c.scope.kind == DeliveryScope::Kind::Unparsed)
            continue;
        QStringList forms;
        auto a = pickAddress(c.scope, rng, forms);
        if (!a)
            continue;
        Writing w = writeAddress(facts, c.record, *a, c.scope.hasFloors(), focus, rng);
        QStringList codes;
        bool uncovered = false;
        for (const QString &k : std::as_const(w.candidates)) {
            for (const QString &code : codesOfRoad(scopes, facts.byRoad.value(k), *a, uncovered)) {
                if (!codes.contains(code))
                    codes << code;
            }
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
        s.expected = codes.size() == 1 && !uncovered ? codes.first() : commonThree(codes);
        if (s.expected.isEmpty())
            continue; // the places written stand for districts with nothing in common
        s.record = i;
        s.pattern = c.scope.pattern;
        s.wholeRoad = c.scope.kind == DeliveryScope::Kind::Whole && c.scope.onRoad();
        s.text = w.text;
        s.forms = forms + w.forms;
        s.forms.removeDuplicates();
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
        const bool wrong = !hit && got.size() > 3;
        ++rep.total;
        rep.hits += hit;
        rep.fullBefore += got.size() > 3;
        rep.wrongFull += wrong;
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
            if (wrong)
                ++rep.wrongByForm[f];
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

double AccuracyReport::worstWrongForm(QString *form) const
{
    double worst = 0;
    for (auto it = byForm.begin(); it != byForm.end(); ++it) {
        const double share = double(wrongByForm.value(it.key())) / std::max(1, it.value().second);
        if (share > worst) {
            worst = share;
            if (form)
                *form = it.key();
        }
    }
    return worst;
}

QString AccuracyReport::text() const
{
    QStringList lines;
    lines << QStringLiteral("addresses: %1, right code: %2 (%3%), wrong full code: %4 (%5%)")
                 .arg(total)
                 .arg(hits)
                 .arg(100.0 * share(), 0, 'f', 2)
                 .arg(wrongFull)
                 .arg(100.0 * wrongFull / std::max(1, total), 0, 'f', 2);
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
    lines << QStringLiteral("by written form (right / total, wrong full codes):");
    for (auto it = byForm.begin(); it != byForm.end(); ++it)
        lines << QStringLiteral("  %1: %2 / %3 (%4%), wrong %5")
                     .arg(it.key())
                     .arg(it.value().first)
                     .arg(it.value().second)
                     .arg(100.0 * it.value().first / std::max(1, it.value().second), 0, 'f', 2)
                     .arg(wrongByForm.value(it.key()));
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
