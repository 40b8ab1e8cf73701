/*
 * Checks Code 128 encoding and the routines that split text into printable lines. A slot with the
 * suffix _data fills a table and Qt Test runs the slot of the same name once per row, so column
 * names and types must match the QFETCH calls. The barcode tests go from the symbol patterns
 * through encoded symbol lists to a page image that zbarimg reads back. The wrapping tests compare
 * fixed lines where a rule gives exact results; elsewhere they check that the text is complete and
 * that lines fit a measured width.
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
#include <functional>

using namespace veldrin;
using namespace veldrin::print;
using namespace veldrin::print::testing;

using IntList = QList<int>;

// Kind 0 asks for set C, which packs two digits into a symbol, and kind 1 for set B, with one
// symbol per character. The set really used comes back through the third argument of encode, in
// the same numbering.
class TestCode128 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void symbolTable()
    {
        // A pattern lists element widths in modules, starting with a bar and alternating with
        // spaces. Values 0 to 105 have six elements over 11 modules; 106, the stop, has a seventh,
        // a closing bar, and takes 13.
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
        // Expected lists hold start, data, check and stop symbols. The check symbol is the start
        // value plus each data value times its position from 1, modulo 103: for 12345678 it is 105
        // + 12 + 68 + 168 + 312 = 665, and 665 % 103 = 47.
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("used");
        QTest::addColumn<IntList>("symbols");
        QTest::newRow("set C") << "12345678" << 0 << 0 << IntList{105, 12, 34, 56, 78, 47, 106};
        QTest::newRow("set B") << "A1" << 1 << 1 << IntList{104, 33, 17, 68, 106};
        // Set C needs whole digit pairs, so an odd count makes encode use set B for the whole
        // string and report 1. Letters do the same in the next row.
        QTest::newRow("set C odd length") << "123" << 0 << 1 << IntList{104, 17, 18, 19, (104 + 17 + 36 + 57) % 103, 106};
        QTest::newRow("set C letters") << "1A" << 0 << 1 << IntList{104, 17, 33, (104 + 17 + 66) % 103, 106};
        QTest::newRow("set B digits") << "00" << 1 << 1 << IntList{104, 16, 16, (104 + 16 + 32) % 103, 106};
        // Empty data gives no symbols, not a start and stop around nothing, and the reported set
        // is 1 although 0 was asked for.
        QTest::newRow("empty") << "" << 0 << 1 << IntList{};
        QTest::newRow("not in set B") << "郵件" << 1 << 1 << IntList{};
    }
    void encoding()
    {
        QFETCH(QString, data);
        QFETCH(int, kind);
        QFETCH(int, used);
        QFETCH(IntList, symbols);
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
        // Module times dpi tells how finely the bars are drawn: 0.016 x 300 = 4.8, but 0.012 x 300
        // = 3.6 in the fine module row, the smallest product in the table.
        QTest::newRow("C 300") << "12345678901234" << 0 << false << 0.016 << 300;
        QTest::newRow("C 600") << "12345678901234567890" << 0 << false << 0.012 << 600;
        QTest::newRow("C 300 fine module") << "12345678901234567890" << 0 << false << 0.012 << 300;
        QTest::newRow("C rotated 300") << "12345678901234" << 0 << true << 0.016 << 300;
        QTest::newRow("B 300") << "NT$ 1,234" << 1 << false << 0.014 << 300;
        QTest::newRow("B 600 rotated") << "Veldrin-01" << 1 << true << 0.012 << 600;
        QTest::newRow("odd digits 300") << "12345" << 0 << false << 0.016 << 300;
    }
    void scans()
    {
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
        // Items count pages from 1, while pageImage below takes 0 for the same page.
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
        QVERIFY(pageImage(tdp.job(), 0, dpi).copy(0, 0, 6 * dpi, 6 * dpi).save(png));
        QProcess z;
        // With -q and --raw the output is the bare data without a type prefix or summary, and
        // trimmed() drops the line end. Test data must therefore not begin or end with a space.
        z.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), png});
        QVERIFY(z.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(z.readAllStandardOutput()).trimmed(), data);
    }
};
VELDRIN_TEST(TestCode128)

class TestTextWrap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitByCells_data()
    {
        // A cell is the width of one Chinese character or two Latin ones. Eight cells take 16
        // Latin letters, which cuts 19 letters into 16 and 3, while twenty Chinese characters
        // become 8, 8 and 4.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QStringList>("lines");
        const QString twenty = QStringLiteral("臺北市中正區忠孝東路一段一百二十三號四樓");
        QTest::newRow("20 chinese by 8") << twenty << 8
                                         << QStringList{twenty.left(8), twenty.mid(8, 8), twenty.mid(16)};
        QTest::newRow("17 chinese by 17") << twenty.left(17) << 17 << QStringList{twenty.left(17)};
        QTest::newRow("19 latin by 8") << "ABCDEFGHIJKLMNOPQRS" << 8 << QStringList{"ABCDEFGHIJKLMNOP", "QRS"};
        QTest::newRow("mixed") << QStringLiteral("AB中文CD字") << 3 << QStringList{QStringLiteral("AB中文"), QStringLiteral("CD字")};
        // Empty text still adds one empty line, whereas WrapToSample11 adds none (see
        // wrapToSampleEdges).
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
        // The sample is thirteen full-width characters, and its printed width at size 12 is the
        // box width that WrapToSample13 has to respect.
        const QString sample = QStringLiteral("零壹貳參肆伍陸柒捌玖零壹貳");
        const double limit = printedWidth(sample, 12);
        QStringList lines;
        WrapToSample13(lines, text);
        QVERIFY(!lines.isEmpty());
        const bool words = isSingleByteText(text);
        // Leaving spaces out of both sides lets a break swallow a space, while a lost character or
        // an added hyphen still fails.
        QCOMPARE(lines.join(QString()).remove(u' '), QString(text).remove(u' ')); // nothing lost
        // Where a line ends in a digit and the next begins with one, the line is measured again
        // with that next digit added. It has to be too wide then, which shows that the number was
        // cut at a full line and not earlier.
        for (int i = 0; i < lines.size(); ++i) {
            QVERIFY2(printedWidth(lines[i], 12) <= limit + 0.01, qPrintable(lines[i]));
            QVERIFY(!lines[i].isEmpty());
            // A number continues on the next line only when it alone is too wide.
            if (!words && i + 1 < lines.size() && isWrapDigit(lines[i].back()) && isWrapDigit(lines[i + 1].front()))
                QVERIFY2(printedWidth(lines[i] + lines[i + 1].front(), 12) > limit, qPrintable(lines[i]));
        }
    }

    // Where an address may break: between groups and other text, never
    // inside a number or between a number and its unit.
    void addressBreaks_data()
    {
        // The mark at k speaks of the gap before character k + 1. In the first row 一 and 1 may
        // start a line, while 段 and 號 have to stay with the number before them.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("marks"); // one per gap: '|' may break, '.' may not
        QTest::newRow("段 and 號") << QStringLiteral("路一段1號") << QStringLiteral("|.|.");
        QTest::newRow("樓之") << QStringLiteral("7號12樓之3A") << QStringLiteral(".|.....");
        QTest::newRow("號之") << QStringLiteral("6號之7室") << QStringLiteral("....");
        QTest::newRow("巷弄") << QStringLiteral("123巷45弄") << QStringLiteral("...|..");
        QTest::newRow("hyphen and F") << QStringLiteral("12F-2號") << QStringLiteral(".....");
        QTest::newRow("basement") << QStringLiteral("大樓B1") << QStringLiteral("||.");
        QTest::newRow("chinese floor") << QStringLiteral("十二樓之一") << QStringLiteral("....");
        QTest::newRow("no number") << QStringLiteral("之家一樓") << QStringLiteral("||.");
        // An opening bracket stays with the text after it, a closing bracket and a comma with the
        // text before. 樓 follows no number here, so it may start a line.
        QTest::newRow("brackets") << QStringLiteral("號(遠企大樓)，") << QStringLiteral("|.|||..");
        // Full-width digits and the upright bar that ToVerticalText makes of a hyphen group like
        // 12F-2號 above, so converted text breaks in the same places.
        QTest::newRow("upright hyphen") << QStringLiteral("１２F｜２號") << QStringLiteral(".....");
    }
    void addressBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QString, marks);
        QCOMPARE(marks.size(), text.size() - 1);
        for (int i = 1; i < text.size(); ++i)
            QVERIFY2(mayBreakBefore(text, i) == (marks.at(i - 1) == u'|'),
                     qPrintable(QStringLiteral("%1 | %2").arg(text.left(i), text.mid(i))));
        QVERIFY(mayBreakBefore(text, text.size()));
    }

    // Real long addresses (floors with 之, building names, 20+ characters)
    // through every splitter the layouts use: nothing lost, no line longer
    // than its box, and no break inside a number group unless the group
    // alone is wider than the line.
    void longAddresses_data()
    {
        QTest::addColumn<QString>("address");
        for (const char16_t *a : {u"臺北市中正區重慶南路一段1號", u"新北市板橋區縣民大道二段7號12樓之3板橋車站大樓",
                                  u"臺北市信義區信義路五段7號89樓之1台北101大樓", u"高雄市前鎮區中山二路5號85樓之2東帝士85國際廣場",
                                  u"臺中市西屯區臺灣大道三段99號7樓之12惠中樓", u"宜蘭縣羅東鎮中正北路123巷45弄6號之7",
                                  u"臺北市大安區羅斯福路四段1號博雅教學館201室", u"苗栗縣頭份市中華路1092號12F-2",
                                  u"花蓮縣吉安鄉南濱路一段503巷16弄2號之1", u"新竹市東區光復路二段101號清華大學綜合二館5樓之3",
                                  u"屏東縣屏東市自由路527號府前大樓11樓1105室", u"臺南市東區大學路1號成功大學光復校區行政大樓三樓之一"})
            QTest::newRow(QString::fromUtf16(a).toUtf8().constData()) << QString::fromUtf16(a);
    }
    void longAddresses()
    {
        QFETCH(QString, address);
        // The offset at is only meaningful while no character is missing, so the joined lines are
        // compared first. The test macros return from the lambda alone: after a failure the
        // remaining splitters still run, and the row is marked as failed.
        const auto check = [&](const QStringList &lines, const std::function<bool(const QString &)> &fits, const QString &what) {
            QCOMPARE(lines.join(QString()), address);
            int at = 0;
            for (int i = 0; i < lines.size(); ++i) {
                QVERIFY2(fits(lines[i]), qPrintable(what + u' ' + lines[i]));
                at += int(lines[i].size());
                if (i + 1 < lines.size())
                    QVERIFY2(mayBreakBefore(address, at), qPrintable(what + QStringLiteral(": ") + lines.join(QStringLiteral(" / "))));
            }
        };
        // A box is given as the width of a sample string at one font size: 11 characters at 15, 12
        // at 13, 13 at 12 and 14 at 11. Sample and size must match the function in their row.
        const struct {
            void (*wrap)(QStringList &, const QString &);
            const char16_t *sample;
            int size;
        } samples[] = {{WrapToSample11, u"零壹貳參肆伍陸柒捌玖零", 15},
                       {WrapToSample12, u"零壹貳參肆伍陸柒捌玖零壹", 13},
                       {WrapToSample13, u"零壹貳參肆伍陸柒捌玖零壹貳", 12},
                       {WrapToSample14, u"零壹貳參肆伍陸柒捌玖零壹貳參", 11}};
        for (const auto &w : samples) {
            QStringList lines;
            w.wrap(lines, address);
            const double limit = printedWidth(QString::fromUtf16(w.sample), w.size);
            check(lines, [&](const QString &l) { return printedWidth(l, w.size) <= limit + 0.01; },
                  QStringLiteral("sample %1").arg(w.size));
        }
        // The pixel wraps of the international and cross-strait forms.
        const struct {
            void (*wrap)(QStringList &, const QString &, double);
            int size;
            int limit;
        } pixels[] = {{WrapToPixels2, 9, 630}, {WrapToPixels4, 14, 620}, {WrapToPixels6, 12, 550}};
        for (const auto &w : pixels) {
            QStringList lines;
            w.wrap(lines, address, WrapReferenceDpi);
            check(lines, [&](const QString &l) { return printedWidth(l, w.size) <= w.limit + 0.01; },
                  QStringLiteral("%1 pixels").arg(w.limit));
        }
        for (int cells : {12, 14, 18, 20}) {
            QStringList lines;
            SplitAddressByCells(lines, address, cells);
            check(lines, [&](const QString &l) { return l.size() <= 2 * cells; }, QStringLiteral("%1 cells").arg(cells));
        }
    }

    // An address that needs more lines than the box has is printed smaller
    // (down to the layout's limit) rather than cut.
    void fittingShrinksWithinTheLimit()
    {
        const QString sample = QStringLiteral("零壹貳參肆伍陸柒捌玖零壹貳");
        const QString address = QStringLiteral("臺南市東區大學路1號成功大學光復校區行政大樓三樓之一（總務處）");
        // Starts at size 12, allows two lines and goes no lower than 9. The address has 31
        // characters and two lines of 13 hold about 26, so size 12 is not enough.
        const FittedLines two = FitToSample(address, sample, 12, 2, 9);
        QVERIFY2(two.size < 12 && two.size >= 9, qPrintable(QString::number(two.size)));
        QCOMPARE(two.lines.size(), qsizetype(2));
        QCOMPARE(two.lines.join(QString()), address);
        const FittedLines one = FitToSample(address, sample, 12, 1, 11);
        QCOMPARE(one.size, 11); // no size down to 11 fits one line: the smallest allowed is used
        // When even the smallest size needs more room, more lines than asked for come back, so a
        // caller cannot take the line count for granted.
        QVERIFY(one.lines.size() > 1);
        const FittedLines short_ = FitToSample(QStringLiteral("臺北市中正區"), sample, 12, 1, 9);
        QCOMPARE(short_.size, 12);
        const FittedLines cells = FitAddressToCells(address, 12, 10, 2, 8);
        QCOMPARE(cells.lines.join(QString()), address);
        QVERIFY(cells.lines.size() <= 2 && cells.size < 10);
    }

    void wrapToSampleEdges()
    {
        QStringList out;
        WrapToSample11(out, QString());
        QVERIFY(out.isEmpty());
        // The digit run "0912345678" does not fit after the text: it moves whole.
        WrapToSample14(out, QStringLiteral("收件人行動電話號碼是0912345678"));
        // The ten characters before the number leave room for part of it, yet it is not cut,
        // because it fits on a line of its own.
        QCOMPARE(out.size(), 2);
        QVERIFY(out[1].startsWith(QStringLiteral("0912345678")));
    }

    void wrapToPixels()
    {
        QStringList out;
        WrapToPixels2(out, QStringLiteral("Supercalifragilisticexpialidociousness"));
        QVERIFY(out.size() >= 2);
        QVERIFY(out[0].endsWith(u'-'));
        QCOMPARE((out[0].chopped(1) + out[1]).left(20), QStringLiteral("Supercalifragilistic"));
        for (const QString &l : out)
            QVERIFY(printedWidth(l, 9) <= 630);

        out.clear();
        WrapToPixels1(out, QStringLiteral("Tel 886 2 23456789 Fax 886 2 98765432 Room 1201 Building 5"));
        QVERIFY(out.size() >= 2);
        QVERIFY(printedWidth(out[0], 9) <= 400);
        for (const QString &l : out) {
            QVERIFY(!l.startsWith(u' ') && !l.endsWith(u' '));
            QVERIFY(printedWidth(l, 9) <= 630);
        }
        // Joining with spaces puts a space wherever a line ended, so a number split over two lines
        // would not be found.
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
        QCOMPARE(out[0], chinese.left(30));

        // The 5th byte is the first byte of 文: the line takes n + 1 units.
        out.clear();
        SplitAnsiBytes(out, QStringLiteral("ABCD文字ABCDEF"), 5);
        // Units are QString characters: 5 + 1 = 6 gives ABCD文字, which is eight bytes.
        QCOMPARE(out.first(), QStringLiteral("ABCD文字"));

        // A trailing number moves to the next line whole.
        out.clear();
        SplitAnsiBytes(out, QStringLiteral("門牌12345號"), 4);
        // 門牌 is four bytes and fills the first line. The five digits are one more than a line
        // holds, so 1234 is cut off and 5 goes on with 號.
        QCOMPARE(out, (QStringList{QStringLiteral("門牌"), QStringLiteral("1234"), QStringLiteral("5號")}));

        // A number longer than the line is cut instead of looping.
        out.clear();
        SplitAnsiBytes(out, QStringLiteral("1234567890"), 4);
        QCOMPARE(out, (QStringList{QStringLiteral("1234"), QStringLiteral("5678"), QStringLiteral("90")}));

        out.clear();
        SplitAnsi(out, QStringLiteral("No. 5 Lane 12 Zhongshan Road"), 12);
        // Adding 12 to the first line would make 13 characters, one over the limit, while 12
        // Zhongshan is exactly 12.
        QCOMPARE(out, (QStringList{QStringLiteral("No. 5 Lane"), QStringLiteral("12 Zhongshan"), QStringLiteral("Road")}));

        out.clear();
        SplitAnsiWords(out, QStringLiteral("Averyveryverylongword and more"), 10);
        // The first word has 21 characters against a limit of 10, and the text comes back in one
        // piece, so a line here can be longer than n.
        QCOMPARE(out, (QStringList{QStringLiteral("Averyveryverylongword and more")}));
    }

    void codePage950()
    {
        // 碁 and € are in code page 950 but not in plain Big5, so a plain Big5 converter would fail
        // these two lines.
        QCOMPARE(toCodePage950(QStringLiteral("碁")).size(), 2);
        QCOMPARE(toCodePage950(QStringLiteral("€")), QByteArray("\xa3\xe1"));
        QVERIFY(isSingleByteText(QStringLiteral("No. 5, Lane 12")));
        QVERIFY(!isSingleByteText(QStringLiteral("5號")));
    }

    void verticalText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("vertical");
        // Brackets, digits and the hyphen turn into upright or full-width forms, one character for
        // one, so the length stays 13.
        QTest::newRow("phone") << "(02)2345-6789" << QStringLiteral("︵０２︶２３４５｜６７８９");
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
