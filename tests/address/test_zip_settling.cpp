#include "support/test_main.h"

#include "core/address/zip_database.h"
#include "core/address/zip_index.h"
#include "core/address/zip_lookup.h"

#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;
using namespace veldrin::address;

namespace {

// A small delivery-scope table with the choices an address can leave open:
// one district name in two cities, one city name for a city and a county, one
// road in several villages of a township (and a plain one beside), a road
// that is the start of another road's name, a named lane that is also a
// road with a lane number elsewhere, a named lane with 路 in its name, roads
// that begin with their district's name, and 之 inside a road's name.
const char *const kTable =
    "ZIPCODE,CITY,AREA,ROAD,SCOOP\n"
    "100006,臺北市,中正區,重慶南路一段,雙 120號至 122號\n"
    "100007,臺北市,中正區,重慶南路一段,　 122之4號\n"
    "100004,臺北市,中正區,重慶南路一段,連 123號以上\n"
    "100060,臺北市,中正區,信義路一段,全\n"
    "202060,基隆市,中正區,信義路一段,全\n"
    "300044,新竹市,東區,光復路二段,全\n"
    "302099,新竹縣,竹北市,光明六路,全\n"
    "356011,苗栗縣,後龍鎮,南龍里中正路,全\n"
    "356012,苗栗縣,後龍鎮,北龍里中正路,全\n"
    "360031,苗栗縣,苗栗市,福星,全\n"
    "360013,苗栗縣,苗栗市,福星里福星,全\n"
    "220002,新北市,板橋區,文化路一段,全\n"
    "106071,臺北市,大安區,忠孝東路四段,全\n"
    "429006,臺中市,神岡區,崇德路,全\n"
    "406503,臺中市,北屯區,崇德路二段,雙 278號至 306號\n"
    "406505,臺中市,北屯區,崇德路二段,單 1號以上\n"
    "843010,高雄市,美濃區,四維,全\n"
    "802036,高雄市,苓雅區,四維三路,全\n"
    "912051,屏東縣,內埔鄉,南平一巷,全\n"
    "941051,屏東縣,枋山鄉,南平,全\n"
    "412006,臺中市,大里區,新仁路二段,全\n"
    "412009,臺中市,大里區,新仁路二段公路巷,全\n"
    "411010,臺中市,太平區,太平八街,全\n"
    "411020,臺中市,太平區,東村八街,全\n"
    "733014,臺南市,東山區,東山市場,全\n"
    "300113,新竹市,香山區,美之城,全\n";

// Roads as the two editions spell them (崁脚 and 崁腳; in 學甲區 公舘路 and
// 公館路 are two roads), a district with 雙, places whose names begin roads
// of other places (金山 in 雙溪區, 內埔 in 車城鄉), roads beginning with 鎮 or
// 市, a district with both 中一路 and 市中一路, and buildings whose codes
// depend on the floor: every floor its row, only the upper floors, and
// upper floors beside a range without floors.
const char *const kWritingTable =
    "ZIPCODE,CITY,AREA,ROAD,SCOOP\n"
    "100006,臺北市,中正區,重慶南路一段,雙 120號至 122號\n"
    "100004,臺北市,中正區,重慶南路一段,連 123號以上\n"
    "207001,新北市,萬里區,崁脚,全\n"
    "726041,臺南市,學甲區,公舘路,全\n"
    "726043,臺南市,學甲區,公館路,全\n"
    "227002,新北市,雙溪區,東榮街,全\n"
    "227001,新北市,雙溪區,金山,全\n"
    "208005,新北市,金山區,中山路,全\n"
    "912016,屏東縣,內埔鄉,中正路,全\n"
    "944012,屏東縣,車城鄉,內埔,全\n"
    "330064,桃園市,桃園區,中山路,全\n"
    "436645,臺中市,清水區,鎮政路,單  31號以下\n"
    "436646,臺中市,清水區,鎮政路,單  33號以上\n"
    "104006,臺北市,中山區,市民大道二段,單   3號以下\n"
    "801001,高雄市,前金區,市中一路,全\n"
    "801002,高雄市,前金區,中一路,全\n"
    "733014,臺南市,東山區,東山市場,全\n"
    "220867,新北市,板橋區,民生路一段,　   3號地下 1樓至-1樓\n"
    "220868,新北市,板橋區,民生路一段,　   3號 2樓至14樓\n"
    "220869,新北市,板橋區,民生路一段,　   3號15樓\n"
    "220868,新北市,板橋區,民生路一段,　   3號16樓至28樓\n"
    "220870,新北市,板橋區,民生路一段,單   5號至  31號\n"
    "105404,臺北市,松山區,八德路二段,雙 374號至 380號 2樓以上\n"
    "105040,臺北市,松山區,八德路二段,雙 368號至 380號\n"
    "802679,高雄市,苓雅區,林泉街,　  82號 2樓以上\n"
    "802042,高雄市,苓雅區,林泉街,單全\n"
    "407821,臺中市,西屯區,西屯路三段,　 159之 11巷單全\n"
    "407820,臺中市,西屯區,西屯路三段,　 159之 11巷雙全\n"
    "526571,彰化縣,二林鎮,萬興里二溪路,全\n"
    "526411,彰化縣,二林鎮,二溪路一段,全\n"
    "526581,彰化縣,二林鎮,二溪路二段,全\n"
    "423311,臺中市,東勢區,東關路六段,全\n"
    "807626,高雄市,三民區,大豐一路,全\n"
    "220457,新北市,板橋區,懷德街,　 174巷連   1之  18號以下\n"
    "220458,新北市,板橋區,懷德街,　 174巷  27弄全\n"
    "220459,新北市,板橋區,懷德街,　 174巷  27弄   1之   3號\n";

} // namespace

// Where the writing leaves a choice, the table settles it, or the answer is
// the three digits the choices share (nothing when they share none).
class TestZipSettling : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QTemporaryDir m_writings;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        buildZipDatabase(m_dir.filePath(zipDatabaseFileName()), QByteArray(kTable));
        buildZipDatabase(m_writings.filePath(zipDatabaseFileName()), QByteArray(kWritingTable));
    }

    // Addresses as shop exports, forms and typed handwriting give them.
    void writings_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("code");
        QTest::newRow("the other edition's spelling") << QStringLiteral("新北市萬里區崁腳5號") << QStringLiteral("207001");
        QTest::newRow("two roads whose names fold to one: each as written")
            << QStringLiteral("臺南市學甲區公舘路1號") << QStringLiteral("726041");
        QTest::newRow("two roads whose names fold to one: the other")
            << QStringLiteral("臺南市學甲區公館路1號") << QStringLiteral("726043");
        QTest::newRow("variant in the district's name") << QStringLiteral("新北市双溪區東榮街5號")
                                                       << QStringLiteral("227002");
        QTest::newRow("county and district twice") << QStringLiteral("臺北市中正區臺北市中正區重慶南路一段122號")
                                                  << QStringLiteral("100006");
        QTest::newRow("county and district twice, blanks, codes and the country")
            << QStringLiteral("100 臺北市 中正區 台灣100臺北市中正區重慶南路一段122號") << QStringLiteral("100006");
        QTest::newRow("the fields name another district than the line: the road decides")
            << QStringLiteral("臺北市 大安區 臺北市中正區重慶南路一段122號") << QStringLiteral("100006");
        QTest::newRow("the city twice, then its district") << QStringLiteral("新北市新北市金山區中山路1號")
                                                          << QStringLiteral("208005");
        QTest::newRow("county and township twice") << QStringLiteral("912 屏東縣 內埔鄉 屏東縣內埔鄉中正路1號")
                                                  << QStringLiteral("912016");
        QTest::newRow("a former county and its former city are no city written twice")
            << QStringLiteral("桃園縣桃園市中山路5號") << QStringLiteral("330064");
        QTest::newRow("a road beginning with the district's name is no district written again")
            << QStringLiteral("臺南市東山區東山市場5號") << QStringLiteral("733014");
        QTest::newRow("廿 of the house number") << QStringLiteral("臺北市中正區重慶南路一段一百廿二號")
                                                << QStringLiteral("100006");
        QTest::newRow("district without its ending before a road beginning with 鎮")
            << QStringLiteral("臺中市清水鎮政路29號") << QStringLiteral("436645");
        QTest::newRow("district without its ending before a road beginning with 市")
            << QStringLiteral("臺北市中山市民大道二段1號") << QStringLiteral("104006");
        QTest::newRow("both readings name a road: no guess") << QStringLiteral("高雄市前金市中一路1號")
                                                            << QStringLiteral("801");
        QTest::newRow("floor row: 15th floor") << QStringLiteral("新北市板橋區民生路一段3號15樓") << QStringLiteral("220869");
        QTest::newRow("floor row: 5F") << QStringLiteral("新北市板橋區民生路一段3號5F") << QStringLiteral("220868");
        QTest::newRow("floor row: 1樓 is in the basement's row") << QStringLiteral("新北市板橋區民生路一段3號1樓")
                                                                << QStringLiteral("220867");
        QTest::newRow("floor row: B1") << QStringLiteral("新北市板橋區民生路一段3號B1") << QStringLiteral("220867");
        QTest::newRow("floor row: in numerals after the building's name")
            << QStringLiteral("新北市板橋區民生路一段3號國泰大樓十五樓") << QStringLiteral("220869");
        QTest::newRow("floor row: no floor written, the floors differ")
            << QStringLiteral("新北市板橋區民生路一段3號") << QStringLiteral("220");
        QTest::newRow("upper floors before the range they lie in") << QStringLiteral("臺北市松山區八德路二段376號3樓")
                                                                  << QStringLiteral("105404");
        QTest::newRow("lower floor: the range") << QStringLiteral("臺北市松山區八德路二段376號1樓")
                                                << QStringLiteral("105040");
        QTest::newRow("no floor: either") << QStringLiteral("臺北市松山區八德路二段376號") << QStringLiteral("105");
        QTest::newRow("a lane off the road is no house of the building")
            << QStringLiteral("臺北市松山區八德路二段376巷5號3樓") << QStringLiteral("105040");
        QTest::newRow("only the upper floors have a row: one of them")
            << QStringLiteral("高雄市苓雅區林泉街82號3樓") << QStringLiteral("802679");
        QTest::newRow("only the upper floors have a row: no floor written")
            << QStringLiteral("高雄市苓雅區林泉街82號") << QStringLiteral("802");
        QTest::newRow("only the upper floors have a row: the ground floor has none")
            << QStringLiteral("高雄市苓雅區林泉街82號1樓") << QStringLiteral("802");
        QTest::newRow("a lane off a sub-number: its odd side") << QStringLiteral("臺中市西屯區西屯路3段159之11巷101號")
                                                              << QStringLiteral("407821");
        QTest::newRow("a lane off a sub-number: its even side") << QStringLiteral("臺中市西屯區西屯路3段159之11巷100號")
                                                               << QStringLiteral("407820");
        QTest::newRow("a road under a village and a road of sections of that name: no guess")
            << QStringLiteral("彰化縣二林鎮二溪路267號") << QStringLiteral("526");
        QTest::newRow("the village written settles it") << QStringLiteral("彰化縣二林鎮萬興里二溪路267號")
                                                        << QStringLiteral("526571");
        QTest::newRow("the former name written again is no township of another county (雲林縣東勢鄉)")
            << QStringLiteral("臺中市 東勢區 臺中縣東勢鄉東關路六段1328號") << QStringLiteral("423311");
        QTest::newRow("a house of an alley is none of the lane's houses with sub-numbers")
            << QStringLiteral("新北市板橋區懷德街174巷27弄1號14F") << QStringLiteral("220458");
        QTest::newRow("the lane's own house") << QStringLiteral("新北市板橋區懷德街174巷1之5號") << QStringLiteral("220457");
        QTest::newRow("the alley's own house with a sub-number") << QStringLiteral("新北市板橋區懷德街174巷27弄1之3號")
                                                                 << QStringLiteral("220459");
        QTest::newRow("a district beginning with a numeral after the code written again")
            << QStringLiteral("高雄市 三民區 807 三民區大豐一路288巷32弄39號") << QStringLiteral("807626");
    }
    void writings()
    {
        QFETCH(QString, address);
        QFETCH(QString, code);
        LookUpZIP33xe4 zip(m_writings.path());
        QCOMPARE(zip.GetZipCode(address), code);
    }

    void settle_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("code");
        QTest::newRow("plain") << QStringLiteral("台北市中正區重慶南路一段122號") << QStringLiteral("100006");
        QTest::newRow("ideographic spaces, also between 122 and 號")
            << QStringLiteral("\u3000台北市\u3000中正區重慶南路一段１２２\u3000號\u3000") << QStringLiteral("100006");
        QTest::newRow("之 of a floor is no sub-number")
            << QStringLiteral("臺北市中正區重慶南路一段122號五樓之4") << QStringLiteral("100006");
        QTest::newRow("之 of the house is") << QStringLiteral("臺北市中正區重慶南路一段122號之4")
                                          << QStringLiteral("100007");
        QTest::newRow("district of two cities, road in both: no code")
            << QStringLiteral("中正區信義路一段5號") << QString();
        QTest::newRow("the city decides") << QStringLiteral("基隆市中正區信義路一段5號") << QStringLiteral("202060");
        QTest::newRow("an old code written in front decides")
            << QStringLiteral("(202)中正區信義路1段5號") << QStringLiteral("202060");
        QTest::newRow("city without 市: the district decides (新竹市, not 新竹縣)")
            << QStringLiteral("新竹東區光復路二段101號") << QStringLiteral("300044");
        QTest::newRow("abbreviation 竹縣") << QStringLiteral("竹縣竹北市光明六路16號") << QStringLiteral("302099");
        QTest::newRow("the village decides") << QStringLiteral("苗栗縣後龍鎮北龍里中正路5號") << QStringLiteral("356012");
        QTest::newRow("village with its 鄰") << QStringLiteral("苗栗縣後龍鎮南龍里3鄰中正路5號")
                                              << QStringLiteral("356011");
        QTest::newRow("no village: the three digits both share")
            << QStringLiteral("苗栗縣後龍鎮中正路5號") << QStringLiteral("356");
        QTest::newRow("a plain road of the name is the one written")
            << QStringLiteral("苗栗縣苗栗市福星5號") << QStringLiteral("360031");
        QTest::newRow("the village's road") << QStringLiteral("苗栗縣苗栗市福星里福星5號") << QStringLiteral("360013");
        QTest::newRow("former county and township") << QStringLiteral("臺北縣板橋市文化路一段100號")
                                                   << QStringLiteral("220002");
        QTest::newRow("district written without 區") << QStringLiteral("台北市大安忠孝東路4段100號")
                                                     << QStringLiteral("106071");
        QTest::newRow("no district: the only district with the road")
            << QStringLiteral("台北市忠孝東路四段100號") << QStringLiteral("106071");
        QTest::newRow("no district: a road without the section written is another road")
            << QStringLiteral("臺中市崇德路二段288號") << QStringLiteral("406503");
        QTest::newRow("no district: a road that only starts the name is another road")
            << QStringLiteral("高雄市四維三路51號") << QStringLiteral("802036");
        QTest::newRow("no district: the longer road name read")
            << QStringLiteral("屏東縣南平一巷226號") << QStringLiteral("912051");
        QTest::newRow("country first") << QStringLiteral("台灣台北市中正區重慶南路一段122號") << QStringLiteral("100006");
        QTest::newRow("words before the address") << QStringLiteral("收件人：王小明 台北市中正區重慶南路一段122號")
                                                  << QStringLiteral("100006");
        QTest::newRow("a label in front") << QStringLiteral("收件地址：板橋區文化路1段100號")
                                          << QStringLiteral("220002");
        QTest::newRow("a name in front") << QStringLiteral("王小明 高市苓雅區四維三路51號") << QStringLiteral("802036");
        QTest::newRow("a name and a mark in front, no city")
            << QStringLiteral("林小姐、大安區忠孝東路4段100號5樓") << QStringLiteral("106071");
        QTest::newRow("misspelt district, the city and road settle it")
            << QStringLiteral("新北市板喬區文化路一段100號") << QStringLiteral("220002");
        QTest::newRow("misspelt district of a former county")
            << QStringLiteral("台北縣板喬市文化路一段100號") << QStringLiteral("220002");
        QTest::newRow("named lane with 路 in its name")
            << QStringLiteral("臺中市大里區新仁路2段公路巷71號") << QStringLiteral("412009");
        QTest::newRow("the section before the named lane's 巷, road alone")
            << QStringLiteral("臺中市大里區新仁路二段71號") << QStringLiteral("412006");
        QTest::newRow("no district: a road beginning with a district's name, not that district's village road")
            << QStringLiteral("台中市太平八街5巷10號") << QStringLiteral("411010");
        QTest::newRow("no district: a road beginning with a district's former name")
            << QStringLiteral("台南市東山市場8號") << QStringLiteral("733014");
        QTest::newRow("之 inside a road's name") << QStringLiteral("王小明 新竹市香山區美之城31巷77號")
                                               << QStringLiteral("300113");
        QTest::newRow("road known, number outside every scope: the district's three digits")
            << QStringLiteral("臺北市中正區重慶南路一段2號") << QStringLiteral("100");
    }
    void settle()
    {
        QFETCH(QString, address);
        QFETCH(QString, code);
        LookUpZIP33xe4 zip(m_dir.path());
        QCOMPARE(zip.GetZipCode(address), code);
    }

    void explanationNamesTheDecidingRow()
    {
        LookUpZIP33xe4 zip(m_dir.path());
        const ZipExplanation e = zip.explain(QStringLiteral("台北市　中正區重慶南路一段122號5樓之1"));
        QCOMPARE(e.code, QStringLiteral("100006"));
        QCOMPARE(e.status, ZipStatus::Full);
        QCOMPARE(e.normalized, QStringLiteral("台北市中正區重慶南路一段122號5樓之1"));
        QCOMPARE(e.parts.City, QStringLiteral("臺北市"));
        QCOMPARE(e.parts.Area, QStringLiteral("中正區"));
        QCOMPARE(e.parts.Road, QStringLiteral("重慶南路１段"));
        QCOMPARE(e.parts.Number, 122);
        QCOMPARE(e.parts.SubNumber, 0);
        QCOMPARE(e.parts.Floor, 5);
        QCOMPARE(int(e.decisions.size()), 1);
        QCOMPARE(e.decisions[0].row.ZIPCODE, QStringLiteral("100006"));
        QCOMPARE(e.decisions[0].scope, QStringLiteral("雙 120號至 122號"));

        const ZipExplanation open = zip.explain(QStringLiteral("苗栗縣後龍鎮中正路5號"));
        QCOMPARE(open.code, QStringLiteral("356"));
        QCOMPARE(open.status, ZipStatus::ThreeDigit);
        QCOMPARE(int(open.decisions.size()), 2);
        QVERIFY(!open.notes.isEmpty());

        QCOMPARE(zip.explain(QStringLiteral("火星")).status, ZipStatus::NotFound);
    }

    void threadsGiveTheSameCodes()
    {
        std::vector<QString> batch;
        for (int i = 0; i < 300; ++i) {
            batch.push_back(QStringLiteral("台北市中正區重慶南路一段%1號").arg(100 + i % 40));
            batch.push_back(QStringLiteral("苗栗縣後龍鎮%1里中正路%2號").arg(i % 2 ? QStringLiteral("南龍") : QStringLiteral("北龍")).arg(i));
        }
        LookUpZIP33xe4 zip(m_dir.path());
        const auto index = zip.index();
        const std::vector<QString> one = lookUpMany(index, batch, 1);
        const std::vector<QString> two = lookUpMany(index, batch, 2);
        QCOMPARE(one.size(), batch.size());
        QVERIFY(one == two);
        for (size_t i = 0; i < batch.size(); ++i)
            QCOMPARE(one[i], zip.GetZipCode(batch[i]));
    }

    void aChangedTableIsReadAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(zipDatabaseFileName());
        buildZipDatabase(path, QByteArray("ZIPCODE,CITY,AREA,ROAD,SCOOP\n100011,臺北市,中正區,忠孝西路一段,全\n"));
        QCOMPARE(LookUpZIP33xe4(dir.path()).GetZipCode(QStringLiteral("臺北市中正區忠孝西路一段5號")), QStringLiteral("100011"));
        buildZipDatabase(path, QByteArray("ZIPCODE,CITY,AREA,ROAD,SCOOP\n100022,臺北市,中正區,忠孝西路一段,全\n"));
        QCOMPARE(LookUpZIP33xe4(dir.path()).GetZipCode(QStringLiteral("臺北市中正區忠孝西路一段5號")), QStringLiteral("100022"));
    }
};
VELDRIN_TEST(TestZipSettling)

#include "test_zip_settling.moc"
