#include "support/test_main.h"

#include "core/address/delivery_scope.h"
#include "core/address/zip_database.h"
#include "core/common/resources.h"

#include <QFile>
#include <QSet>
#include <QTest>

using namespace veldrin;
using namespace veldrin::address;

namespace {

using Kind = DeliveryScope::Kind;
using Parity = DeliveryScope::Parity;
constexpr qint32 kMax = kOpenEnd;

QByteArray table(const QString &which)
{
    if (which == QLatin1String("3+3"))
        return dataFile(deliveredScopeTable());
    QFile f(QStringLiteral(VELDRIN_TEST_DATA "/zip32-delivery-scopes-2023-08.csv"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool rowsAccept(const std::vector<Rall1Row> &rows, const HouseAddress &a)
{
    const AddressParts p = parsedForm(a);
    for (const Rall1Row &r : rows) {
        if (matchScopeRule(r, p))
            return true;
    }
    return false;
}

QString describe(const HouseAddress &a)
{
    return QStringLiteral("lane %1 alley %2 number %3之%4").arg(a.lane).arg(a.alley).arg(a.number).arg(a.sub);
}

// Addresses around the scope's bounds, in the shapes the scope speaks of.
std::vector<HouseAddress> probes(const DeliveryScope &d)
{
    QSet<qint32> numbers = {0, 1, 2, 3, 997, 998};
    for (qint32 n : {d.lo.n, d.hi.n}) {
        if (n == kMax)
            continue;
        for (qint32 k = -2; k <= 2; ++k) {
            if (n + k >= 0)
                numbers.insert(n + k);
        }
    }
    QSet<qint32> subs = {0, 1, 50};
    for (qint32 s : {d.lo.s, d.hi.s}) {
        if (s == kMax)
            continue;
        for (qint32 k = -1; k <= 1; ++k) {
            if (s + k >= 0)
                subs.insert(s + k);
        }
    }
    std::vector<HouseAddress> out;
    if (d.onRoad()) {
        for (qint32 n : numbers) {
            for (qint32 s : subs)
                out.push_back({0, 0, 0, n, s});
            if (n > 0) {
                out.push_back({0, n, 0, 1, 0});
                out.push_back({0, n, 3, 2, 0});
            }
        }
        return out;
    }
    const qint32 lane = d.lane;
    const qint32 alley = d.alley;
    for (qint32 n : numbers) {
        for (qint32 s : subs)
            out.push_back({0, lane, alley, n, s});
        out.push_back({0, 0, 0, n, 0});
        out.push_back({0, lane + 1, alley, n, 0});
        if (alley == 0 && n > 0) {
            out.push_back({0, lane, n, 1, 0});
            out.push_back({0, lane, n, 2, 1});
        } else if (alley > 0) {
            out.push_back({0, lane, alley + 1, n, 0});
        }
    }
    return out;
}

// Shapes the rule rows cannot tell apart (listed in the build report):
// inside a lane, rows for a house number with its own sub-number range do
// not look at the alley, and a house named without sub-number takes its
// sub-numbers too.
bool knownApproximation(const DeliveryScope &d, const HouseAddress &a)
{
    if (d.onRoad())
        return false;
    const bool sameLane = a.lane == d.lane;
    if (sameLane && a.alley != d.alley && (a.number == d.lo.n || a.number == d.hi.n))
        return true;
    if (d.kind == Kind::Point && sameLane && a.alley == d.alley && a.number == d.lo.n && a.sub > 0)
        return true;
    return false;
}

} // namespace

class TestDeliveryScope : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initResources(); }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("parity");
        QTest::addColumn<QList<int>>("where"); // laneMain, lane, alley
        QTest::addColumn<QList<int>>("bounds"); // lo.n, lo.s, hi.n, hi.s
        QTest::addColumn<uint>("approx");
        QTest::addColumn<QString>("pattern");
        auto row = [](const char *name, const QString &text, Kind k, Parity p, QList<int> where, QList<int> bounds,
                      uint approx, const QString &pattern) {
            QTest::newRow(name) << text << int(k) << int(p) << where << bounds << approx << pattern;
        };
        const QList<int> road = {0, 0, 0};
        const QList<int> noBounds = {0, 0, 0, 0};
        row("whole road", QStringLiteral("全"), Kind::Whole, Parity::All, road, noBounds, 0, QStringLiteral("全"));
        row("odd side", QStringLiteral("單全"), Kind::Whole, Parity::Odd, road, noBounds, 0, QStringLiteral("單全"));
        row("even side", QStringLiteral("雙全"), Kind::Whole, Parity::Even, road, noBounds, 0, QStringLiteral("雙全"));
        row("odd from", QStringLiteral("單  15號以上"), Kind::Range, Parity::Odd, road, {15, 0, kMax, kMax}, 0,
            QStringLiteral("單N號以上"));
        row("even up to", QStringLiteral("雙  48號以下"), Kind::Range, Parity::Even, road, {0, 0, 48, 0}, 0,
            QStringLiteral("雙N號以下"));
        row("odd from to", QStringLiteral("單  81號至 101號"), Kind::Range, Parity::Odd, road, {81, 0, 101, 0}, 0,
            QStringLiteral("單N號至N號"));
        row("both sides up to", QStringLiteral("連 145號以下"), Kind::Range, Parity::All, road, {0, 0, 145, 0}, 0,
            QStringLiteral("連N號以下"));
        row("to a sub-number", QStringLiteral("連 342號至 342之   1號"), Kind::Range, Parity::All, road,
            {342, 0, 342, 1}, 0, QStringLiteral("連N號至N之N號"));
        row("sub-number to sub-number", QStringLiteral("連  19之   2號至之  14號"), Kind::Range, Parity::All, road,
            {19, 2, 19, 14}, 0, QStringLiteral("連N之N號至之N號"));
        row("3+2 sub-number range", QStringLiteral("　  55之   1至之   4號"), Kind::Range, Parity::All, road,
            {55, 1, 55, 4}, 0, QStringLiteral("N之N至之N號"));
        row("one house", QStringLiteral("　   7號"), Kind::Point, Parity::All, road, {7, 0, 7, 0}, 0,
            QStringLiteral("N號"));
        row("one sub-numbered house", QStringLiteral("　 202之   1號"), Kind::Point, Parity::All, road,
            {202, 1, 202, 1}, 0, QStringLiteral("N之N號"));
        row("full-width digits", QStringLiteral("單　１５號以上"), Kind::Range, Parity::Odd, road, {15, 0, kMax, kMax}, 0,
            QStringLiteral("單N號以上"));
        row("whole lane", QStringLiteral("　  92巷全"), Kind::Whole, Parity::All, {0, 92, 0}, noBounds, 0,
            QStringLiteral("N巷全"));
        row("odd side of a lane", QStringLiteral("　 410巷單全"), Kind::Whole, Parity::Odd, {0, 410, 0}, noBounds, 0,
            QStringLiteral("N巷單全"));
        row("lane, even up to", QStringLiteral("　 410巷雙  14號以下"), Kind::Range, Parity::Even, {0, 410, 0},
            {0, 0, 14, 0}, 0, QStringLiteral("N巷雙N號以下"));
        row("lane, both sides from to", QStringLiteral("　  75巷連   3號至  10號"), Kind::Range, Parity::All,
            {0, 75, 0}, {3, 0, 10, 0}, 0, QStringLiteral("N巷連N號至N號"));
        row("whole alley of a lane", QStringLiteral("　 410巷  16弄全"), Kind::Whole, Parity::All, {0, 410, 16},
            noBounds, 0, QStringLiteral("N巷N弄全"));
        row("house in a lane", QStringLiteral("　  52巷  16號"), Kind::Point, Parity::All, {0, 52, 0}, {16, 0, 16, 0}, 0,
            QStringLiteral("N巷N號"));
        row("range in an alley", QStringLiteral("　 198巷  39弄單   7號至  13號"), Kind::Range, Parity::Odd,
            {0, 198, 39}, {7, 0, 13, 0}, 0, QStringLiteral("N巷N弄單N號至N號"));
        row("house in an alley of the road", QStringLiteral("　  27弄   1號"), Kind::Point, Parity::All, {0, 0, 27},
            {1, 0, 1, 0}, 0, QStringLiteral("N弄N號"));
        row("lane to house", QStringLiteral("雙  62巷至  94號"), Kind::Range, Parity::Even, road, {62, 0, 94, 0}, 0,
            QStringLiteral("雙N巷至N號"));
        row("up to a lane", QStringLiteral("單  99巷以下"), Kind::Range, Parity::Odd, road, {0, 0, 99, 0}, 0,
            QStringLiteral("單N巷以下"));
        row("alleys of a lane up to", QStringLiteral("　  74巷雙  14弄以下"), Kind::Range, Parity::Even, {0, 74, 0},
            {0, 0, 14, 0}, 0, QStringLiteral("N巷雙N弄以下"));
        row("one house with its sub-numbers", QStringLiteral("連  35號至  35號含附號"), Kind::Range, Parity::All, road,
            {35, 0, 35, kMax}, 0, QStringLiteral("連N號至N號含附號"));
        row("house with sub-numbers", QStringLiteral("　  14號含附號"), Kind::Point, Parity::All, road,
            {14, 0, 14, kMax}, 0, QStringLiteral("N號含附號"));
        row("sub-numbers only", QStringLiteral("　  12附號"), Kind::Point, Parity::All, road, {12, 1, 12, kMax}, 0,
            QStringLiteral("N附號"));
        row("sub-numbers only, 全", QStringLiteral("　   2附號全"), Kind::Point, Parity::All, road, {2, 1, 2, kMax}, 0,
            QStringLiteral("N附號全"));
        row("sub-numbers from", QStringLiteral("連 190之   5號及以上附號"), Kind::Range, Parity::All, road,
            {190, 5, 190, kMax}, 0, QStringLiteral("連N之N號及以上附號"));
        row("up to with sub-numbers", QStringLiteral("連   1號含附號以下"), Kind::Range, Parity::All, road,
            {0, 0, 1, kMax}, 0, QStringLiteral("連N號含附號以下"));
        row("3+2 range with sub-numbers", QStringLiteral("連  28號至  45號含附號全"), Kind::Range, Parity::All, road,
            {28, 0, 45, kMax}, 0, QStringLiteral("連N號至N號含附號全"));
        row("floors up to", QStringLiteral("　   5號 4樓以下"), Kind::Point, Parity::All, road, {5, 0, 5, 0},
            DeliveryScope::FloorIgnored, QStringLiteral("N號N樓以下"));
        row("range, floors from", QStringLiteral("雙 374號至 380號 2樓以上"), Kind::Range, Parity::Even, road,
            {374, 0, 380, 0}, DeliveryScope::FloorIgnored, QStringLiteral("雙N號至N號N樓以上"));
        row("basement floors", QStringLiteral("　  69號地下 1樓至-1樓"), Kind::Point, Parity::All, road, {69, 0, 69, 0},
            DeliveryScope::FloorIgnored, QStringLiteral("N號地下N樓至-N樓"));
        row("3+2 floor range", QStringLiteral("　   5號 5至 9樓"), Kind::Point, Parity::All, road, {5, 0, 5, 0},
            DeliveryScope::FloorIgnored, QStringLiteral("N號N至N樓"));
        row("note in brackets", QStringLiteral(" 106號(科技部)"), Kind::Point, Parity::All, road, {106, 0, 106, 0},
            DeliveryScope::NoteIgnored, QStringLiteral("N號(…)"));
        row("building wing", QStringLiteral("　 439號南棟"), Kind::Point, Parity::All, road, {439, 0, 439, 0},
            DeliveryScope::NoteIgnored, QStringLiteral("N號(…)"));
        row("sub-numbered lane", QStringLiteral("　 439之 17巷全"), Kind::Whole, Parity::All, {439, 17, 0}, noBounds,
            DeliveryScope::SubNumberedLane, QStringLiteral("N之N巷全"));
        row("alley bound on the road", QStringLiteral("單   3弄以上"), Kind::Range, Parity::Odd, road,
            {3, 0, kMax, kMax}, DeliveryScope::RoadAlleyBound, QStringLiteral("單N弄以上"));
        row("no number", QStringLiteral("單號以上"), Kind::Unparsed, Parity::Odd, road, noBounds, 0,
            QStringLiteral("單號以上"));
        row("reversed range", QStringLiteral("連   5號至   3號"), Kind::Unparsed, Parity::All, road, noBounds, 0,
            QStringLiteral("連N號至N號"));
        row("unknown words", QStringLiteral("不詳"), Kind::Unparsed, Parity::All, road, noBounds, 0,
            QStringLiteral("不詳"));
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(int, parity);
        QFETCH(QList<int>, where);
        QFETCH(QList<int>, bounds);
        QFETCH(uint, approx);
        QFETCH(QString, pattern);
        const DeliveryScope d = parseDeliveryScope(text);
        QCOMPARE(int(d.kind), kind);
        QCOMPARE(int(d.parity), parity);
        QCOMPARE(QList<int>({d.laneMain, d.lane, d.alley}), where);
        if (d.kind == Kind::Point || d.kind == Kind::Range)
            QCOMPARE(QList<int>({d.lo.n, d.lo.s, d.hi.n, d.hi.s}), bounds);
        QCOMPARE(d.approximations, approx);
        QCOMPARE(d.pattern, pattern);
    }

    void unparsedScopeNeverMatches()
    {
        const auto rows = compileScope(parseDeliveryScope(QStringLiteral("不詳")));
        QCOMPARE(int(rows.size()), 1);
        QVERIFY(rows[0].CMP_LABLE.isEmpty());
        QVERIFY(!rowsAccept(rows, {0, 0, 0, 5, 0}));
    }

    // The rule rows of every scope of both tables accept exactly the
    // addresses the scope speaks of, probed around its bounds.
    void rowsAgreeWithTheScope_data()
    {
        QTest::addColumn<QString>("edition");
        QTest::newRow("3+3 2021-02") << QStringLiteral("3+3");
        QTest::newRow("3+2 2023-08") << QStringLiteral("3+2");
    }
    void rowsAgreeWithTheScope()
    {
        QFETCH(QString, edition);
        const QByteArray csv = table(edition);
        QVERIFY(!csv.isEmpty());
        const auto scopes = compileDeliveryScopes(readDeliveryScopes(csv));
        int checked = 0, mismatches = 0;
        QStringList first;
        for (const CompiledScope &c : scopes) {
            const DeliveryScope &d = c.scope;
            QVERIFY2(d.kind != Kind::Unparsed, qPrintable(c.record.scope));
            if (d.laneMain > 0)
                continue; // read by the parser as lane, number and sub-number: rows approximate
            const auto rows = compileScope(d);
            for (const HouseAddress &a : probes(d)) {
                if (knownApproximation(d, a))
                    continue;
                ++checked;
                const bool expected = scopeContains(d, a);
                if (rowsAccept(rows, a) != expected) {
                    ++mismatches;
                    if (first.size() < 10)
                        first << QStringLiteral("%1 %2 [%3]: %4 should be %5")
                                     .arg(c.record.road, c.record.scope.simplified(), d.pattern, describe(a),
                                          expected ? QStringLiteral("in") : QStringLiteral("out"));
                }
            }
        }
        QVERIFY(checked > 1000000);
        QVERIFY2(mismatches == 0, qPrintable(QString::number(mismatches) + u'\n' + first.join(u'\n')));
    }

    void floors_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<int>("lo");
        QTest::addColumn<int>("hi");
        const int up = kOpenEnd;
        QTest::newRow("one floor") << QStringLiteral("　   3號15樓") << 15 << 15;
        QTest::newRow("up to") << QStringLiteral("　   5號 4樓以下") << -up << 4;
        QTest::newRow("from") << QStringLiteral("雙 374號至 380號 2樓以上") << 2 << up;
        QTest::newRow("from to") << QStringLiteral("　   3號 2樓至14樓") << 2 << 14;
        QTest::newRow("3+2: from to with one 樓") << QStringLiteral("　   5號 5至 9樓") << 5 << 9;
        QTest::newRow("a basement") << QStringLiteral("　 210號地下1樓") << -1 << -1;
        // the lower floors of a building, from the basement up (2樓 follows 地下 1樓至-1樓)
        QTest::newRow("basement up to the first floor") << QStringLiteral("　   3號地下 1樓至-1樓") << -1 << 1;
        QTest::newRow("third basement up to the first floor") << QStringLiteral("　   7號地下 3樓至-1樓") << -3 << 1;
        QTest::newRow("in a lane") << QStringLiteral("　 609巷雙  20號以下地下1樓") << -1 << -1;
        QTest::newRow("no floors") << QStringLiteral("雙 368號至 380號") << 0 << 0;
    }
    void floors()
    {
        QFETCH(QString, scope);
        QFETCH(int, lo);
        QFETCH(int, hi);
        const DeliveryScope d = parseDeliveryScope(scope);
        QCOMPARE(d.floorLo, lo);
        QCOMPARE(d.floorHi, hi);
        QCOMPARE(d.hasFloors(), lo != 0 || hi != 0);
    }

    // Every scope of both tables that names floors has them read.
    void everyFloorPartRead()
    {
        for (const QString &edition : {QStringLiteral("3+3"), QStringLiteral("3+2")}) {
            int floored = 0;
            for (const ScopeRecord &r : readDeliveryScopes(table(edition))) {
                if (!r.scope.contains(u'樓'))
                    continue;
                const DeliveryScope d = parseDeliveryScope(r.scope);
                QVERIFY2(d.hasFloors() && d.floorLo <= d.floorHi, qPrintable(r.scope));
                ++floored;
            }
            QVERIFY(floored > 30);
        }
    }

    void upperEndTakesSubNumbersUnlessNamed()
    {
        const QByteArray csv = QStringLiteral("ZIPCODE,CITY,AREA,ROAD,SCOOP\n"
                                              "104091,臺北市,中山區,一江街,單  19號以下\n"
                                              "104092,臺北市,中山區,一江街,單  21號至  39號\n"
                                              "104093,臺北市,中山區,一江街,雙  18號以下\n"
                                              "104094,臺北市,中山區,一江街,　  18之   1號\n"
                                              "104095,臺北市,中山區,一江街,　 300巷雙  10號以下\n"
                                              "104096,臺北市,中山區,一江街,　 300巷  10之   2號\n"
                                              "104097,臺北市,中山區,孤單路,單  19號以下\n")
                                   .toUtf8();
        const auto s = compileDeliveryScopes(readDeliveryScopes(csv));
        QCOMPARE(int(s.size()), 7);
        QVERIFY(scopeContains(s[0].scope, {0, 0, 0, 19, 1}));  // 19之1 stays with 19
        QVERIFY(!scopeContains(s[1].scope, {0, 0, 0, 19, 1}));
        QVERIFY(!scopeContains(s[2].scope, {0, 0, 0, 18, 1})); // 18之1 has a scope of its own
        QVERIFY(scopeContains(s[2].scope, {0, 0, 0, 18, 0}));
        QVERIFY(scopeContains(s[3].scope, {0, 0, 0, 18, 1}));
        QVERIFY(scopeContains(s[4].scope, {0, 300, 0, 10, 0}));
        QVERIFY(!scopeContains(s[4].scope, {0, 300, 0, 10, 1})); // 10's sub-numbers are named in that lane
        QVERIFY(scopeContains(s[1].scope, {0, 0, 0, 39, 7}));
        // a road with one scope gets one row: the lookup returns it untested
        QCOMPARE(int(s[6].rows.size()), 1);
        for (const CompiledScope &c : s) {
            QVERIFY(!c.rows.empty());
            for (const Rall1Row &r : c.rows)
                QCOMPARE(r.ZIPCODE, c.record.zipCode);
        }
    }

    void storedRoadNames_data()
    {
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("stored");
        const QString tp = QStringLiteral("臺北市");
        QTest::newRow("section in numerals") << tp << QStringLiteral("松山區") << QStringLiteral("八德路二段")
                                             << QStringLiteral("八德路２段");
        QTest::newRow("section in full-width digits") << tp << QStringLiteral("松山區") << QStringLiteral("八德路２段")
                                                      << QStringLiteral("八德路２段");
        QTest::newRow("section ten") << QStringLiteral("臺中市") << QStringLiteral("北屯區")
                                     << QStringLiteral("中清路十段") << QStringLiteral("中清路１０段");
        QTest::newRow("avenue with section") << tp << QStringLiteral("大安區") << QStringLiteral("市民大道三段")
                                             << QStringLiteral("市民大道３段");
        QTest::newRow("plain street") << tp << QStringLiteral("中山區") << QStringLiteral("一江街")
                                      << QStringLiteral("一江街");
        QTest::newRow("named lane after a section")
            << QStringLiteral("臺中市") << QStringLiteral("太平區") << QStringLiteral("長龍路一段中山巷")
            << QStringLiteral("長龍路中山巷１段");
        QTest::newRow("lane in numerals stays whole")
            << tp << QStringLiteral("北投區") << QStringLiteral("大屯路光華一巷") << QStringLiteral("大屯路光華一巷");
        // 苗栗縣後龍鎮 has 中正路 in four villages, with three codes
        QTest::newRow("village before the road is kept")
            << QStringLiteral("屏東縣") << QStringLiteral("高樹鄉") << QStringLiteral("新南村興農路")
            << QStringLiteral("新南村興農路");
        QTest::newRow("village before a road with a section")
            << QStringLiteral("苗栗縣") << QStringLiteral("通霄鎮") << QStringLiteral("新埔里中山路一段")
            << QStringLiteral("新埔里中山路１段");
        QTest::newRow("a 里 inside the road name is no village")
            << QStringLiteral("臺中市") << QStringLiteral("大里區") << QStringLiteral("大里路")
            << QStringLiteral("大里路");
        QTest::newRow("road without 路 or 街") << QStringLiteral("基隆市") << QStringLiteral("中正區")
                                              << QStringLiteral("八斗") << QStringLiteral("八斗");
        QTest::newRow("a 市 in the road name keeps it")
            << QStringLiteral("花蓮縣") << QStringLiteral("瑞穗鄉") << QStringLiteral("市場街")
            << QStringLiteral("市場街");
    }
    void storedRoadNames()
    {
        QFETCH(QString, city);
        QFETCH(QString, area);
        QFETCH(QString, road);
        QFETCH(QString, stored);
        QCOMPARE(storedRoadName(city, area, road), stored);
    }

    void township()
    {
        QCOMPARE(townshipOf(QStringLiteral("新竹縣"), QStringLiteral("竹北市")), QStringLiteral("竹北市"));
        QCOMPARE(townshipOf(QStringLiteral("屏東縣"), QStringLiteral("潮州鎮")), QStringLiteral("潮州鎮"));
        QCOMPARE(townshipOf(QStringLiteral("南投縣"), QStringLiteral("仁愛鄉")), QStringLiteral("仁愛鄉"));
        QCOMPARE(townshipOf(QStringLiteral("臺北市"), QStringLiteral("中正區")), QStringLiteral("臺北市"));
        QCOMPARE(townshipOf(QStringLiteral("高雄市"), QStringLiteral("東沙群島")), QStringLiteral("高雄市"));
    }
};
VELDRIN_TEST(TestDeliveryScope)

#include "test_delivery_scope.moc"
