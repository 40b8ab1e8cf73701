#include "support/test_main.h"

#include "core/address/postal_code.h"
#include "core/address/zip_database.h"
#include "core/address/zip_lookup.h"
#include "core/common/resources.h"
#include "core/data/database.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

using namespace veldrin;
using namespace veldrin::address;

namespace {

const char *const kSmallTable = "ZIPCODE,CITY,AREA,ROAD,SCOOP\n"
                                "104091,臺北市,中山區,一江街,單  19號以下\n"
                                "104092,臺北市,中山區,一江街,單  21號至  39號\n"
                                "104088,臺北市,中山區,一江街,單  41號以上\n"
                                "105042,臺北市,松山區,八德路二段,　 410巷單全\n"
                                "105041,臺北市,松山區,八德路二段,　 410巷雙  14號以下\n"
                                "105042,臺北市,松山區,八德路二段,　 410巷  16弄全\n"
                                "302010,新竹縣,竹北市,光明六路,全\n"
                                "880001,澎湖縣,馬公市,中正路,全\n";

QByteArray utf8(const char *s)
{
    return QByteArray(s);
}

QByteArray readTestTable()
{
    QFile f(QStringLiteral(VELDRIN_TEST_DATA "/zip32-delivery-scopes-2023-08.csv"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestZipDatabase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initResources(); }

    void readTable_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("firstRoad");
        QTest::addColumn<QString>("firstScope");
        QTest::newRow("3+3 header") << utf8(kSmallTable) << 8 << QStringLiteral("一江街") << QStringLiteral("單  19號以下");
        QTest::newRow("3+2 header, BOM, CRLF")
            << utf8("\xEF\xBB\xBF郵遞區號,縣市名稱,鄉鎮市區,原始路名,投遞範圍\r\n10058,臺北市,中正區,八德路１段,全\r\n"
                    "10079,臺北市,中正區,三元街,單全\r\n")
            << 2 << QStringLiteral("八德路１段") << QStringLiteral("全");
        QTest::newRow("no header, quoted fields, blank lines")
            << utf8("\n\"104091\",\"臺北市\",\"中山區\",\"一,江街\",\"單  19號以下\"\n\n")
            << 1 << QStringLiteral("一,江街") << QStringLiteral("單  19號以下");
        QStringEncoder big5("windows-950");
        if (!big5.isValid())
            big5 = QStringEncoder("Big5");
        if (big5.isValid())
            QTest::newRow("Big5") << QByteArray(big5.encode(QString::fromUtf8(kSmallTable))) << 8
                                  << QStringLiteral("一江街") << QStringLiteral("單  19號以下");
    }
    void readTable()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, rows);
        QFETCH(QString, firstRoad);
        QFETCH(QString, firstScope);
        const auto records = readDeliveryScopes(bytes);
        QCOMPARE(int(records.size()), rows);
        QCOMPARE(records.front().road, firstRoad);
        QCOMPARE(records.front().scope, firstScope);
    }

    void badTables_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("header only") << utf8("ZIPCODE,CITY,AREA,ROAD,SCOOP\n");
        QTest::newRow("four fields") << utf8("ZIPCODE,CITY,AREA,ROAD,SCOOP\n104091,臺北市,中山區,一江街\n");
        QTest::newRow("six fields") << utf8("104091,臺北市,中山區,一江街,全,x\n");
        QTest::newRow("code not digits") << utf8("104091,臺北市,中山區,一江街,全\n10409X,臺北市,中山區,一江街,全\n");
        QTest::newRow("not text") << QByteArray("\xFF\xFE\x00\x81\xFF\x00\xC0", 7);
    }
    void badTables()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, readDeliveryScopes(bytes));
    }

    void buildsTablesInFileOrder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(zipDatabaseFileName());
        QString report;
        const ZipBuildStats stats = buildZipDatabase(path, utf8(kSmallTable), &report);
        QCOMPARE(stats.scopeRows, 8);
        QCOMPARE(stats.codeLength, 6);
        QVERIFY(stats.unparsed.isEmpty());
        QVERIFY(report.contains(QStringLiteral("投遞範圍 8 筆")));
        QCOMPARE(filesIn(dir.path()), QStringList{zipDatabaseFileName()}); // no temporary or log file left
        QVERIFY(!(QFile::permissions(path) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther))); // owner only

        Database db = Database::open(path, Database::Mode::ReadOnly);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from RALL1")).toInt(), stats.rall1Rows);
        QSqlQuery q = db.query(QStringLiteral("select distinct SCOOP from RALL1 order by rowid"));
        QStringList scopes;
        while (q.next())
            scopes << q.value(0).toString();
        QStringList expected;
        for (const auto &r : readDeliveryScopes(utf8(kSmallTable)))
            if (!expected.contains(r.scope))
                expected << r.scope;
        QCOMPARE(scopes, expected);
        QCOMPARE(db.scalar(QStringLiteral("select ROAD from RALL1 where ZIPCODE = '105041'")).toString(),
                 QStringLiteral("八德路２段"));
        QCOMPARE(db.scalar(QStringLiteral("select AREA1 from RALL1 where ZIPCODE = '302010'")).toString(),
                 QStringLiteral("竹北市"));
        QCOMPARE(db.scalar(QStringLiteral("select AREA1 from RALL1 where ZIPCODE = '104091'")).toString(),
                 QStringLiteral("臺北市"));
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    }

    void districts()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(zipDatabaseFileName());
        buildZipDatabase(path, utf8(kSmallTable));
        Database db = Database::open(path, Database::Mode::ReadOnly);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from Area")).toInt(), 371);
        auto island = [&](const QString &area) {
            return db.scalar(QStringLiteral("select 本離島 from Area where AREA = ?"), {{{}, area}}).toInt();
        };
        QCOMPARE(island(QStringLiteral("馬公市")), 1);
        QCOMPARE(island(QStringLiteral("金城鎮")), 1);
        QCOMPARE(island(QStringLiteral("南竿鄉")), 1);
        QCOMPARE(island(QStringLiteral("綠島鄉")), 1);
        QCOMPARE(island(QStringLiteral("蘭嶼鄉")), 1);
        QCOMPARE(island(QStringLiteral("琉球鄉")), 1);
        QCOMPARE(island(QStringLiteral("東沙群島")), 1);
        QCOMPARE(island(QStringLiteral("板橋區")), 0);
        QCOMPARE(island(QStringLiteral("臺東市")), 0);
        QCOMPARE(db.scalar(QStringLiteral("select sum(本離島) from Area")).toInt(), 6 + 6 + 4 + 3 + 3);
        QCOMPARE(db.scalar(QStringLiteral("select count(distinct CITYID) from Area")).toInt(), 22);
        QCOMPARE(db.scalar(QStringLiteral("select count(distinct CITYID) from Area where CITY = '臺北市'")).toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("select ZIPCODE from Area where CITY = '臺北市' and AREA = '中正區'")).toString(),
                 QStringLiteral("100"));
        const QSet<QString> codes = districtCodes(db);
        QVERIFY(codes.contains(QStringLiteral("100")) && codes.contains(QStringLiteral("983")));
    }

    void queriesAreKeyedLookups()
    {
        QTemporaryDir dir;
        buildZipDatabase(dir.filePath(zipDatabaseFileName()), utf8(kSmallTable));
        Database db = Database::open(dir.filePath(zipDatabaseFileName()), Database::Mode::ReadOnly);
        for (const QString &where : {QStringLiteral("CITY = ? and AREA = ? and ROAD = ?"),
                                     QStringLiteral("AREA1 = ? and ROAD = ?"), QStringLiteral("AREA1 = ?"),
                                     QStringLiteral("CITY = ? and AREA = ?")}) {
            Params params;
            for (int i = 0; i < where.count(u'?'); ++i)
                params.push_back({{}, QStringLiteral("x")});
            QSqlQuery q = db.query(QStringLiteral("explain query plan select * from RALL1 where ") + where, params);
            QString plan;
            while (q.next())
                plan += q.value(3).toString() + u'\n';
            QVERIFY2(plan.contains(QStringLiteral("USING INDEX")) && !plan.contains(QStringLiteral("SCAN")),
                     qPrintable(where + u':' + plan));
        }
    }

    void rebuildIsAtomic()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(zipDatabaseFileName());
        buildZipDatabase(path, utf8("111111,臺北市,中山區,一江街,全\n"));
        LookUpZIP33xe4 before(dir.path());
        QCOMPARE(before.GetZipCode(QStringLiteral("臺北市中山區一江街5號")), QStringLiteral("111111"));

        buildZipDatabase(path, utf8("222222,臺北市,中山區,一江街,全\n"));
        // an open lookup keeps the database it started with
        QCOMPARE(before.GetZipCode(QStringLiteral("臺北市中山區一江街5號")), QStringLiteral("111111"));
        QCOMPARE(LookUpZIP33xe4(dir.path()).GetZipCode(QStringLiteral("臺北市中山區一江街5號")),
                 QStringLiteral("222222"));

        // a bad table changes nothing and leaves nothing behind
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, buildZipDatabase(path, utf8("not,a,table\n")));
        QCOMPARE(filesIn(dir.path()), QStringList{zipDatabaseFileName()});
        QCOMPARE(LookUpZIP33xe4(dir.path()).GetZipCode(QStringLiteral("臺北市中山區一江街5號")),
                 QStringLiteral("222222"));
    }

    void worksBesideOtherConnections()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(zipDatabaseFileName());
        buildZipDatabase(path, utf8(kSmallTable));
        // the data module keeps its own read-write connection to the file
        Database shared = Database::open(path);
        LookUpZIP33xe4 zip(dir.path());
        QCOMPARE(zip.GetZipCode(QStringLiteral("臺北市中山區一江街19號")), QStringLiteral("104091"));
        QCOMPARE(shared.scalar(QStringLiteral("select count(*) from Area")).toInt(), 371);
        LookUpZIP33xe4 borrowed(shared);
        QCOMPARE(borrowed.GetZipCode(QStringLiteral("臺北市中山區一江街21號")), QStringLiteral("104092"));
        QCOMPARE(zip.GetZipCode(QStringLiteral("臺北市中山區一江街41號")), QStringLiteral("104088"));
        // and a rebuild goes through while both are open
        buildZipDatabase(path, utf8("222222,臺北市,中山區,一江街,全\n"));
        QCOMPARE(LookUpZIP33xe4(dir.path()).GetZipCode(QStringLiteral("臺北市中山區一江街5號")), QStringLiteral("222222"));
    }

    void deliveredTable_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("code");
        QTest::newRow("odd up to 19") << QStringLiteral("台北市中山區一江街19號") << QStringLiteral("104091");
        QTest::newRow("19之1 with 19") << QStringLiteral("台北市中山區一江街19之1號") << QStringLiteral("104091");
        QTest::newRow("odd 21 to 39") << QStringLiteral("臺北市中山區一江街21號5樓") << QStringLiteral("104092");
        QTest::newRow("even from 50") << QStringLiteral("臺北市中山區一江街50號") << QStringLiteral("104088");
        QTest::newRow("lane by its number") << QStringLiteral("臺北市中山區一江街18巷3號") << QStringLiteral("104091");
        QTest::newRow("building before the range") << QStringLiteral("臺北市中正區重慶南路一段121號")
                                                   << QStringLiteral("100418");
        QTest::newRow("range after the building") << QStringLiteral("臺北市中正區重慶南路1段123號")
                                                  << QStringLiteral("100004");
        QTest::newRow("even 120 to 122") << QStringLiteral("(100)台北市中正區重慶南路１段１２２號")
                                         << QStringLiteral("100006");
        QTest::newRow("lane, even up to 14") << QStringLiteral("臺北市松山區八德路二段410巷14號")
                                             << QStringLiteral("105041");
        QTest::newRow("lane, odd side") << QStringLiteral("臺北市松山區八德路二段410巷3號") << QStringLiteral("105042");
        QTest::newRow("alley of the lane") << QStringLiteral("臺北市松山區八德路二段410巷16弄5號")
                                           << QStringLiteral("105042");
        QTest::newRow("lane, even 18 to 32") << QStringLiteral("臺北市松山區八德路二段410巷20號")
                                             << QStringLiteral("105041");
        QTest::newRow("sub-number range") << QStringLiteral("臺北市松山區八德路二段342之1號") << QStringLiteral("105404");
        QTest::newRow("township") << QStringLiteral("新竹縣竹北市光明六路16號") << QStringLiteral("302099");
        QTest::newRow("gap in the table: district code") << QStringLiteral("新竹縣竹北市光明六路100號")
                                                         << QStringLiteral("302");
        QTest::newRow("nothing") << QStringLiteral("沒有這個地方") << QString();
    }
    void deliveredTable()
    {
        QFETCH(QString, address);
        QFETCH(QString, code);
        static QTemporaryDir dir;
        static ZipBuildStats stats;
        if (!QFile::exists(dir.filePath(zipDatabaseFileName()))) {
            stats = createDeliveredZipDatabase(dir.path());
            QCOMPARE(stats.scopeRows, 77750);
            QCOMPARE(stats.codeLength, 6);
            QVERIFY(stats.unparsed.isEmpty());
            QVERIFY(stats.rall1Rows >= stats.scopeRows);
        }
        LookUpZIP33xe4 zip(dir.path());
        QCOMPARE(zip.GetZipCode(address), code);
    }

    void olderEditionGivesFiveDigitCodes_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("code");
        QTest::newRow("odd up to 21") << QStringLiteral("臺北市中山區一江街21號") << QStringLiteral("10456");
        QTest::newRow("21之1 has a scope of its own") << QStringLiteral("臺北市中山區一江街21之1號")
                                                     << QStringLiteral("10457");
        QTest::newRow("even side") << QStringLiteral("臺北市中山區一江街22號") << QStringLiteral("10457");
        QTest::newRow("section in numerals") << QStringLiteral("臺北市松山區八德路二段347號") << QStringLiteral("10552");
        QTest::newRow("section in digits") << QStringLiteral("臺北市松山區八德路2段342號") << QStringLiteral("10556");
    }
    void olderEditionGivesFiveDigitCodes()
    {
        QFETCH(QString, address);
        QFETCH(QString, code);
        static QTemporaryDir dir;
        if (!QFile::exists(dir.filePath(zipDatabaseFileName()))) {
            const QByteArray csv = readTestTable();
            QVERIFY(!csv.isEmpty());
            const ZipBuildStats stats = buildZipDatabase(dir.filePath(zipDatabaseFileName()), csv);
            QCOMPARE(stats.scopeRows, 61533);
            QCOMPARE(stats.codeLength, 5);
            QVERIFY(stats.unparsed.isEmpty());
        }
        LookUpZIP33xe4 zip(dir.path());
        QCOMPARE(zip.GetZipCode(address), code);
    }

    void validPostalCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::newRow("3+3") << QStringLiteral("104091") << true;
        QTest::newRow("3+2") << QStringLiteral("10456") << true;
        QTest::newRow("district") << QStringLiteral("104") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("zeros") << QStringLiteral("00000") << false;
        QTest::newRow("six zeros") << QStringLiteral("000000") << false;
        QTest::newRow("unknown district") << QStringLiteral("999001") << false;
        QTest::newRow("four digits") << QStringLiteral("1040") << false;
        QTest::newRow("seven digits") << QStringLiteral("1040911") << false;
        QTest::newRow("not digits") << QStringLiteral("104-09") << false;
    }
    void validPostalCodes()
    {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        const QSet<QString> districts = {QStringLiteral("100"), QStringLiteral("104")};
        QCOMPARE(isValidPostalCode(code, districts), valid);
    }
};
VELDRIN_TEST(TestZipDatabase)

#include "test_zip_database.moc"
