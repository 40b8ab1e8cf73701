#include "support/test_main.h"

#include "core/common/prompt.h"
#include "core/print/dispatch/print_modes.h"
#include "core/print/engine/print_output.h"
#include "core/print/engine/tdp.h"
#include "core/print/layouts/domestic_common.h"
#include "core/print/text/text_wrap.h"
#include "dispatch_fixtures.h"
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
        const Posting p = samplePosting(mailClass);
        Rendered r;
        render(r, mode, p, sampleSender(), sampleSettings());
        QVERIFY2(r.text.contains(p.name), qPrintable(r.text));
        const QString address = verticalText ? ToVerticalText(p.address) : p.address;
        // Addresses may be wrapped over lines; the text in order still holds them.
        QVERIFY2(r.text.contains(address), qPrintable(r.text));
        QCOMPARE(r.codes, QStringList{p.consignmentNumber});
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

#include "test_domestic_layouts.moc"
