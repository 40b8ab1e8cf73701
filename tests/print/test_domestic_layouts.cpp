#include "support/test_main.h"

#include "core/common/prompt.h"
#include "core/common/resources.h"
#include "core/print/dispatch/print_modes.h"
#include "core/print/engine/print_output.h"
#include "core/print/engine/tdp.h"
#include "core/print/layouts/domestic_common.h"
#include "core/print/text/text_wrap.h"
#include "dispatch_fixtures.h"
#include "layout_geometry.h"
#include "print_fixtures.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;
using namespace veldrin::print;
using namespace veldrin::print::testing;

namespace {
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString squeeze(QString s)
{
    static const QRegularExpression ws(QStringLiteral("\\s+"));
    return s.remove(ws);
}

// One posting laid out by a routine and printed to a PDF file.
struct Rendered {
    QTemporaryDir dir;
    QString pdf;
    QString text;     // pdftotext in content order, without white space
    QStringList codes; // barcodes zbarimg reads on page 1
};

void render(Rendered &r, int mode, const Posting &p, const SenderRecord &s, const PrintSettings &o)
{
    ScriptedPrompt prompt;
    Tdp dp(prompt);
    dp.OpenLayouts(layoutDatabase());
    r.pdf = r.dir.filePath(QStringLiteral("job.pdf"));
    PdfOutput out(r.pdf, 600);
    dp.setOutput(&out);
    dp.ClearJob();
    dp.CurrentPage = 0;
    dp.PageCount = 0;
    const std::optional<LayoutEntry> e = LayoutTable::standard().find(mode, p.mailClass);
    QVERIFY(e && e->layout);
    if (e->counting == PageCounting::FivePart)
        dp.PageCount = 1;
    e->layout(dp, LayoutRecord{p, s, o}, 0);
    QVERIFY(dp.PrintReport(e->reportClass));
    QVERIFY(prompt.messages().isEmpty());
    r.text = squeeze(run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-l"), QStringLiteral("1"), r.pdf, QStringLiteral("-")}));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-gray"), QStringLiteral("-png"),
                                     QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                     QStringLiteral("-singlefile"), r.pdf, r.dir.filePath(QStringLiteral("page"))});
    r.codes = run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), QStringLiteral("-Sdisable"),
                                              QStringLiteral("-Scode128.enable"), r.dir.filePath(QStringLiteral("page.png"))})
                  .split(u'\n', Qt::SkipEmptyParts);
}

Posting samplePosting(int mailClass)
{
    Posting p = goodPosting(0, mailClass);
    p.name = QStringLiteral("林美玲");
    p.address = QStringLiteral("臺中市西屯區臺灣大道三段99號");
    p.zip = QStringLiteral("407611");
    p.phone = QStringLiteral("04-2251-0000");
    p.mobile = QStringLiteral("0912-345-678");
    p.serial = QStringLiteral("000123");
    p.consignmentNumber = QStringLiteral("00012310099978407610");
    p.pieceNumber = QStringLiteral("1/2");
    p.feeMethod = 1;
    p.weight = 2.5;
    p.totalPostage = 120;
    p.contents = QStringLiteral("衣服\r\n鞋子");
    p.remarks = QStringLiteral("易碎");
    p.deliveryTime = 1;
    p.postingDate = QDate(2024, 5, 3);
    return p;
}

PrintSettings sampleSettings()
{
    PrintSettings o;
    o.twentyDigits = true;
    o.printPostage = true;
    o.printDate = true;
    o.enclosedList = true;
    o.servicePhone = QStringLiteral("0800-700-365");
    o.stdEnvBarcode = true;
    o.stdEnvCustomNo = true;
    return o;
}

SenderRecord sampleSender()
{
    MemorySource m;
    SenderRecord s = m.senderRow;
    s.contractNumber = QStringLiteral("12345678");
    return s;
}
} // namespace

namespace {
// Real long addresses (floors with 之, building names) for the postings of
// a full sheet.
const char16_t *const LongAddresses[] = {
    u"新北市板橋區縣民大道二段7號12樓之3板橋車站大樓", u"臺北市信義區信義路五段7號89樓之1台北101大樓",
    u"高雄市前鎮區中山二路5號85樓之2東帝士85國際廣場", u"臺中市西屯區臺灣大道三段99號7樓之12惠中樓",
    u"宜蘭縣羅東鎮中正北路123巷45弄6號之7", u"臺北市大安區羅斯福路四段1號博雅教學館201室",
    u"苗栗縣頭份市中華路1092號12F-2", u"花蓮縣吉安鄉南濱路一段503巷16弄2號之1",
};

// A posting with everything long: the address, the name, both phones, a
// twenty-digit number (every other one also as its mail number, as an
// imported full number is), a multi-piece number, contents and remarks.
Posting longPosting(int i, int mailClass)
{
    Posting p = goodPosting(i, mailClass);
    p.address = QString::fromUtf16(LongAddresses[i % 8]);
    p.name = i % 2 ? QStringLiteral("陳美麗有限公司採購部林小姐") : QStringLiteral("王大明");
    p.zip = QStringLiteral("220047");
    p.phone = QStringLiteral("02-2311-0000#123");
    p.mobile = QStringLiteral("0987-654-321");
    p.consignmentNumber = QStringLiteral("%1").arg(100 + i, 6, 10, QChar(u'0')) + QStringLiteral("100999782200")
                          + QString::number(i % 10) + u'4';
    p.serial = i % 2 ? p.consignmentNumber : p.consignmentNumber.left(6);
    p.pieceNumber = QStringLiteral("1/12");
    p.subClass = mailClass == 2 ? 3 : 0;
    p.feeMethod = 1;
    p.weight = mailClass >= 3 ? 1950 : 19.95;
    p.totalPostage = 1280;
    p.declaredValue = 30000;
    p.insuredValue = 45000;
    p.contents = QStringLiteral("文具一批、筆記本二十本\r\n資料夾");
    p.remarks = QStringLiteral("易碎品請小心輕放");
    p.deliveryTime = 3;
    p.postingDate = QDate(2024, 5, 3);
    return p;
}

SenderRecord longSender()
{
    SenderRecord s = sampleSender();
    s.companyName = QStringLiteral("晨光文具股份有限公司台北分公司");
    s.zip = QStringLiteral("106099");
    s.address = QStringLiteral("臺北市大安區復興南路一段390號12樓之3(遠企大樓)");
    s.phone = QStringLiteral("02-2700-1234");
    s.mobile = QStringLiteral("0912-345-678");
    s.contractNumber = QStringLiteral("11223344");
    s.officeName = QStringLiteral("台北郵局");
    return s;
}
} // namespace

class TestDomesticLayouts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!haveTool("pdftotext") || !haveTool("zbarimg") || !haveTool("pdftoppm"))
            QSKIP("poppler-utils and zbar-tools are needed");
    }

    // Each family printed to PDF: the recipient's name and address come out
    // as text and the barcode reads as the consignment number.
    void printsNameAddressAndBarcode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("mailClass");
        QTest::addColumn<bool>("verticalText");
        QTest::newRow("blank-paper note") << 0 << 0 << false;
        QTest::newRow("five-part note 快捷") << 1 << 1 << false;
        QTest::newRow("four-label sheet") << 2 << 0 << false;
        QTest::newRow("dot-matrix strip") << 3 << 4 << false;
        QTest::newRow("A5 vertical envelope") << 4 << 5 << true;
        QTest::newRow("A5 horizontal envelope") << 5 << 3 << false;
        QTest::newRow("eight-label sheet") << 6 << 6 << false;
        QTest::newRow("thermal label") << 7 << 0 << false;
        QTest::newRow("3x2 sheet") << 11 << 0 << false;
        QTest::newRow("2x2 sheet") << 12 << 1 << false;
        QTest::newRow("standard vertical envelope") << 13 << 3 << true;
        QTest::newRow("standard horizontal envelope") << 14 << 5 << false;
    }
    void printsNameAddressAndBarcode()
    {
        QFETCH(int, mode);
        QFETCH(int, mailClass);
        QFETCH(bool, verticalText);
        // A short posting, and a long one with a twenty-digit mail number.
        for (const Posting &p : {samplePosting(mailClass), longPosting(1, mailClass)}) {
            Rendered r;
            render(r, mode, p, longSender(), sampleSettings());
            QVERIFY2(r.text.contains(p.name), qPrintable(r.text));
            const QString address = verticalText ? ToVerticalText(p.address) : p.address;
            // Addresses may be wrapped over lines; the text in order still holds them.
            QVERIFY2(r.text.contains(address), qPrintable(r.text));
            // The six-digit postal codes, also where they are drawn digit by digit.
            for (const QString &zip : {p.zip, longSender().zip})
                QVERIFY2(r.text.contains(zip) || r.text.contains(ToVerticalText(zip)),
                         qPrintable(zip + QStringLiteral(" not in ") + r.text));
            // The barcode reads at 200 dpi.
            QCOMPARE(r.codes, QStringList{p.consignmentNumber});
        }
    }

    void spacedNumbers_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("twenty");
        QTest::addColumn<QString>("spaced");
        QTest::newRow("20 digits") << QStringLiteral("12345678901234567890") << true << QStringLiteral("123456 789012 34 56789 0");
        QTest::newRow("14 off") << QStringLiteral("00012310799978") << false << QStringLiteral("000123 107999 78");
        QTest::newRow("14 with the switch") << QStringLiteral("00012310799978") << true << QStringLiteral("000123 107999 78");
        QTest::newRow("short") << QStringLiteral("12345") << false << QStringLiteral("12345");
    }
    void spacedNumbers()
    {
        QFETCH(QString, number);
        QFETCH(bool, twenty);
        QFETCH(QString, spaced);
        QCOMPARE(spacedConsignmentNumber(number, twenty), spaced);
    }

    void classStampsAndFacts()
    {
        const domestic::ClassStamp prompt = domestic::classStamp(5);
        QCOMPARE(prompt.first, QStringLiteral("限時掛號"));
        QCOMPARE(prompt.second, QStringLiteral("函件"));
        QCOMPARE(prompt.color, 1);
        QCOMPARE(domestic::classStamp(1).color, 3);
        QCOMPARE(domestic::classStamp(0).first, QStringLiteral("掛號包裹"));
        Posting p;
        p.feeMethod = 2;
        p.sizeClass = 4;
        QCOMPARE(domestic::sizeText(p), QStringLiteral("大餘150cm"));
        p.feeMethod = 1;
        p.weight = 1.5;
        QCOMPARE(domestic::weightText(p), QStringLiteral("1.5 Kg"));
        p.mailClass = 3; // letters are weighed in grams
        p.weight = 350;
        QCOMPARE(domestic::weightText(p), QStringLiteral("350 g"));
        p.feeMethod = 0;
        QVERIFY(domestic::weightText(p).isEmpty());
        QVERIFY(domestic::deliveryTimeLabel(0).isEmpty());
        QCOMPARE(domestic::deliveryTimeLabel(3), QStringLiteral("晚上"));
    }

    // The four-label sheet: cell offsets, three address lines at most, and
    // "內附清單" on the first piece only.
    void fourLabelSheetItems_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<bool>("enclosed");
        QTest::newRow("1/3") << QStringLiteral("1/3") << true;
        QTest::newRow("2/3") << QStringLiteral("2/3") << false;
        QTest::newRow("no slash") << QStringLiteral("1") << false;
    }
    void fourLabelSheetItems()
    {
        QFETCH(QString, piece);
        QFETCH(bool, enclosed);
        ScriptedPrompt prompt;
        Tdp dp(prompt);
        dp.OpenLayouts(layoutDatabase());
        Posting p = samplePosting(0);
        p.pieceNumber = piece;
        p.address = QStringLiteral("新北市板橋區文化路一段一百號之三十二的某某大樓十五樓之八號請在上午送達謝謝您的幫忙再見");
        PrintSettings o = sampleSettings();
        const SenderRecord s = sampleSender();
        dp.ClearJob();
        dp.StartPage(false);
        fourLabelSheet(dp, LayoutRecord{p, s, o}, 2);
        bool zipFound = false;
        int addressLines = 0, notes = 0;
        for (const StringItem &it : dp.strings()) {
            if (it.text == p.zip) {
                zipFound = true;
                QVERIFY(qAbs(it.x - 1.62) < 1e-6);
                QVERIFY(qAbs(it.y - 6.24) < 1e-6);
                QCOMPARE(it.size, 12);
            }
            addressLines += it.x == 1.3 && it.y > 6.4 && it.y < 6.9;
            if (it.text == QStringLiteral("內附清單")) {
                ++notes;
                QCOMPARE(it.color, 1);
                QCOMPARE(it.size, 14);
            }
        }
        QVERIFY(zipFound);
        QStringList all;
        WrapToSample13(all, p.address);
        QVERIFY(all.size() > 3);
        QCOMPARE(addressLines, 3);
        QCOMPARE(notes, enclosed ? 1 : 0);
        QCOMPARE(dp.PageCount, 1); // cell 3 stays on the sheet already started
    }
};
VELDRIN_TEST(TestDomesticLayouts)

namespace {
// The labels of a sheet (inches on the paper); empty for one form a page.
std::vector<QRectF> labelCells(int mode)
{
    std::vector<QRectF> cells;
    const double a4 = 2100 / 254.0;
    switch (mode) {
    case 2:
        for (double y : {0.0, 5.89})
            for (double x : {0.0, 4.2})
                cells.emplace_back(x, y, 4.2, 5.89);
        break;
    case 3:
        for (int c = 0; c < 3; ++c)
            cells.emplace_back(0, c * 11 / 3.0, 9.5, 11 / 3.0);
        break;
    case 6:
        for (double y : {0.0, 2.92325, 5.8465, 8.76975})
            for (double x : {0.0, 4.134})
                cells.emplace_back(x, y, 4.134, 2.92325);
        break;
    case 11:
        for (double top : {a4, a4 - 4.1})
            for (int c = 0; c < 3; ++c)
                cells.emplace_back(top - 4.1, c * 3.88, 4.1, 3.88);
        break;
    case 12:
        for (double top : {a4, a4 - 4.08})
            for (int c = 0; c < 2; ++c)
                cells.emplace_back(top - 4.08, c * 5.885, 4.08, 5.885);
        break;
    default:
        break;
    }
    return cells;
}

// Texts that do not lie inside one label of the sheet.
QStringList outsideCells(const PageInk &ink, const std::vector<QRectF> &cells)
{
    QStringList out;
    if (cells.empty())
        return out;
    for (const InkBox &t : ink.texts) {
        bool inside = false;
        for (const QRectF &c : cells)
            inside = inside || c.adjusted(-0.01, -0.01, 0.01, 0.01).contains(t.r);
        if (!inside)
            out << describe(t) + QStringLiteral(" leaves its label");
    }
    return out;
}
} // namespace

// Every domestic layout filled with long postings, as a clerk prints them:
// no text runs into another or into a barcode's quiet zone (10 modules each
// side, so that it still scans), nothing runs off the paper.
class TestLabelInk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initResources(); }

    void nothingRunsTogether_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("mailClass");
        QTest::addColumn<int>("postings"); // one a page: a short and a twenty-digit mail number
        QTest::newRow("blank-paper note") << 0 << 0 << 2;
        QTest::newRow("five-part note") << 1 << 1 << 2;
        QTest::newRow("four-label sheet") << 2 << 0 << 4;
        QTest::newRow("dot-matrix strip") << 3 << 4 << 3;
        QTest::newRow("A5 vertical envelope") << 4 << 5 << 2;
        QTest::newRow("A5 horizontal envelope") << 5 << 3 << 2;
        QTest::newRow("eight-label sheet") << 6 << 6 << 8;
        QTest::newRow("thermal label") << 7 << 0 << 2;
        QTest::newRow("3x2 sheet") << 11 << 0 << 6;
        QTest::newRow("2x2 sheet") << 12 << 1 << 4;
        QTest::newRow("standard vertical envelope") << 13 << 3 << 2;
        QTest::newRow("standard horizontal envelope") << 14 << 5 << 2;
        QTest::newRow("cash on delivery, five-part") << 1 << 2 << 2;
        QTest::newRow("cash on delivery, detail form") << 8 << 2 << 2;
        QTest::newRow("cash on delivery, blank A4") << 9 << 2 << 2;
    }
    void nothingRunsTogether()
    {
        QFETCH(int, mode);
        QFETCH(int, mailClass);
        QFETCH(int, postings);
        ScriptedPrompt prompt;
        Tdp dp(prompt);
        dp.OpenLayouts(layoutDatabase());
        dp.ClearJob();
        const std::optional<LayoutEntry> e = LayoutTable::standard().find(mode, mailClass);
        QVERIFY(e && e->layout);
        SenderRecord s = longSender();
        s.giroAccount = QStringLiteral("12345678");
        PrintSettings o = sampleSettings();
        o.codPayIn = 2;
        const bool vertical = mode == 4 || mode == 13;
        const auto shown = [vertical](const QString &t) { return vertical ? ToVerticalText(t) : t; };
        for (int i = 0; i < postings; ++i) {
            if (e->counting == PageCounting::FivePart)
                ++dp.PageCount;
            const Posting p = longPosting(i, mailClass);
            const size_t before = dp.strings().size();
            e->layout(dp, LayoutRecord{p, s, o}, i);
            // Every line of the addresses and names is printed: none is cut off.
            QString all;
            const std::vector<StringItem> items = dp.strings();
            for (size_t k = before; k < items.size(); ++k)
                all += items[k].text;
            for (const QString &t : {p.address, p.name, s.address, s.companyName})
                QVERIFY2(all.contains(shown(t)), qPrintable(t + QStringLiteral(" not whole in: ") + all));
        }
        QVERIFY2(dp.prepareJob(e->reportClass), qPrintable(prompt.lastMessage()));
        QStringList problems;
        for (int page = 1; page <= dp.job().pageCount(); ++page) {
            const PageInk ink = pageInk(dp.job(), page);
            for (const QString &problem : inkProblems(ink) + outsideCells(ink, labelCells(mode)))
                problems << QStringLiteral("page %1: %2").arg(page).arg(problem);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }
};
VELDRIN_TEST(TestLabelInk)

#include "test_domestic_layouts.moc"
