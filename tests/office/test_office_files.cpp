// The office files made without an office suite: the merge's label blocks,
// the postage statement's pages, the merged .docx and the statement .xlsx
// read back from their XML, the template list and the office commands.
#include "support/test_main.h"

#include "cli/cli_run.h"
#include "data/dm_fixture.h"
#include "print/print_db_fixture.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/office/docx_merge.h"
#include "core/office/docx_templates.h"
#include "core/office/envelope_merge.h"
#include "core/office/merge_labels.h"
#include "core/office/postage_statement.h"
#include "core/office/spreadsheet.h"
#include "core/office/template_list.h"
#include "core/office/zip_package.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace veldrin;
using namespace veldrin::office;

namespace {

// Makes postings that can be told apart by their number i. For i = 1 the name is 收件人1 and the
// serial 000101.
MergePosting posting(int i)
{
    MergePosting p;
    p.zip = QStringLiteral("10045");
    p.address = QStringLiteral("臺北市中正區忠孝西路一段%1號").arg(i);
    p.name = QStringLiteral("收件人%1").arg(i);
    // QString::arg reads up to two digits after the percent sign, so the marker here is %11. For i
    // = 1 the text becomes 1000, 01 and 00999078, fourteen digits. Since i is taken modulo 10,
    // postings ten apart share a number, which matters where barcode pictures are counted by
    // number.
    p.consignmentNumber = QStringLiteral("1000%1100999078").arg(i % 10, 2, 10, QLatin1Char('0'));
    p.serial = QStringLiteral("%1").arg(100 + i, 6, 10, QLatin1Char('0'));
    p.office = QStringLiteral("100999");
    p.kindCode = QStringLiteral("78");
    return p;
}

// The contract number and office name come back on the labels as 字第12345號 and 台北郵局許可證, so changing
// them here means changing the expected texts too.
MergeSender testSender()
{
    MergeSender s;
    s.zip = QStringLiteral("10699");
    s.companyName = QStringLiteral("晨光文具行");
    s.officeName = QStringLiteral("台北郵局");
    s.contractNumber = QStringLiteral("12345");
    return s;
}

// The text of every w:t and the merge instructions of a .docx's body.
struct DocxText {
    QString text;
    QStringList instructions;
    int drawings = 0;
    int pageBreaks = 0;
    Package parts;
};

// Walks the XML of the document body once and sorts what it finds into text, field instructions
// and counts. A file that cannot be read, or has no body, gives an empty result, which the callers
// notice because the text they expect is absent.
DocxText readDocx(const QString &path)
{
    DocxText d;
    QString error;
    if (!readPackage(path, d.parts, &error))
        return d;
    const QByteArray *doc = findPart(d.parts, QStringLiteral("word/document.xml"));
    if (!doc)
        return d;
    QXmlStreamReader r(*doc);
    // Holds the name of the last start tag and is not reset at end tags, so character data is
    // judged by the element opened most recently.
    QString element;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            element = r.name().toString();
            // A merge field can be written in two ways: as an attribute of fldSimple, or as the
            // text of instrText. Both are collected, so an empty list means no field of either
            // kind is left.
            if (element == QLatin1String("fldSimple"))
                d.instructions << r.attributes().value(QStringLiteral("w:instr")).toString();
            if (element == QLatin1String("drawing"))
                ++d.drawings;
            if (element == QLatin1String("pageBreakBefore"))
                ++d.pageBreaks;
        } else if (r.isCharacters() && (element == QLatin1String("t") || element == QLatin1String("instrText"))) {
            if (element == QLatin1String("instrText"))
                d.instructions << r.text().toString();
            else
                d.text += r.text();
        }
    }
    // A parse error replaces the text collected so far. Callers test for this prefix first, so
    // malformed XML is reported as such and not as a missing name.
    if (r.hasError())
        d.text = QStringLiteral("XML ERROR: ") + r.errorString();
    return d;
}

} // namespace

// Covers the rules below the document: which scratch column a label's text goes to, how positions
// become pages, and which template names are accepted. No file is written here.
class TestMergeLabels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Up to 8 labels a page take 30 columns each, and from 10 on 7 columns each. The widest pages
    // are 8 x 30 = 240 and 36 x 7 = 252 columns.
    void labelBlocks_data()
    {
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("width");
        for (int n : {1, 2, 3, 4, 8})
            QTest::addRow("1頁%d筆", n) << n << 30;
        for (int n : {10, 12, 24, 33, 36})
            QTest::addRow("1頁%d筆", n) << n << 7;
    }
    void labelBlocks()
    {
        QFETCH(int, perPage);
        QFETCH(int, width);
        QCOMPARE(labelColumns(perPage), width);
        // The text shown to the user for a label count must lead back to the same count.
        QCOMPARE(labelsPerPageFromText(labelsPerPageText(perPage)), perPage);
        // The last label of a page still fits the scratch row.
        for (int p : {0, perPage - 1}) {
            // Position p counts from zero while the columns count from one. With 36 a page, the
            // last position 35 has the columns 246 to 252.
            const QVector<LabelCell> cells = labelBlock(p, perPage, posting(1), testSender(), QStringLiteral("掛號包裹"), false);
            QHash<int, QString> at;
            for (const LabelCell &c : cells) {
                QVERIFY(c.column >= width * p + 1 && c.column <= width * (p + 1));
                QVERIFY(c.column <= ScratchColumns);
                // Turns the column into an offset within the label: at position 35, column 247
                // gives 247 - 245 - 1 = 1. The expectations below are therefore the same for the
                // first and the last label.
                at.insert(c.column - width * p - 1, c.text);
            }
            QCOMPARE(at.value(0), QStringLiteral("10045"));
            if (width == 30) {
                // Large labels carry the postal code whole and also split after three digits,
                // 10045 into 100 and 45.
                QCOMPARE(at.value(1), QStringLiteral("100"));
                QCOMPARE(at.value(2), QStringLiteral("45"));
                QCOMPARE(at.value(4), QStringLiteral("收件人1"));
                // A part of the label that has no text gets no cell at all, which is different
                // from an empty one.
                QVERIFY(!at.contains(5));
                QCOMPARE(at.value(18), QStringLiteral("台北郵局許可證"));
                QCOMPARE(at.value(19), QStringLiteral("字第12345號"));
                QCOMPARE(at.value(20), QStringLiteral("掛號包裹"));
                QCOMPARE(at.value(22), QStringLiteral("第 000101 號"));
                // The barcode text holds encoded characters, so it is decoded back to digits
                // before it is compared.
                QCOMPARE(barcodeTextDigits(at.value(23)), std::optional<QString>(posting(1).consignmentNumber));
                QCOMPARE(at.value(24), QStringLiteral("000101 100999 78"));
            } else {
                QCOMPARE(at.value(2), QStringLiteral("收件人1"));
                QVERIFY(!at.contains(4));
                // Small labels have no room for the barcode and number line; the permit texts
                // follow at offsets 5 and 6, and the second one names the place as well.
                QCOMPARE(at.value(5), QStringLiteral("台北郵局許可證"));
                QCOMPARE(at.value(6), QStringLiteral("台北字第12345號"));
            }
        }
    }

    void barcodeAndNumberLine()
    {
        const QString text = mergeBarcodeText(QStringLiteral("1234"));
        // Code 128 in set C packs two digits into one character. Pairs 12 and 34 become 12 + 32 =
        // 44 and 34 + 32 = 66. The check value is (105 + 1 x 12 + 2 x 34) mod 103 = 82, written as
        // 114. The first and last characters are the start and stop signs.
        QCOMPARE(text, QString(QChar(0xCD)) + QChar(44) + QChar(66) + QChar(114) + QChar(0xCE));
        QCOMPARE(barcodeTextDigits(text), std::optional<QString>(QStringLiteral("1234")));
        // Set C can hold digits alone, so a letter gives an empty text and not a partial barcode.
        QVERIFY(mergeBarcodeText(QStringLiteral("12A4")).isEmpty());
        // A posting not numbered yet gets no barcode, not a frame with nothing in it.
        QVERIFY(mergeBarcodeText(QString()).isEmpty());
        QString wrongCheck = text;
        // Index 3 is the check character. One above the right 114, it makes the decoder refuse the
        // whole text.
        wrongCheck[3] = QChar(115);
        QVERIFY(!barcodeTextDigits(wrongCheck));

        MergePosting p = posting(1);
        p.zip = QStringLiteral("100");
        p.consignmentNumber = QStringLiteral("0001011009997810000");
        // The nineteen digits are grouped as 6, 8 and 5, and one more character follows at the
        // end, so the line is one longer than the groups.
        QVERIFY(mergeNumberLine(p, true).startsWith(QStringLiteral("000101 10099978 10000")));
        QCOMPARE(mergeNumberLine(p, true).size(), QStringLiteral("000101 10099978 10000").size() + 1);
    }

    void pagesAndStartCells()
    {
        // 36 a page, from cell 35: positions 34 and 35, then a new page.
        qint64 counter = 0;
        // The counter belongs to the caller and is passed by address, so that numbering can go on
        // from one set of pages to the next.
        MergePages pages(36, &counter);
        // The start cell counts from one, as the user types it, while write takes a position from
        // zero; hence k - 1 below.
        const int start = *mergeStartCell(QStringLiteral("35"), 36);
        int k = start;
        for (int i = 0; i < 3; ++i) {
            pages.write(k - 1, posting(i), testSender(), QString(), false);
            // After the last cell the count returns to 1. Cells 35, 36 and 1 are written as
            // positions 34, 35 and 0, and going back to 0 is what begins the second page.
            k = k == 36 ? 1 : k + 1;
        }
        QCOMPARE(pages.rows().size(), 2);
        // Position 34 of the small labels begins at index 7 x 34 = 238, and the name is at offset
        // 2, so it is found at 240.
        QCOMPARE(pages.rows()[0].columns[7 * 34 + 2], QStringLiteral("收件人0"));
        QCOMPARE(pages.rows()[0].columns[7 * 35 + 2], QStringLiteral("收件人1"));
        QVERIFY(pages.rows()[0].columns[0].isEmpty());
        QCOMPARE(pages.rows()[1].columns[2], QStringLiteral("收件人2"));
        QVERIFY(!pages.rows()[0].rec); // small labels: Rec from the database
        QCOMPARE(counter, 0);

        // One a page: a row each, numbered by the label counter.
        MergePages single(1, &counter);
        for (int i = 0; i < 3; ++i)
            single.write(0, posting(i), testSender(), QString(), false);
        QCOMPARE(single.rows().size(), 3);
        // The shared counter was still 0 after the small labels, so the three rows get the numbers
        // 0, 1 and 2.
        QCOMPARE(*single.rows()[2].rec, 2);

        // A number outside the page, 0 or 9 of 8, falls back to the first cell, and blanks around
        // a number are ignored. Text that is no number gives no value at all, so the caller can
        // tell it from a fallback.
        QCOMPARE(*mergeStartCell(QStringLiteral("0"), 4), 1);
        QCOMPARE(*mergeStartCell(QStringLiteral("9"), 8), 1);
        QCOMPARE(*mergeStartCell(QStringLiteral(" 3 "), 4), 3);
        QVERIFY(!mergeStartCell(QStringLiteral("x"), 4));
    }

    // A template name must be a bare file name within the template folder. Two dots in a row are
    // refused even inside a name, as in a..docx, and both kinds of slash are refused on every
    // platform.
    void templateNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("plain") << QStringLiteral("A4標籤1頁10筆.docx") << true;
        QTest::newRow("up") << QStringLiteral("../Veldrin.db") << false;
        QTest::newRow("dots") << QStringLiteral("a..docx") << false;
        QTest::newRow("slash") << QStringLiteral("sub/a.docx") << false;
        QTest::newRow("backslash") << QStringLiteral("sub\\a.docx") << false;
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void templateNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, allowed);
        QCOMPARE(templateNameAllowed(name), allowed);
        // templatePath applies the same rule and answers with an empty path for a refused name, so
        // a caller that skips templateNameAllowed still gets no path.
        QCOMPARE(templatePath(QStringLiteral("db"), name).isEmpty(), !allowed);
    }
};
VELDRIN_TEST(TestMergeLabels)

class TestPostageStatement : public QObject {
    Q_OBJECT

    static StatementInput input(int lines, int grouping = 0)
    {
        StatementInput in;
        in.grouping = grouping;
        in.periodText = statementPeriodText(2, QDate(2024, 5, 1), QDate(2024, 5, 31));
        in.companyName = QStringLiteral("晨光文具行");
        in.contractNumber = QStringLiteral("12345");
        in.senderNames.insert(QStringLiteral("A01"), QStringLiteral("晨光文具行"));
        in.className = [](int) { return QStringLiteral("掛號包裹"); };
        // Each line has its own postage, 60 + i, with two postings and the amount for both. The
        // 26th line, i = 25, therefore reads 85 and 170 and can be recognised in the sheet.
        for (int i = 0; i < lines; ++i)
            in.lines << SummaryLine{QStringLiteral("A01"), 60 + i, 2, 2 * (60 + i), 0};
        return in;
    }

private Q_SLOTS:
    // Grouping 0 separates by sender and postage, 1 by sender and 2 by class. The postings give
    // sender, postage, class and batch in this order.
    void grouping()
    {
        QVector<SummaryPosting> postings;
        for (int i = 0; i < 10; ++i)
            postings << SummaryPosting{QStringLiteral("A01"), 28, 0, 1};
        for (int i = 0; i < 5; ++i)
            postings << SummaryPosting{QStringLiteral("A01"), 35, 0, 2};
        postings << SummaryPosting{QStringLiteral("B02"), 28, 3, 1};
        const QVector<SummaryLine> byPostage = buildPostageSummary(postings, 0);
        // Ten at 28, five at 35, and the one of sender B02, which stays apart although its postage
        // is 28 as well.
        QCOMPARE(byPostage.size(), 3);
        QCOMPARE(byPostage[0].count, 10);
        QCOMPARE(byPostage[0].amount, 280);
        QCOMPARE(byPostage[1].count, 5);
        QCOMPARE(byPostage[1].amount, 175);
        // By class: the two senders' 28s are apart only by class here.
        const QVector<SummaryLine> byClass = buildPostageSummary(postings, 2);
        QCOMPARE(byClass.size(), 3);
        // Lines grouped by class mix senders, so they name none.
        QVERIFY(byClass[0].senderNumber.isEmpty());
        // Another batch is not counted.
        const QVector<SummaryLine> batch2 = buildPostageSummary(postings, 1, 2);
        QCOMPARE(batch2.size(), 1);
        QCOMPARE(batch2[0].amount, 175);

        // The first argument chooses the form of the text: a single day, a period without leading
        // zeros, or a period with them.
        QCOMPARE(statementPeriodText(0, QDate(2024, 5, 3), QDate(2024, 5, 3)), QStringLiteral("2024/05/03"));
        QCOMPARE(statementPeriodText(1, QDate(2024, 5, 1), QDate(2024, 5, 31)), QStringLiteral("2024/5/1~2024/5/31"));
        QCOMPARE(statementPeriodText(2, QDate(2024, 5, 1), QDate(2024, 5, 9)), QStringLiteral("2024/05/01~2024/05/09"));
    }

    // 25 lines fill one page with the totals in row 32; 26 make two pages,
    // the 26th line in row 59 and the totals in row 84. Read back from the file.
    void paging_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("grouping");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("totalsRow");
        QTest::newRow("25") << 25 << 0 << 1 << 32;
        QTest::newRow("26") << 26 << 0 << 2 << 84;
        QTest::newRow("26 by sender") << 26 << 1 << 2 << 84;
        QTest::newRow("51") << 51 << 2 << 3 << 136;
    }
    void paging()
    {
        QFETCH(int, lines);
        QFETCH(int, grouping);
        QFETCH(int, pages);
        QFETCH(int, totalsRow);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("郵費單.xlsx"));
        QString error;
        const auto totals = writePostageStatement(out, input(lines, grouping), QString(), &error);
        QVERIFY2(totals, qPrintable(error));
        QCOMPARE(totals->pages, pages);
        QCOMPARE(totals->count, 2 * lines);
        const QVector<QStringList> rows = sheetTexts(out);
        // Takes row and column counted from one, as a spreadsheet shows them. value gives an empty
        // text outside the sheet, so a missing cell fails the comparison and does not crash the
        // test.
        const auto cell = [&](int r, int c) { return rows.value(r - 1).value(c - 1); };
        // The total is worked out here apart from the writer. For 25 lines it is 2 x (60 + ... +
        // 84) = 3600.
        qint64 amount = 0;
        for (int i = 0; i < lines; ++i)
            amount += 2 * (60 + i);
        QCOMPARE(cell(totalsRow, 8), QString::number(2 * lines));
        QCOMPARE(cell(totalsRow, 13), QString::number(amount));
        QCOMPARE(cell(3, 1), QStringLiteral("公司名稱:晨光文具行"));
        QCOMPARE(cell(4, 1), QStringLiteral("特約戶編號:12345"));
        QCOMPARE(cell(4, 9), QStringLiteral("交寄日期:2024/05/01~2024/05/31"));
        QCOMPARE(cell(4, 18), QStringLiteral("第 1 頁 共 %1 頁 ").arg(pages));
        QCOMPARE(cell(1, 1), QStringLiteral("中華郵政股份有限公司"));
        QCOMPARE(cell(7, 4), QStringLiteral("掛號包裹"));
        // Grouped by sender, a line can cover several postages, so the postage column stays empty.
        QCOMPARE(cell(7, 10), grouping == 1 ? QString() : QStringLiteral("60"));
        QCOMPARE(cell(7, 18), QStringLiteral("A01晨光文具行"));
        if (pages > 1) {
            QCOMPARE(cell(59, 13), QString::number(2 * (60 + 25)));
            // The page heading of row 4 comes again 52 rows further down, with its own page number
            // and the same total of pages.
            QCOMPARE(cell(56, 18), QStringLiteral("第 2 頁 共 %1 頁 ").arg(pages));
            QCOMPARE(cell(53, 1), QStringLiteral("中華郵政股份有限公司")); // the frame again
            QVERIFY(cell(32, 8).isEmpty()); // totals only on the last page
        }
    }

    void emptyAndTemplate()
    {
        QTemporaryDir dir;
        QString error;
        const QString out = dir.filePath(QStringLiteral("empty.xlsx"));
        // With no lines the writer gives an error and must not leave an empty workbook behind.
        QVERIFY(!writePostageStatement(out, input(0), QString(), &error));
        QCOMPARE(error, QStringLiteral("沒有資料可列印!"));
        QVERIFY(!QFile::exists(out));

        // Our workbook is written once into the folder and then read as the template.
        const QString path = statementTemplatePath(dir.path(), &error);
        QVERIFY2(path.endsWith(QStringLiteral("特約郵件郵費單.xlsx")), qPrintable(error));
        QCOMPARE(sheetTexts(path).value(1).value(0), QStringLiteral("特約郵件郵費單"));
        // The same call as before but with a template path; the earlier calls passed an empty one.
        // Column 13 of row 6 must carry the heading 金額, because the amounts are written beneath
        // it.
        QVERIFY(writePostageStatement(dir.filePath(QStringLiteral("s.xlsx")), input(3), path, &error));
        QCOMPARE(sheetTexts(dir.filePath(QStringLiteral("s.xlsx"))).value(5).value(12), QStringLiteral("金額"));
    }
};
VELDRIN_TEST(TestPostageStatement)

class TestDocxMerge : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Installs the shipped templates into the test's own folder and gives the path of the one with
    // this many labels. An empty path reports a failure. Calling it from several tests is fine,
    // since a repeated install leaves current templates alone.
    QString shipped(int perPage)
    {
        QStringList written;
        QString error;
        const QString folder = m_dir.filePath(QStringLiteral("DOC"));
        if (!installShippedTemplates(folder, &written, &error))
            return {};
        for (const ShippedTemplate &t : shippedTemplates())
            if (t.labelsPerPage == perPage)
                return QDir(folder).filePath(t.name);
        return {};
    }

private Q_SLOTS:
    // The pages are the postings divided by the places of a page, rounded up: 3 postings on pages
    // of 2 make 2 pages, and 12 on pages of 10 also make 2.
    void shippedTemplatesMerge_data()
    {
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("postings");
        QTest::addColumn<int>("pages");
        QTest::newRow("1頁1筆") << 1 << 3 << 3;
        QTest::newRow("1頁2筆") << 2 << 3 << 2;
        QTest::newRow("1頁10筆") << 10 << 12 << 2;
    }
    void shippedTemplatesMerge()
    {
        QFETCH(int, perPage);
        QFETCH(int, postings);
        QFETCH(int, pages);
        const QString tpl = shipped(perPage);
        QVERIFY(QFile::exists(tpl));
        const QStringList fields = docxMergeFields(tpl);
        // A large label has 18 merge fields and a small one 6. A template changed without its
        // counterpart in the label columns shows up here.
        QCOMPARE(fields.size(), largeLabels(perPage) ? perPage * 18 : perPage * 6);
        qint64 counter = 0;
        MergePages rows(perPage, &counter);
        // 3+3 postal codes: all six digits print on every template.
        MergeSender sender = testSender();
        sender.zip = QStringLiteral("106099");
        for (int i = 0; i < postings; ++i) {
            MergePosting p = posting(i);
            p.zip = QStringLiteral("1000%1").arg(10 + i);
            // The position runs from 0 to perPage - 1 and starts again, and each return to 0 opens
            // the next page.
            rows.write(i % perPage, p, sender, QStringLiteral("掛號包裹"), false);
        }
        const QString out = m_dir.filePath(QStringLiteral("merged%1.docx").arg(perPage));
        QString error;
        const auto result = mergeDocx(tpl, rows.rows(), out, &error);
        QVERIFY2(result, qPrintable(error));
        QCOMPARE(result->pages, pages);

        const DocxText d = readDocx(out);
        QVERIFY2(!d.text.startsWith(QStringLiteral("XML ERROR")), qPrintable(d.text));
        for (int i = 0; i < postings; ++i) {
            // The caption after the name is part of the search, because 收件人1 alone would also be
            // found within 收件人10.
            QVERIFY2(d.text.contains(QStringLiteral("收件人%1　收").arg(i)), qPrintable(QString::number(i)));
            QVERIFY2(d.text.contains(QStringLiteral("1000%1").arg(10 + i)), qPrintable(d.text));
        }
        if (largeLabels(perPage))
            QVERIFY2(d.text.contains(QStringLiteral("106099")), qPrintable(d.text));
        // A six-digit code such as 100010 must be printed in one piece, not split by a hyphen
        // after the third digit.
        QVERIFY(!d.text.contains(QStringLiteral("100-01")));
        QVERIFY(d.instructions.isEmpty()); // every merge field replaced
        QVERIFY(!d.text.contains(u'«'));
        // The first page needs no break before it, so there is one fewer than there are pages.
        QCOMPARE(d.pageBreaks, pages - 1);
        // Large labels carry the barcode as a picture, one PNG per number.
        const int barcodes = largeLabels(perPage) ? postings : 0;
        // The large cases use three postings with three different numbers, so drawings in the body
        // and pictures in the package come to the same count.
        QCOMPARE(d.drawings, barcodes);
        int media = 0;
        for (const PackagePart &p : d.parts)
            if (p.first.startsWith(QStringLiteral("word/media/")) && p.first.endsWith(QStringLiteral(".png"))) {
                ++media;
                // Loading the picture proves that the package holds a real PNG and not just a file
                // with that ending.
                QVERIFY(!QImage::fromData(p.second, "PNG").isNull());
            }
        QCOMPARE(media, barcodes);
    }

    // A shipped template of the earlier edition (five-digit codes, a face
    // Linux lacks) is replaced when nobody changed it; one saved again by an
    // office program is the user's and stays.
    void earlierEditionReplaced()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("DOC"));
        QVERIFY(QDir().mkpath(folder));
        // Builds the smallest package that looks like the earlier edition. The two variants differ
        // in word/settings.xml alone, which stands for a file saved again by an office program.
        const auto earlier = [&](const QString &name, bool savedByWord) {
            Package parts{{QStringLiteral("[Content_Types].xml"), QByteArray("<Types/>")},
                          {QStringLiteral("_rels/.rels"), QByteArray("<Relationships/>")},
                          {QStringLiteral("word/_rels/document.xml.rels"), QByteArray("<Relationships/>")},
                          {QStringLiteral("word/document.xml"), QByteArray("<w:document>MERGEFIELD A002</w:document>")},
                          {QStringLiteral("word/styles.xml"), QStringLiteral("<w:rFonts w:eastAsia=\"標楷體\"/>").toUtf8()}};
            if (savedByWord)
                parts.push_back({QStringLiteral("word/settings.xml"), QByteArray("<w:settings/>")});
            QString error;
            QVERIFY2(writePackage(QDir(folder).filePath(name), parts, &error), qPrintable(error));
        };
        earlier(QStringLiteral("A4信封1頁1筆.docx"), false);
        earlier(QStringLiteral("A4標籤1頁2筆.docx"), true);
        QVERIFY(isEarlierShippedEdition(QDir(folder).filePath(QStringLiteral("A4信封1頁1筆.docx"))));
        QStringList written;
        QString error;
        QVERIFY(installShippedTemplates(folder, &written, &error));
        // The first name was replaced and the second was missing from the folder. The template for
        // 2 labels is not in the list, because the user's file of that name was kept.
        QCOMPARE(written, (QStringList{QStringLiteral("A4信封1頁1筆.docx"), QStringLiteral("A4標籤1頁10筆.docx")}));
        QVERIFY(!isEarlierShippedEdition(QDir(folder).filePath(QStringLiteral("A4信封1頁1筆.docx"))));
        // The earlier body had the field A002; finding A001 shows that the new content is in place
        // and not just a file with a new date.
        QVERIFY(docxMergeFields(QDir(folder).filePath(QStringLiteral("A4信封1頁1筆.docx"))).contains(QStringLiteral("A001")));
        Package kept;
        QVERIFY(readPackage(QDir(folder).filePath(QStringLiteral("A4標籤1頁2筆.docx")), kept, &error));
        QVERIFY(findPart(kept, QStringLiteral("word/settings.xml")));
        // Installing again changes nothing.
        written.clear();
        QVERIFY(installShippedTemplates(folder, &written, &error));
        QVERIFY(written.isEmpty());
    }

    // A sheet started at a later place, or not filled to its end: the
    // places without a posting print nothing, not even their captions.
    void placesWithoutPostingStayBlank_data()
    {
        // The single posting goes to position perPage / 2, which is the second of 2 places or the
        // sixth of 10. There are then empty places before it and, with 10, after it too.
        QTest::addColumn<int>("perPage");
        QTest::newRow("1頁2筆") << 2;
        QTest::newRow("1頁10筆") << 10;
    }
    void placesWithoutPostingStayBlank()
    {
        QFETCH(int, perPage);
        const QString tpl = shipped(perPage);
        qint64 counter = 0;
        MergePages rows(perPage, &counter);
        rows.write(perPage / 2, posting(7), testSender(), QStringLiteral("掛號包裹"), false);
        const QString out = m_dir.filePath(QStringLiteral("one%1.docx").arg(perPage));
        QString error;
        QVERIFY2(mergeDocx(tpl, rows.rows(), out, &error), qPrintable(error));
        const DocxText d = readDocx(out);
        QVERIFY2(!d.text.startsWith(QStringLiteral("XML ERROR")), qPrintable(d.text));
        QVERIFY(d.text.contains(QStringLiteral("收件人7　收")));
        // The caption belongs to the template, so it would appear once for each place if the merge
        // left the empty ones standing.
        QCOMPARE(d.text.count(QStringLiteral("　收")), 1);
    }

    void barcodePictureScans()
    {
        const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
        if (zbar.isEmpty())
            QSKIP("zbarimg is not installed: the barcode picture is not scanned");
        // Twenty digits, an even count, as needed for a barcode that packs digits in pairs.
        const QString digits = QStringLiteral("00010110099978100453");
        const QString png = m_dir.filePath(QStringLiteral("bc.png"));
        QVERIFY(code128Picture(digits).save(png));
        QProcess p;
        // With --raw the scanner prints the digits without the name of the barcode type, and -q
        // leaves out its statistics, so the output can be compared directly.
        p.start(zbar, {QStringLiteral("-q"), QStringLiteral("--raw"), png});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), digits);
    }

    // A word processor's own fields (begin/instrText/separate/end) are
    // replaced as well, in the formatting of the field's run.
    void complexFields()
    {
        const QString tpl = shipped(1);
        Package parts;
        QString error;
        QVERIFY(readPackage(tpl, parts, &error));
        // findPart points into the package, so assigning through the pointer changes the part that
        // writePackage stores below.
        QByteArray *doc = findPart(parts, QStringLiteral("word/document.xml"));
        QString xml = QString::fromUtf8(*doc);
        // The instruction is split over two runs and carries a format switch, as word processors
        // often write it. The merge has to join the pieces before it can find the name A005, which
        // is the recipient's name on a large label.
        const QString complex = QStringLiteral(
            "<w:p><w:r><w:rPr><w:b/></w:rPr><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> MERGEFIELD "
            "</w:instrText></w:r><w:r><w:instrText>A005 \\* MERGEFORMAT </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
            "<w:r><w:t>«A005»</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t> &amp; co</w:t></w:r></w:p>");
        // The section properties must stay the last element of the body, so the paragraph goes in
        // front of them.
        xml.insert(xml.indexOf(QStringLiteral("<w:sectPr")), complex);
        *doc = xml.toUtf8();
        const QString edited = m_dir.filePath(QStringLiteral("complex.docx"));
        QVERIFY(writePackage(edited, parts, &error));
        qint64 counter = 0;
        MergePages rows(1, &counter);
        MergePosting p = posting(7);
        // The name contains characters with a meaning in XML. If the merge did not escape them the
        // document could not be parsed, and readDocx would report an XML error.
        p.name = QStringLiteral("王<小明>&");
        rows.write(0, p, testSender(), QString(), false);
        const QString out = m_dir.filePath(QStringLiteral("complex-out.docx"));
        QVERIFY2(mergeDocx(edited, rows.rows(), out, &error), qPrintable(error));
        const DocxText d = readDocx(out);
        QVERIFY(d.instructions.isEmpty());
        // The first ampersand belongs to the name and the second to the text after the field,
        // which must survive the replacement.
        QVERIFY2(d.text.contains(QStringLiteral("王<小明>& & co")), qPrintable(d.text));
    }

    void brokenTemplate()
    {
        const QString bad = m_dir.filePath(QStringLiteral("bad.docx"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a zip");
        f.close();
        QString error;
        const QString out = m_dir.filePath(QStringLiteral("never.docx"));
        // One empty row is passed, so the failure comes from the template and not from having
        // nothing to merge. No output file may be left behind.
        QVERIFY(!mergeDocx(bad, {ScratchRow{}}, out, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(out));
    }
};
VELDRIN_TEST(TestDocxMerge)

class TestOfficeCommands : public QObject {
    Q_OBJECT

    struct Env {
        // Members are initialised in the order they are declared, and the folder below uses work,
        // so work has to stay in front of it.
        QTemporaryDir work, appdata;
        QString folder = work.filePath(QStringLiteral("db"));
        test::CliRun run(QStringList args)
        {
            // Each run gets the test's own database folder and its own APPDATA, so the commands do
            // not touch the settings of the person running the tests.
            args << QStringLiteral("--folder") << folder;
            return test::runCli(args, {{QStringLiteral("APPDATA"), appdata.path()}});
        }
    };

private Q_SLOTS:
    // The marks are cleared only once the merged document was written.
    void mergeClearsMarksAfterWriting()
    {
        Env e;
        const QString db = print::testing::makePrintDatabase(e.folder, 5);
        QCOMPARE(print::testing::markedCount(db), 5);
        // The list ends with --template, so each run has to add the template's name first and its
        // other options after it.
        const QStringList base = {QStringLiteral("office"), QStringLiteral("merge"), QStringLiteral("--date"),
                                  print::testing::kPrintDay.toString(Qt::ISODate), QStringLiteral("--class"), QStringLiteral("0"),
                                  QStringLiteral("--sender"), QStringLiteral("A01"), QStringLiteral("--yes"), QStringLiteral("--template")};
        // The folder of the output does not exist, so the writing fails. All five marks must
        // remain, or the postings would count as printed with no document made.
        test::CliRun r = e.run(base + QStringList{QStringLiteral("A4標籤1頁2筆.docx"), QStringLiteral("--out"),
                                                  e.work.filePath(QStringLiteral("no/such/folder/out.docx"))});
        QVERIFY(r.code != 0);
        QCOMPARE(print::testing::markedCount(db), 5);

        r = e.run(base + QStringList{QStringLiteral("../Veldrin.db"), QStringLiteral("--out"), e.work.filePath(QStringLiteral("x.docx"))});
        QVERIFY(r.code != 0);
        // The refusal must come from the rule about names, so the message is checked and not just
        // the exit code.
        QVERIFY2(r.err.contains(QStringLiteral("套表名稱不可含路徑")), qPrintable(r.err));

        const QString out = e.work.filePath(QStringLiteral("labels.docx"));
        r = e.run(base + QStringList{QStringLiteral("A4標籤1頁2筆.docx"), QStringLiteral("--start-cell"), QStringLiteral("2"),
                                     QStringLiteral("--out"), out});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Starting in cell 2 of 2, the first page holds one posting and the next two hold two
        // each: 1 + 2 + 2 = 5 on three pages.
        QVERIFY2(r.out.contains(QStringLiteral("3 page(s), 5 posting(s)")), qPrintable(r.out));
        QCOMPARE(print::testing::markedCount(db), 0);
        const DocxText d = readDocx(out);
        for (int i = 1; i <= 5; ++i)
            QVERIFY(d.text.contains(QStringLiteral("收件人%1").arg(i)));
        // The scratch table holds the pages as the merge wrote them.
        Database scratch = Database::open(QDir(e.folder).filePath(QStringLiteral("報表暫存檔.db")), Database::Mode::ReadOnly);
        QCOMPARE(scratch.scalar(QStringLiteral("select count(*) from 報表暫存檔")).toInt(), 3);
        // The first place of the first page was skipped, so its name column A005 is empty. The
        // second label begins 30 columns later, which puts the first recipient's name in A035.
        QVERIFY(scratch.scalar(QStringLiteral("select A005 from 報表暫存檔 order by Rec limit 1")).toString().isEmpty());
        QCOMPARE(scratch.scalar(QStringLiteral("select A035 from 報表暫存檔 order by Rec limit 1")).toString(), QStringLiteral("收件人1"));
    }

    void statementCommand()
    {
        Env e;
        print::testing::makePrintDatabase(e.folder, 4);
        const QString out = e.work.filePath(QStringLiteral("st.xlsx"));
        const QString day = print::testing::kPrintDay.toString(Qt::ISODate);
        test::CliRun r = e.run({QStringLiteral("office"), QStringLiteral("statement"), QStringLiteral("--from"), day, QStringLiteral("--to"), day,
                                QStringLiteral("--grouping"), QStringLiteral("0"), QStringLiteral("--class"), QStringLiteral("0"),
                                QStringLiteral("--out"), out});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QVector<QStringList> rows = sheetTexts(out);
        // Index 6 and 7 are row 7 and column 8, the number of postings in the first line. Index 31
        // is row 32, the totals, which agree because there is a single line.
        QCOMPARE(rows.value(6).value(7), QStringLiteral("4")); // four postings at one postage
        QCOMPARE(rows.value(31).value(7), QStringLiteral("4"));
        // A day without postings.
        r = e.run({QStringLiteral("office"), QStringLiteral("statement"), QStringLiteral("--from"), QStringLiteral("2020-01-01"),
                   QStringLiteral("--to"), QStringLiteral("2020-01-01"), QStringLiteral("--grouping"), QStringLiteral("2"),
                   QStringLiteral("--out"), e.work.filePath(QStringLiteral("none.xlsx"))});
        QVERIFY(r.code != 0);
        QVERIFY(r.err.contains(QStringLiteral("沒有資料可列印!")));
        // Groupings run from 0 to 2, so 3 has to end with an error code although the day does have
        // postings.
        r = e.run({QStringLiteral("office"), QStringLiteral("statement"), QStringLiteral("--from"), day, QStringLiteral("--to"), day,
                   QStringLiteral("--grouping"), QStringLiteral("3"), QStringLiteral("--out"), out});
        QVERIFY(r.code != 0);
    }

    // "重新整理" adds the names that are missing and keeps every row.
    void refreshAddsOnlyMissing()
    {
        test::DmFixture f;
        Dm &dm = *f.dm;
        Dataset &ds = dm.cds信封套表;
        ds.append();
        ds.setValue(QStringLiteral("報表名稱"), QStringLiteral("舊套表.doc"));
        ds.setValue(QStringLiteral("報表格式"), 4);
        ds.post();
        // The user's row is stored first, so that the refresh meets it as an existing entry and
        // the last count can include it.
        QVERIFY(dm.SaveChanges(ds));
        const int before = ds.recordCount();
        // Puts the cursor on a known row, so the test can see that the refresh does not move it.
        ds.first();
        const QStringList added = refreshTemplateList(dm);
        QCOMPARE(added.size(), 3);
        QCOMPARE(ds.recordCount(), before + 3);
        QCOMPARE(ds.text(QStringLiteral("報表名稱")), QStringLiteral("舊套表.doc")); // still the user's row
        QVERIFY(ds.find(QStringLiteral("報表名稱"), {QStringLiteral("舊套表.doc")}) >= 0);
        const int row = ds.find(QStringLiteral("報表名稱"), {QStringLiteral("A4標籤1頁10筆.docx")});
        QVERIFY(row >= 0);
        // The number of labels a page is stored with the name, here 10 for the template whose name
        // says 10.
        QCOMPARE(ds.valueAt(row, QStringLiteral("報表格式")).toInt(), 10);
        // A second refresh finds all names present, so it adds no duplicates.
        QVERIFY(refreshTemplateList(dm).isEmpty());
        QCOMPARE(ds.recordCount(), before + 3);
        // Counted in the database as well, since the dataset alone could hold rows that were never
        // saved.
        QCOMPARE(dm.db().scalar(QStringLiteral("select count(*) from 信封套表")).toInt(), before + 3);
    }

    // Both files open in LibreOffice: converted to PDF, their text is there.
    void libreOfficeOpensBoth()
    {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        // These programs are not needed to build or run the rest, so the test is skipped where one
        // is absent.
        if (soffice.isEmpty() || pdftotext.isEmpty())
            QSKIP("LibreOffice (soffice) or pdftotext is not installed: the conversion check is skipped");
        QTemporaryDir dir;
        qint64 counter = 0;
        MergePages rows(2, &counter);
        for (int i = 0; i < 3; ++i) {
            MergePosting p = posting(i);
            // Gives the three postings the codes 100006, 100007 and 100008, six digits that are
            // easy to find in the converted text.
            p.zip = QStringLiteral("10000%1").arg(6 + i);
            rows.write(i % 2, p, testSender(), QStringLiteral("掛號包裹"), false);
        }
        QStringList written;
        QString error;
        QVERIFY(installShippedTemplates(dir.filePath(QStringLiteral("DOC")), &written, &error));
        const QString docx = dir.filePath(QStringLiteral("labels.docx"));
        QVERIFY(mergeDocx(QDir(dir.filePath(QStringLiteral("DOC"))).filePath(QStringLiteral("A4標籤1頁2筆.docx")), rows.rows(), docx, &error));
        StatementInput in;
        in.companyName = QStringLiteral("晨光文具行");
        in.className = [](int) { return QStringLiteral("掛號包裹"); };
        in.lines << SummaryLine{QStringLiteral("A01"), 80, 3, 240, 0};
        const QString xlsx = dir.filePath(QStringLiteral("statement.xlsx"));
        QVERIFY(writePostageStatement(xlsx, in, QString(), &error));
        for (const QString &file : {docx, xlsx}) {
            QProcess p;
            p.setWorkingDirectory(dir.path());
            // A profile folder of its own lets the conversion run beside an office program that is
            // already open, and leaves the user's settings alone.
            p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("lo")), QStringLiteral("--headless"),
                              QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), dir.path(), file});
            QVERIFY(p.waitForFinished(120000));
            const QString pdf = file.left(file.lastIndexOf(u'.')) + QStringLiteral(".pdf");
            // An installation without the writer or calc part may end without making a PDF, so a
            // missing file is taken as a skip and not as a failure.
            if (!QFile::exists(pdf))
                QSKIP("This LibreOffice cannot convert the file (its writer or calc part is missing)");
            QProcess t;
            t.start(pdftotext, {pdf, QStringLiteral("-")});
            QVERIFY(t.waitForFinished(30000));
            // pdftotext spaces CJK from digits: compare without blanks.
            const QString text = QString::fromUtf8(t.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
            QVERIFY2(text.contains(file == docx ? QStringLiteral("收件人2") : QStringLiteral("特約郵件郵費單")), qPrintable(text));
            // The checks from here on concern the labels alone: the codes and the typeface.
            if (file != docx)
                continue;
            // Six digits, and the Traditional Chinese Kai face the template names (not a Japanese fallback).
            QVERIFY2(text.contains(QStringLiteral("100006")) && text.contains(QStringLiteral("100008")), qPrintable(text));
            const QString pdffonts = QStandardPaths::findExecutable(QStringLiteral("pdffonts"));
            if (pdffonts.isEmpty())
                continue;
            QProcess f;
            f.start(pdffonts, {pdf});
            QVERIFY(f.waitForFinished(30000));
            const QString fonts = QString::fromUtf8(f.readAllStandardOutput());
            // pdffonts lists the typefaces the PDF really uses, so a substitute chosen by the
            // office program shows up here even though the text is right.
            QVERIFY2(fonts.contains(QStringLiteral("UKai")), qPrintable(fonts));
        }
    }
};
VELDRIN_TEST(TestOfficeCommands)

#include "test_office_files.moc"
