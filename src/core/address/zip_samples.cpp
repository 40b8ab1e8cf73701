#include "zip_samples.h"

#include "zip_lookup.h"

#include <QHash>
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

QString withFullWidthDigits(QString s)
{
    for (QChar &c : s) {
        if (c.unicode() >= u'0' && c.unicode() <= u'9')
            c = QChar(char16_t(0xFF10 + (c.unicode() - u'0')));
    }
    return s;
}

QString writeAddress(const ScopeRecord &r, const HouseAddress &a, Rng &rng, QStringList &forms)
{
    QString text;
    if (rng.chance(12)) {
        const QString zip3 = r.zipCode.left(3);
        switch (rng.below(3)) {
        case 0: text += u'(' + zip3 + u')'; break;
        case 1: text += zip3; break;
        default: text += r.zipCode; break;
        }
        forms << QStringLiteral("old code in front");
    }
    QString city = r.city;
    if (rng.chance(8)) {
        city.clear();
        forms << QStringLiteral("no county");
    } else if (city.contains(u'臺') && rng.chance(40)) {
        city.replace(u'臺', u'台');
        forms << QStringLiteral("台 for 臺");
    }
    text += city + r.area;

    QString road = r.road;
    if (road.endsWith(u'段') && road.size() >= 2) {
        const QChar s = road.at(road.size() - 2);
        int value = -1;
        if (isChineseNumeral(s))
            value = chineseNumeralValue(QStringView(&s, 1));
        else if (s.unicode() >= 0xFF10 && s.unicode() <= 0xFF19)
            value = s.unicode() - 0xFF10;
        if (value > 0 && value < 10) {
            const QString head = road.left(road.size() - 2);
            switch (rng.below(3)) {
            case 0:
                road = head + QString(QChar(QStringLiteral("一二三四五六七八九").at(value - 1))) + u'段';
                forms << QStringLiteral("section 一段");
                break;
            case 1:
                road = head + QString::number(value) + u'段';
                forms << QStringLiteral("section 1段");
                break;
            default:
                road = head + fullWidthNumber(value) + u'段';
                forms << QStringLiteral("section １段");
                break;
            }
        }
    }
    text += road;

    if (a.laneMain > 0)
        text += QStringLiteral("%1之%2巷").arg(a.laneMain).arg(a.lane);
    else if (a.lane > 0)
        text += QStringLiteral("%1巷").arg(a.lane);
    if (a.alley > 0)
        text += QStringLiteral("%1弄").arg(a.alley);
    if (a.number > 0) {
        if (a.sub > 0) {
            if (rng.chance(50)) {
                text += QStringLiteral("%1之%2號").arg(a.number).arg(a.sub);
                forms << QStringLiteral("之 sub-number");
            } else {
                text += QStringLiteral("%1-%2號").arg(a.number).arg(a.sub);
                forms << QStringLiteral("- sub-number");
            }
        } else {
            text += QStringLiteral("%1號").arg(a.number);
        }
    }
    if (rng.chance(30)) {
        const int floor = rng.between(1, 20);
        if (rng.chance(50)) {
            text += QStringLiteral("%1樓").arg(floor);
            forms << QStringLiteral("floor 樓");
        } else {
            text += QStringLiteral("%1F").arg(floor);
            forms << QStringLiteral("floor F");
        }
    }
    if (rng.chance(15)) {
        text = withFullWidthDigits(text);
        forms << QStringLiteral("full-width digits");
    }
    return text;
}

QString roadKey(const ScopeRecord &r)
{
    return r.city + u'|' + r.area + u'|' + r.road;
}

} // namespace

std::vector<SampleAddress> makeSampleAddresses(const std::vector<CompiledScope> &scopes, int count, quint32 seed)
{
    QHash<QString, std::vector<int>> byRoad; // scopes of each road of the table, in file order
    for (int i = 0; i < int(scopes.size()); ++i)
        byRoad[roadKey(scopes[i].record)].push_back(i);

    Rng rng(seed);
    std::vector<SampleAddress> out;
    int guard = 0;
    while (int(out.size()) < count && !scopes.empty() && guard++ < count * 20) {
        const int i = rng.below(int(scopes.size()));
        const CompiledScope &c = scopes[i];
        if (c.scope.kind == DeliveryScope::Kind::Unparsed)
            continue;
        QStringList forms;
        const auto a = pickAddress(c.scope, rng, forms);
        if (!a)
            continue;
        SampleAddress s;
        s.record = i;
        s.pattern = c.scope.pattern;
        s.wholeRoad = c.scope.kind == DeliveryScope::Kind::Whole && c.scope.onRoad();
        for (int j : byRoad.value(roadKey(c.record))) {
            if (scopeContains(scopes[j].scope, *a)) {
                s.expected = scopes[j].record.zipCode;
                break;
            }
        }
        s.text = writeAddress(c.record, *a, rng, forms);
        s.forms = forms;
        out.push_back(std::move(s));
    }
    return out;
}

AccuracyReport measureAccuracy(LookUpZIP33xe4 &lookup, const std::vector<CompiledScope> &scopes,
                               const std::vector<SampleAddress> &samples)
{
    AccuracyReport rep;
    QHash<QString, int> examplesPerCause;
    for (const SampleAddress &s : samples) {
        const QString got = lookup.GetZipCode(s.text);
        const bool hit = got == s.expected;
        ++rep.total;
        rep.hits += hit;
        if (s.wholeRoad) {
            ++rep.wholeRoadTotal;
            rep.wholeRoadHits += hit;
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

        AddressParts parsed;
        parseAddress(s.text, parsed);
        QString cause;
        if (countyLess)
            cause = QStringLiteral("county left out before a district (區)");
        else if (s.forms.contains(QStringLiteral("no county")) && s.forms.contains(QStringLiteral("old code in front")))
            cause = QStringLiteral("old code glued to a township when the county is left out");
        else if (parsed.Road != c.road)
            cause = QStringLiteral("road read differently from the table");
        else if (got.size() == 3)
            cause = QStringLiteral("no rule row accepted it: three-digit fallback");
        else if (got.isEmpty())
            cause = QStringLiteral("no code at all");
        else if (c.scope.approximations)
            cause = QStringLiteral("scope not exactly expressible (floors, notes, …)");
        else
            cause = QStringLiteral("another scope's code");
        ++rep.missesByCause[cause];
        if (examplesPerCause[cause]++ < 12)
            rep.examples << QStringLiteral("%1: %2 → %3 (expected %4; scope %5 of %6; parsed road %7)")
                                .arg(cause, s.text, got.isEmpty() ? QStringLiteral("—") : got, s.expected,
                                     c.record.scope.simplified(), c.road, parsed.Road);
    }
    return rep;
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
