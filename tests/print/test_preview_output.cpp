/*
 * Tests the way from a report job to what the user sees and gets: the preview's page and zoom
 * arithmetic, the preview window, and the pages that reach a PDF, a QPrinter or the command-line
 * renderer. In-process jobs open the layouts, clear old items and add new ones page by page;
 * prepareJob then readies the job for the preview, while PrintReport sends it to the output set on
 * the Tdp. Finished files are read back as raw bytes or through external tools, and where such a
 * tool is missing the checks that need it are skipped.
 */
#include "support/test_main.h"

#include "core/common/prompt.h"
#include "core/print/engine/job_items.h"
#include "core/print/engine/pdf_page_box.h"
#include "core/print/engine/tdp.h"
#include "core/print/preview/preview_model.h"
#include "core/print/printer/printer_output.h"
#include "gui/print/preview/preview_form.h"
#include "print_fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;
using namespace veldrin::print;
using namespace veldrin::print::testing;

namespace {
// Counts page objects in the raw bytes, so it needs no external tool, but it sees only page
// dictionaries that lie uncompressed in the file. A file that can't be opened gives -1, which no
// expected count equals.
int pdfPages(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The [^s] keeps the page tree's /Pages node out of the count; without it a two-page file
    // would give at least 3.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    // Latin-1 turns each byte into one character, so binary streams in the file can't upset the
    // decoding as they could with UTF-8.
    return int(QString::fromLatin1(f.readAll()).count(page));
}

// Blocks until the program ends, for at most 60 seconds, and returns its standard output. Standard
// error is kept apart in err, so a test can look for a message there without the normal output
// mixed in.
QString run(const QString &program, const QStringList &args, int *exitCode = nullptr, QString *err = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    // A crash has no meaningful exit code, so it becomes -1 and fails the tests that want exactly
    // 0 or 1.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A job of `pages` pages under report class 35 (thermal paper), one number per page.
void fiveThermalPages(Tdp &tdp, int pages = 5)
{
    // No report class is set here: the caller names it in prepareJob or PrintReport, which is how
    // pdfPageSizeIsExact runs the same pages on other papers.
    tdp.OpenLayouts(layoutDatabase());
    tdp.ClearJob();
    for (int p = 1; p <= pages; ++p) {
        tdp.StartPage(false);
        tdp.FontSize = 40;
        tdp.AddText(QStringLiteral("第%1頁").arg(p), 1.0, 1.0);
    }
}
} // namespace

// Drives the model without a window or a job: a page count and a paper are enough to work out
// sizes, positions, button states and the current page.
class TestPreviewModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The area is the paper at 100 pixels per inch, cut to whole pixels. Paper sizes are in tenths
    // of a millimetre and the second one becomes the width here: 1067 / 254 * 100 = 420.08 gives
    // 420, and 739 gives 290.
    void areaAndZoom()
    {
        PreviewModel m(3, customPaper(739, 1067)); // the thermal label
        QCOMPARE(m.areaSize(), QSize(420, 290));
        m.zoomIn();
        QCOMPARE(m.areaSize().width(), 525);
        m.zoomIn();
        QCOMPARE(m.areaSize().width(), 656);
        // Zooming out multiplies by 0.75 while zooming in multiplies by 1.25, so the steps don't
        // cancel: 420, 525, 656, then 656 * 0.75 = 492 and not 525 again.
        m.zoomOut();
        QCOMPARE(m.areaSize().width(), 492);
        QCOMPARE(PreviewModel::baseAreaSize(standardPaper(9)), QSize(826, 1169));
        // Thirty steps of 0.75 would shrink 420 pixels to nothing; the model has to stop while the
        // area is still at least 20 wide and report the button as disabled.
        for (int i = 0; i < 30; ++i)
            m.zoomOut();
        QVERIFY(m.areaSize().width() >= 20);
        QVERIFY(!m.zoomOutEnabled());
    }

    // The area is centred in the client space and then moved by 2 across and 62 down. With 900 x
    // 700 that is 240 + 2 = 242 and 205 + 62 = 267.
    void position_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QPoint>("pos");
        QTest::newRow("room") << QSize(900, 700) << QPoint((900 - 420) / 2 + 2, (700 - 290) / 2 + 62);
        // The area is 290 high, so centring in 200 would give a negative offset. It counts as 0,
        // which leaves the top at 62; the narrow row does the same for x and leaves 2.
        QTest::newRow("short window") << QSize(900, 200) << QPoint(242, 62);
        QTest::newRow("narrow window") << QSize(300, 700) << QPoint(2, 267);
    }
    void position()
    {
        QFETCH(QSize, client);
        QFETCH(QPoint, pos);
        PreviewModel m(1, customPaper(739, 1067));
        QCOMPARE(m.areaPosition(client), pos);
    }

    // Moves past either end leave the page where it is, and the buttons that would make such a
    // move are disabled. Page numbers start at 1.
    void navigation()
    {
        PreviewModel m(5, standardPaper(9));
        QCOMPARE(m.currentPage(), 1);
        QVERIFY(!m.priorEnabled() && !m.firstEnabled() && m.nextEnabled());
        m.prior();
        QCOMPARE(m.currentPage(), 1);
        m.last();
        QCOMPARE(m.currentPage(), 5);
        QVERIFY(!m.nextEnabled() && !m.lastEnabled() && m.priorEnabled());
        m.next();
        QCOMPARE(m.currentPage(), 5);
        m.prior();
        QCOMPARE(m.currentPage(), 4);
        m.first();
        QCOMPARE(m.currentPage(), 1);
        QCOMPARE(m.countText(), QStringLiteral("/5"));
    }

    void typedPage_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("page");
        QTest::newRow("inside") << "3" << 3;
        QTest::newRow("above") << "99" << 5;
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("negative") << "-4" << 1;
        QTest::newRow("spaces") << " 4 " << 4;
        // Text that isn't a number keeps the current page, which is 2 because the test steps
        // forward once before typing.
        QTest::newRow("not a number") << "abc" << 2;
        // This value doesn't fit a 32-bit int. It still has to count as a number above the range
        // and land on page 5; treating the overflow as unreadable text would leave page 2.
        QTest::newRow("huge") << "99999999999999" << 5;
    }
    void typedPage()
    {
        QFETCH(QString, typed);
        QFETCH(int, page);
        PreviewModel m(5, standardPaper(9));
        m.next();
        m.typePage(typed);
        QCOMPARE(m.currentPage(), page);
    }

    // With no pages there is nothing to clamp to, so neither the moves nor a typed number may make
    // a page appear, and printing stays disabled.
    void emptyJob()
    {
        PreviewModel m(0, standardPaper(9));
        QVERIFY(!m.hasPage());
        QCOMPARE(m.countText(), QStringLiteral("/0"));
        m.next();
        m.last();
        m.typePage(QStringLiteral("2"));
        QVERIFY(!m.hasPage());
        QVERIFY(!m.printEnabled());
    }
};
VELDRIN_TEST(TestPreviewModel)

class TestPreviewForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Walks one form through paging, typing, zooming and printing. The steps build on each other:
    // the zoomed width and the inspected picture depend on the clicks before them.
    void pagesZoomAndPrint()
    {
        ScriptedPrompt prompt;
        Tdp tdp(prompt);
        fiveThermalPages(tdp);
        FakeOutput out;
        tdp.setOutput(&out);
        // The form is built on a prepared job, so this has to succeed before the form is
        // constructed.
        QVERIFY(tdp.prepareJob(35));
        gui::TpreviewForm form(tdp);
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("預覽列印"));
        // Class 35 is 105 x 75 mm paper, so 105 / 25.4 * 100 = 413.4 gives 413 and 75 mm gives
        // 295. Two zoom steps later the width is 516 and then 645.
        QCOMPARE(form.PageView->size(), QSize(413, 295));
        QCOMPARE(form.CurrentPageEdit->text(), QStringLiteral("1"));
        QCOMPARE(form.PageCountLabel->text(), QStringLiteral("/5"));
        QVERIFY(!form.PriorBtn->isEnabled());
        QTest::mouseClick(form.NextBtn, Qt::LeftButton);
        QTest::mouseClick(form.NextBtn, Qt::LeftButton);
        QCOMPARE(form.CurrentPageEdit->text(), QStringLiteral("3"));
        QTest::mouseClick(form.LastBtn, Qt::LeftButton);
        QCOMPARE(form.CurrentPageEdit->text(), QStringLiteral("5"));
        QVERIFY(!form.NextBtn->isEnabled());
        form.CurrentPageEdit->setText(QStringLiteral("2"));
        // The typed page is sent with Return, and the model is asked directly, since the edit
        // would show 2 after setText alone.
        QTest::keyClick(form.CurrentPageEdit, Qt::Key_Return);
        QCOMPARE(form.model().currentPage(), 2);
        QTest::mouseClick(form.ZoomInBtn, Qt::LeftButton);
        QCOMPARE(form.PageView->width(), 516);
        QTest::mouseClick(form.ZoomInBtn, Qt::LeftButton);
        QCOMPARE(form.PageView->width(), 645);

        // The page area shows the rendered page: dark ink where the text is.
        const QImage shot = form.PageView->grab().toImage();
        // Counting dark pixels proves that text was drawn without tying the test to a font's exact
        // outlines; a blank page would have next to none.
        int dark = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                dark += qGray(shot.pixel(x, y)) < 100;
        QVERIFY(dark > 100);

        // 列印 with pages 2 to 3 chosen: two sheets of the same rendered pages.
        tdp.PrintDialog = [](int n) { return std::optional<PageRange>(PageRange{2, qMin(3, n)}); };
        QTest::mouseClick(form.btPrint, Qt::LeftButton);
        QCOMPARE(out.sheets, 2);
        // An empty optional stands for a cancelled dialog: the sheet count must stay at 2.
        tdp.PrintDialog = [](int) { return std::optional<PageRange>(); };
        QTest::mouseClick(form.btPrint, Qt::LeftButton);
        QCOMPARE(out.sheets, 2);
    }
};
VELDRIN_TEST(TestPreviewForm)

// Output devices: PDF files, a QPrinter, and veldrin-cli render.
class TestPrintOutputs : public QObject {
    Q_OBJECT
private:
    // Shared by the tests of this class, so each test picks file names of its own; the folder is
    // removed together with the object.
    QTemporaryDir dir;

    void sampleJob(Tdp &tdp)
    {
        tdp.OpenLayouts(layoutDatabase());
        tdp.ClearJob();
        tdp.StartPage(false);
        addSampleItems(tdp, QPointF(0.3, 0.3));
        tdp.FontSize = 14;
        tdp.AddText(QStringLiteral("收件人王小明先生"), 0.5, 4.0);
        tdp.FontKind = 1;
        tdp.AddText(QStringLiteral("臺北市中正區忠孝東路"), 0.5, 4.4);
    }

private Q_SLOTS:
    // Prints one page and reads it back twice: as text through pdftotext, then as a picture whose
    // barcodes zbarimg decodes. The page count is checked first, so it still counts when the tools
    // are missing.
    void pdfTextAndBarcodes()
    {
        ScriptedPrompt prompt;
        Tdp tdp(prompt);
        const QString pdf = dir.filePath(QStringLiteral("sample.pdf"));
        PdfOutput out(pdf, 600);
        tdp.setOutput(&out);
        sampleJob(tdp);
        QVERIFY(tdp.PrintReport(41));
        QCOMPARE(pdfPages(pdf), 1);
        if (!haveTool("pdftotext"))
            QSKIP("pdftotext (poppler-utils) is not installed");
        // The "-" sends the extracted text to standard output instead of a file.
        const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY2(text.contains(QStringLiteral("收件人王小明先生")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("臺北市中正區忠孝東路")));
        QVERIFY(text.contains(QStringLiteral("細明體")));
        if (!haveTool("pdftoppm") || !haveTool("zbarimg"))
            QSKIP("pdftoppm or zbarimg is not installed");
        // The barcodes are scanned from a 300 dpi picture, so bars that are drawn wrongly fail
        // even if the item data was right. pdftoppm adds the page number to the given prefix,
        // hence page-1.png below.
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("page"))});
        const QString codes = run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), dir.filePath(QStringLiteral("page-1.png"))});
        QVERIFY2(codes.contains(QStringLiteral("CODE-128:12345678901234")), qPrintable(codes));
        QVERIFY(codes.contains(QStringLiteral("CODE-128:VELDRIN-128B")));
    }

    // Every custom paper comes out at its exact size (the writer alone
    // rounds to whole points), and the file is titled after the form.
    void pdfPageSizeIsExact_data()
    {
        QTest::addColumn<int>("reportClass");
        QTest::addColumn<double>("width");  // points
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("name");
        // A point is 1/72 inch: 105 mm * 72 / 25.4 = 297.637795, which is not a whole number of
        // points and so shows up any rounding.
        const auto pt = [](double mm) { return mm * 72 / 25.4; };
        QTest::newRow("熱感應 10.5 × 7.5 cm") << 35 << pt(105) << pt(75) << QStringLiteral("熱感應7.5cm*10.5cm");
        QTest::newRow("託運單") << 22 << pt(230) << pt(114.3) << QStringLiteral("套印-掛號包裹");
        QTest::newRow("國際e小包") << 43 << pt(195) << pt(127) << QStringLiteral("國際e小包");
        QTest::newRow("A5 vertical") << 32 << pt(148) << pt(210) << QStringLiteral("中型直式信封(A5)");
        QTest::newRow("A5 horizontal") << 33 << pt(210) << pt(148) << QStringLiteral("中型橫式信封(A5)");
        QTest::newRow("15K") << 46 << pt(105) << pt(242) << QStringLiteral("標準直式信封(105*222)");
        QTest::newRow("A4") << 41 << pt(210) << pt(297) << QStringLiteral("大宗自黏式(98-00-02-12)");
        // A class without a form name falls back to a title made from its number.
        QTest::newRow("no name") << 42 << pt(210) << pt(297) << QStringLiteral("報表類別 42");
    }
    void pdfPageSizeIsExact()
    {
        QFETCH(int, reportClass);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QString, name);
        if (!haveTool("pdfinfo"))
            QSKIP("pdfinfo (poppler-utils) is not installed");
        ScriptedPrompt prompt;
        Tdp tdp(prompt);
        const QString pdf = dir.filePath(QStringLiteral("paper%1.pdf").arg(reportClass));
        PdfOutput out(pdf);
        tdp.setOutput(&out);
        fiveThermalPages(tdp, 2);
        QVERIFY(tdp.PrintReport(reportClass));
        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        static const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
        const auto m = size.match(info);
        QVERIFY2(m.hasMatch(), qPrintable(info));
        // A width rounded to 298 instead of 297.637795 would miss by 0.36, far outside the 0.01
        // allowed here.
        QVERIFY2(qAbs(m.captured(1).toDouble() - width) < 0.01 && qAbs(m.captured(2).toDouble() - height) < 0.01, qPrintable(info));
        // pdfinfo pads its labels to a fixed column, hence the 11 spaces after "Title:". The space
        // after the name makes sure that the name ends there.
        QVERIFY2(info.contains(QStringLiteral("Title:") + QString(11, u' ') + QStringLiteral("Veldrin – ") + name + u' '), qPrintable(info));
        QCOMPARE(pdfPages(pdf), 2);
        // The top of the page is where the writer hung the content: the text
        // of the first page reads back.
        if (haveTool("pdftotext"))
            QVERIFY(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).contains(QStringLiteral("第1頁")));
    }

    // The box is rewritten in the bytes the writer used, also when a write
    // ends inside it; the rest of the file passes unchanged.
    void pageBoxesKeepTheFileLength()
    {
        const QSize points(298, 213);
        const QByteArray from = writtenMediaBox(points);
        QCOMPARE(from, QByteArray("/MediaBox [0 0 298.000000 213.000000]"));
        // The replacement must be as long as the original, because a PDF finds its objects by byte
        // offset and a shift would break the table of offsets. Writing 213 for 213.000000 frees
        // the seven bytes that 0.401575 needs over a plain 0.
        const QByteArray to = exactMediaBox(points, QSizeF(297.637795, 212.598425));
        // The top edge stays at 213, where the content hangs, and the bottom moves up: 213 -
        // 212.598425 = 0.401575.
        QCOMPARE(to.size(), from.size());
        QVERIFY2(to.startsWith("/MediaBox [0 0.401575 297.637795 213"), to.constData());
        // Rounded down, the bottom edge goes below 0.
        QVERIFY(exactMediaBox(QSize(302, 209), QSizeF(302.4, 209.48)).startsWith("/MediaBox [0 -0.48 302.4 209"));

        // Two real boxes and, at the very end, similar numbers without the /MediaBox key, which
        // must come through untouched.
        const QByteArray pdf = "1 0 obj\n<<\n" + from + "\n>>\n2 0 obj\n<<\n" + from + "\n>>\nstream[0 0 298.000000 2";
        QBuffer file;
        QVERIFY(file.open(QIODevice::WriteOnly));
        PageBoxFilter boxes(file, from, to);
        // Writing one byte at a time makes both boxes span many writes, the hardest case for a
        // filter that searches a stream.
        for (char c : pdf)
            boxes.write(&c, 1);
        // Closing comes before the comparison, which covers the whole file: bytes still held back
        // for a possible match would show up as missing.
        boxes.close();
        QVERIFY(boxes.ok());
        QCOMPARE(boxes.replaced(), 2);
        QByteArray expected = pdf;
        expected.replace(from, to);
        QCOMPARE(file.data(), expected);
    }

    // Letter paper and the name "earlier" differ from what the job uses, so finding them
    // afterwards shows that they were put back and not merely left alone by chance.
    void printerRangeAndSettingsKept()
    {
        ScriptedPrompt prompt;
        Tdp tdp(prompt);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = dir.filePath(QStringLiteral("printer.pdf"));
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setDocName(QStringLiteral("earlier"));
        PrinterOutput out(printer);
        tdp.setOutput(&out);
        fiveThermalPages(tdp);
        tdp.PrintDialog = [](int) { return std::optional<PageRange>(PageRange{2, 3}); };
        QVERIFY(tdp.PrintReport(35));
        QCOMPARE(out.sheetsPrinted(), 2);
        QCOMPARE(pdfPages(pdf), 2);
        QCOMPARE(tdp.dpiX(), double(printer.logicalDpiX()));
        QCOMPARE(printer.pageLayout().pageSize().id(), QPageSize::Letter); // the printer's own paper is back
        // The job went out under its title (the queue's job name), and the
        // printer's own name is back.
        QCOMPARE(printer.docName(), QStringLiteral("earlier"));
        // docName is already restored by now, so the title inside the finished file is what shows
        // the name used while printing.
        if (haveTool("pdfinfo")) {
            const QString info = run(QStringLiteral("pdfinfo"), {pdf});
            QVERIFY2(info.contains(QStringLiteral("Veldrin – 熱感應7.5cm*10.5cm ")), qPrintable(info));
        }
    }

    // A printer with margins of its own puts the items where the PDF does:
    // they are placed from the paper's corner, not from the printable area.
    void printerPlacesItemsFromThePaperCorner()
    {
        if (!haveTool("pdftotext"))
            QSKIP("pdftotext (poppler-utils) is not installed");
        // Gives the left edge of the first word in points, or -1 when no word is found.
        auto firstWordX = [this](const QString &pdf) {
            const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
            static const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\""));
            const auto m = word.match(html);
            return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
        };
        ScriptedPrompt prompt;
        const QString direct = dir.filePath(QStringLiteral("corner-direct.pdf"));
        {
            Tdp tdp(prompt);
            PdfOutput out(direct);
            tdp.setOutput(&out);
            fiveThermalPages(tdp, 1);
            QVERIFY(tdp.PrintReport(35));
        }
        const QString printed = dir.filePath(QStringLiteral("corner-printer.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        // Margins of 20 mm are about 57 points, so items placed from the printable area would sit
        // far outside the one point of difference allowed below.
        printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
        {
            Tdp tdp(prompt);
            PrinterOutput out(printer);
            tdp.setOutput(&out);
            fiveThermalPages(tdp, 1);
            QVERIFY(tdp.PrintReport(35));
        }
        const double x = firstWordX(direct);
        // Without this check two files without text would both give -1 and agree with each other.
        QVERIFY(x > 0);
        QVERIFY2(qAbs(firstWordX(printed) - x) < 1.0, qPrintable(QStringLiteral("%1 vs %2").arg(firstWordX(printed)).arg(x)));
        QVERIFY(!printer.fullPage()); // the printer's own setting is back
    }

    // Runs the built program itself, so arguments, exit codes and messages are tested along with
    // the rendering. Two good runs come first, then two refusals.
    void cliRender()
    {
        if (!QFileInfo::exists(QStringLiteral(VELDRIN_CLI)))
            QSKIP("veldrin-cli is not built");
        const QString pdf = dir.filePath(QStringLiteral("cli41.pdf"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("none")))); // a folder without a database
        int rc = -1;
        QString err;
        const QString out = run(QStringLiteral(VELDRIN_CLI),
                                {QStringLiteral("render"), QStringLiteral("--class"), QStringLiteral("41"), QStringLiteral("--sample"),
                                 QStringLiteral("--pdf"), pdf, QStringLiteral("--folder"), dir.filePath(QStringLiteral("none"))},
                                &rc, &err);
        QVERIFY2(rc == 0, qPrintable(err));
        QVERIFY(out.contains(QStringLiteral("1 page(s)")));
        QCOMPARE(pdfPages(pdf), 1);

        QFile json(dir.filePath(QStringLiteral("items.json")));
        QVERIFY(json.open(QIODevice::WriteOnly));
        // The items mix Chinese and English field names, and those of the first page carry no
        // "item" key. The outer array holds one list per page, so two pages are expected.
        json.write(R"({"pages": [[{"橫向座標": 1, "縱向座標": 1, "字串": "第一頁", "字體大小": 20},
                                  {"StartX": 1, "StartY": 2, "EndX": 3, "EndY": 2, "線條大小": 3, "行數": 2, "間隙": 0.2}],
                                 [{"item": "barcode", "StartX": 1, "StartY": 1, "條碼": "1234", "高": 0.4, "寬": 0.016},
                                  {"item": "picture", "StartX": 2, "StartY": 2}]]})");
        // Closing writes out the buffered text; the child process opens the file by name and would
        // otherwise find it incomplete.
        json.close();
        const QString pdf2 = dir.filePath(QStringLiteral("items.pdf"));
        run(QStringLiteral(VELDRIN_CLI), {QStringLiteral("render"), QStringLiteral("--items"), json.fileName(), QStringLiteral("--class"),
                                          QStringLiteral("35"), QStringLiteral("--pdf"), pdf2, QStringLiteral("--folder"), dir.path()},
            &rc, &err);
        QVERIFY2(rc == 0, qPrintable(err));
        QCOMPARE(pdfPages(pdf2), 2);

        // An unknown report class must fail before it leaves a file behind.
        run(QStringLiteral(VELDRIN_CLI), {QStringLiteral("render"), QStringLiteral("--sample"), QStringLiteral("--class"), QStringLiteral("999"),
                                          QStringLiteral("--pdf"), dir.filePath(QStringLiteral("x.pdf")), QStringLiteral("--folder"), dir.path()},
            &rc, &err);
        QVERIFY(rc != 0);
        QVERIFY(err.contains(QStringLiteral("報表種類有誤")));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("x.pdf"))));

        // Opening with WriteOnly empties the file first, so none of the earlier items remain.
        QVERIFY(json.open(QIODevice::WriteOnly));
        json.write(R"({"pages": [[{"item": "circle"}]]})");
        json.close();
        run(QStringLiteral(VELDRIN_CLI), {QStringLiteral("render"), QStringLiteral("--items"), json.fileName(), QStringLiteral("--class"),
                                          QStringLiteral("35"), QStringLiteral("--pdf"), pdf2, QStringLiteral("--folder"), dir.path()},
            &rc, &err);
        QCOMPARE(rc, 1);
        // The message has to name the unknown item kind, so that the user can find it in the
        // input.
        QVERIFY(err.contains(QStringLiteral("circle")));
    }
};
VELDRIN_TEST(TestPrintOutputs)

#include "test_preview_output.moc"
