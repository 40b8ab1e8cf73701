/*
 * Feeds print items to the print engine and checks what comes out: drawing operations logged by a
 * canvas, the paper chosen for a keyword, and the pages, messages and sheets of a whole job. The
 * renderer tests call PageRenderer directly, so an expected pixel is a position plus a margin, in
 * inches, times the resolution. The job tests go through Tdp: layouts are opened, pages started
 * and items added, then prepareJob or PrintReport lays the job out and job().renderPage replays a
 * page by its zero-based index. FakeOutput and ScriptedPrompt take the places of printer and
 * clerk, and record what reached them.
 */
#include "support/test_main.h"

#include "core/data/database_files.h"

#include "core/common/prompt.h"
#include "core/common/resources.h"
#include "core/print/engine/code128.h"
#include "core/print/engine/fonts.h"
#include "core/print/engine/page_renderer.h"
#include "core/print/engine/paper.h"
#include "core/print/engine/tdp.h"
#include "print_fixtures.h"

#include <QFontMetricsF>
#include <cmath>
#include <QPainter>
#include <QTest>

using namespace veldrin;
using namespace veldrin::print;
using namespace veldrin::print::testing;

namespace {
// Margins are in inches. The defaults of 600 dpi and scale 1.0 are what most expected pixels below
// are worked out from, so changing them shifts those numbers.
RenderSettings settings(double left, double top, double dx = 600, double dy = 600, double scale = 1.0)
{
    RenderSettings s;
    s.left = left;
    s.top = top;
    s.dpiX = dx;
    s.dpiY = dy;
    s.fontScale = scale;
    // Only the size of this picture matters to the tests: pictureAt360PixelsPerInch derives its
    // 167 pixels from the 100 given here.
    s.picture = QImage(100, 100, QImage::Format_Mono);
    return s;
}

// Leaves the other fields at the defaults of StringItem. The tests lean on the default size: they
// expect fonts of 11 points wherever they set no size themselves.
StringItem str(const QString &text, double x, double y)
{
    StringItem s;
    s.text = text;
    s.x = x;
    s.y = y;
    return s;
}
} // namespace

// Unit conversion and the drawing of each kind of item, on a logging canvas.
class TestPageRenderer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stringPosition_data()
    {
        QTest::addColumn<bool>("rotated");
        QTest::addColumn<double>("dpiX");
        QTest::addColumn<double>("dpiY");
        QTest::addColumn<QPoint>("expected");
        // plain: ((1.0 + 0.1) × dpiX, (2.0 + 0.2) × dpiY)
        QTest::newRow("plain 600") << false << 600.0 << 600.0 << QPoint(660, 1320);
        // Unequal resolutions show which one scales which axis: x is 1.1 × 300 = 330, while y
        // stays 2.2 × 600 = 1320.
        QTest::newRow("plain 300x600") << false << 300.0 << 600.0 << QPoint(330, 1320);
        // rotated: the margins swap: ((1.0 + 0.2) × dpiX, (2.0 + 0.1) × dpiY)
        QTest::newRow("rotated 600") << true << 600.0 << 600.0 << QPoint(720, 1260);
        // Rotation swaps the margins but not the resolutions: y is still scaled by dpiY, (2.0 +
        // 0.1) × 300 = 630.
        QTest::newRow("rotated 600x300") << true << 600.0 << 300.0 << QPoint(720, 630);
    }
    void stringPosition()
    {
        QFETCH(bool, rotated);
        QFETCH(double, dpiX);
        QFETCH(double, dpiY);
        QFETCH(QPoint, expected);
        RecordingCanvas c;
        // The two margins must differ, or a rotated string would land on the same point whether or
        // not the margins were swapped.
        PageRenderer r(c, settings(0.1, 0.2, dpiX, dpiY));
        StringItem s = str(QStringLiteral("收件人"), 1.0, 2.0);
        s.rotated = rotated;
        r.drawString(s);
        QCOMPARE(c.ops.size(), size_t(1));
        QCOMPARE(c.ops[0].a, expected);
        QCOMPARE(c.ops[0].rotated, rotated);
        QCOMPARE(c.ops[0].text, QStringLiteral("收件人"));
        // The pixel size follows the horizontal resolution alone. At 300x600 it is 11 × 300 / 72 =
        // 45.8, rounded to 46, although dpiY would give 92.
        QCOMPARE(c.ops[0].font.pixelSize(), qRound(11 * dpiX / 72));
    }

    void spacedStrings()
    {
        RecordingCanvas c;
        PageRenderer r(c, settings(0.1, 0.2));
        StringItem right = str(QStringLiteral("1234"), 1.0, 2.0);
        right.pitch = 0.25;
        right.align = QStringLiteral("右");
        r.drawString(right);
        StringItem across = str(QStringLiteral("AB"), 1.0, 3.0);
        across.pitch = 0.25;
        r.drawString(across);
        // One operation per character: 0 to 3 belong to the right-aligned "1234", 4 and 5 to "AB".
        // Characters are drawn in reading order even when they are laid out leftwards from the
        // last one.
        QCOMPARE(c.ops.size(), size_t(6));
        // "4" at x0 = 660, each earlier character 0.25 inch (150 px) further left.
        QCOMPARE(c.ops[3].text, QStringLiteral("4"));
        QCOMPARE(c.ops[3].a, QPoint(660, 1320));
        QCOMPARE(c.ops[0].text, QStringLiteral("1"));
        QCOMPARE(c.ops[0].a, QPoint(660 - 3 * 150, 1320));
        // Without an alignment the first character stands at the given point and the rest follow
        // to the right: 660, then 660 + 0.25 × 600 = 810. The row is (3.0 + 0.2) × 600 = 1920.
        QCOMPARE(c.ops[4].a, QPoint(660, 1920));
        QCOMPARE(c.ops[5].a, QPoint(810, 1920));
    }

    void verticalString()
    {
        RecordingCanvas c;
        PageRenderer r(c, settings(0.1, 0.2));
        StringItem v = str(QStringLiteral("寄件人"), 1.0, 2.0);
        v.vertical = true;
        v.pitch = 0.3;
        v.size = 12;
        r.drawString(v);
        QCOMPARE(c.ops.size(), size_t(3));
        for (int i = 0; i < 3; ++i) {
            // Characters go down in steps of 0.3 inch, or 180 pixels, from 1320, with x unchanged.
            // int() cuts off the fraction, so a product a hair below a whole number lands one
            // pixel higher up; keep the terms in this order so that the rounding error matches the
            // renderer's.
            QCOMPARE(c.ops[i].a, QPoint(660, int((2.0 + 0.2 + i * 0.3) * 600)));
            QVERIFY(!c.ops[i].rotated);
            QCOMPARE(c.ops[i].font.pixelSize(), 100); // 12 pt at 600 dpi, not scaled
        }
        QCOMPARE(c.ops[2].text, QStringLiteral("人"));
    }

    void alignedStrings_data()
    {
        QTest::addColumn<QString>("align");
        QTest::addColumn<double>("scale");
        QTest::newRow("centre") << QStringLiteral("中") << 1.0;
        QTest::newRow("right") << QStringLiteral("右") << 1.0;
        QTest::newRow("right scaled") << QStringLiteral("右") << 1.4;
    }
    // The x of an aligned string is its anchor: the middle of the text for 中, the right end for 右.
    // At 2.0 inches and 600 dpi with no margin, the anchor is pixel 1200.
    void alignedStrings()
    {
        QFETCH(QString, align);
        QFETCH(double, scale);
        RecordingCanvas c;
        PageRenderer r(c, settings(0, 0, 600, 600, scale));
        StringItem s = str(QStringLiteral("第 123456 號"), 2.0, 1.0);
        s.align = align;
        r.drawString(s);
        const Op &op = c.ops.at(0);
        // The shift is the width at the unscaled size times the scale, plus 0.5.
        QFont unscaled = op.font;
        // The logged font already has the scale applied, so the width has to be measured on a copy
        // set back to 11 points, which is 92 pixels at 600 dpi.
        unscaled.setPixelSize(qRound(11 * 600 / 72.0));
        const double shift = QFontMetricsF(unscaled).horizontalAdvance(s.text) * scale + 0.5;
        QCOMPARE(op.a.x(), int(1200 - (align == QStringLiteral("中") ? shift / 2 : shift)));
        // The end of the text can be checked against the anchor only at scale 1.0. At 1.4 the
        // shift is the width at 92 pixels times 1.4, as if for a font of 128.8 pixels, while the
        // text is drawn at 125, so the two widths differ.
        if (scale == 1.0) {
            const double w = QFontMetricsF(op.font).horizontalAdvance(s.text);
            const double end = align == QStringLiteral("中") ? op.a.x() + w / 2 : op.a.x() + w;
            // Two pixels of tolerance cover the added 0.5 and the fraction lost when the position
            // is cut to a whole pixel.
            QVERIFY2(qAbs(end - 1200) <= 2, qPrintable(QStringLiteral("ends at %1").arg(end)));
        }
        // The scaled point size is cut to a whole number before it becomes pixels: 11 × 1.4 = 15.4
        // gives 15 points, and 15 × 600 / 72 = 125 pixels.
        QCOMPARE(op.font.pixelSize(), qRound(int(11 * scale) * 600 / 72.0));
    }

    void unknownColourKeepsThePrevious()
    {
        RecordingCanvas c;
        // The colour is state of the renderer, carried from one string to the next, so all four
        // strings must go through the same object. A new renderer would start again at black.
        PageRenderer r(c, settings(0, 0));
        StringItem s = str(QStringLiteral("甲"), 0, 0);
        s.color = 7;
        r.drawString(s); // nothing before: black
        s.color = 1;
        r.drawString(s);
        s.color = 7;
        r.drawString(s);
        s.color = 3;
        r.drawString(s);
        QCOMPARE(c.ops[0].color, QColor(Qt::black));
        QCOMPARE(c.ops[1].color, QColor(255, 0, 0));
        QCOMPARE(c.ops[2].color, QColor(255, 0, 0));
        QCOMPARE(c.ops[3].color, QColor(0, 128, 0));
    }

    void facesAndUnderline()
    {
        RecordingCanvas c;
        PageRenderer r(c, settings(0, 0));
        StringItem s = str(QStringLiteral("甲"), 0, 0);
        s.face = 1;
        s.attr = 1;
        r.drawString(s);
        s.face = 0;
        s.attr = 0;
        r.drawString(s);
        QCOMPARE(c.ops[0].font.family(), faceFamily(1));
        QVERIFY(c.ops[0].font.underline());
        QCOMPARE(c.ops[1].font.family(), faceFamily(0));
        QVERIFY(!c.ops[1].font.underline());
        // Spaced and vertical strings keep the style of the string before them.
        s.attr = 1;
        // This underlined string is operation 2 and sets the style that the spaced string below
        // inherits.
        r.drawString(s);
        StringItem spaced = str(QStringLiteral("12"), 0, 0);
        spaced.pitch = 0.2;
        spaced.attr = 0;
        r.drawString(spaced);
        // Operation 3 is the "1" of the spaced string. It is underlined although its own attr is
        // 0, because the style of the string before it is still in force.
        QVERIFY(c.ops[3].font.underline());
        // Two faces may end up with the same family on a machine that lacks one of the fonts; that
        // passes as long as the substitution is reported.
        QVERIFY(faceFamily(0) != faceFamily(1) || !substitutedFaces().isEmpty());
    }

    void repeatedLines_data()
    {
        QTest::addColumn<double>("x2");
        QTest::addColumn<double>("y2");
        QTest::addColumn<QList<QLine>>("expected");
        // (1,1)-(3,1), 3 rows 0.25 apart: moved down.
        QTest::newRow("horizontal") << 3.0 << 1.0
                                    << QList<QLine>{QLine(600, 600, 1800, 600), QLine(600, 750, 1800, 750), QLine(600, 900, 1800, 900)};
        // (1,1)-(1,2): vertical, moved right.
        QTest::newRow("vertical") << 1.0 << 2.0
                                  << QList<QLine>{QLine(600, 600, 600, 1200), QLine(750, 600, 750, 1200), QLine(900, 600, 900, 1200)};
    }
    // The direction of the line decides where its repeats go: a horizontal one is copied
    // downwards, a vertical one to the right. The step is 0.25 × 600 = 150 pixels.
    void repeatedLines()
    {
        QFETCH(double, x2);
        QFETCH(double, y2);
        QFETCH(QList<QLine>, expected);
        RecordingCanvas c;
        PageRenderer r(c, settings(0, 0));
        LineItem l;
        l.x1 = 1;
        l.y1 = 1;
        l.x2 = x2;
        l.y2 = y2;
        // The count includes the first line, so 3 gives three drawn lines and not four.
        l.repeat = 3;
        l.gap = 0.25;
        l.width = 2.6;
        r.drawLine(l);
        QCOMPARE(c.ops.size(), size_t(expected.size()));
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(QLine(c.ops[i].a, c.ops[i].b), expected[i]);
            // A width of 2.6 becomes a pen of 3 pixels; it is not cut down to 2.
            QCOMPARE(c.ops[i].pen.width(), 3);
        }
    }

    void lineStylesAndMargins()
    {
        RecordingCanvas c;
        PageRenderer r(c, settings(0.1, 0.2));
        LineItem l;
        l.x1 = 1;
        l.y1 = 1;
        l.x2 = 2;
        l.y2 = 1;
        l.repeat = 0; // below 2: one line
        l.style = 5;  // none
        r.drawLine(l);
        // Has to be checked before the next drawLine, since the canvas collects the operations of
        // both calls.
        QVERIFY(c.ops.empty());
        l.style = 1;
        r.drawLine(l);
        QCOMPARE(c.ops.size(), size_t(1));
        // Both ends get the margins: x runs from 1.1 × 600 = 660 to 2.1 × 600 = 1260, and y is 1.2
        // × 600 = 720.
        QCOMPARE(QLine(c.ops[0].a, c.ops[0].b), QLine(660, 720, 1260, 720));
        // Qt reports CustomDashLine for a pen with a dash pattern of its own, so style 1 does not
        // map to one of Qt's ready-made dashes.
        QCOMPARE(c.ops[0].pen.style(), Qt::CustomDashLine);
    }

    void barcodeGeometry_data()
    {
        QTest::addColumn<bool>("rotated");
        QTest::newRow("upright") << false;
        QTest::newRow("rotated") << true;
    }
    void barcodeGeometry()
    {
        QFETCH(bool, rotated);
        RecordingCanvas c;
        PageRenderer r(c, settings(0.1, 0.2));
        BarcodeItem b;
        b.data = QStringLiteral("12345678");
        b.x = 1.0;
        b.y = 2.0;
        b.height = 0.4;
        b.module = 0.01; // 6 px at 600 dpi
        b.rotated = rotated;
        r.drawBarcode(b);
        const std::vector<int> e = code128::elements(code128::encode(b.data, 0));
        int modules = 0;
        for (int w : e)
            modules += w;
        // Eight digits need only six symbols because they are packed in pairs: the start, four
        // pairs and the check symbol, 66 modules in all. With the stop that makes 79.
        QCOMPARE(modules, 7 * 11 + 2); // 6 symbols of 11 modules and the 13-module stop
        // The element widths alternate between bar and space and both start and end with a bar.
        // Only bars are drawn: 6 × 6 + 7 = 43 elements give 22 rectangles.
        QCOMPARE(c.ops.size(), (e.size() + 1) / 2);
        const QRect first = c.ops.front().rect, last = c.ops.back().rect;
        if (!rotated) {
            QCOMPARE(first.topLeft(), QPoint(660, 1320));
            QCOMPARE(first.height(), 240);
            // QRect::right() is the last pixel inside the rectangle, hence the + 1. The symbol is
            // 79 × 6 = 474 pixels long and ends at 1134.
            QCOMPARE(last.right() + 1, 660 + modules * 6);
        } else {
            // Across from the top margin, down from the left margin; bars reach to the right.
            QCOMPARE(first.topLeft(), QPoint(720, 1260));
            // Once rotated, the bar height of 0.4 inch lies along x, and the modules add up
            // downwards from 1260 to 1734.
            QCOMPARE(first.width(), 240);
            QCOMPARE(last.bottom() + 1, 1260 + modules * 6);
        }
    }

    void pictureAt360PixelsPerInch()
    {
        RecordingCanvas c;
        PageRenderer r(c, settings(0.1, 0.2));
        r.drawPicture(PictureItem{1, 1.0, 2.0});
        QCOMPARE(c.ops.at(0).rect, QRect(660, 1320, 167, 167)); // 100 px at 360 per inch = 0.278 in
    }
};
VELDRIN_TEST(TestPageRenderer)

// Papers of the report classes.
class TestPaper : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Lengths and widths are in tenths of a millimetre, so 2970 by 2100 is A4. Number 256 is
    // shared by papers of many sizes; for those rows only length and width tell the papers apart.
    void keywords_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("reportClass");
        QTest::addColumn<int>("ems");
        QTest::addColumn<bool>("change");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("scale");
        QTest::newRow("A4") << "A4" << 41 << 2 << true << 9 << 2970 << 2100 << 1.0;
        QTest::newRow("B4") << "B4" << 8 << 2 << true << 12 << 3640 << 2570 << 1.0;
        QTest::newRow("託運單") << "託運單" << 22 << 2 << true << 256 << 1143 << 2300 << 1.0;
        QTest::newRow("國際包裹") << "國際包裹" << 26 << 2 << true << 256 << 1524 << 2400 << 1.0;
        QTest::newRow("兩岸速遞") << "兩岸速遞" << 29 << 2 << true << 256 << 1524 << 2400 << 1.0;
        // The same keyword and class give two papers here: ems 2 takes a length of 1524, ems 1 a
        // length of 1270.
        QTest::newRow("國際快捷 2") << "國際快捷" << 27 << 2 << true << 256 << 1524 << 2300 << 1.0;
        QTest::newRow("國際快捷 1") << "國際快捷" << 27 << 1 << true << 256 << 1270 << 2300 << 1.0;
        QTest::newRow("兩岸小包") << "兩岸小包" << 30 << 2 << true << 256 << 1270 << 2300 << 1.0;
        QTest::newRow("國際e小包") << "國際e小包" << 43 << 2 << true << 256 << 1270 << 1950 << 1.0;
        QTest::newRow("A3") << "A3" << 9 << 2 << true << 8 << 4200 << 2970 << 1.4;
        QTest::newRow("B5") << "B5" << 9 << 2 << true << 13 << 2570 << 1820 << 1.0;
        // For A5 the report class decides: 32 gets length 2100 and width 1480, 33 the same sheet
        // turned, and another class such as 34 leaves the paper as it was.
        QTest::newRow("A5 32") << "A5" << 32 << 2 << true << 256 << 2100 << 1480 << 1.0;
        QTest::newRow("A5 33") << "A5" << 33 << 2 << true << 256 << 1480 << 2100 << 1.0;
        QTest::newRow("A5 other") << "A5" << 34 << 2 << false << 0 << 0 << 0 << 1.0;
        QTest::newRow("中二刀") << "中二刀" << 31 << 2 << true << 132 << 2794 << 2413 << 1.0;
        QTest::newRow("LETTER") << "LETTER" << 9 << 2 << true << 256 << 2794 << 2159 << 1.0;
        QTest::newRow("點陣132") << "點陣132" << 9 << 2 << true << 39 << 2794 << 3778 << 1.2;
        // The paper is the same as for the plain B5 keyword; what the arrow form changes is the
        // font scale, 1.25 instead of 1.0.
        QTest::newRow("A5=>b5") << "A5=>b5" << 9 << 2 << true << 13 << 2570 << 1820 << 1.25;
        QTest::newRow("A5=>A4") << "A5=>A4" << 9 << 2 << true << 9 << 2970 << 2100 << 1.46;
        QTest::newRow("熱感應") << "熱感應" << 35 << 2 << true << 256 << 750 << 1050 << 1.0;
        QTest::newRow("15K") << "15K" << 46 << 2 << true << 256 << 2420 << 1050 << 1.0;
        // The keyword is matched without regard to case, and an empty one falls back to A4.
        QTest::newRow("lower case a4") << "a4" << 9 << 2 << true << 9 << 2970 << 2100 << 1.0;
        QTest::newRow("empty") << "" << 9 << 2 << true << 9 << 2970 << 2100 << 1.0;
    }
    void keywords()
    {
        QFETCH(QString, keyword);
        QFETCH(int, reportClass);
        QFETCH(int, ems);
        QFETCH(bool, change);
        QFETCH(int, number);
        QFETCH(int, length);
        QFETCH(int, width);
        QFETCH(double, scale);
        const PaperChoice c = paperForKeyword(keyword, reportClass, ems);
        QCOMPARE(c.change, change);
        // Compared before the early return, because the font scale counts even when the paper is
        // not changed.
        QCOMPARE(c.fontScale, scale);
        if (!change)
            return;
        QCOMPARE(c.paper.number, number);
        QCOMPARE(c.paper.length, length);
        QCOMPARE(c.paper.width, width);
        // Page sizes are converted between units and may be rounded on the way, so the result may
        // be off by less than 1 mm from the tenths of a millimetre in the table.
        const QSizeF mm = c.paper.pageSize().size(QPageSize::Millimeter);
        QVERIFY2(qAbs(mm.width() - width / 10.0) < 1.0 && qAbs(mm.height() - length / 10.0) < 1.0,
                 qPrintable(QStringLiteral("%1 x %2 mm").arg(mm.width()).arg(mm.height())));
    }
};
VELDRIN_TEST(TestPaper)

// The job model of Tdp: pages, add operations, report classes, rendering once.
class TestPrintJob : public QObject {
    Q_OBJECT
private:
    // Each Tdp made from this prompt must not outlive it. A test that looks at the last message
    // makes a prompt of its own, so that messages from other tests cannot get in.
    ScriptedPrompt prompt;

    // Takes the page number as Tdp counts it, from 1, and subtracts 1 for renderPage, which counts
    // from 0. The result counts the text operations of stored and added strings together.
    static int textOps(const PrintJob &job, int page)
    {
        RecordingCanvas c;
        job.renderPage(page - 1, c);
        return int(c.of(Op::Text).size());
    }

private Q_SLOTS:
    // The argument asks to stay on the current page. It is honoured only if there is a page: on an
    // empty job StartPage(true) still opens page 1.
    void pagesAndStay()
    {
        Tdp tdp(prompt);
        tdp.StartPage(true); // no page yet: one is opened
        QCOMPARE(tdp.PageCount, 1);
        QCOMPARE(tdp.CurrentPage, 1);
        tdp.StartPage(true);
        QCOMPARE(tdp.PageCount, 1);
        tdp.StartPage(false);
        QCOMPARE(tdp.PageCount, 2);
        QCOMPARE(tdp.CurrentPage, 2);
    }

    void addOperationsStoreTheCurrentSettings()
    {
        Tdp tdp(prompt);
        tdp.StartPage(false);
        // These settings must be made before the Add calls, which copy them into each item as it
        // is added.
        tdp.FontSize = 14;
        tdp.FontKind = 1;
        tdp.FontColor = 2;
        tdp.AddText(QStringLiteral("甲"), 1, 2);
        tdp.AddRotatedText(QStringLiteral("乙"), 1, 2);
        tdp.AddSpacedText(QStringLiteral("123"), true, 1, 2, 0.1f);
        tdp.AddAlignedText(QStringLiteral("丙"), QStringLiteral("右"), 1, 2);
        tdp.AddLine(3, 1, 0, 0, 1, 0);
        tdp.AddBarcode(QStringLiteral("A1"), 0, 0, 0.3, 0.012, 1);
        tdp.AddRotatedBarcode(QStringLiteral("1234"), 0, 0, 0.3, 0.012);
        tdp.AddPicture(1, 1);
        const auto &s = tdp.strings();
        QCOMPARE(s.size(), size_t(4));
        for (const StringItem &i : s) {
            QCOMPARE(i.page, 1);
            QCOMPARE(i.size, 14);
            QCOMPARE(i.color, 2);
        }
        QCOMPARE(s[0].face, 1);
        QVERIFY(s[1].rotated);
        QCOMPARE(s[2].face, 0); // spaced strings do not store the face
        QVERIFY(s[2].vertical);
        QCOMPARE(s[2].pitch, double(0.1f)); // single precision, as stored
        QCOMPARE(s[3].align, QStringLiteral("右"));
        QCOMPARE(tdp.lines().at(0).width, 3.0);
        QCOMPARE(tdp.lines().at(0).style, 1);
        QCOMPARE(tdp.barcodes().at(0).kind, 1);
        // AddRotatedBarcode has no parameter for the kind; its item is stored with kind 0 and
        // marked as rotated.
        QCOMPARE(tdp.barcodes().at(1).kind, 0);
        QVERIFY(tdp.barcodes().at(1).rotated);
        QCOMPARE(tdp.pictures().size(), size_t(1));
        tdp.ClearJob();
        QVERIFY(tdp.strings().empty() && tdp.lines().empty() && tdp.barcodes().empty() && tdp.pictures().empty());
    }

    void clearJobEmptiesTheScratchTable()
    {
        Database scratch = Database::open(QStringLiteral(":memory:"), Database::Mode::Create);
        executeScript(scratch, QString::fromUtf8(dataFile(QStringLiteral("schema/report_scratch.sql"))));
        scratch.exec(QStringLiteral("insert into 報表暫存檔 (A001) values ('x')"));
        Tdp tdp(prompt);
        // Both databases are handed over to Tdp. The moved scratch object must not be used
        // afterwards; the table is read back through scratchDatabase().
        tdp.OpenLayouts(layoutDatabase(), std::move(scratch));
        tdp.ClearJob();
        QCOMPARE(tdp.scratchDatabase().scalar(QStringLiteral("select count(*) from 報表暫存檔")).toInt(), 0);
    }

    void unknownClassIsReported()
    {
        ScriptedPrompt p;
        Tdp tdp(p);
        tdp.OpenLayouts(layoutDatabase());
        FakeOutput out;
        tdp.setOutput(&out);
        // A valid class has to be selected first, so that there are margins which the failed
        // PrintReport could disturb.
        QVERIFY(tdp.SelectReportClass(90));
        tdp.StartPage(false);
        tdp.AddText(QStringLiteral("甲"), 1, 1);
        // No layout exists for class 999: PrintReport shows a message, returns false and sends
        // nothing to the output.
        QVERIFY(!tdp.PrintReport(999));
        QCOMPARE(p.lastMessage(), QStringLiteral("報表種類有誤"));
        QCOMPARE(tdp.selectedClass(), 90); // margins of the previous class stay
        QCOMPARE(tdp.leftMargin(), 0.1);
        QVERIFY(out.ranges.empty());
    }

    void fontScaleFollowsThePaper()
    {
        Tdp tdp(prompt);
        Database db = layoutDatabase();
        // Classes have to be added before OpenLayouts, because the database is moved into Tdp
        // there.
        addReportClass(db, 91, QStringLiteral("A3"));
        addReportClass(db, 92, QStringLiteral("A5"));
        tdp.OpenLayouts(std::move(db));
        QVERIFY(tdp.SelectReportClass(91));
        QCOMPARE(tdp.FontScale, 1.4);
        QCOMPARE(tdp.paper().number, 8);
        // An A5 class other than 32/33 keeps the paper of the last job but
        // not its font scale.
        QVERIFY(tdp.SelectReportClass(92));
        QCOMPARE(tdp.paper().number, 8);
        QCOMPARE(tdp.FontScale, 1.0);
        QVERIFY(tdp.SelectReportClass(91));
        // A4 after A3: strings are no longer drawn 1.4 times larger.
        QVERIFY(tdp.SelectReportClass(41));
        QCOMPARE(tdp.FontScale, 1.0);
        QCOMPARE(tdp.paper().number, 9);
        tdp.StartPage(false);
        tdp.AddText(QStringLiteral("甲"), 1, 1);
        QVERIFY(tdp.prepareJob(41));
        RecordingCanvas c;
        tdp.job().renderPage(0, c);
        // The added string is the last text drawn, since stored strings of the class come before
        // those of the page. Its font is 92 pixels; with a leftover scale of 1.4 it would be 125.
        QCOMPARE(c.of(Op::Text).back().font.pixelSize(), qRound(11 * 600 / 72.0));
    }

    void resolutionComesFromTheOutput()
    {
        Tdp tdp(prompt);
        tdp.OpenLayouts(layoutDatabase());
        FakeOutput out(300, 600);
        tdp.setOutput(&out);
        QVERIFY(tdp.SelectReportClass(35));
        QCOMPARE(tdp.dpiX(), 300.0);
        QCOMPARE(tdp.dpiY(), 600.0);
        // Selecting a class also passes its paper on to the output, here the one class 35 uses.
        QCOMPARE(out.paper.length, 750);
        QCOMPARE(out.paper.width, 1050);
    }

    void drawingOrder()
    {
        Tdp tdp(prompt);
        Database db = layoutDatabase();
        addReportClass(db, 93, QStringLiteral("A4"));
        db.exec(QStringLiteral("insert into x_ReportString (Class, 序號, 橫向座標, 縱向座標, 字串, 字體大小) values (93, 'A001', 1, 1, '版面', 10)"));
        db.exec(QStringLiteral("insert into x_ReportLine (Class, 序號, StartX, StartY, EndX, EndY, 線條大小) values (93, 'B001', 0, 0, 1, 0, 1)"));
        tdp.OpenLayouts(std::move(db));
        tdp.StartPage(false);
        // The items are added in an order quite unlike the expected one, so the result can only
        // come from the renderer's own order: pictures, strings, lines, barcodes, with stored
        // strings and lines ahead of those added to the page.
        tdp.AddBarcode(QStringLiteral("12"), 0, 0, 0.2, 0.01, 0);
        tdp.AddLine(1, 0, 0, 1, 1, 1);
        tdp.AddText(QStringLiteral("頁"), 2, 2);
        tdp.AddPicture(3, 3);
        QVERIFY(tdp.prepareJob(93));
        RecordingCanvas c;
        tdp.job().renderPage(0, c);
        QStringList order;
        for (const Op &o : c.ops) {
            // Lines are told apart by their starting y: the stored one begins at 0, the added one
            // at 1 inch, which is 600 pixels.
            QString k = o.kind == Op::Text ? o.text : o.kind == Op::Line ? QStringLiteral("line%1").arg(o.a.y())
                      : o.kind == Op::Bar ? QStringLiteral("bar") : QStringLiteral("picture");
            // Neighbouring equal entries are merged, because one barcode logs a separate operation
            // for each of its bars.
            if (order.isEmpty() || order.back() != k)
                order << k;
        }
        QCOMPARE(order, (QStringList{QStringLiteral("picture"), QStringLiteral("版面"), QStringLiteral("頁"),
                                     QStringLiteral("line0"), QStringLiteral("line600"), QStringLiteral("bar")}));
    }

    void eightLabelsCarryTheirOwnFrame()
    {
        Tdp tdp(prompt);
        Database db = layoutDatabase();
        db.exec(QStringLiteral("insert into x_ReportString (Class, 序號, 橫向座標, 縱向座標, 字串, 字體大小, 旋轉) values (34, 'Z001', 0.5, 0.5, '旋轉', 10, 1)"));
        tdp.OpenLayouts(std::move(db));
        QVERIFY(tdp.SelectReportClass(34));
        // The counts can be taken only now, since selecting the class is what loads its stored
        // rows.
        const size_t storedStrings = tdp.layoutStrings().size();
        const size_t storedLines = tdp.layoutLines().size();
        QVERIFY(storedLines > 0);
        tdp.StartPage(false);
        // Two columns and four rows of an A4 sheet: 4.134 inches is 105 mm, half the width, and
        // 2.92325 inches is 74.25 mm, a quarter of the height.
        const double xs[] = {0, 4.134}, ys[] = {0, 2.92325, 5.8465, 8.76975};
        for (double y : ys)
            for (double x : xs) {
                tdp.CopyLayoutLines(x, y);
                tdp.CopyLayoutStrings(x, y);
            }
        QCOMPARE(tdp.lines().size(), 8 * storedLines);
        QCOMPARE(tdp.strings().size(), 8 * storedStrings);
        const LineItem &stored = tdp.layoutLines().front();
        // The first line of the eighth label. The inner loop runs over x, so the last label has
        // the offsets 4.134 and 8.76975.
        const LineItem &copy = tdp.lines().at(7 * storedLines);
        QCOMPARE(copy.x1, stored.x1 + 4.134);
        QCOMPARE(copy.y2, stored.y2 + 8.76975);
        // Copied lines keep their sequence key, whereas copied strings lose theirs, as checked
        // below.
        QCOMPARE(copy.seq, stored.seq);
        QCOMPARE(copy.repeat, stored.repeat);
        for (const StringItem &s : tdp.strings()) {
            QVERIFY(!s.rotated); // copied strings are upright
            QVERIFY(s.seq.isEmpty());
            QCOMPARE(s.page, 1);
        }
        // Class 34 does not draw its stored rows a second time.
        QVERIFY(tdp.prepareJob(34));
        RecordingCanvas c;
        tdp.job().renderPage(0, c);
        // At least, not exactly: a line item with a repeat count logs several operations.
        QCOMPARE(c.of(Op::Line).size() >= 8 * storedLines, true);
        int texts = 0;
        for (const Op &o : c.of(Op::Text))
            texts += o.text == QStringLiteral("旋轉");
        // One for each label. If the class drew its stored rows as well, the count would be 9.
        QCOMPARE(texts, 8);
    }

    void storedFrameOnEveryPage()
    {
        Tdp tdp(prompt);
        tdp.OpenLayouts(layoutDatabase());
        FakeOutput out;
        tdp.setOutput(&out);
        tdp.ClearJob();
        // StartPage counts on from these two values, so they start at 0 for the three records to
        // become pages 1 to 3.
        tdp.CurrentPage = 0;
        tdp.PageCount = 0;
        for (int r = 0; r < 3; ++r) {
            tdp.StartPage(false);
            tdp.AddText(QStringLiteral("記錄%1").arg(r), 1, 1);
        }
        QVERIFY(tdp.SelectReportClass(22));
        const int stored = int(tdp.layoutStrings().size());
        QVERIFY(stored > 0);
        QVERIFY(tdp.prepareJob(22));
        for (int p = 1; p <= 3; ++p)
            QCOMPARE(textOps(tdp.job(), p), stored + 1);
        QVERIFY(tdp.PrintReport(22));
        // PrintReport lays the job out anew, replacing the one from prepareJob: 3 pages, not 6.
        QCOMPARE(tdp.job().pageCount(), 3);
        QCOMPARE(out.sheets, 3);
    }

    void printDialogAndPreview()
    {
        Tdp tdp(prompt);
        tdp.OpenLayouts(layoutDatabase());
        FakeOutput out;
        tdp.setOutput(&out);
        for (int p = 0; p < 5; ++p)
            tdp.StartPage(false);

        // Cancelled dialog: nothing rendered, nothing printed.
        tdp.PrintDialog = [](int) { return std::optional<PageRange>(); };
        // The dialog comes before the layout: without a range PrintReport returns false and the
        // job has no pages.
        QVERIFY(!tdp.PrintReport(41));
        QCOMPARE(tdp.job().pageCount(), 0);
        QVERIFY(out.ranges.empty());

        // Preview closed without printing: nothing printed, and PrintReport
        // says so (the caller keeps the print marks).
        int previews = 0;
        tdp.ShowPreview = [&](Tdp &t) {
            ++previews;
            QCOMPARE(t.job().pageCount(), 5);
        };
        tdp.Preview = true;
        QVERIFY(!tdp.PrintReport(41));
        QCOMPARE(previews, 1);
        QVERIFY(out.ranges.empty());

        // Printing from the preview prints the chosen range of the same
        // prepared job, and PrintReport then reports the job as printed.
        int jobShown = 0;
        tdp.PrintDialog = [](int n) {
            // With five pages this is the range 2 to 3, so two sheets are expected. qMin keeps the
            // end inside a shorter job.
            return std::optional<PageRange>(PageRange{2, qMin(3, n)});
        };
        tdp.ShowPreview = [&](Tdp &t) {
            ++previews;
            jobShown = t.job().serial();
            QVERIFY(t.printFromPreview());
        };
        QVERIFY(tdp.PrintReport(41));
        QCOMPARE(previews, 2);
        QCOMPARE(out.sheets, 2);
        // Equal serials show that the output received the very job the preview displayed, not one
        // laid out again for printing.
        QCOMPARE(out.jobSerial, jobShown);

        // A preview whose print dialog is cancelled has printed nothing.
        tdp.ShowPreview = [&](Tdp &t) {
            ++previews;
            QVERIFY(!t.printFromPreview());
        };
        tdp.PrintDialog = [](int) { return std::optional<PageRange>(); };
        QVERIFY(!tdp.PrintReport(41));
        // Still the two sheets from the printing before; the counter has not been reset yet.
        QCOMPARE(out.sheets, 2);

        // Direct printing with the chosen range.
        tdp.PrintDialog = [](int n) {
            return std::optional<PageRange>(PageRange{2, qMin(3, n)});
        };
        tdp.Preview = false;
        out.sheets = 0;
        QVERIFY(tdp.PrintReport(41));
        // Earlier ranges are still in the list, so the newest is read from its end.
        QCOMPARE(out.ranges.back(), std::make_pair(2, 3));
        // Unchanged from before: with Preview off, the ShowPreview callback is not called even
        // though it is still set.
        QCOMPARE(previews, 3);
    }

    void emptyJob()
    {
        Tdp tdp(prompt);
        tdp.OpenLayouts(layoutDatabase());
        FakeOutput out;
        tdp.setOutput(&out);
        // A job without pages counts as printed: the output is called once and writes no sheet. No
        // print dialog is set here, so no range is asked for.
        QVERIFY(tdp.PrintReport(41));
        QCOMPARE(tdp.job().pageCount(), 0);
        QCOMPARE(out.ranges.size(), size_t(1));
        QCOMPARE(out.sheets, 0);
    }

    // A page laid out for a 300-dpi output draws at any resolution: a bar
    // lands on the same inch at 300, 150 and 600 dpi.
    void replayKeepsInches_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::newRow("same") << 300.0;
        QTest::newRow("half") << 150.0;
        QTest::newRow("double") << 600.0;
    }
    // The job is laid out once at 300 dpi and drawn at the resolution of the row, so all probes
    // below are given in inches.
    void replayKeepsInches()
    {
        QFETCH(double, dpi);
        Tdp tdp(prompt);
        tdp.OpenLayouts(layoutDatabase());
        FakeOutput out(300, 300);
        tdp.setOutput(&out);
        tdp.StartPage(false);
        tdp.AddLine(4, 0, 1.0, 2.0, 3.0, 2.0);
        tdp.FontSize = 20;
        tdp.AddText(QStringLiteral("■"), 4.0, 4.0);
        QVERIFY(tdp.prepareJob(41));
        const QImage img = pageImage(tdp.job(), 0, dpi);
        // The paper is 2100 tenths of a millimetre wide and an inch has 254 of them: at 300 dpi
        // that is 2480.3, rounded up to 2481 pixels.
        QCOMPARE(img.width(), int(std::ceil(2100 / 254.0 * dpi)));
        auto dark = [&](double xin, double yin) { return qGray(img.pixel(int(xin * dpi), int(yin * dpi))) < 128; };
        // Three probes around a line from (1, 2) to (3, 2): its middle is dark, while a point 0.1
        // inch below it and one 0.2 inch past its end are not.
        QVERIFY(dark(2.0, 2.0));
        QVERIFY(!dark(2.0, 2.1));
        QVERIFY(!dark(3.2, 2.0));
        // The square glyph starts just right of and below (4, 4).
        bool ink = false;
        // The area searched is 0.3 inch square, just over the 20 points of the font, which are
        // 0.28 inch. Any dark pixel will do, since the exact place of the ink depends on the font.
        for (int y = int(4.0 * dpi); y < int(4.3 * dpi) && !ink; ++y)
            for (int x = int(4.0 * dpi); x < int(4.3 * dpi) && !ink; ++x)
                ink = qGray(img.pixel(x, y)) < 128;
        QVERIFY(ink);
        QVERIFY(!dark(3.9, 3.9));
    }
};
VELDRIN_TEST(TestPrintJob)

#include "test_print_engine.moc"
