/*
 * Tests the Code 128 encoder and the text wrapping used for printing. The barcode tests go from
 * the symbol table through encoded symbol lists to a page that is rendered to an image and read
 * back by zbarimg, so a fault shows up at the earliest stage it touches. The wrapping tests
 * compare exact lines where the limit is a count of cells or bytes, and check properties such as
 * width and lost text where it is a printed width. The split and wrap functions append to the list
 * they are given, so tests that reuse a list clear it between calls.
 */
#include "support/test_main.h"

#include "core/common/prompt.h"
#include "core/print/engine/code128.h"
#include "core/print/engine/tdp.h"
#include "core/print/text/text_wrap.h"
#include "print_fixtures.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;
using namespace veldrin::print;
using namespace veldrin::print::testing;

using IntList = QList<int>;

class TestCode128 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A pattern is a string of element widths that starts with a bar, so even indexes are bars and
    // odd ones are spaces. Value 106 is the stop symbol, with a seventh element and 13 modules
    // instead of 11. The set catches two values that share a pattern, which a scanner could not
    // tell apart.
    void symbolTable()
    {
        QSet<QString> seen;
        for (int v = 0; v < 107; ++v) {
            const QString p = QString::fromLatin1(code128::pattern(v));
            QCOMPARE(p.size(), v == 106 ? 7 : 6);
            int modules = 0, bars = 0;
            for (int i = 0; i < p.size(); ++i) {
                modules += p.at(i).digitValue();
                if (i % 2 == 0)
                    bars += p.at(i).digitValue();
            }
            QCOMPARE(modules, v == 106 ? 13 : 11);
            QCOMPARE(bars % 2, 0); // bars of every symbol take an even number of modules
            QVERIFY(!seen.contains(p));
            seen.insert(p);
        }
    }

    void encoding_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("used");
        QTest::addColumn<IntList>("symbols");
        // The symbol before the stop is the checksum: start value plus each symbol times its
        // position, modulo 103. Here 105 + 12 + 2 * 34 + 3 * 56 + 4 * 78 = 665, and 665 % 103 =
        // 47.
        QTest::newRow("set C") << "12345678" << 0 << 0 << IntList{105, 12, 34, 56, 78, 47, 106};
        // In set B a symbol is the character code minus 32, so A is 33 and 1 is 17; the checksum
        // is (104 + 33 + 2 * 17) % 103 = 68.
        QTest::newRow("set B") << "A1" << 1 << 1 << IntList{104, 33, 17, 68, 106};
        // Set C packs two digits into a symbol, so an odd count or a letter makes the encoder fall
        // back to set B and report 1 as the set used.
        QTest::newRow("set C odd length") << "123" << 0 << 1 << IntList{104, 17, 18, 19, (104 + 17 + 36 + 57) % 103, 106};
        QTest::newRow("set C letters") << "1A" << 0 << 1 << IntList{104, 17, 33, (104 + 17 + 66) % 103, 106};
        // Kind 1 stays in set B even for digits that set C could pack into one symbol.
        QTest::newRow("set B digits") << "00" << 1 << 1 << IntList{104, 16, 16, (104 + 16 + 32) % 103, 106};
        // Text that cannot be encoded gives no symbols at all, not even start and stop, and still
        // reports set B.
        QTest::newRow("empty") << "" << 0 << 1 << IntList{};
        QTest::newRow("not in set B") << "郵件" << 1 << 1 << IntList{};
    }
    void encoding()
    {
        QFETCH(QString, data);
        QFETCH(int, kind);
        QFETCH(int, used);
        QFETCH(IntList, symbols);
        // Starts at a value that no row expects, so an encode() that does not write the set is
        // noticed.
        int u = -1;
        const std::vector<int> s = code128::encode(data, kind, &u);
        QCOMPARE(IntList(s.begin(), s.end()), symbols);
        QCOMPARE(u, used);
    }

    // Printed barcodes scan: rendered through the print path to an image and
    // decoded by zbarimg.
    void scans_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("rotated");
        QTest::addColumn<double>("module");
        QTest::addColumn<int>("dpi");
        QTest::newRow("C 300") << "12345678901234" << 0 << false << 0.016 << 300;
        QTest::newRow("C 600") << "12345678901234567890" << 0 << false << 0.012 << 600;
        QTest::newRow("C 300 fine module") << "12345678901234567890" << 0 << false << 0.012 << 300;
        QTest::newRow("C rotated 300") << "12345678901234" << 0 << true << 0.016 << 300;
        QTest::newRow("B 300") << "NT$ 1,234" << 1 << false << 0.014 << 300;
        QTest::newRow("B 600 rotated") << "Veldrin-01" << 1 << true << 0.012 << 600;
        // Asks for set C with five digits, so this row scans the set B fallback.
        QTest::newRow("odd digits 300") << "12345" << 0 << false << 0.016 << 300;
    }
    void scans()
    {
        // Without the external decoder the row is skipped and not failed.
        if (!haveTool("zbarimg"))
            QSKIP("zbarimg (zbar-tools) is not installed");
        QFETCH(QString, data);
        QFETCH(int, kind);
        QFETCH(bool, rotated);
        QFETCH(double, module);
        QFETCH(int, dpi);
        ScriptedPrompt prompt;
        Tdp tdp(prompt);
        tdp.OpenLayouts(layoutDatabase());
        FakeOutput out(dpi, dpi);
        tdp.setOutput(&out);
        tdp.StartPage(false);
        BarcodeItem b;
        // Pages of items count from 1, while pageImage() takes an index from 0; both mean the page
        // started above.
        b.page = 1;
        b.x = 1;
        b.y = 1;
        b.data = data;
        b.kind = kind;
        b.rotated = rotated;
        b.module = module;
        b.height = 0.4;
        tdp.addItem(b);
        QVERIFY(tdp.prepareJob(90));
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("code.png"));
        // Only the corner holding the barcode is saved, a square of 6 * dpi pixels, so the crop
        // grows with the resolution.
        QVERIFY(pageImage(tdp.job(), 0, dpi).copy(0, 0, 6 * dpi, 6 * dpi).save(png));
        QProcess z;
        // --raw makes zbarimg print the data without the symbology name in front, and -q drops its
        // statistics.
        z.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), png});
        QVERIFY(z.waitForFinished(30000));
        // trimmed() removes the line end that zbarimg adds; blanks inside the data, as in the "NT$
        // 1,234" row, are still compared.
        QCOMPARE(QString::fromUtf8(z.readAllStandardOutput()).trimmed(), data);
    }
};
VELDRIN_TEST(TestCode128)

class TestTextWrap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitByCells_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QStringList>("lines");
        const QString twenty = QStringLiteral("臺北市中正區忠孝東路一段一百二十三號四樓");
        QTest::newRow("20 chinese by 8") << twenty << 8
                                         << QStringList{twenty.left(8), twenty.mid(8, 8), twenty.mid(16)};
        // A text that fits exactly must not leave an empty line behind it.
        QTest::newRow("17 chinese by 17") << twenty.left(17) << 17 << QStringList{twenty.left(17)};
        // A Chinese character takes one cell and a Latin one half, so 8 cells hold 16 letters and
        // QRS is left over.
        QTest::newRow("19 latin by 8") << "ABCDEFGHIJKLMNOPQRS" << 8 << QStringList{"ABCDEFGHIJKLMNOP", "QRS"};
        QTest::newRow("mixed") << QStringLiteral("AB中文CD字") << 3 << QStringList{QStringLiteral("AB中文"), QStringLiteral("CD字")};
        // Empty text still gives one empty line, unlike WrapToSample11 below, which adds nothing.
        QTest::newRow("empty") << "" << 8 << QStringList{""};
    }
    void splitByCells()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QStringList, lines);
        QStringList out{QStringLiteral("kept")};
        SplitByCells(out, text, n);
        QCOMPARE(out.takeFirst(), QStringLiteral("kept")); // the list is not cleared
        QCOMPARE(out, lines);
    }

    void wrapToSample_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("address with numbers")
            << QStringLiteral("臺中市西屯區台灣大道三段99號12樓之3收件人電話0912345678轉123456");
        QTest::newRow("long number") << QStringLiteral("帳號12345678901234567890123456789012345678901234567890");
        QTest::newRow("words") << QStringLiteral("No. 123, Section 3, Taiwan Boulevard, Xitun District, Taichung City 407");
        QTest::newRow("one long word") << QStringLiteral("Supercalifragilisticexpialidocious-and-then-some-more");
        QTest::newRow("short") << QStringLiteral("短");
    }
    void wrapToSample()
    {
        QFETCH(QString, text);
        // The limit is the printed width of these 13 full-width characters at size 12, not a
        // count, so narrow characters can fit more to a line.
        const QString sample = QStringLiteral("零壹貳參肆伍陸柒捌玖零壹貳");
        const double limit = printedWidth(sample, 12);
        QStringList lines;
        WrapToSample13(lines, text);
        QVERIFY(!lines.isEmpty());
        const bool words = isSingleByteText(text);
        // Blanks are left out on both sides because a break at a blank drops it.
        QCOMPARE(lines.join(QString()).remove(u' '), QString(text).remove(u' ')); // nothing lost
        for (int i = 0; i < lines.size(); ++i) {
            QVERIFY2(printedWidth(lines[i], 12) <= limit + 0.01, qPrintable(lines[i]));
            // back() in the condition below also needs a line that is not empty.
            QVERIFY(!lines[i].isEmpty());
            // A number continues on the next line only when it alone is too wide.
            if (!words && i + 1 < lines.size() && isWrapDigit(lines[i].back()) && isWrapDigit(lines[i + 1].front()))
                QVERIFY2(printedWidth(lines[i] + lines[i + 1].front(), 12) > limit, qPrintable(lines[i]));
        }
    }

    void wrapToSampleEdges()
    {
        QStringList out;
        WrapToSample11(out, QString());
        QVERIFY(out.isEmpty());
        // The digit run "0912345678" does not fit after the text: it moves whole.
        WrapToSample14(out, QStringLiteral("收件人行動電話號碼是0912345678"));
        QCOMPARE(out.size(), 2);
        QVERIFY(out[1].startsWith(QStringLiteral("0912345678")));
    }

    void wrapToPixels()
    {
        QStringList out;
        WrapToPixels2(out, QStringLiteral("Supercalifragilisticexpialidociousness"));
        QVERIFY(out.size() >= 2);
        QVERIFY(out[0].endsWith(u'-'));
        // Without its hyphen the first line must join the second with no letter lost or doubled;
        // the first 20 letters are compared.
        QCOMPARE((out[0].chopped(1) + out[1]).left(20), QStringLiteral("Supercalifragilistic"));
        for (const QString &l : out)
            QVERIFY(printedWidth(l, 9) <= 630);

        out.clear();
        WrapToPixels1(out, QStringLiteral("Tel 886 2 23456789 Fax 886 2 98765432 Room 1201 Building 5"));
        QVERIFY(out.size() >= 2);
        // The first line has a narrower limit, 400, than the 630 allowed for the rest.
        QVERIFY(printedWidth(out[0], 9) <= 400);
        for (const QString &l : out) {
            QVERIFY(!l.startsWith(u' ') && !l.endsWith(u' '));
            QVERIFY(printedWidth(l, 9) <= 630);
        }
        // The lines are joined with a blank, so a number split over two lines would not be found.
        QVERIFY(out.join(u' ').contains(QStringLiteral("23456789"))); // digits kept together

        out.clear();
        WrapToPixels6(out, QStringLiteral("Model AB12 Serial QW34 Batch 2024 Lot XY99 Box Z7"));
        QVERIFY(out.size() >= 2);
        for (const QString &l : out) {
            QVERIFY(!l.endsWith(u'-'));
            QVERIFY(printedWidth(l, 12) <= 550);
        }
        QCOMPARE(out.join(u' '), QStringLiteral("Model AB12 Serial QW34 Batch 2024 Lot XY99 Box Z7")); // breaks at spaces only
    }

    void splitAnsi()
    {
        const QString chinese = QStringLiteral("臺北市中正區忠孝東路一段一百二十三號四樓之五收件人王小明先生請於上午送達謝謝您的幫忙");
        QStringList out;
        SplitAnsi(out, chinese, 60);
        QCOMPARE(out.size(), 2);
        // A Chinese character takes two bytes, so 60 bytes hold 30 of the 42 characters and the
        // other 12 make the second line.
        QCOMPARE(out[0], chinese.left(30));

        // The 5th byte is the first byte of 文: the line takes n + 1 units.
        out.clear();
        SplitAnsiBytes(out, QStringLiteral("ABCD文字ABCDEF"), 5);
        // The units are characters: n + 1 = 6 takes ABCD文字, which is eight bytes in code page 950.
        QCOMPARE(out.first(), QStringLiteral("ABCD文字"));

        // A trailing number moves to the next line whole.
        out.clear();
        SplitAnsiBytes(out, QStringLiteral("門牌12345號"), 4);
        // 門牌 fills the four bytes. The five digits after it are more than a line holds, so they
        // are cut after 1234, and 5號 takes three bytes.
        QCOMPARE(out, (QStringList{QStringLiteral("門牌"), QStringLiteral("1234"), QStringLiteral("5號")}));

        // A number longer than the line is cut instead of looping.
        out.clear();
        SplitAnsiBytes(out, QStringLiteral("1234567890"), 4);
        QCOMPARE(out, (QStringList{QStringLiteral("1234"), QStringLiteral("5678"), QStringLiteral("90")}));

        out.clear();
        SplitAnsi(out, QStringLiteral("No. 5 Lane 12 Zhongshan Road"), 12);
        // "No. 5 Lane 12" would be 13 characters, so 12 moves on; "12 Zhongshan" has exactly 12
        // and stays together.
        QCOMPARE(out, (QStringList{QStringLiteral("No. 5 Lane"), QStringLiteral("12 Zhongshan"), QStringLiteral("Road")}));

        out.clear();
        SplitAnsiWords(out, QStringLiteral("Averyveryverylongword and more"), 10);
        // The first word has 21 characters against a limit of 10, and the expected result is the
        // whole text in one line, later words included.
        QCOMPARE(out, (QStringList{QStringLiteral("Averyveryverylongword and more")}));
    }

    void codePage950()
    {
        QCOMPARE(toCodePage950(QStringLiteral("碁")).size(), 2);
        QCOMPARE(toCodePage950(QStringLiteral("€")), QByteArray("\xa3\xe1"));
        QVERIFY(isSingleByteText(QStringLiteral("No. 5, Lane 12")));
        // One Chinese character is enough to make the answer false.
        QVERIFY(!isSingleByteText(QStringLiteral("5號")));
    }

    void verticalText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("vertical");
        // Digits become full-width, brackets take their vertical forms, and the hyphen turns into
        // an upright bar.
        QTest::newRow("phone") << "(02)2345-6789" << QStringLiteral("︵０２︶２３４５｜６７８９");
        // The x between digits becomes ＊ and not a full-width x.
        QTest::newRow("times") << "3x5" << QStringLiteral("３＊５");
        QTest::newRow("chinese") << QStringLiteral("臺北市") << QStringLiteral("臺北市");
    }
    void verticalText()
    {
        QFETCH(QString, text);
        QFETCH(QString, vertical);
        QCOMPARE(ToVerticalText(text), vertical);
    }
};
VELDRIN_TEST(TestTextWrap)

#include "test_code128_text.moc"
