// The cash-on-delivery and international forms as the user gets them:
// read from the database by both print sources, printed by veldrin-cli to
// PDF, read back with pdftotext and scanned with zbarimg.
#include "support/test_main.h"

#include "cli/cli_run.h"
#include "data/dm_fixture.h"
#include "print_db_fixture.h"
#include "print_fixtures.h"

#include "core/common/config_keys.h"
#include "core/common/paths.h"
#include "core/common/resources.h"
#include "core/data/data_module.h"
#include "core/print/dispatch/db_print_source.h"
#include "core/print/dispatch/dm_print_source.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;
using namespace veldrin::print;
using namespace veldrin::print::testing;

namespace {

// Sender A01 with valid accounts, one cash-on-delivery posting (class 2)
// and one posting of each international class with two contents rows, on kPrintDay.
void addFormRows(const Database &db)
{
    db.transaction([&] {
        db.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 郵遞區號, 公司地址, 電話, 原寄局名, 原寄局號, 特約戶編號, "
                               "劃撥帳號, 存簿儲金局號, 存簿儲金帳號, 身分識別) values ('A01', '晨光文具行', '106099', "
                               "'臺北市大安區復興南路一段390號', '02-2700-1234', '台北郵局', '100999', '11223344', '12345678', "
                               "'0001236', '1234569', 'A123456789')"));
        db.exec(QStringLiteral("update 使用單位 set 使用單位編號 = 'A01', 列印交寄日期 = 1"));
        db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (郵件編號, 原寄局郵務局號, 種類代號, 郵遞區號, 地址, 客戶名稱, 客戶編號, 電話, "
                               "件數編號, 交寄日期, 郵件種類大, 郵件種類小, 使用單位編號, 是否列印, 資費計算方式, 重量, 資費, 代收貨價, "
                               "代收服務費, 改投姓名, 改投地址) values ('123456', '100999', '74', '100048', '臺北市中正區忠孝西路一段49號', "
                               "'王大明', 'C0001', '02-2311-0000', '1/1', :d, 2, 3, 'A01', 1, 1, 1.5, 80, 12345, 30, '陳大華', '新竹市北區')"),
                {{QStringLiteral("d"), kPrintDay.toString(Qt::ISODate)}});
        for (int cls = 7; cls <= 11; ++cls) {
            db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (郵件編號, 原寄局郵務局號, 郵遞區號, 地址, 客戶名稱, 電話, 件數編號, 交寄日期, "
                                   "郵件種類大, 郵件種類小, 使用單位編號, 是否列印, 國名, 文件, 禮品, 長, 寬, 高, 是否保價, 保價金額) "
                                   "values (:s, '100999', '80331', 'Königstraße 25, 80331 München', 'Hans Mueller', "
                                   "'+49 89 7654321', '1/1', :d, :k, 0, 'A01', 1, 'GERMANY', 1, 1, 30, 20, 10, 1, 12345)"),
                    {{QStringLiteral("s"), QStringLiteral("%1000001").arg(cls)}, {QStringLiteral("d"), kPrintDay.toString(Qt::ISODate)},
                     {QStringLiteral("k"), cls}});
            const QVariant rec = db.scalar(QStringLiteral("select max(Rec) from 交寄郵件歷史檔"));
            db.exec(QStringLiteral("insert into 內裝物品明細 (MRec, 名稱, 數量, 重量, 價值, 原產國, 稅則號數) values "
                                   "(:r, 'Oolong tea', 2, 1.255, 1500, 'Taiwan', '0902.30'), (:r, 'Tea cup', 4, 0.8, 1200, 'Taiwan', '6912.00')"),
                    {{QStringLiteral("r"), rec}});
        }
    });
}

QString run(const QString &program, const QStringList &args, int *code = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (code)
        *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

void checkSource(const PrintSource &source, int cls)
{
    QCOMPARE(source.count(), 1);
    const Posting p = source.posting(0);
    const SenderRecord s = source.sender();
    QCOMPARE(s.giroAccount, QStringLiteral("12345678"));
    QCOMPARE(s.savingsOffice, QStringLiteral("0001236"));
    QCOMPARE(s.savingsAccount, QStringLiteral("1234569"));
    QCOMPARE(s.identity, QStringLiteral("A123456789"));
    if (cls == 2) {
        QCOMPARE(p.codAmount, 12345.0);
        QCOMPARE(p.codServiceFee, 30.0);
        QCOMPARE(p.postage, 80.0);
        QCOMPARE(p.customerNumber, QStringLiteral("C0001"));
        QCOMPARE(p.redirectName, QStringLiteral("陳大華"));
        QCOMPARE(p.redirectAddress, QStringLiteral("新竹市北區"));
        QVERIFY(p.contentRows.empty());
        return;
    }
    QCOMPARE(p.country, QStringLiteral("GERMANY"));
    QVERIFY(p.documents && p.gift && !p.sample && !p.goods && !p.other && !p.returned);
    QCOMPARE(p.length, std::optional<int>(30));
    QCOMPARE(p.volumetricWeight, std::optional<double>(1.0));
    QVERIFY(p.insured && p.hasInsuredValue);
    QCOMPARE(p.insuredValue, 12345);
    QCOMPARE(int(p.contentRows.size()), 2);
    QCOMPARE(p.contentRows[0].name, QStringLiteral("Oolong tea"));
    QCOMPARE(p.contentRows[0].weight, std::optional<double>(1.255));
    QCOMPARE(p.contentRows[1].value, std::optional<qint64>(1200));
    QCOMPARE(p.contentRows[1].tariffNumber, QStringLiteral("6912.00"));
}

} // namespace

class TestFormPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        initResources();
    }

    // The workspace's source and the command line's read the same fields.
    void sourcesReadTheFormFields_data()
    {
        QTest::addColumn<int>("cls");
        QTest::newRow("代收貨款郵件") << 2;
        QTest::newRow("國際快捷") << 8;
    }
    void sourcesReadTheFormFields()
    {
        QFETCH(int, cls);
        test::DmFixture f{1, [](Dm &dm) { addFormRows(dm.db()); }};
        Dm &dm = *f.dm;
        dm.cdsSender.refresh();
        QVERIFY(dm.selectDay({kPrintDay, dm.CurrentSenderNo(), MailClass::builtIn(cls)}));
        DmPrintSource dmSource(dm);
        checkSource(dmSource, cls);

        config::CodPayIn.write(dm.MainConfig, 2);
        config::NewPostalEMSType.write(dm.MainConfig, 1);
        QCOMPARE(dmSource.settings().codPayIn, 2);
        QCOMPARE(dmSource.settings().newPostalEMSType, 1);
        DatabasePrintSource dbSource(dm.db(), f.prompt, kPrintDay, cls, QStringLiteral("A01"), &dm.MainConfig);
        checkSource(dbSource, cls);
        QCOMPARE(dbSource.settings().codPayIn, 2);
    }

    // Each form printed by veldrin-cli: the recipient, the amount in words
    // and the country read back from the PDF; the detail forms carry the
    // barcode of the consignment number, the pre-printed forms none.
    void printedPages_data()
    {
        QTest::addColumn<int>("cls");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("reportClass");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("barcode");
        const QString words = QStringLiteral("壹萬貳仟參佰肆拾伍元整");
        QTest::newRow("five-part cash on delivery") << 2 << 1 << 25 << QStringList{QStringLiteral("王大明"), words, QStringLiteral("12,345")} << false;
        QTest::newRow("detail form, pre-printed") << 2 << 8 << 28 << QStringList{QStringLiteral("王大明"), words, QStringLiteral("陳大華")} << true;
        QTest::newRow("detail form, blank paper")
            << 2 << 9 << 7 << QStringList{QStringLiteral("王大明"), words, QStringLiteral("代收貨款郵件詳情單")} << true;
        const QString name = QStringLiteral("Hans Mueller"), country = QStringLiteral("GERMANY");
        QTest::newRow("國際包裹") << 7 << 1 << 26 << QStringList{name, country, words, QStringLiteral("Oolong tea"), QStringLiteral("München")} << false;
        QTest::newRow("國際快捷") << 8 << 1 << 27 << QStringList{name, country, QStringLiteral("Tea cup"), QStringLiteral("2700")} << false;
        QTest::newRow("兩岸速遞") << 9 << 1 << 29 << QStringList{name, QStringLiteral("Oolong tea"), QStringLiteral("12345")} << false;
        QTest::newRow("兩岸小包") << 10 << 1 << 30 << QStringList{name, QStringLiteral("Oolong tea")} << false;
        QTest::newRow("國際e小包") << 11 << 1 << 43 << QStringList{name, country, QStringLiteral("2024/05/03")} << false;
    }
    void printedPages()
    {
        QFETCH(int, cls);
        QFETCH(int, mode);
        QFETCH(int, reportClass);
        QFETCH(QStringList, texts);
        QFETCH(bool, barcode);
        if (!haveTool("pdftotext") || !haveTool("pdftoppm") || !haveTool("zbarimg"))
            QSKIP("poppler-utils and zbar-tools are needed");
        QTemporaryDir appdata, work;
        const QString folder = work.filePath(QStringLiteral("db"));
        QDir().mkpath(folder);
        QString number;
        {
            Database db = Database::open(QDir(folder).filePath(QStringLiteral("Veldrin.db")), Database::Mode::Create);
            populateMainDatabase(db);
            addFormRows(db);
            ScriptedPrompt prompt;
            number = DatabasePrintSource(db, prompt, kPrintDay, cls, QStringLiteral("A01")).posting(0).consignmentNumber;
        }
        const QList<std::pair<QString, QString>> env{{QStringLiteral("APPDATA"), appdata.path()}};
        QVERIFY(test::runCli({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("代收貨價"), QStringLiteral("入款方式"),
                              QStringLiteral("2")}, env).code == 0);
        const QString pdf = work.filePath(QStringLiteral("form.pdf"));
        const test::CliRun r = test::runCli({QStringLiteral("print"), QStringLiteral("--date"), kPrintDay.toString(Qt::ISODate),
                                             QStringLiteral("--class"), QString::number(cls), QStringLiteral("--mode"),
                                             QString::number(mode), QStringLiteral("--all"), QStringLiteral("--yes"),
                                             QStringLiteral("--folder"), folder, QStringLiteral("--pdf"), pdf},
                                            env);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("1 posting(s), 1 page(s), report class %1").arg(reportClass)), qPrintable(r.out));

        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        for (const QString &t : texts)
            QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" not in:\n") + text));

        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"), QStringLiteral("-png"),
                                         pdf, work.filePath(QStringLiteral("page"))});
        int code = 0;
        const QStringList codes = run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"),
                                                                  work.filePath(QStringLiteral("page-1.png"))},
                                      &code)
                                      .split(u'\n', Qt::SkipEmptyParts);
        if (barcode) {
            QVERIFY(!number.isEmpty());
            QVERIFY2(codes.contains(number), qPrintable(codes.join(u' ')));
            QVERIFY2(codes.contains(QStringLiteral("12345678")), qPrintable(codes.join(u' '))); // the giro account
        } else {
            QVERIFY2(codes.isEmpty(), qPrintable(codes.join(u' ')));
        }

        // The cash-on-delivery forms clear the marks, the international ones keep them.
        Database db = Database::open(QDir(folder).filePath(QStringLiteral("Veldrin.db")), Database::Mode::ReadOnly);
        QCOMPARE(markedCount(db, cls), cls == 2 ? 0 : 1);
    }

    // Without a payment method the cash-on-delivery forms are refused
    // (message on stderr, no file, marks kept); --old-cross-strait-form
    // prints the 兩岸速遞 edition without the insurance block.
    void commandLineChoices()
    {
        if (!haveTool("pdftotext"))
            QSKIP("poppler-utils are needed");
        QTemporaryDir appdata, work;
        const QString folder = work.filePath(QStringLiteral("db"));
        QDir().mkpath(folder);
        {
            Database db = Database::open(QDir(folder).filePath(QStringLiteral("Veldrin.db")), Database::Mode::Create);
            populateMainDatabase(db);
            addFormRows(db);
        }
        const QList<std::pair<QString, QString>> env{{QStringLiteral("APPDATA"), appdata.path()}};
        const QString pdf = work.filePath(QStringLiteral("form.pdf"));
        const auto print = [&](int cls, QStringList extra) {
            return test::runCli(QStringList{QStringLiteral("print"), QStringLiteral("--date"), kPrintDay.toString(Qt::ISODate),
                                            QStringLiteral("--class"), QString::number(cls), QStringLiteral("--mode"),
                                            cls == 2 ? QStringLiteral("9") : QStringLiteral("1"), QStringLiteral("--all"),
                                            QStringLiteral("--yes"), QStringLiteral("--folder"), folder, QStringLiteral("--pdf"), pdf}
                                    + extra,
                                env);
        };
        const test::CliRun refused = print(2, {});
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("使用代收貨價，必須先設定入帳方式!")), qPrintable(refused.err));
        QVERIFY(!QFileInfo::exists(pdf));
        QCOMPARE(markedCount(QDir(folder).filePath(QStringLiteral("Veldrin.db")), 2), 1);

        const test::CliRun old = print(9, {QStringLiteral("--old-cross-strait-form")});
        QVERIFY2(old.code == 0, qPrintable(old.err));
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY2(text.contains(QStringLiteral("6000")), qPrintable(text)); // 30 × 20 × 10
        QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("(^|\\s)12345(\\s|$)"))), qPrintable(text)); // no insurance block
    }
};
VELDRIN_TEST(TestFormPages)

#include "test_form_pages.moc"
