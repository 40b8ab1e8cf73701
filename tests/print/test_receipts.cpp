// Bulk-posting receipts: the gap marker, row selection, paging and totals of
// the six formats, described on a print job without printing.
#include "support/test_main.h"

#include "core/common/prompt.h"
#include "core/common/resources.h"
#include "core/print/engine/tdp.h"
#include "core/print/layouts/receipts.h"
#include "layout_geometry.h"
#include "print_fixtures.h"

#include <QTest>

using namespace veldrin;
using namespace veldrin::print;
using namespace veldrin::print::testing;

namespace {

// n postings with consecutive serials from 101 and postage 100 each.
ReceiptInput receiptOf(int format, int n)
{
    ReceiptInput in;
    in.format = format;
    in.mailClassIndex = 0;
    in.mailClassName = QStringLiteral("掛號包裹");
    in.date = QDate(2024, 5, 7);
    in.sender = {QStringLiteral("甲公司"), QStringLiteral("K123"), QStringLiteral("台北市中正區"), QStringLiteral("02-1234")};
    for (int i = 0; i < n; ++i) {
        ReceiptRow r;
        r.serial = QString::number(101 + i);
        r.number = QStringLiteral("000%1107999781").arg(101 + i);
        r.customerName = QStringLiteral("收件人%1").arg(i + 1);
        r.customerId = QString::number(i + 1);
        r.zip = QStringLiteral("10491");
        r.address = QStringLiteral("台北市中山區松江路%1號").arg(i + 1);
        r.postage = 100;
        in.rows.push_back(r);
    }
    return in;
}

QStringList textsOfPage(const Tdp &tdp, int page)
{
    QStringList out;
    for (const StringItem &s : tdp.strings())
        if (s.page == page)
            out << s.text;
    return out;
}

const StringItem *findText(const Tdp &tdp, const QString &text, int page = 0)
{
    for (const StringItem &s : tdp.strings())
        if (s.text == text && (page == 0 || s.page == page))
            return &s;
    return nullptr;
}

// The number column of every listed row, in order (the texts that start
// with a digit or the marker and hold a space-separated number).
QStringList numberTexts(const Tdp &tdp, const ReceiptInput &in)
{
    QStringList out;
    for (const StringItem &s : tdp.strings()) {
        QString plain = s.text;
        plain.remove(u' ');
        plain.remove(u'*');
        for (const ReceiptRow &r : in.rows)
            if (!r.number.isEmpty() && plain == r.number) {
                out << s.text;
                break;
            }
    }
    return out;
}

struct Job {
    ScriptedPrompt prompt;
    Tdp tdp{prompt};
    Job() { tdp.OpenLayouts(layoutDatabase()); }
};

} // namespace

class TestReceipts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gapMarker_data()
    {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("gap");
        QTest::newRow("next") << "101" << "102" << false;
        QTest::newRow("skipped") << "102" << "104" << true;
        QTest::newRow("same") << "102" << "102" << true;
        QTest::newRow("backwards") << "102" << "101" << true;
        QTest::newRow("carry") << "0999" << "1000" << false;
        QTest::newRow("leading zeros differ") << "0099" << "100" << false;
        QTest::newRow("blanks around") << " 101 " << "102 " << false;
        QTest::newRow("20 digits") << "12345678901234567890" << "12345678901234567891" << false;
        QTest::newRow("20 digits skipped") << "12345678901234567890" << "12345678901234567892" << true;
        QTest::newRow("past 64 bits") << "18446744073709551615" << "18446744073709551616" << false;
        QTest::newRow("20 nines") << "99999999999999999999" << "100000000000000000000" << false;
        QTest::newRow("differ only high") << "12345678901234567890" << "22345678901234567891" << true;
        QTest::newRow("letters") << "A101" << "A102" << true;
        QTest::newRow("previous empty") << "" << "1" << true;
        QTest::newRow("current not digits") << "101" << "10２" << true;
    }
    void gapMarker()
    {
        QFETCH(QString, previous);
        QFETCH(QString, current);
        QFETCH(bool, gap);
        QCOMPARE(serialBreak(previous, current), gap);
    }

    void spacedNumbers()
    {
        QCOMPARE(spacedConsignmentNumber(QStringLiteral("00012310799978104007"), true),
                 QStringLiteral("000123 107999 78 10400 7"));
        QCOMPARE(spacedConsignmentNumber(QStringLiteral("*00012310799978104007"), true, 1),
                 QStringLiteral("*000123 107999 78 10400 7"));
        QCOMPARE(spacedConsignmentNumber(QStringLiteral("00012310799978"), false), QStringLiteral("000123 107999 78"));
        QCOMPARE(spacedConsignmentNumber(QStringLiteral("12345"), true), QStringLiteral("12345"));
    }

    void totalsText()
    {
        QCOMPARE(receiptTotalsText(16, 1600), QStringLiteral("   合  計：16 件,郵資共 1,600 元"));
        QCOMPARE(receiptTotalsText(3, 0), QStringLiteral("   合  計：3 件,郵資共      元"));
        QCOMPARE(receiptTotalsText(1, 0.4, true), QStringLiteral("合  計：1 件,郵資共      元"));
        QCOMPARE(receiptAmountText(1234567.4), QStringLiteral("1,234,567"));
        QCOMPARE(receiptAmountText(999), QStringLiteral("999"));
        QCOMPARE(receiptAmountText(1), QStringLiteral("1"));
    }

    // Listed: uploaded numbers first, else the batch when the batch
    // function is on, else every row; always in the dataset's order.
    void rowSelection()
    {
        ReceiptInput in = receiptOf(0, 5);
        for (int i = 0; i < 5; ++i)
            in.rows[size_t(i)].batch = i % 2;
        QCOMPARE(receiptRowsToList(in), (std::vector<int>{0, 1, 2, 3, 4}));
        in.batchFunction = true;
        in.batch = 0;
        QCOMPARE(receiptRowsToList(in), (std::vector<int>{0, 2, 4}));
        in.batch = 1;
        QCOMPARE(receiptRowsToList(in), (std::vector<int>{1, 3}));
        in.onlyNumbers = QStringList{QStringLiteral(" ") + in.rows[4].number + QStringLiteral(" "), in.rows[1].number,
                                     QStringLiteral("99999")};
        QCOMPARE(receiptRowsToList(in), (std::vector<int>{1, 4}));
    }

    void batchAskedWhenNotGiven()
    {
        Job job;
        ReceiptInput in = receiptOf(0, 4);
        in.rows[2].batch = 3;
        in.batchFunction = true;
        int asked = 0;
        in.askBatch = [&] {
            ++asked;
            return std::optional<int>(3);
        };
        QVERIFY(layOutReceipt(job.tdp, job.prompt, in));
        QCOMPARE(asked, 1);
        QCOMPARE(numberTexts(job.tdp, in).size(), 1);
        QVERIFY(findText(job.tdp, QStringLiteral("批號：3")));

        in.batch = -1;
        in.askBatch = [] { return std::optional<int>(); };
        QVERIFY(!layOutReceipt(job.tdp, job.prompt, in));
        QVERIFY(job.prompt.messages().isEmpty());
    }

    void nothingToList()
    {
        Job job;
        ReceiptInput in = receiptOf(0, 2);
        in.onlyNumbers = QStringList{QStringLiteral("1")};
        QVERIFY(!layOutReceipt(job.tdp, job.prompt, in));
        QCOMPARE(job.prompt.lastMessage(), QStringLiteral("沒有資料可列印!"));
        QCOMPARE(job.prompt.shown.back().caption, QStringLiteral("請注意!"));
        QCOMPARE(job.tdp.PageCount, 0);
    }

    // Pages per format, and the totals on the last page only.
    void paging_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pages");
        QTest::newRow("15 full") << 0 << 15 << 1;
        QTest::newRow("15 one over") << 0 << 16 << 2;
        QTest::newRow("15 barcode") << 4 << 31 << 3;
        QTest::newRow("50") << 1 << 50 << 1;
        QTest::newRow("50 one over") << 1 << 51 << 2;
        QTest::newRow("100") << 2 << 100 << 1;
        QTest::newRow("100 one over") << 2 << 101 << 2;
        QTest::newRow("cod 40") << 3 << 40 << 1;
        QTest::newRow("cod 41") << 3 << 41 << 2;
        QTest::newRow("40 barcode") << 5 << 40 << 1;
        QTest::newRow("40 barcode 81") << 5 << 81 << 3;
    }
    void paging()
    {
        QFETCH(int, format);
        QFETCH(int, rows);
        QFETCH(int, pages);
        Job job;
        ReceiptInput in = receiptOf(format, rows);
        QVERIFY(layOutReceipt(job.tdp, job.prompt, in));
        QCOMPARE(job.tdp.PageCount, pages);
        QCOMPARE(numberTexts(job.tdp, in).size(), rows);
        const QString totals = receiptTotalsText(rows, 100.0 * rows, format == 3);
        const StringItem *t = findText(job.tdp, totals);
        QVERIFY2(t, qPrintable(totals));
        QCOMPARE(t->page, pages);
        int carried = 0;
        for (const StringItem &s : job.tdp.strings())
            carried += s.text == QStringLiteral("移下頁");
        QCOMPARE(carried, pages - 1);
        for (int p = 1; p <= pages; ++p) {
            const QString pageText = format == 1 || format == 2 ? QStringLiteral("第 %1 頁 共 %2 頁").arg(p).arg(pages)
                                                                : QStringLiteral("第 %1 頁，共 %2 頁").arg(p).arg(pages);
            QVERIFY2(findText(job.tdp, pageText, p), qPrintable(pageText));
        }
        QCOMPARE(job.prompt.progressSteps, rows);
        QVERIFY(!job.prompt.progressOpen);
    }

    // 16 rows in the 15-row format: page 1 ends with "移下頁" under a solid
    // line, page 2 lists one row numbered 1 and the totals of all 16.
    void sixteenRows()
    {
        Job job;
        ReceiptInput in = receiptOf(0, 16);
        QVERIFY(layOutReceipt(job.tdp, job.prompt, in));
        const StringItem *carry = findText(job.tdp, QStringLiteral("移下頁"));
        QVERIFY(carry);
        QCOMPARE(carry->page, 1);
        QCOMPARE(carry->y, 2.4 + 0.57 * 14 + 0.7);
        bool solidUnderPage1 = false;
        for (const LineItem &l : job.tdp.lines())
            solidUnderPage1 |= l.page == 1 && l.style == 0 && l.width == 3 && qFuzzyCompare(l.y1, 2.4 + 0.57 * 15);
        QVERIFY(solidUnderPage1);
        const QStringList page2 = textsOfPage(job.tdp, 2);
        QVERIFY(page2.contains(QStringLiteral("1")));
        QVERIFY(!page2.contains(QStringLiteral("2")));
        QVERIFY(page2.contains(QStringLiteral("   合  計：16 件,郵資共 1,600 元")));
        QVERIFY(page2.contains(QStringLiteral("收件人16(16)")));
        // The closing line is dashed, under the only row of page 2.
        bool dashed = false;
        for (const LineItem &l : job.tdp.lines())
            dashed |= l.page == 2 && l.style == 1 && qFuzzyCompare(l.y1, 2.4 + 0.57);
        QVERIFY(dashed);
    }

    // Serials 101, 102, 104 …: the break is marked on the number, never on
    // the first row of the job, and is also found across a page boundary.
    void gapMarkerOnTheReceipt()
    {
        Job job;
        ReceiptInput in = receiptOf(0, 17);
        in.twentyDigit = true;
        for (size_t i = 0; i < in.rows.size(); ++i)
            in.rows[i].number = QStringLiteral("1234567890123456%1").arg(1000 + int(i));
        in.rows[0].serial = QStringLiteral("500"); // first row: never marked; 500 → 102 is a break
        for (size_t i = 2; i < 15; ++i)
            in.rows[i].serial = QString::number(102 + int(i)); // 102 → 104 → 105 …
        in.rows[15].serial = QStringLiteral("99999999999999999999"); // first row of page 2
        in.rows[16].serial = QStringLiteral("100000000000000000000");
        QVERIFY(layOutReceipt(job.tdp, job.prompt, in));
        const QStringList numbers = numberTexts(job.tdp, in);
        QCOMPARE(numbers.size(), 17);
        QStringList marked;
        for (int i = 0; i < numbers.size(); ++i)
            if (numbers.at(i).startsWith(u'*'))
                marked << QString::number(i);
        QCOMPARE(marked, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("15")}));
        QCOMPARE(numbers.at(2), QStringLiteral("*123456 789012 34 56100 2"));
        QCOMPARE(numbers.at(3), QStringLiteral("123456 789012 34 56100 3"));
    }

    // A full last page with exported files leaves no room for the totals:
    // they go on a page of their own.
    void closingBlockNeverRunsOffThePage()
    {
        Job job;
        ReceiptInput in = receiptOf(0, 15);
        in.exportedFiles = {QStringLiteral("PTMailNO_20240507_01_0015.txt"), QStringLiteral("x.txt")};
        QVERIFY(layOutReceipt(job.tdp, job.prompt, in));
        QCOMPARE(job.tdp.PageCount, 2);
        const StringItem *file = findText(job.tdp, in.exportedFiles.first());
        QVERIFY(file);
        QCOMPARE(file->page, 2);
        QCOMPARE(file->align, QStringLiteral("中"));
        const StringItem *totals = findText(job.tdp, receiptTotalsText(15, 1500));
        QVERIFY(totals);
        QCOMPARE(totals->page, 2);
        QVERIFY(findText(job.tdp, QStringLiteral("第 2 頁，共 2 頁"), 2));
        QVERIFY(!findText(job.tdp, QStringLiteral("移下頁")));
        for (const StringItem &s : job.tdp.strings())
            QVERIFY2(s.y < 11.35, qPrintable(s.text));

        // With room left the files and totals follow the last row.
        Job short_;
        ReceiptInput few = receiptOf(0, 3);
        few.exportedFiles = in.exportedFiles;
        QVERIFY(layOutReceipt(short_.tdp, short_.prompt, few));
        QCOMPARE(short_.tdp.PageCount, 1);
        QCOMPARE(findText(short_.tdp, few.exportedFiles.first())->y, 2.4 + 0.57 * 3 + 0.1);
    }

    void headerAndUploadBlock()
    {
        Job job;
        ReceiptInput in = receiptOf(0, 2);
        in.uploadSucceeded = true;
        in.ezpostBatchNo = QStringLiteral("12345678901234");
        QVERIFY(layOutReceipt(job.tdp, job.prompt, in));
        QVERIFY(findText(job.tdp, QStringLiteral("交寄大宗 掛號包裹 執據")));
        QVERIFY(findText(job.tdp, QStringLiteral("寄件人名稱：甲公司")));
        QVERIFY(findText(job.tdp, QStringLiteral("特約戶編號：K123")));
        QVERIFY(findText(job.tdp, QStringLiteral("交寄日期：113年05月07日")));
        QVERIFY(!findText(job.tdp, QStringLiteral("批號：")));
        const StringItem *l058 = findText(job.tdp, QStringLiteral("L058批號：12345678901234"));
        QVERIFY(l058);
        QCOMPARE(l058->align, QStringLiteral("右"));
        QCOMPARE(job.tdp.barcodes().size(), size_t(1));
        QCOMPARE(job.tdp.barcodes().front().data, in.ezpostBatchNo);
        QCOMPARE(job.tdp.barcodes().front().x, 6.0);

        // Not 14 digits: the text without a barcode.
        in.ezpostBatchNo = QStringLiteral("B2024050700001");
        QVERIFY(layOutReceipt(job.tdp, job.prompt, in));
        QVERIFY(findText(job.tdp, QStringLiteral("L058批號：B2024050700001")));
        QVERIFY(job.tdp.barcodes().empty());
    }

    // The barcode formats draw each row's consignment number as Code 128;
    // the 40-row one numbers its rows on across pages in two columns.
    void barcodeFormats()
    {
        Job job;
        ReceiptInput in = receiptOf(5, 45);
        QVERIFY(layOutReceipt(job.tdp, job.prompt, in));
        QCOMPARE(job.tdp.barcodes().size(), size_t(45));
        QCOMPARE(job.tdp.barcodes().at(20).x, 3.8 + 0.35); // row 21: right column
        QCOMPARE(job.tdp.barcodes().at(20).y, 1.8);
        QCOMPARE(job.tdp.barcodes().at(0).data, in.rows[0].number);
        QVERIFY(findText(job.tdp, QStringLiteral("41"), 2));
        QVERIFY(findText(job.tdp, QStringLiteral("45"), 2));

        Job fifteen;
        ReceiptInput f = receiptOf(4, 2);
        f.rows[1].cod = 1500;
        QVERIFY(layOutReceipt(fifteen.tdp, fifteen.prompt, f));
        QCOMPARE(fifteen.tdp.barcodes().size(), size_t(2));
        QCOMPARE(fifteen.tdp.barcodes().at(1).y, 2.4 + 0.57 + 0.19);
        QCOMPARE(fifteen.tdp.barcodes().at(1).module, 0.014);
        // Postage and the amount to collect share one line without overprinting.
        QVERIFY(findText(fifteen.tdp, QStringLiteral("100元  代收貨價：1500")));
        QVERIFY(findText(fifteen.tdp, QStringLiteral("100元")));
    }

    // The cash-on-delivery receipt: sub-class in the title, rows in 細明體,
    // stamp places on every page, totals in the footer of the last.
    void cashOnDelivery()
    {
        Job job;
        ReceiptInput in = receiptOf(3, 41);
        in.mailClassIndex = 2;
        in.mailClassName = QStringLiteral("代收貨款郵件");
        for (ReceiptRow &r : in.rows) {
            r.subClass = 3;
            r.cod = 2000;
        }
        QVERIFY(layOutReceipt(job.tdp, job.prompt, in));
        QVERIFY(findText(job.tdp, QStringLiteral("交寄大宗 代收貨款郵件(包裹) 執據")));
        QCOMPARE(findText(job.tdp, in.rows[0].customerName)->face, 1);
        QCOMPARE(findText(job.tdp, QStringLiteral("經辦員簽署："))->face, 0);
        QCOMPARE(job.tdp.pictures().size(), size_t(2));
        QCOMPARE(job.tdp.Picture.size(), QSize(242, 242));
        const StringItem *totals = findText(job.tdp, QStringLiteral("合  計：41 件,郵資共 4,100 元"));
        QVERIFY(totals);
        QCOMPARE(totals->page, 2);
        QCOMPARE(totals->x, 0.4);
        QCOMPARE(totals->y, 10.8);
    }

    // A mixed cash-on-delivery list: letters in grams and parcels in
    // kilograms, the postage without the collection fee and the fee in a
    // column and a total of its own, a title that names both sub-classes.
    void cashOnDeliveryUnitsPostageAndTitle()
    {
        Job job;
        ReceiptInput in = receiptOf(3, 3);
        in.mailClassIndex = 2;
        in.mailClassName = QStringLiteral("代收貨款郵件");
        const struct {
            int sub;
            const char *weight;
        } rows[] = {{0, "150"}, {3, "2.5"}, {2, "480"}};
        for (int i = 0; i < 3; ++i) {
            ReceiptRow &r = in.rows[size_t(i)];
            r.subClass = rows[i].sub;
            r.feeMethod = 1;
            r.weight = QString::fromLatin1(rows[i].weight);
            r.postage = 110; // 資費合計: 80 postage + 30 fee
            r.codFee = 30;
            r.cod = 2000;
        }
        QVERIFY(layOutReceipt(job.tdp, job.prompt, in));
        QVERIFY(findText(job.tdp, QStringLiteral("交寄大宗 代收貨款郵件(信函、小包、包裹) 執據")));
        QVERIFY(findText(job.tdp, QStringLiteral("150g ")));
        QVERIFY(findText(job.tdp, QStringLiteral("2.5kg ")));
        QVERIFY(findText(job.tdp, QStringLiteral("480g ")));
        QVERIFY(!findText(job.tdp, QStringLiteral("150kg ")));
        QCOMPARE(textsOfPage(job.tdp, 1).count(QStringLiteral("80")), 3);
        QCOMPARE(textsOfPage(job.tdp, 1).count(QStringLiteral("30")), 3);
        QVERIFY(!findText(job.tdp, QStringLiteral("110")));
        QVERIFY2(findText(job.tdp, QStringLiteral("合  計：3 件,郵資共 240 元,代收服務費共 90 元")),
                 qPrintable(textsOfPage(job.tdp, 1).join(u'|')));

        // One sub-class: its name alone.
        Job single;
        for (ReceiptRow &r : in.rows)
            r.subClass = 0;
        QVERIFY(layOutReceipt(single.tdp, single.prompt, in));
        QVERIFY(findText(single.tdp, QStringLiteral("交寄大宗 代收貨款郵件(信函) 執據")));
    }

    void stoppedProgressDescribesNothing()
    {
        Job job;
        job.prompt.cancelProgressAt = 3;
        ReceiptInput in = receiptOf(0, 20);
        QVERIFY(!layOutReceipt(job.tdp, job.prompt, in));
        QCOMPARE(job.tdp.PageCount, 0);
        QVERIFY(job.tdp.strings().empty());
        QVERIFY(!job.prompt.progressOpen);
    }
};
VELDRIN_TEST(TestReceipts)

// Every receipt format with what makes rows wide: twenty-digit numbers with
// the gap marker, heavy weights and size classes, long names, addresses and
// phones, amounts to collect. No text runs into another, nothing runs off.
class TestReceiptInk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initResources(); }

    void rowsKeepApart_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("mailClass");
        QTest::newRow("15 rows") << 0 << 0;
        QTest::newRow("50 rows") << 1 << 0;
        QTest::newRow("50 rows, letters") << 1 << 3;
        QTest::newRow("100 rows") << 2 << 0;
        QTest::newRow("40 rows, cash on delivery") << 3 << 2;
        QTest::newRow("15 rows with barcodes") << 4 << 0;
        QTest::newRow("40 rows with barcodes") << 5 << 0;
    }
    void rowsKeepApart()
    {
        QFETCH(int, format);
        QFETCH(int, mailClass);
        Job job;
        ReceiptInput in = receiptOf(format, 12);
        in.mailClassIndex = mailClass;
        in.twentyDigit = true;
        in.sender = {QStringLiteral("晨光文具股份有限公司台北分公司"), QStringLiteral("11223344"),
                     QStringLiteral("臺北市大安區復興南路一段390號12樓之3(遠企大樓)"), QStringLiteral("02-2700-1234")};
        for (int i = 0; i < int(in.rows.size()); ++i) {
            ReceiptRow &r = in.rows[size_t(i)];
            // Every other serial breaks the run: its number gets the marker.
            r.serial = QString::number(101 + 2 * i);
            r.number = QStringLiteral("%1").arg(101 + 2 * i, 6, 10, QChar(u'0')) + QStringLiteral("10099978806009");
            r.customerName = QStringLiteral("陳美麗有限公司採購部林小姐");
            r.address = QStringLiteral("新北市板橋區縣民大道二段7號12樓之3板橋車站大樓");
            r.zip = QStringLiteral("220047");
            r.phone = QStringLiteral("02-2311-0000#123");
            r.mobile = QStringLiteral("0987-654-321");
            r.feeMethod = i % 3 == 2 ? 2 : 1;
            r.sizeClass = 3;
            r.weight = mailClass >= 3 ? QStringLiteral("1950") : QStringLiteral("19.95");
            r.subClass = mailClass == 2 ? (i % 2 ? 3 : 0) : 0;
            r.postage = 12800;
            r.codFee = mailClass == 2 ? 30 : 0;
            r.cod = 49999;
            r.declared = i % 2 ? 0 : 30000;
            r.salesNo = QStringLiteral("SO2024050300%1").arg(i);
            r.remark = QStringLiteral("易碎品請小心輕放");
            r.pieces = QStringLiteral("1/12");
            r.contents = QStringLiteral("文具一批、筆記本二十本");
        }
        QVERIFY(layOutReceipt(job.tdp, job.prompt, in));
        QVERIFY2(job.tdp.prepareJob(receiptReportClass(format)), qPrintable(job.prompt.lastMessage()));
        QStringList problems;
        for (int page = 1; page <= job.tdp.job().pageCount(); ++page)
            for (const QString &problem : inkProblems(pageInk(job.tdp.job(), page)))
                problems << QStringLiteral("page %1: %2").arg(page).arg(problem);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }
};
VELDRIN_TEST(TestReceiptInk)

#include "test_receipts.moc"
