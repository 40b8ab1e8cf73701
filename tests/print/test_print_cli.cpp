// veldrin-cli print as a separate process against a database folder.
#include "support/test_main.h"

#include "cli/cli_run.h"
#include "print_db_fixture.h"
#include "print_fixtures.h"

#include "core/common/resources.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;
using namespace veldrin::print::testing;

namespace {
// A private world for one test: a database folder and an application data folder, both temporary.
// Runs through the same Env see each other's changes, which is how a sender added by one run is
// there for the next.
struct Env {
    QTemporaryDir appdata;
    QTemporaryDir work;
    // Built from work, so work has to be declared before it: members are initialised in the order
    // of declaration.
    QString folder = work.filePath(QStringLiteral("db"));
    // Stays empty until the test stores the path that makePrintDatabase returns.
    QString db;

    // The list is taken by value, so appending the folder doesn't change the caller's arguments.
    // APPDATA points into the temporary folder to keep the run apart from the user's own settings.
    test::CliRun run(QStringList args) const
    {
        args << QStringLiteral("--folder") << folder;
        return test::runCli(args, {{QStringLiteral("APPDATA"), appdata.path()}});
    }
    QString pdf(const QString &name = QStringLiteral("out.pdf")) const { return work.filePath(name); }
};

// Arguments for class 0 on the fixture's day. The class value must stay at index 4, because
// refusalsKeepMarks reads it from there; further options are appended at the end.
QStringList base(int mode)
{
    return {QStringLiteral("print"), QStringLiteral("--date"), QStringLiteral("2024-05-03"), QStringLiteral("--class"),
            QStringLiteral("0"), QStringLiteral("--mode"), QString::number(mode)};
}

// Asks pdfinfo for the count. If the tool can't be started or prints no "Pages:" line the result
// is -1, so the page checks fail here and are not skipped.
int pdfPages(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(30000);
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}
} // namespace

class TestPrintCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        initResources();
    }

    // Every marked posting of the day to one PDF; the marks are cleared
    // after the file is complete, and a second run finds nothing.
    void printsTheDayAndClearsMarks()
    {
        // Starting at cell 3 leaves two cells empty, so ten postings take up 12 cells and run on
        // to a second page.
        Env env;
        env.db = makePrintDatabase(env.folder, 10);
        const test::CliRun r = env.run(base(6) << QStringLiteral("--start-cell") << QStringLiteral("3") << QStringLiteral("--pdf")
                                                << env.pdf() << QStringLiteral("--yes"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(QStringLiteral("10 posting(s), 2 page(s), report class 34")));
        QCOMPARE(pdfPages(env.pdf()), 2);
        QCOMPARE(markedCount(env.db), 0);
        QCOMPARE(markedCount(env.db, 1), 1); // another class is left alone

        // The first run cleared the marks, so this one has no posting left to print. It reports
        // that with exit code 3, apart from the code 1 of a refused posting, and must not leave an
        // empty PDF.
        const test::CliRun again = env.run(base(6) << QStringLiteral("--pdf") << env.pdf(QStringLiteral("again.pdf"))
                                                    << QStringLiteral("--yes"));
        QCOMPARE(again.code, 3); // nothing to do
        QVERIFY(again.err.contains(QStringLiteral("沒有可列印的資料，「是否列印」是否忘了勾選!")));
        QVERIFY(!QFileInfo::exists(env.pdf(QStringLiteral("again.pdf"))));
    }

    // Refusals: messages on stderr, non-zero exit, no file, every mark kept.
    void refusalsKeepMarks_data()
    {
        // Each row ends in a bare --pdf, since the path belongs to an Env that exists only once
        // the test runs; the test adds it as the last argument.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // Without --yes the run stops and shows the sender that would be printed. Most later rows
        // leave out --yes too, so their own message must reach the user even though the
        // confirmation is missing.
        QTest::newRow("sender not confirmed") << (base(6) << QStringLiteral("--pdf")) << QStringLiteral("寄件人：晨光文具行");
        QTest::newRow("five-part for 普掛函件")
            << QStringList{QStringLiteral("print"), QStringLiteral("--date"), QStringLiteral("2024-05-03"), QStringLiteral("--class"),
                           QStringLiteral("3"), QStringLiteral("--mode"), QStringLiteral("1"), QStringLiteral("--yes"), QStringLiteral("--pdf")}
            << QStringLiteral("沒有普掛函件的表單");
        QTest::newRow("record check") << (base(2) << QStringLiteral("--rec") << QStringLiteral("9999") << QStringLiteral("--pdf"))
                                      << QStringLiteral("Rec 9999 不是 2024-05-03、郵件種類 0");
        QTest::newRow("mode for class") << (base(8) << QStringLiteral("--pdf")) << QStringLiteral("mode 8 is not offered for class 0");
        // Mode 2 has four cells, so 5 is the first value out of range.
        QTest::newRow("start cell") << (base(2) << QStringLiteral("--start-cell") << QStringLiteral("5") << QStringLiteral("--pdf"))
                                    << QStringLiteral("--start-cell must be 1 to 4");
        QTest::newRow("trailing junk") << (base(2) << QStringLiteral("extra") << QStringLiteral("--pdf")) << QStringLiteral("unexpected argument: extra");
        // The class number is too big for an int and must be refused, not cut down to some other
        // class.
        QTest::newRow("overflow") << (QStringList{QStringLiteral("print"), QStringLiteral("--date"), QStringLiteral("2024-05-03"),
                                                  QStringLiteral("--class"), QStringLiteral("99999999999"), QStringLiteral("--mode"),
                                                  QStringLiteral("2"), QStringLiteral("--pdf")})
                                  << QStringLiteral("--class must be a class number");
        QTest::newRow("two outputs") << (base(2) << QStringLiteral("--printer") << QStringLiteral("x") << QStringLiteral("--pdf"))
                                     << QStringLiteral("either --pdf");
    }
    void refusalsKeepMarks()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        Env env;
        // The database gets its marked postings in the class that the row asks for, so a wrongly
        // started print would have marks to clear. For the overflow row toInt fails and gives 0,
        // which makes the fixture class 0.
        env.db = makePrintDatabase(env.folder, 3, args.at(4).toInt());
        const test::CliRun r = env.run(args << env.pdf());
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(env.pdf()));
        // The same three marks must still be there, so the user can correct the command and run it
        // again.
        QCOMPARE(markedCount(env.db, args.at(4).toInt()), 3);
    }

    // A sender made by `sender add` prints its blank-paper notes, one page
    // per part; with every part turned off the job is refused, naming the
    // cause, and nothing is written.
    void blankPaperForANewSender()
    {
        Env env;
        env.db = makePrintDatabase(env.folder, 2);
        {
            // The block closes the database before the program opens it from its own process.
            Database db = Database::open(env.db);
            // Removes the fixture's sender, so that the one added by the command below is the only
            // one the print can use.
            db.exec(QStringLiteral("delete from 寄件人資料"));
        }
        QCOMPARE(env.run({QStringLiteral("sender"), QStringLiteral("add"), QStringLiteral("--field"), QStringLiteral("使用單位編號=A01"),
                          QStringLiteral("--field"), QStringLiteral("公司名稱=晨光文具行"), QStringLiteral("--field"),
                          QStringLiteral("原寄局號=100999")})
                     .code,
                 0);
        const test::CliRun r = env.run(base(0) << QStringLiteral("--all") << QStringLiteral("--yes") << QStringLiteral("--pdf") << env.pdf());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Two postings with four parts each make eight pages.
        QVERIFY2(r.out.contains(QStringLiteral("2 posting(s), 8 page(s), report class 2")), qPrintable(r.out));
        QCOMPARE(pdfPages(env.pdf()), 8);

        QStringList off{QStringLiteral("sender"), QStringLiteral("set"), QStringLiteral("A01")};
        // The parts are switched by the fields A1 to A4; setting all four to 0 leaves nothing to
        // print.
        for (int i = 1; i <= 4; ++i)
            off << QStringLiteral("--field") << QStringLiteral("A%1=0").arg(i);
        QCOMPARE(env.run(off).code, 0);
        const test::CliRun none = env.run(base(0) << QStringLiteral("--all") << QStringLiteral("--yes") << QStringLiteral("--pdf")
                                                  << env.pdf(QStringLiteral("none.pdf")));
        QVERIFY(none.code != 0);
        QVERIFY2(none.err.contains(QStringLiteral("空白紙託運單沒有勾選要列印的聯")), qPrintable(none.err));
        // The message also has to show the option that turns a part on again.
        QVERIFY(none.err.contains(QStringLiteral("--field A1=1")));
        QVERIFY(!QFileInfo::exists(env.pdf(QStringLiteral("none.pdf"))));
        // Both marks outlast the first run as well, although it printed: this count is taken after
        // both.
        QCOMPARE(markedCount(env.db), 2);
    }

    // One posting by Rec, with the record check: a posting without a mail
    // number is refused with the check's message.
    void onePosting()
    {
        Env env;
        env.db = makePrintDatabase(env.folder, 3);
        {
            Database db = Database::open(env.db);
            // Takes the mail number away from one posting only, so the same database serves the
            // refused run and the good one.
            db.exec(QStringLiteral("update 交寄郵件歷史檔 set 郵件編號 = null where Rec = 2"));
        }
        const test::CliRun bad = env.run(base(2) << QStringLiteral("--rec") << QStringLiteral("2") << QStringLiteral("--pdf") << env.pdf());
        QCOMPARE(bad.code, 1);
        QVERIFY(bad.err.contains(QStringLiteral("郵件編號_不能空白，您必需配號後，才能繼續執行。")));
        // The refused run must leave all three marks, including that of the posting it was asked
        // to print.
        QCOMPARE(markedCount(env.db), 3);

        const test::CliRun good = env.run(base(2) << QStringLiteral("--rec") << QStringLiteral("3") << QStringLiteral("--pdf") << env.pdf());
        QVERIFY2(good.code == 0, qPrintable(good.err));
        // Printing one posting clears one mark, so 3 becomes 2; the query below makes sure it is
        // the mark of Rec 3 and not of a neighbour.
        QCOMPARE(markedCount(env.db), 2);
        Database db = Database::open(env.db, Database::Mode::ReadOnly);
        QCOMPARE(db.scalar(QStringLiteral("select 是否列印 from 交寄郵件歷史檔 where Rec = 3")).toInt(), 0);
    }

    void help()
    {
        // Runs without an Env, so the help has to work with no database folder given. It goes to
        // standard output with code 0, and standard error stays empty.
        const test::CliRun r = test::runCli({QStringLiteral("print"), QStringLiteral("--help")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("print --date YYYY-MM-DD --class K --mode M")));
        QVERIFY(r.err.isEmpty());
    }
};
VELDRIN_TEST(TestPrintCli)

#include "test_print_cli.moc"
