#include "support/test_main.h"

#include "cli/cli_run.h"

#include "core/address/zip_database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Run = veldrin::test::CliRun;

Run cli(const QStringList &args)
{
    return veldrin::test::runCli(args, {}, {}, 120000);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

const char *const kTable = "ZIPCODE,CITY,AREA,ROAD,SCOOP\n"
                           "104091,臺北市,中山區,一江街,單  19號以下\n"
                           "104092,臺北市,中山區,一江街,單  21號至  39號\n"
                           "104088,臺北市,中山區,一江街,單  41號以上\n"
                           "104095,臺北市,中山區,一江街,雙全\n";

} // namespace

class TestZipCli : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString folder() const { return m_dir.filePath(QStringLiteral("db")); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A four-row table is no edition import-scopes would take (see
        // test_scope_import.cpp); the lookups below are tried on it directly.
        QVERIFY(QDir().mkpath(folder()));
        QString report;
        veldrin::address::buildZipDatabase(folder() + QStringLiteral("/Zip33.db"), QByteArray(kTable), &report);
        QVERIFY2(report.contains(QStringLiteral("投遞範圍 4 筆")) && report.contains(QStringLiteral("6 碼")), qPrintable(report));
        QVERIFY(QFile::exists(folder() + QStringLiteral("/Zip33.db")));
    }

    void lookupOne_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("output");
        QTest::newRow("found") << QStringLiteral("台北市中山區一江街19號") << QStringLiteral("104091\n");
        QTest::newRow("other scope") << QStringLiteral("臺北市中山區一江街２３號３樓") << QStringLiteral("104092\n");
        QTest::newRow("district fallback") << QStringLiteral("臺北市中山區無此路1號") << QStringLiteral("104\n");
        QTest::newRow("nothing: empty line") << QStringLiteral("火星") << QStringLiteral("\n");
    }
    void lookupOne()
    {
        QFETCH(QString, address);
        QFETCH(QString, output);
        const Run r = cli({QStringLiteral("zip"), QStringLiteral("lookup"), address, QStringLiteral("--folder"), folder()});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, output);
    }

    void lookupBatchKeepsOrderAndCount()
    {
        const QString in = m_dir.filePath(QStringLiteral("addresses.txt"));
        QVERIFY(writeFile(in, QStringLiteral("\uFEFF台北市中山區一江街19號\r\n火星\r\n\r\n臺北市中山區一江街50號\r\n"
                                             "臺北市中山區一江街41號")
                                  .toUtf8()));
        const Run r = cli({QStringLiteral("zip"), QStringLiteral("lookup"), QStringLiteral("--batch"), in,
                           QStringLiteral("--folder"), folder()});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("104091\n\n\n104095\n104088\n"));
    }

    void explainShowsThePartsAndTheDecidingRow()
    {
        const Run r = cli({QStringLiteral("zip"), QStringLiteral("lookup"), QStringLiteral("--explain"),
                           QStringLiteral("台北市\u3000中山區一江街２３號五樓之1"), QStringLiteral("--folder"), folder()});
        QCOMPARE(r.code, 0);
        for (const QString &line : {QStringLiteral("整理後：台北市中山區一江街23號五樓之1"), QStringLiteral("縣市：臺北市"),
                                    QStringLiteral("區：中山區"), QStringLiteral("路街：一江街"),
                                    QStringLiteral("號 23　之 0　樓 5"),
                                    QStringLiteral("投遞範圍：104092 臺北市中山區 一江街 「單 21號至 39號」"),
                                    QStringLiteral("郵遞區號：104092（full）")})
            QVERIFY2(r.out.contains(line), qPrintable(line + u'\n' + r.out));
        const Run none = cli({QStringLiteral("zip"), QStringLiteral("lookup"), QStringLiteral("--explain"),
                              QStringLiteral("火星"), QStringLiteral("--folder"), folder()});
        QCOMPARE(none.code, 0);
        QVERIFY2(none.out.contains(QStringLiteral("郵遞區號：—（not found）")), qPrintable(none.out));
    }

    void csvBatchAddsCodeAndStatus_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("output");
        QTest::newRow("column 地址, a quoted field, every status")
            << QByteArray("訂單編號,收件人,地址\r\n"
                          "A1,王小明,台北市中山區一江街19號\r\n"
                          "A2,\"李,大同\",火星\r\n"
                          "A3,陳,臺北市中山區無此路1號\r\n")
            << QStringList{}
            << QStringLiteral("訂單編號,收件人,地址,郵遞區號,狀態\r\n"
                              "A1,王小明,台北市中山區一江街19號,104091,full\r\n"
                              "A2,\"李,大同\",火星,,not found\r\n"
                              "A3,陳,臺北市中山區無此路1號,104,3-digit\r\n");
        // (the byte-order mark is written back; reading the output as UTF-8 drops it)
        QTest::newRow("--column, a short row, a byte-order mark")
            << QByteArray("\xEF\xBB\xBF" "addr,note\n臺北市中山區一江街50號\n")
            << QStringList{QStringLiteral("--column"), QStringLiteral("addr")}
            << QStringLiteral("addr,note,郵遞區號,狀態\n臺北市中山區一江街50號,,104095,full\n");
    }
    void csvBatchAddsCodeAndStatus()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, options);
        QFETCH(QString, output);
        const QString in = m_dir.filePath(QStringLiteral("orders.csv"));
        QVERIFY(writeFile(in, input));
        const Run r = cli(QStringList{QStringLiteral("zip"), QStringLiteral("lookup"), QStringLiteral("--batch"), in,
                                      QStringLiteral("--csv"), QStringLiteral("--folder"), folder()}
                          + options);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out, output);
    }

    void batchFromStandardInput()
    {
        const Run r = veldrin::test::runCli({QStringLiteral("zip"), QStringLiteral("lookup"), QStringLiteral("--batch"),
                                             QStringLiteral("-"), QStringLiteral("--folder"), folder()},
                                            {}, QStringLiteral("臺北市中山區一江街41號\n火星\n").toUtf8());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("104088\n\n"));
    }

    void missingDatabaseIsBuiltFromTheDeliveredTable()
    {
        const QString empty = m_dir.filePath(QStringLiteral("fresh"));
        QVERIFY(QDir().mkpath(empty));
        const Run r = cli({QStringLiteral("zip"), QStringLiteral("lookup"), QStringLiteral("台北市中正區重慶南路一段122號"),
                           QStringLiteral("--folder"), empty});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("100006\n"));
        QVERIFY(r.err.contains(QStringLiteral("Zip33.db")));
        QVERIFY(QFile::exists(empty + QStringLiteral("/Zip33.db")));

        // 161之1 lies between the point 161號 and two ranges: three digits,
        // and --explain lists the nearest rows for the clerk
        const Run near = cli({QStringLiteral("zip"), QStringLiteral("lookup"), QStringLiteral("--explain"),
                              QStringLiteral("新北市板橋區中山路一段161號之1"), QStringLiteral("--folder"), empty});
        QCOMPARE(near.code, 0);
        for (const QString &line : {QStringLiteral("最接近的投遞範圍"), QStringLiteral("220242 新北市板橋區 中山路１段 「161號」"),
                                    QStringLiteral("220073 新北市板橋區 中山路１段 「單 145號至 159號」"),
                                    QStringLiteral("220073 新北市板橋區 中山路１段 「單 163號至 179號」"),
                                    QStringLiteral("郵遞區號：220（3-digit）")})
            QVERIFY2(near.out.contains(line), qPrintable(line + u'\n' + near.out));
        // a floor the building's rows tell apart
        const Run floor = cli({QStringLiteral("zip"), QStringLiteral("lookup"), QStringLiteral("--explain"),
                               QStringLiteral("新北市板橋區民生路一段3號15樓"), QStringLiteral("--folder"), empty});
        QVERIFY2(floor.out.contains(QStringLiteral("投遞範圍：220869 新北市板橋區 民生路１段 「3號15樓」")), qPrintable(floor.out));
        QVERIFY(!floor.out.contains(QStringLiteral("最接近")));
    }

    void olderEditionImport()
    {
        const QString dir = m_dir.filePath(QStringLiteral("older"));
        QVERIFY(QDir().mkpath(dir));
        const Run r = cli({QStringLiteral("zip"), QStringLiteral("import-scopes"),
                           QStringLiteral(VELDRIN_TEST_DATA "/zip32-delivery-scopes-2023-08.csv"), QStringLiteral("--folder"),
                           dir});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("投遞範圍 61533 筆（5 碼")), qPrintable(r.out));
        const Run l = cli({QStringLiteral("zip"), QStringLiteral("lookup"), QStringLiteral("臺北市中山區一江街22號"),
                           QStringLiteral("--folder"), dir});
        QCOMPARE(l.out, QStringLiteral("10457\n"));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no address") << QStringList{QStringLiteral("zip"), QStringLiteral("lookup")};
        QTest::newRow("two addresses") << QStringList{QStringLiteral("zip"), QStringLiteral("lookup"), QStringLiteral("a"),
                                                      QStringLiteral("b")};
        QTest::newRow("missing batch file") << QStringList{QStringLiteral("zip"), QStringLiteral("lookup"),
                                                           QStringLiteral("--batch"), QStringLiteral("/nonexistent/x.txt")};
        QTest::newRow("missing table") << QStringList{QStringLiteral("zip"), QStringLiteral("import-scopes"),
                                                      QStringLiteral("/nonexistent/x.csv")};
        QTest::newRow("unknown word") << QStringList{QStringLiteral("zip"), QStringLiteral("frobnicate")};
        QTest::newRow("--csv without --batch") << QStringList{QStringLiteral("zip"), QStringLiteral("lookup"),
                                                              QStringLiteral("--csv"), QStringLiteral("a")};
        QTest::newRow("--explain with --batch")
            << QStringList{QStringLiteral("zip"), QStringLiteral("lookup"), QStringLiteral("--explain"),
                           QStringLiteral("--batch"), QStringLiteral("x.txt")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("zip"), QStringLiteral("lookup"),
                                                       QStringLiteral("--fast"), QStringLiteral("a")};
        QTest::newRow("CSV without the address column")
            << QStringList{QStringLiteral("zip"), QStringLiteral("lookup"), QStringLiteral("--batch"),
                           QStringLiteral(VELDRIN_TEST_DATA "/zip32-delivery-scopes-2023-08.md"), QStringLiteral("--csv")};
    }
    void failures()
    {
        QFETCH(QStringList, args);
        const Run r = cli(args + QStringList{QStringLiteral("--folder"), folder()});
        QVERIFY(r.code != 0);
        QVERIFY(r.err.contains(QStringLiteral("veldrin-cli:")));
        QVERIFY(r.out.isEmpty());
    }

    void badTableLeavesTheDatabase()
    {
        const QString bad = m_dir.filePath(QStringLiteral("bad.csv"));
        QVERIFY(writeFile(bad, QByteArray("ZIPCODE,CITY,AREA,ROAD,SCOOP\n104091,臺北市,中山區\n")));
        const Run r = cli({QStringLiteral("zip"), QStringLiteral("import-scopes"), bad, QStringLiteral("--folder"), folder()});
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(QStringLiteral("第 2 行")), qPrintable(r.err));
        const Run l = cli({QStringLiteral("zip"), QStringLiteral("lookup"), QStringLiteral("台北市中山區一江街19號"),
                           QStringLiteral("--folder"), folder()});
        QCOMPARE(l.out, QStringLiteral("104091\n"));
    }
};
VELDRIN_TEST(TestZipCli)

#include "test_zip_cli.moc"
