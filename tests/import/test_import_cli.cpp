// veldrin-cli import, run as a separate process: a 1,000-row Big5 order
// file and an .xlsx become postings with codes and postage, the rest is
// listed by line; malformed files save nothing; the postings go on to the
// L021 file; formats are listed and set.
#include "support/test_main.h"

#include "cli/cli_run.h"
#include "import/import_fixture.h"
#include "support/cli_main_database.h"

#include "core/address/zip_samples.h"
#include "core/common/resources.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <tuple>
#include <xlsxwriter.h>

using namespace veldrin;
using veldrin::test::CliRun;

namespace {

// A database folder, or a database on the test server under `ctest -L postgres`.
struct Env {
    QTemporaryDir home;
    test::CliMainDatabase main{home.filePath(QStringLiteral("DB")), home.path()};

    Env()
    {
        Database d = db();
        d.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 原寄局號, 郵遞區號) values ('A01', '寄件公司', '100999', '10045')"));
    }
    CliRun run(QStringList args) const
    {
        args << main.args();
        return test::runCli(args, {{QStringLiteral("APPDATA"), home.path()}}, {}, 120000);
    }
    Database db() const { return main.open(); }
    int postings() const { return db().scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔")).toInt(); }
    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(home.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    void shopFormat() const
    {
        const CliRun r = run({QStringLiteral("import"), QStringLiteral("format-set"), QStringLiteral("商店"),
                              QStringLiteral("--column"), QStringLiteral("訂單編號=0"), QStringLiteral("--column"),
                              QStringLiteral("收件人名稱=1"), QStringLiteral("--column"), QStringLiteral("地址=2"),
                              QStringLiteral("--column"), QStringLiteral("手機=3"), QStringLiteral("--column"), QStringLiteral("淨重=4")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }
};

// --yes answers the import's question (寄件人, 郵件種類, 交寄日期 …) before it saves.
const QStringList kImport = {QStringLiteral("--format"), QStringLiteral("商店"), QStringLiteral("--class"), QStringLiteral("0"),
                             QStringLiteral("--date"), QStringLiteral("2024-03-05"), QStringLiteral("--yes")};

// Addresses as customers type them, made from the delivered delivery-scope table.
QStringList sampleAddresses(int count)
{
    const QByteArray table = dataFile(address::deliveredScopeTable());
    const auto scopes = address::compileDeliveryScopes(address::readDeliveryScopes(table));
    QStringList out;
    for (const auto &s : address::makeSampleAddresses(scopes, count, 17))
        out << s.text;
    return out;
}

} // namespace

class TestImportCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void helpAndStrictArguments()
    {
        Env env;
        for (const QStringList &args : {QStringList{"import", "--help"}, QStringList{"import", "formats", "--help"},
                                        QStringList{"import", "format-set", "--help"}}) {
            const CliRun r = test::runCli(args);
            QCOMPARE(r.code, 0);
            QVERIFY2(r.out.contains(args.size() == 2 ? QStringLiteral("import FILE") : args[1]), qPrintable(r.out));
        }
        const QString file = env.write(QStringLiteral("a.csv"), "a,b\n1,2\n");
        env.shopFormat();
        // 2: the command line; 1: what the database or the format table refuses.
        const QList<std::tuple<QStringList, int, QString>> refusals = {
            {QStringList{"import", file, "--format", "商店", "--class", "0", "--bogus"}, 2, "unknown option: --bogus"},
            {QStringList{"import", file, file, "--format", "商店", "--class", "0"}, 2, "unexpected argument"},
            {QStringList{"import", file, "--class", "0"}, 2, "--format is required"},
            {QStringList{"import", file, "--format", "商店", "--class", "12"}, 2, "--class must be"},
            {QStringList{"import", file, "--format", "商店", "--class", "0", "--date", "2024-13-01"}, 2, "--date must be"},
            {QStringList{"import", file, "--format", "無此格式", "--class", "0"}, 1, "找不到匯入格式"},
            {QStringList{"import", file, "--format", "商店", "--class", "0", "--sender", "Z9"}, 1, "找不到寄件人：Z9"},
            {QStringList{"import", "format-set", "X", "--column", "郵編=1"}, 1, "不認得的欄位「郵編」"},
            {QStringList{"import", "format-set", "X", "--column", "地址=51"}, 1, "超過 50"},
            {QStringList{"import", "format-set", "X", "--column", "地址"}, 2, "FIELD=N"},
        };
        for (const auto &[args, code, message] : refusals) {
            const CliRun r = env.run(args);
            QVERIFY2(r.code == code, qPrintable(args.join(u' ') + u' ' + r.err));
            QVERIFY2(r.err.contains(message), qPrintable(r.err));
        }
        QCOMPARE(env.postings(), 0);
    }

    void formatsListedAndSet()
    {
        Env env;
        env.shopFormat();
        CliRun r = env.run({QStringLiteral("import"), QStringLiteral("format-set"), QStringLiteral("商店"), QStringLiteral("--column"),
                            QStringLiteral("淨重=-1"), QStringLiteral("--column"), QStringLiteral("交寄日期=5")});
        QCOMPARE(r.code, 0);
        r = env.run({QStringLiteral("import"), QStringLiteral("formats")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("商店\t收件人名稱=1\t地址=2\t手機=3\t訂單編號=0\t交寄日期=5\n"));
    }

    void big5OrdersOfAThousandRows()
    {
        Env env;
        env.shopFormat();
        const QStringList addresses = sampleAddresses(1000);
        QString csv = QStringLiteral("訂單編號,收件人,地址,手機,重量\r\n");
        QList<int> badLines;
        for (int i = 0; i < 1000; ++i) {
            const bool bad = i % 97 == 5;
            if (bad)
                badLines << i + 2;
            // every tenth mobile lost its zero in Excel; names with 碁/銹 are code page 950 only
            csv += QStringLiteral("%1,%2,\"%3\",%4,%5\r\n")
                       .arg(QStringLiteral("SO%1").arg(i, 5, 10, QLatin1Char('0')),
                            i % 50 == 0 ? QStringLiteral("碁銹%1號店").arg(i) : QStringLiteral("客戶%1").arg(i),
                            bad ? QStringLiteral("查無此地%1號").arg(i) : addresses[i],
                            i % 10 == 0 ? QStringLiteral("912%1").arg(i, 6, 10, QLatin1Char('0'))
                                        : QStringLiteral("0912%1").arg(i, 6, 10, QLatin1Char('0')),
                            QString::number(0.5 + (i % 7)));
        }
        const QString path = env.write(QStringLiteral("orders.csv"), importtest::big5(csv));

        const CliRun r = env.run(QStringList{QStringLiteral("import"), path} + kImport);
        QVERIFY2(r.code == 1, qPrintable(r.err.left(2000)));
        const QRegularExpression summary(QStringLiteral("^read=1000 rows=(\\d+) merged=0 refused=(\\d+) saved=(\\d+) postings=(\\d+) contents=0$"));
        const auto m = summary.match(r.out.trimmed());
        QVERIFY2(m.hasMatch(), qPrintable(r.out));
        const int saved = m.captured(3).toInt();
        QCOMPARE(saved + m.captured(2).toInt(), 1000);
        QCOMPARE(m.captured(4).toInt(), saved);
        // every unplaceable row is listed with its line; sample addresses the lookup misses may join them
        for (int line : badLines)
            QVERIFY2(r.err.contains(QStringLiteral("第 %1 行 ").arg(line)), qPrintable(QString::number(line)));
        QVERIFY2(saved >= 950, qPrintable(QString::number(saved)));

        Database d = env.db();
        QCOMPARE(d.scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where length(郵遞區號) in (3, 6) and 資費 > 0 "
                                         "and 重量 > 0 and 交寄日期 = '2024-03-05' and 郵件種類大 = 0")).toInt(),
                 saved);
        QCOMPARE(d.scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 手機 not like '09%'")).toInt(), 0);
        QCOMPARE(d.scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 客戶名稱 like '碁銹%'")).toInt(), 20);
        QCOMPARE(d.scalar(QStringLiteral("select 重量 from 交寄郵件歷史檔 where 銷貨單編號 = 'SO00000'")).toDouble(), 0.5);
    }

    void malformedFilesSaveNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("truncated in a quote") << "cut.csv" << QByteArray("單號,名,址\nA,王,\"臺北市中正區重慶南路一段1") << "雙引號沒有結束";
        QTest::newRow("binary junk named xlsx") << "junk.xlsx" << QByteArray(2000, '\x07') << "開啟檔案發生問題";
        QTest::newRow("wrong columns") << "few.csv" << QByteArray("單號,名,址\nA,王,臺北市中正區重慶南路一段122號\n") << "檔案只有 3 欄";
    }
    void malformedFilesSaveNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        Env env;
        env.shopFormat();
        const CliRun r = env.run(QStringList{QStringLiteral("import"), env.write(name, bytes)} + kImport);
        QCOMPARE(r.code, 1);
        QFETCH(QString, message);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(env.postings(), 0);
    }

    void dryRunSavesNothing()
    {
        Env env;
        env.shopFormat();
        const QString path = env.write(QStringLiteral("o.csv"), "n,名,址,手機,重\nA,王,臺北市中正區重慶南路一段122號,0912,1\n");
        const CliRun r = env.run(QStringList{QStringLiteral("import"), path, QStringLiteral("--dry-run")} + kImport);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("read=1 rows=1 merged=0 refused=0 saved=0 (dry run)"));
        QCOMPARE(env.postings(), 0);
    }

    void xlsxOrdersToTheL021File()
    {
        Env env;
        env.shopFormat();
        const QString path = env.home.filePath(QStringLiteral("orders.xlsx"));
        lxw_workbook *wb = workbook_new(path.toUtf8().constData());
        lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
        const char *heading[] = {"訂單編號", "收件人", "地址", "手機", "重量"};
        for (int c = 0; c < 5; ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), heading[c], nullptr);
        const char *addresses[] = {"臺北市中正區重慶南路一段122號", "臺中市西屯區臺灣大道三段99號", "高雄市苓雅區四維三路2號"};
        for (int r = 1; r <= 3; ++r) {
            worksheet_write_number(ws, lxw_row_t(r), 0, 240305000 + r, nullptr);
            worksheet_write_string(ws, lxw_row_t(r), 1, QStringLiteral("收件人%1").arg(r).toUtf8().constData(), nullptr);
            worksheet_write_string(ws, lxw_row_t(r), 2, addresses[r - 1], nullptr);
            worksheet_write_number(ws, lxw_row_t(r), 3, 912000000 + r, nullptr);
            worksheet_write_number(ws, lxw_row_t(r), 4, 0.5 * r, nullptr);
        }
        QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

        CliRun r = env.run(QStringList{QStringLiteral("import"), path} + kImport);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QStringLiteral("read=3 rows=3 merged=0 refused=0 saved=3 postings=3 contents=0"));
        if (env.main.onServer()) // a double as text has no ".0" there
            QCOMPARE(env.db().scalar(QStringLiteral("select string_agg(銷貨單編號 || ':' || 手機 || ':' || 重量, ' ' order by Rec) from 交寄郵件歷史檔")).toString(),
                     QStringLiteral("240305001:0912000001:0.5 240305002:0912000002:1 240305003:0912000003:1.5"));
        else
            QCOMPARE(env.db().scalar(QStringLiteral("select group_concat(銷貨單編號 || ':' || 手機 || ':' || 重量, ' ') from 交寄郵件歷史檔")).toString(),
                     QStringLiteral("240305001:0912000001:0.5 240305002:0912000002:1.0 240305003:0912000003:1.5"));

        const QStringList day = {QStringLiteral("--date"), QStringLiteral("2024-03-05"), QStringLiteral("--class"), QStringLiteral("0")};
        r = env.run(QStringList{QStringLiteral("number"), QStringLiteral("assign")} + day);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString out = env.home.filePath(QStringLiteral("out"));
        r = env.run(QStringList{QStringLiteral("export"), QStringLiteral("l021")} + day + QStringList{QStringLiteral("--out"), out});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QFile file(r.out.trimmed());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 4);
        const Database d = env.db(); // the query needs its connection open
        QSqlQuery q = d.query(QStringLiteral("select 郵件編號 from 交寄郵件歷史檔 order by Rec"));
        for (int i = 0; q.next(); ++i) {
            const QRegularExpression line(QStringLiteral("^00%1,%2\\d{6}78").arg(i + 1).arg(q.value(0).toString()));
            QVERIFY2(line.match(QString::fromLatin1(lines[i])).hasMatch(), lines[i].constData());
        }

        // The same file again: its orders are that day's postings already and are left out, said per order.
        r = env.run(QStringList{QStringLiteral("import"), path} + kImport);
        QCOMPARE(r.code, 1); // refused rows, nothing saved
        QCOMPARE(r.out.trimmed(), QStringLiteral("read=3 rows=0 merged=0 refused=3 saved=0"));
        QVERIFY2(r.err.contains(QStringLiteral("第 2 行 收件人1：訂單編號 240305001 已是 2024/03/05 掛號包裹的交寄資料，略過未匯入")),
                 qPrintable(r.err));
        QCOMPARE(env.postings(), 3);
        // --keep-posted posts them again.
        r = env.run(QStringList{QStringLiteral("import"), path, QStringLiteral("--keep-posted")} + kImport);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(env.postings(), 6);
    }
};
VELDRIN_TEST(TestImportCli)

#include "test_import_cli.moc"
