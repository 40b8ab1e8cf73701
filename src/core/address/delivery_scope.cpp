#include "delivery_scope.h"

#include <QRegularExpression>
#include <optional>

namespace veldrin::address {

namespace {

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Reads the scope text left to right.
class Scanner {
public:
    explicit Scanner(const QString &s) : m_s(s) {}
    qsizetype pos() const { return m_pos; }
    void setPos(qsizetype p) { m_pos = p; }
    bool atEnd() const { return m_pos >= m_s.size(); }
    QChar peek(qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_s.size() ? m_s[m_pos + ahead] : QChar();
    }
    bool take(QChar c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    bool take(const QString &word)
    {
        if (!QStringView(m_s).mid(m_pos).startsWith(word))
            return false;
        m_pos += word.size();
        return true;
    }
    std::optional<qint32> number()
    {
        qsizetype end = m_pos;
        while (end < m_s.size() && isDigit(m_s[end]))
            ++end;
        if (end == m_pos)
            return std::nullopt;
        bool ok = false;
        const qint32 v = QStringView(m_s).mid(m_pos, end - m_pos).toInt(&ok);
        if (!ok)
            return std::nullopt;
        m_pos = end;
        return v;
    }
    QString remaining() const { return m_s.mid(m_pos); }

private:
    const QString &m_s;
    qsizetype m_pos = 0;
};

bool boundFollows(const Scanner &sc)
{
    // "92巷全" is a lane holding the scope; "99巷以下", "62巷至94號" are bounds.
    const QChar c = sc.peek(1);
    return c == u'至' || c == u'以' || c == u'含' || c == u'及';
}

bool isUnit(QChar c)
{
    return c == u'號' || c == u'巷' || c == u'弄';
}

} // namespace

bool DeliveryScope::namesSubNumbersOf(qint32 n) const
{
    switch (kind) {
    case Kind::Point:
        return lo.n == n && (lo.s != 0 || hi.s != 0);
    case Kind::Range:
        return (lo.n == n && lo.s > 0) || (hi.n == n && hi.n != kOpenEnd && hi.s > 0);
    default:
        return false;
    }
}

DeliveryScope parseDeliveryScope(const QString &text)
{
    DeliveryScope d;
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        if (c == u' ' || c == QChar(0x3000) || c == u'\t' || c == u'\r' || c == u'\n')
            continue;
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            c = QChar(char16_t(u'0' + (c.unicode() - 0xFF10)));
        s += c;
    }

    static const QRegularExpression digitsRe(QStringLiteral("\\d+"));
    static const QRegularExpression noteRe(QStringLiteral("(?:[(（][^()（）]*[)）]|[東西南北]棟)$"));
    static const QRegularExpression floorRe(
        QStringLiteral("(?:地下)?-?\\d+樓?(?:至(?:地下)?-?\\d+樓?)?(?:以上|以下)?$"));

    if (const auto m = noteRe.match(s); m.hasMatch() && m.capturedStart() > 0) {
        d.note = m.captured();
        s.chop(d.note.size());
        d.approximations |= DeliveryScope::NoteIgnored;
    }
    d.pattern = QString(s).replace(digitsRe, QStringLiteral("N"));
    if (!d.note.isEmpty())
        d.pattern += QStringLiteral("(…)");
    if (const auto m = floorRe.match(s); m.hasMatch() && m.captured().contains(u'樓') && m.capturedStart() > 0) {
        d.floors = m.captured();
        s.chop(d.floors.size());
        d.approximations |= DeliveryScope::FloorIgnored;
        if (!parseFloorRange(d.floors, d.floorLo, d.floorHi))
            d.floorLo = d.floorHi = 0;
    }

    Scanner sc(s);
    // The lane or alley the scope lies in.
    for (;;) {
        const qsizetype save = sc.pos();
        const auto n = sc.number();
        if (!n)
            break;
        if (sc.peek() == u'之') {
            sc.take(u'之');
            const auto m = sc.number();
            if (m && sc.peek() == u'巷' && !boundFollows(sc) && d.lane == 0) {
                sc.take(u'巷');
                d.laneMain = *n;
                d.lane = *m;
                d.approximations |= DeliveryScope::SubNumberedLane;
                continue;
            }
        } else if (sc.peek() == u'巷' && !boundFollows(sc) && d.lane == 0 && d.alley == 0) {
            sc.take(u'巷');
            d.lane = *n;
            continue;
        } else if (sc.peek() == u'弄' && !boundFollows(sc) && d.alley == 0) {
            sc.take(u'弄');
            d.alley = *n;
            continue;
        }
        sc.setPos(save);
        break;
    }

    if (sc.take(u'單'))
        d.parity = DeliveryScope::Parity::Odd;
    else if (sc.take(u'雙'))
        d.parity = DeliveryScope::Parity::Even;
    else
        sc.take(u'連');

    const QString body = sc.remaining();
    if (body == QStringLiteral("全") || (body.isEmpty() && (d.lane || d.alley))) {
        d.kind = DeliveryScope::Kind::Whole;
        return d;
    }

    bool alleyBound = false;
    auto unit = [&] {
        const QChar c = sc.peek();
        if (!isUnit(c))
            return false;
        alleyBound = alleyBound || c == u'弄';
        sc.take(c);
        return true;
    };

    const auto n1 = sc.number();
    if (!n1) {
        d.kind = DeliveryScope::Kind::Unparsed;
        return d;
    }
    ScopePoint p1{*n1, 0};
    if (sc.take(u'之')) {
        const auto s1 = sc.number();
        if (!s1) {
            d.kind = DeliveryScope::Kind::Unparsed;
            return d;
        }
        p1.s = *s1;
    }
    const bool unit1 = unit();

    auto finish = [&](DeliveryScope::Kind kind, ScopePoint lo, ScopePoint hi) {
        d.kind = kind;
        d.lo = lo;
        d.hi = hi;
        if (alleyBound && d.onRoad())
            d.approximations |= DeliveryScope::RoadAlleyBound;
        return d;
    };

    const QString tail = sc.remaining();
    auto is = [&](const char16_t *a, const char16_t *b = nullptr) {
        return tail == QStringView(a) || (b && tail == QStringView(b));
    };
    if (tail.isEmpty())
        return finish(DeliveryScope::Kind::Point, p1, p1);
    if (p1.s == 0 && !unit1 && is(u"附號", u"附號全"))
        return finish(DeliveryScope::Kind::Point, {p1.n, 1}, {p1.n, kOpenEnd});
    if (p1.s == 0 && is(u"含附號", u"含附號全"))
        return finish(DeliveryScope::Kind::Point, p1, {p1.n, kOpenEnd});
    if (is(u"含附號以下"))
        return finish(DeliveryScope::Kind::Range, {0, 0}, {p1.n, kOpenEnd});
    if (is(u"及以上附號"))
        return finish(DeliveryScope::Kind::Range, p1, {p1.n, kOpenEnd});
    if (is(u"以上"))
        return finish(DeliveryScope::Kind::Range, p1, {kOpenEnd, kOpenEnd});
    if (is(u"以下"))
        return finish(DeliveryScope::Kind::Range, {0, 0}, p1);
    if (sc.take(u'至')) {
        ScopePoint p2{p1.n, 0};
        if (sc.take(u'之')) {
            const auto s2 = sc.number();
            if (!s2) {
                d.kind = DeliveryScope::Kind::Unparsed;
                return d;
            }
            p2.s = *s2;
        } else {
            const auto n2 = sc.number();
            if (!n2) {
                d.kind = DeliveryScope::Kind::Unparsed;
                return d;
            }
            p2.n = *n2;
            if (sc.take(u'之')) {
                const auto s2 = sc.number();
                if (!s2) {
                    d.kind = DeliveryScope::Kind::Unparsed;
                    return d;
                }
                p2.s = *s2;
            }
        }
        if (!unit()) {
            d.kind = DeliveryScope::Kind::Unparsed;
            return d;
        }
        if (sc.take(QStringLiteral("含附號全")) || sc.take(QStringLiteral("含附號")))
            p2.s = kOpenEnd;
        if (sc.atEnd() && p1 <= p2)
            return finish(DeliveryScope::Kind::Range, p1, p2);
    }
    d.kind = DeliveryScope::Kind::Unparsed;
    return d;
}

bool parseFloorRange(QStringView f, qint32 &lo, qint32 &hi)
{
    qsizetype i = 0;
    auto floorAt = [&](bool second, qint32 &v) {
        bool basement = false, minus = false;
        if (f.mid(i).startsWith(u"地下")) {
            basement = true;
            i += 2;
        }
        if (i < f.size() && f[i] == u'-') {
            minus = true;
            ++i;
        }
        const qsizetype start = i;
        while (i < f.size() && isDigit(f[i]))
            ++i;
        if (i == start || i - start > 4)
            return false;
        v = f.mid(start, i - start).toInt();
        if (v == 0)
            return false;
        // "地下1樓至-2樓": the minus of the upper end counts up from the basement
        if (basement || (minus && !second))
            v = -v;
        if (i < f.size() && f[i] == u'樓')
            ++i;
        return true;
    };
    qint32 a = 0, b = 0;
    if (!floorAt(false, a))
        return false;
    b = a;
    if (i < f.size() && f[i] == u'至') {
        ++i;
        if (!floorAt(true, b) || b < a)
            return false;
    }
    const QStringView tail = f.mid(i);
    if (tail == u"以上" && a == b)
        b = kOpenEnd;
    else if (tail == u"以下" && a == b)
        a = -kOpenEnd;
    else if (!tail.isEmpty())
        return false;
    lo = a;
    hi = b;
    return f.contains(u'樓');
}

FloorFit floorFit(qint32 lo, qint32 hi, qint32 floor)
{
    if (lo == 0 && hi == 0)
        return FloorFit::NoFloors;
    if (floor != 0)
        return lo <= floor && floor <= hi ? FloorFit::Inside : FloorFit::Outside;
    // no floor written: one of the floors above ground
    if (lo <= 1 && hi == kOpenEnd)
        return FloorFit::Inside;
    return hi >= 1 ? FloorFit::Open : FloorFit::Outside;
}

namespace {

bool parityFits(DeliveryScope::Parity parity, qint32 n)
{
    switch (parity) {
    case DeliveryScope::Parity::Odd: return (n & 1) != 0;
    case DeliveryScope::Parity::Even: return (n & 1) == 0;
    default: return true;
    }
}

Rall1Row rule(char16_t code)
{
    Rall1Row r;
    r.CMP_LABLE = QString(QChar(code));
    return r;
}

Rall1Row exactHouse(qint32 lane, qint32 n, qint32 sFrom, qint32 sTo)
{
    Rall1Row r = rule(u'e'); // lane, house number and sub-number range
    r.LANE = lane;
    r.NO_BGN = r.NO_END = n;
    r.NO_BGN1 = sFrom;
    r.NO_END1 = sTo;
    return r;
}

} // namespace

std::vector<Rall1Row> compileScope(const DeliveryScope &d)
{
    using Kind = DeliveryScope::Kind;
    using Parity = DeliveryScope::Parity;
    std::vector<Rall1Row> rows;
    const Parity q = d.parity;
    auto byParity = [q](char16_t all, char16_t odd, char16_t even) {
        return q == Parity::Odd ? odd : q == Parity::Even ? even : all;
    };

    if (d.kind == Kind::Unparsed) {
        rows.push_back(Rall1Row()); // empty rule code: never matches
        return rows;
    }

    // Houses strictly inside the range: from the first whole number after the
    // lower bound to the last whole number before the upper one.
    const qint32 from = d.lo.n + (d.kind == Kind::Range && d.lo.s > 0 ? 1 : 0);
    const qint32 to = d.hi.s == kOpenEnd ? d.hi.n : d.hi.n - 1;
    const bool lowerEnd = d.kind == Kind::Range && d.lo.s > 0 && parityFits(q, d.lo.n);
    const bool upperEnd = d.kind == Kind::Range && d.hi.s != kOpenEnd && parityFits(q, d.hi.n)
        && !(d.lo.n == d.hi.n && d.lo.s > 0);
    auto ends = [&](qint32 lane) {
        if (lowerEnd)
            rows.push_back(exactHouse(lane, d.lo.n, d.lo.s, d.lo.n == d.hi.n ? d.hi.s : kOpenEnd));
        if (upperEnd)
            rows.push_back(exactHouse(lane, d.hi.n, 0, d.hi.s));
    };

    if (d.laneMain > 0) {
        // 439之17巷 reads as lane 17, house number 439 and the house inside
        // the lane as the sub-number.
        Rall1Row r;
        if (d.kind == Kind::Whole) {
            r = rule(u'Z');
            r.NO_BGN = d.laneMain;
        } else if (d.kind == Kind::Point) {
            r = rule(u'a');
            r.NO_BGN = d.laneMain;
            r.NO_BGN1 = d.lo.n;
        } else {
            r = exactHouse(d.lane, d.laneMain, from, d.hi.n);
        }
        r.LANE = d.lane;
        rows.push_back(r);
        return rows;
    }

    if (d.onRoad()) {
        switch (d.kind) {
        case Kind::Whole:
            rows.push_back(rule(byParity(u'0', u'1', u'2')));
            break;
        case Kind::Point:
            rows.push_back(exactHouse(0, d.lo.n, d.lo.s, d.hi.s));
            break;
        default: {
            // lanes go by the house number they branch off at
            if (from <= to) {
                Rall1Row r = rule(byParity(u'5', u'6', u'7'));
                r.NO_BGN = from;
                r.NO_END = to;
                rows.push_back(r);
            }
            ends(0);
            if (upperEnd && d.hi.n > 0) {
                Rall1Row r = rule(u'W');
                r.LANE = d.hi.n;
                rows.push_back(r);
            }
            break;
        }
        }
        return rows;
    }

    // inside a lane (alley 0), or inside an alley of a lane or of the road itself
    const qint32 lane = d.lane;
    const qint32 alley = d.alley;
    auto placed = [&](char16_t code) {
        Rall1Row r = rule(code);
        r.LANE = lane;
        r.ALLEY = alley;
        return r;
    };
    switch (d.kind) {
    case Kind::Whole:
        if (alley != 0) {
            Rall1Row r = placed(byParity(u'~', u'%', u'^'));
            if (q != Parity::All)
                r.NO_END = kOpenEnd;
            rows.push_back(r);
        } else if (q == Parity::Odd) {
            Rall1Row r = placed(u'%');
            r.NO_END = kOpenEnd;
            rows.push_back(r);
            Rall1Row a = placed(u'o');
            a.ALLEY = 1;
            a.ALLEY1 = kOpenEnd;
            rows.push_back(a);
        } else {
            rows.push_back(placed(byParity(u'W', u'W', u'Y')));
        }
        break;
    case Kind::Point:
        if (d.lo.s == 0 && (d.hi.s == 0 || d.hi.s == kOpenEnd)) {
            Rall1Row r = placed(u'#');
            r.NO_BGN = d.lo.n;
            rows.push_back(r);
        } else {
            rows.push_back(exactHouse(lane, d.lo.n, d.lo.s, d.hi.s));
        }
        break;
    default: {
        if (from <= to) {
            Rall1Row r = placed(byParity(u'$', u'%', u'^'));
            r.NO_BGN = from;
            r.NO_END = to;
            rows.push_back(r);
        }
        // a lane's alleys go by the house number they branch off at
        const qint32 alleyFrom = std::max<qint32>(1, from);
        if (alley == 0 && alleyFrom <= d.hi.n) {
            Rall1Row r = placed(byParity(u'n', u'o', u'p'));
            r.ALLEY = alleyFrom;
            r.ALLEY1 = d.hi.n;
            rows.push_back(r);
        }
        ends(lane);
        break;
    }
    }
    return rows;
}

bool scopeContains(const DeliveryScope &d, const HouseAddress &a)
{
    using Kind = DeliveryScope::Kind;
    if (d.kind == Kind::Unparsed)
        return false;
    if (!d.onRoad()) {
        if (d.lane != 0 || d.laneMain != 0) {
            if (a.lane != d.lane || a.laneMain != d.laneMain)
                return false;
        } else if (a.lane != 0) {
            return false; // an alley of the road itself
        }
        if (d.alley != 0 && a.alley != d.alley)
            return false;
    }

    ScopePoint at;
    bool atHouseLevel = true;
    if (d.onRoad() && a.lane > 0) {
        at = a.laneMain > 0 ? ScopePoint{a.laneMain, a.lane} : ScopePoint{a.lane, 0};
        atHouseLevel = false;
    } else if (d.alley == 0 && a.alley > 0) {
        at = {a.alley, 0};
        atHouseLevel = false;
    } else {
        at = {a.number, a.sub};
    }

    switch (d.kind) {
    case Kind::Whole:
        return parityFits(d.parity, at.n);
    case Kind::Point:
        return atHouseLevel && d.lo <= at && at <= d.hi;
    case Kind::Range:
        return parityFits(d.parity, at.n) && d.lo <= at && at <= d.hi;
    default:
        return false;
    }
}

AddressParts parsedForm(const HouseAddress &a)
{
    AddressParts p;
    p.Lane = a.lane;
    p.Alley = a.alley;
    if (a.laneMain > 0) {
        p.Number = a.laneMain;
        p.SubNumber = a.number;
    } else {
        p.Number = a.number;
        p.SubNumber = a.sub;
    }
    return p;
}

} // namespace veldrin::address
