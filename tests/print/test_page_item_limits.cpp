// Page items that ask for more than fits on the paper (repeats, sizes,
// positions, counts), from a job or from a stored layout row, refuse the
// print with a message naming the item, before anything is drawn.
#include "support/test_main.h"

#include "cli/cli_run.h"
#include "print_fixtures.h"

#include "core/common/prompt.h"
#include "core/print/engine/page_item_limits.h"
#include "core/print/engine/tdp.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>

using namespace veldrin;
using namespace veldrin::print;
using namespace veldrin::print::testing;

// Apart from the command line case, each test builds its own Tdp, with a ScriptedPrompt to read
// the message back from and a FakeOutput to show whether a sheet was printed.
class TestPageItemLimits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The meaning of value depends on kind. For a line, a negative value becomes y2 and any other
    // becomes the repeat count. For a string, infinity becomes y and a finite value the font size.
    // A barcode takes it as the fifth argument of AddBarcode, a picture as the first argument of
    // AddPicture.
    void jobItems_data()
    {
        QTest::addColumn<int>("kind"); // 0 line, 1 string, 2 barcode, 3 picture
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("message");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("repeats beyond the paper") << 0 << 5000.0 << "行數 5000";
        // A double holds 2147483647 exactly, so the cast back to int in jobItems gives the same
        // number and the message can be matched digit for digit.
        QTest::newRow("repeats at the int limit") << 0 << 2147483647.0 << "行數 2147483647";
        QTest::newRow("line off the paper") << 0 << -1.0e12 << "紙張";
        QTest::newRow("font larger than the paper") << 1 << 5000.0 << "字體大小 5000";
        QTest::newRow("string far off") << 1 << inf << "位置";
        QTest::newRow("barcode wider than the paper") << 2 << 5.0 << "寬度";
        QTest::newRow("picture off the paper") << 3 << 100.0 << "位置";
    }
    void jobItems()
    {
        QFETCH(int, kind);
        QFETCH(double, value);
        QFETCH(QString, message);
        ScriptedPrompt p;
        Tdp tdp(p);
        tdp.OpenLayouts(layoutDatabase());
        FakeOutput out;
        tdp.setOutput(&out);
        tdp.Preview = false;
        tdp.StartPage(false);
        // An ordinary text shares the page with the bad item, so the check on out.ranges also
        // shows that one bad item holds back the whole job, not just itself.
        tdp.AddText(QStringLiteral("甲"), 1, 1);
        if (kind == 0) {
            LineItem l;
            l.page = tdp.CurrentPage;
            l.seq = QStringLiteral("B007");
            l.x1 = 1, l.y1 = 1, l.x2 = 3, l.y2 = 1, l.gap = 0.15;
            if (value < 0)
                l.y2 = value;
            else
                l.repeat = int(value);
            tdp.addItem(l);
        } else if (kind == 1) {
            StringItem s;
            s.page = tdp.CurrentPage;
            s.text = QStringLiteral("大");
            s.x = 1;
            s.y = 1;
            // Infinity has to be kept away from the int cast below, which is undefined for a value
            // that int can't hold.
            if (std::isinf(value))
                s.y = value;
            else
                s.size = int(value);
            tdp.addItem(s);
        } else if (kind == 2) {
            tdp.AddBarcode(QStringLiteral("12345678901234"), 1, 1, 0.4, value, 0);
        } else {
            tdp.AddPicture(value, 1);
        }
        QVERIFY(!tdp.PrintReport(90));
        QVERIFY2(p.lastMessage().startsWith(QStringLiteral("無法列印：第 1 頁")) && p.lastMessage().contains(message),
                 qPrintable(p.lastMessage()));
        QVERIFY(out.ranges.empty());
    }

    void fittingJobStillPrints()
    {
        ScriptedPrompt p;
        Tdp tdp(p);
        tdp.OpenLayouts(layoutDatabase());
        FakeOutput out;
        tdp.setOutput(&out);
        tdp.Preview = false;
        tdp.StartPage(false);
        LineItem grid;
        grid.page = tdp.CurrentPage;
        grid.x1 = 0.5, grid.y1 = 0.5, grid.x2 = 7.5, grid.y2 = 0.5;
        // With the first line at 0.5, the last one lands at 0.5 + 99 × 0.1 = 10.4 inches, so a
        // high repeat count is accepted as long as the lines stay on the paper.
        grid.repeat = 100; // a ruled sheet: 100 lines 0.1 inch apart
        grid.gap = 0.1;
        tdp.addItem(grid);
        LineItem same = grid;
        // A gap of 0 adds no height however often the line repeats, so the count of 1000 alone
        // must not cause a refusal.
        same.repeat = 1000; // all on one spot: drawn once
        same.gap = 0;
        tdp.addItem(same);
        QVERIFY2(tdp.PrintReport(90), qPrintable(p.lastMessage()));
        QCOMPARE(out.sheets, 1);
    }

    void storedLayoutRowIsRefused()
    {
        ScriptedPrompt p;
        Tdp tdp(p);
        Database db = layoutDatabase();
        // The bad row is stored under class 90, the class printed below, while the job itself
        // holds nothing but a fitting text. At a gap of 0.12 the repeats would run to about 257
        // million inches. The row must go in before OpenLayouts, because the database is moved
        // away there.
        db.exec(QStringLiteral("insert into x_ReportLine (Class, 序號, StartX, StartY, EndX, EndY, 線條大小, 線條型態, 行數, 間隙) "
                               "values (90, 'Z001', 1, 1, 2, 1, 1, 0, 2147483647, 0.12)"));
        tdp.OpenLayouts(std::move(db));
        FakeOutput out;
        tdp.setOutput(&out);
        tdp.Preview = false;
        tdp.StartPage(false);
        tdp.AddText(QStringLiteral("甲"), 1, 1);
        QVERIFY(!tdp.PrintReport(90));
        // A stored row is reported by its layout class and its 序號, not by a page number as job
        // items are, so the user can find the row to correct.
        QVERIFY2(p.lastMessage().contains(QStringLiteral("報表版面（類別 90）")) && p.lastMessage().contains(QStringLiteral("Z001")),
                 qPrintable(p.lastMessage()));
    }

    // The reproduction: a JSON job with 行數 2147483647 used to allocate until
    // the process aborted. Now it is refused with a message.
    void cliRefusesAnUnboundedJob()
    {
        QTemporaryDir dir;
        const QString json = dir.filePath(QStringLiteral("job.json"));
        QFile f(json);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The second line has a count of 1e300, far outside int, so reading the job must cope with
        // that too. The message checked below is the one for the first line.
        f.write(R"([[{"StartX": 1, "StartY": 1, "EndX": 3, "EndY": 1, "行數": 2147483647, "間隙": 0.01},
                     {"StartX": 1, "StartY": 2, "EndX": 3, "EndY": 2, "行數": 1e300, "間隙": 1e300}]])");
        // Closing flushes the text to disk before the other process opens the file.
        f.close();
        const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
        const test::CliRun r = test::runCli({QStringLiteral("render"), QStringLiteral("--items"), json, QStringLiteral("--class"),
                                             QStringLiteral("35"), QStringLiteral("--pdf"), pdf, QStringLiteral("--folder"), dir.path()},
                                            {}, {}, 60000);
        QVERIFY(r.code > 0);
        QVERIFY2(r.err.contains(QStringLiteral("行數 2147483647")), qPrintable(r.err));
        // A refused job must not leave a PDF behind, not even an empty one.
        QVERIFY(!QFileInfo::exists(pdf));
    }
};
VELDRIN_TEST(TestPageItemLimits)

#include "test_page_item_limits.moc"
