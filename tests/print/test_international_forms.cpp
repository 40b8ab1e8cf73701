#include "support/test_main.h"

#include "core/common/prompt.h"
#include "core/print/dispatch/print_dispatch.h"
#include "core/print/layouts/domestic_common.h"
#include "core/print/layouts/form_texts.h"
#include "core/print/layouts/international_forms.h"
#include "core/print/text/text_wrap.h"
#include "dispatch_fixtures.h"
#include "form_fixtures.h"
#include "print_fixtures.h"

#include <QTest>

using namespace veldrin;
using namespace veldrin::print;
using namespace veldrin::print::testing;

namespace {

bool near(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

struct Layout {
    ScriptedPrompt prompt;
    Tdp dp{prompt};
    Posting posting;
    SenderRecord sender = formSender();
    PrintSettings settings;

    explicit Layout(int mailClass) : posting(internationalPosting(mailClass)) { settings.printDate = true; }
    Tdp &run(LayoutFn fn)
    {
        dp.ClearJob();
        dp.CurrentPage = 0;
        dp.PageCount = 1;
        fn(dp, LayoutRecord{posting, sender, settings}, 0);
        return dp;
    }
};

QList<QPointF> ticks(const Tdp &dp)
{
    QList<QPointF> out;
    for (const StringItem &s : dp.strings())
        if (s.text == QStringLiteral("ˇ"))
            out << QPointF(s.x, s.y);
    return out;
}

} // namespace

class TestInternationalForms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Weight text: two decimals, halves away from zero as the number was
    // typed, no trailing zeros.
    void weightText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.005") << 1.005 << QStringLiteral("1.01");
        QTest::newRow("1.255") << 1.255 << QStringLiteral("1.26");
        QTest::newRow("0.125") << 0.125 << QStringLiteral("0.13");
        QTest::newRow("-1.005") << -1.005 << QStringLiteral("-1.01");
        QTest::newRow("1.004") << 1.004 << QStringLiteral("1");
        QTest::newRow("2.50") << 2.50 << QStringLiteral("2.5");
        QTest::newRow("3") << 3.0 << QStringLiteral("3");
        QTest::newRow("0") << 0.0 << QStringLiteral("0");
    }
    void weightText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(forms::weightText(value), text);
    }

    void valueText()
    {
        QCOMPARE(forms::valueText(12345), QStringLiteral("12,345"));
        QCOMPARE(forms::valueText(999), QStringLiteral("999"));
        QCOMPARE(forms::valueText(1234567), QStringLiteral("1,234,567"));
    }

    // 國際包裹: the transport tick moves 1.22 inch per sub-class; the
    // contents row and the content-kind ticks by edition.
    void parcelTransportTick_data()
    {
        QTest::addColumn<int>("subClass");
        QTest::addColumn<double>("x");
        QTest::newRow("航空") << 0 << 4.23;
        QTest::newRow("水陸") << 1 << 5.45;
        QTest::newRow("陸空") << 2 << 6.67;
    }
    void parcelTransportTick()
    {
        QFETCH(int, subClass);
        QFETCH(double, x);
        Layout l(7);
        l.posting.subClass = subClass;
        const QList<QPointF> t = ticks(l.run(internationalParcelForm));
        QCOMPARE(t.size(), 1);
        QVERIFY(near(t[0].x(), x) && near(t[0].y(), 1.3));
    }

    void parcelEditions_data()
    {
        QTest::addColumn<bool>("newEdition");
        QTest::addColumn<double>("rowY");
        QTest::addColumn<QPointF>("documents");
        QTest::addColumn<QPointF>("returned");
        QTest::newRow("107.09") << true << 2.7 << QPointF(0.8, 3.0) << QPointF(2.1, 3.0);
        QTest::newRow("old") << false << 2.85 << QPointF(0.17, 3.25) << QPointF(-1, -1);
    }
    void parcelEditions()
    {
        QFETCH(bool, newEdition);
        QFETCH(double, rowY);
        QFETCH(QPointF, documents);
        QFETCH(QPointF, returned);
        Layout l(7);
        l.settings.newPostalParcel = newEdition;
        l.posting.subClass = 5; // no transport tick
        l.posting.documents = true;
        l.posting.returned = true;
        const Tdp &dp = l.run(internationalParcelForm);
        QCOMPARE(itemAt(dp, 2.6, rowY)->text, QStringLiteral("2"));
        QCOMPARE(itemAt(dp, 4.6, rowY)->text, QStringLiteral("1,500"));
        QCOMPARE(itemAt(dp, 3.47, rowY)->text, QStringLiteral("Taiwan"));
        QCOMPARE(itemAt(dp, 5.3, 2.85)->text, QStringLiteral("1.26"));
        QList<QPointF> expected{documents};
        if (returned.x() >= 0)
            expected << returned;
        QCOMPARE(ticks(dp), expected);
        // From the recipient on, everything is blue; the sender is black.
        QCOMPARE(itemWithText(dp, formSender().companyName)->color, 0);
        QCOMPARE(itemWithText(dp, QStringLiteral("Hans Müller"))->color, 2);
        QCOMPARE(itemWithText(dp, QStringLiteral("台北郵局"))->color, 2);
        QCOMPARE(itemAt(dp, 1.48, 2.33)->text, QStringLiteral("GERMANY 德國"));
    }

    // The insured value: "0" is printed as stored, without words; an empty
    // field prints nothing; an amount prints in words beside it.
    void parcelInsuredValue_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("words");
        QTest::newRow("0") << true << qint64(0) << QStringLiteral("0") << QString();
        QTest::newRow("empty") << false << qint64(0) << QString() << QString();
        QTest::newRow("12345") << true << qint64(12345) << QStringLiteral("12345") << QStringLiteral("壹萬貳仟參佰肆拾伍元整");
    }
    void parcelInsuredValue()
    {
        QFETCH(bool, stored);
        QFETCH(qint64, value);
        QFETCH(QString, box);
        QFETCH(QString, words);
        Layout l(7);
        l.posting.hasInsuredValue = stored;
        l.posting.insuredValue = value;
        l.posting.insured = value > 0;
        const Tdp &dp = l.run(internationalParcelForm);
        const auto b = itemAt(dp, 6.1, 1.9);
        QCOMPARE(b ? b->text : QString(), box);
        const auto w = itemAt(dp, 4.85, 1.9);
        QCOMPARE(w ? w->text : QString(), words);
        if (w) // the words end before the amount starts
            QVERIFY(4.85 + printedWidth(w->text, w->size) / WrapReferenceDpi < 6.1 - printedWidth(box, 10) / WrapReferenceDpi / 2);
        QCOMPARE(bool(itemAt(dp, 4.21, 1.66)), value > 0);
    }

    // 國際快捷, edition 2: four contents lines and the total value of all
    // contents; a fifth row shares the fourth line, summed, so the form
    // declares everything; the face of the next job is 標楷體 again.
    void expressFourRows()
    {
        Layout l(8);
        l.settings.newPostalEMSType = 2;
        l.posting.contentRows.clear();
        for (int i = 0; i < 5; ++i)
            l.posting.contentRows.push_back({QStringLiteral("Item %1").arg(i + 1), i + 1, 0.5, 100 * (i + 1), QStringLiteral("Taiwan"),
                                             QStringLiteral("0000.%1").arg(i)});
        Tdp &dp = l.run(internationalExpressForm);
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(itemAt(dp, -0.15, 3.26 + 0.23 * r)->text, QStringLiteral("Item %1").arg(r + 1));
            QCOMPARE(itemAt(dp, 3.4, 3.26 + 0.23 * r)->text, QString::number(100 * (r + 1)));
            QCOMPARE(itemAt(dp, 3.4, 3.26 + 0.23 * r)->face, 1);
        }
        const double y4 = 3.26 + 0.23 * 3;
        QCOMPARE(itemAt(dp, -0.15, y4)->text, QStringLiteral("Item 4, Item 5"));
        QCOMPARE(itemAt(dp, 2.21, y4)->text, QStringLiteral("9"));
        QCOMPARE(itemAt(dp, 2.8, y4)->text, QStringLiteral("1"));
        QCOMPARE(itemAt(dp, 3.4, y4)->text, QStringLiteral("900"));
        QCOMPARE(itemAt(dp, 4.77, y4)->text, QStringLiteral("Taiwan")); // the same origin
        QVERIFY(!itemAt(dp, 3.97, y4));                                  // tariff numbers differ
        QCOMPARE(itemAt(dp, 1.43, 4.15)->text, QStringLiteral("1500"));
        QCOMPARE(dp.FontKind, 0);

        // A domestic note laid out next is drawn in face 0.
        Posting domestic = goodPosting(0);
        fivePartNote(dp, LayoutRecord{domestic, l.sender, l.settings}, 0);
        QCOMPARE(itemWithText(dp, domestic.name)->face, 0);
    }

    // 國際快捷 editions: where the recipient's country, postal code and the
    // insured tick go.
    void expressEditions_data()
    {
        QTest::addColumn<int>("emsType");
        QTest::addColumn<QPointF>("country");
        QTest::addColumn<QPointF>("zip");
        QTest::addColumn<QPointF>("insuredTick");
        QTest::addColumn<double>("nameX");
        QTest::newRow("105.05") << 0 << QPointF(4.6, 2.3) << QPointF(4.41, 2.5) << QPointF(5.84, 2.8) << 3.8;
        QTest::newRow("108.03") << 1 << QPointF(4.7, 2.1) << QPointF(4.5, 2.35) << QPointF(5.84, 2.65) << 3.8;
        QTest::newRow("111.07") << 2 << QPointF(4.3, 2.13) << QPointF(4.1, 2.35) << QPointF(-1, -1) << 3.4;
        QTest::newRow("unknown value prints 111.07") << 7 << QPointF(4.3, 2.13) << QPointF(4.1, 2.35) << QPointF(-1, -1) << 3.4;
    }
    void expressEditions()
    {
        QFETCH(int, emsType);
        QFETCH(QPointF, country);
        QFETCH(QPointF, zip);
        QFETCH(QPointF, insuredTick);
        QFETCH(double, nameX);
        Layout l(8);
        l.settings.newPostalEMSType = emsType;
        l.posting.insured = true;
        const Tdp &dp = l.run(internationalExpressForm);
        QCOMPARE(itemAt(dp, country.x(), country.y())->text, QStringLiteral("GERMANY 德國"));
        QCOMPARE(itemAt(dp, zip.x(), zip.y())->text, QStringLiteral("80331"));
        QCOMPARE(itemAt(dp, nameX, 1.25)->text, QStringLiteral("Hans Müller"));
        QCOMPARE(itemAt(dp, nameX, 1.25)->face, 1);
        QCOMPARE(ticks(dp).contains(insuredTick), insuredTick.x() >= 0);
        // The address's first line is one pitch plus 0.05 under the name.
        QCOMPARE(itemAt(dp, nameX, 1.47)->text, QStringLiteral("Königstraße 25, 80331 München"));
    }

    // 兩岸速遞: insurance block of the new edition; the old edition's volume
    // and chargeable weight.
    void crossStraitExpress_data()
    {
        QTest::addColumn<bool>("newEdition");
        QTest::addColumn<bool>("insured");
        QTest::addColumn<QList<QPointF>>("tickList");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("chargeable");
        QTest::newRow("new, insured") << true << true << QList<QPointF>{{6.63, 2.15}} << QStringLiteral("5000") << QString();
        QTest::newRow("new, not insured") << true << false << QList<QPointF>{{6.98, 2.15}} << QString() << QString();
        QTest::newRow("old") << false << true << QList<QPointF>{} << QString() << QStringLiteral("1.255");
    }
    void crossStraitExpress()
    {
        QFETCH(bool, newEdition);
        QFETCH(bool, insured);
        QFETCH(QList<QPointF>, tickList);
        QFETCH(QString, amount);
        QFETCH(QString, chargeable);
        Layout l(9);
        l.settings.crossStraitNewForm = newEdition;
        l.posting.insured = insured;
        l.posting.hasInsuredValue = true;
        l.posting.insuredValue = insured ? 5000 : 0;
        const Tdp &dp = l.run(crossStraitExpressForm);
        QCOMPARE(ticks(dp), tickList);
        const auto a = itemAt(dp, 6.6, 2.68);
        QCOMPARE(a ? a->text : QString(), amount);
        const auto c = itemAt(dp, 6.6, 2.8);
        QCOMPARE(c ? c->text : QString(), chargeable);
        QCOMPARE(bool(itemAt(dp, 6.5, 2.3)), !newEdition); // 30 × 20 × 10
        if (!newEdition)
            QCOMPARE(itemAt(dp, 6.5, 2.3)->text, QStringLiteral("6000"));
    }

    // The chargeable weight of the old 兩岸速遞 edition: the volumetric
    // weight when it is the larger in whole kilograms.
    void crossStraitChargeable_data()
    {
        QTest::addColumn<double>("actual");
        QTest::addColumn<double>("volumetric");
        QTest::addColumn<bool>("rows");
        QTest::addColumn<QString>("printed");
        QTest::newRow("volume larger") << 1.2 << 2.604 << true << QStringLiteral("2.604");
        QTest::newRow("same whole kilograms") << 2.6 << 2.604 << true << QStringLiteral("2.6");
        QTest::newRow("actual larger") << 5.0 << 2.604 << true << QStringLiteral("5");
        QTest::newRow("no contents row") << 0.0 << 2.604 << false << QStringLiteral("2.604");
    }
    void crossStraitChargeable()
    {
        QFETCH(double, actual);
        QFETCH(double, volumetric);
        QFETCH(bool, rows);
        QFETCH(QString, printed);
        Layout l(9);
        l.settings.crossStraitNewForm = false;
        l.posting.volumetricWeight = volumetric;
        if (rows)
            l.posting.contentRows.front().weight = actual;
        else
            l.posting.contentRows.clear();
        QCOMPARE(itemAt(l.run(crossStraitExpressForm), 6.6, 2.8)->text, printed);
    }

    // The sender's name on 兩岸速遞, by line break and code page 950 length.
    void crossStraitSenderName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("lines"); // text@y@size
        QTest::newRow("short") << QStringLiteral("晨光文具行") << QStringList{QStringLiteral("晨光文具行@1.2@15")};
        QTest::newRow("longer than 29 bytes") << QStringLiteral("晨光文具行股份有限公司台北分公司")
                                              << QStringList{QStringLiteral("晨光文具行股份有限公司台北分公司@1.2@12")};
        QTest::newRow("break, nothing after") << QStringLiteral("晨光文具行\r\n") << QStringList{QStringLiteral("晨光文具行@1.2@14")};
        QTest::newRow("two parts") << QStringLiteral("晨光文具行\r\n業務部")
                                   << QStringList{QStringLiteral("晨光文具行@0.95@14"), QStringLiteral("業務部@1.2@14")};
        QTest::newRow("long second part") << QStringLiteral("晨光\r\nMorning Light Stationery Co Ltd")
                                          << QStringList{QStringLiteral("晨光@0.95@14"), QStringLiteral("Morning Light Stationery Co Ltd@1.2@12")};
    }
    void crossStraitSenderName()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, lines);
        QStringList got;
        for (const intl::NameLine &l : intl::crossStraitSenderName(name))
            got << QStringLiteral("%1@%2@%3").arg(l.text).arg(l.y).arg(l.size);
        QCOMPARE(got, lines);
    }

    // 兩岸速遞: the sender's lines keep their sizes while they fit and end
    // before the recipient's column when they would not.
    void crossStraitSenderFitsItsColumn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("addressSize");
        QTest::newRow("short") << QStringLiteral("晨光文具行") << QStringLiteral("臺北市大安區復興南路390號") << 15;
        QTest::newRow("18 double-byte characters")
            << QStringLiteral("晨光文具行股份有限公司臺北市大安區復興南路分公司業務部")
            << QStringLiteral("臺中市西屯區臺灣大道三段九十九號惠中樓五樓之一") << 0;
    }
    void crossStraitSenderFitsItsColumn()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(int, addressSize);
        Layout l(9);
        l.sender.companyName = name;
        l.sender.address = address;
        const Tdp &dp = l.run(crossStraitExpressForm);
        QStringList lines;
        SplitAnsi(lines, address, 36);
        for (int i = 0; i < lines.size(); ++i) {
            const auto item = itemAt(dp, 0.45, 1.6 + 0.3 * i);
            QVERIFY(item);
            QCOMPARE(item->text, lines.at(i));
            if (addressSize)
                QCOMPARE(item->size, addressSize);
        }
        for (const StringItem &s : dp.strings())
            if (near(s.x, 0.45))
                QVERIFY2(0.45 + printedWidth(s.text, s.size) / WrapReferenceDpi <= intl::CrossStraitSenderRight, qPrintable(s.text));
    }

    // 兩岸小包: an address of seven lines or more prints its first six;
    // 文件 ticks the form's first box ("Gift 禮品").
    void crossStraitPacket()
    {
        Layout l(10);
        l.posting.address = QString(130, u'路') + QStringLiteral("12號");
        l.posting.documents = true;
        const Tdp &dp = l.run(crossStraitPacketForm);
        QStringList lines;
        WrapToPixels6(lines, l.posting.address, intl::FormPrinterDpi);
        QVERIFY(lines.size() >= 7);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(itemAt(dp, 0.25, 1.92 + 0.21 * i)->text, lines.at(i));
        QVERIFY(!itemAt(dp, 0.25, 1.92 + 0.21 * 6));
        QCOMPARE(ticks(dp), (QList<QPointF>{{3.4, 0.6}}));
        QCOMPARE(itemAt(dp, 2.7, 3.05)->text, QStringLiteral("30×20×10÷6000=1"));
    }

    // 國際e小包: the posting date as year/month/day with two-digit month and day.
    void ePacketDate()
    {
        Layout l(11);
        l.posting.postingDate = QDate(2024, 5, 3);
        const Tdp &dp = l.run(internationalEPacketForm);
        const auto d = itemAt(dp, 4.6, 4.45);
        QCOMPARE(d->text, QStringLiteral("2024/05/03"));
        QCOMPARE(d->align, QStringLiteral("左"));
        l.settings.printDate = false;
        QVERIFY(!itemAt(l.run(internationalEPacketForm), 4.6, 4.45));
    }

    // A foreign address in Latin letters breaks between words, accented
    // words included, and a line never ends inside a word.
    void latinAddressWraps()
    {
        const QString address = QStringLiteral("Königstraße 25, Apartment 4B, Hinterhaus, 80331 München, Bavaria, Deutschland");
        const QStringList lines = intl::wrapMember(3, address);
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines.join(u' '), address);
        for (const QString &line : lines)
            QVERIFY2(!line.endsWith(u'-') && printedWidth(line, 10) <= 630 * WrapReferenceDpi / intl::FormPrinterDpi, qPrintable(line));
    }

    // The contents lines of a form: as they are when they fit, otherwise
    // the last line gathers the rest, summed.
    void contentLinesGatherTheRest_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("last"); // quantity/weight/value/origin of the last line
        QTest::newRow("none") << 0 << 1 << QStringList() << "";
        QTest::newRow("fits") << 1 << 1 << QStringList{"A"} << "1/0.5/100/TW";
        QTest::newRow("three on one") << 3 << 1 << QStringList{"A, B, C"} << "6/1.5/600/";
        QTest::newRow("five on four") << 5 << 4 << QStringList{"A", "B", "C", "D, E"} << "9/1/900/";
        QTest::newRow("four on four") << 4 << 4 << QStringList{"A", "B", "C", "D"} << "4/0.5/400/JP";
    }
    void contentLinesGatherTheRest()
    {
        QFETCH(int, rows);
        QFETCH(int, lines);
        QFETCH(QStringList, names);
        QFETCH(QString, last);
        std::vector<ContentRow> in;
        for (int i = 0; i < rows; ++i)
            in.push_back({QString(QChar(u'A' + i)), i + 1, 0.5, 100 * (i + 1), i % 2 ? QStringLiteral("JP") : QStringLiteral("TW"), {}});
        const std::vector<ContentRow> out = intl::contentLines(in, lines);
        QStringList got;
        for (const ContentRow &c : out)
            got << c.name;
        QCOMPARE(got, names);
        if (out.empty())
            return;
        const ContentRow &c = out.back();
        QCOMPARE(QStringLiteral("%1/%2/%3/%4").arg(forms::storedNumber(c.quantity), forms::storedNumber(c.weight), forms::storedNumber(c.value), c.origin), last);
    }

    // Before a form prints whose posting has more contents rows than the
    // form has lines, the clerk is told which items share a line and may stop.
    void contentsBeyondTheFormAreWarned_data()
    {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("printed") << true;
        QTest::newRow("stopped") << false;
    }
    void contentsBeyondTheFormAreWarned()
    {
        QFETCH(bool, goOn);
        ScriptedPrompt prompt;
        prompt.answer(Answer::Ok).answer(goOn ? Answer::Ok : Answer::Cancel); // the sender, the warning
        MemorySource source;
        source.cls = 7;
        for (int i = 0; i < 2; ++i) {
            source.rows.push_back(internationalPosting(7));
            source.rows.back().position = i + 1;
        }
        source.rows[1].name = QStringLiteral("王小明");
        source.rows[1].contentRows.push_back({QStringLiteral("Cups"), 4, 0.8, 600, QStringLiteral("Taiwan"), {}});
        source.rows[1].contentRows.push_back({QStringLiteral("Teapot"), 1, 0.945, 1100, QStringLiteral("Japan"), {}});
        Tdp dp(prompt);
        dp.OpenLayouts(layoutDatabase());
        FakeOutput out;
        dp.setOutput(&out);
        PrintDispatch d(dp, prompt, source);
        const PrintOutcome o = d.printAll(false);
        QCOMPARE(o.printed, goOn);
        QCOMPARE(prompt.shown.at(1).caption, QStringLiteral("請注意!"));
        QCOMPARE(prompt.shown.at(1).icon, Icon::Warning);
        QCOMPARE(prompt.shown.at(1).text,
                 QStringLiteral("下列郵件的內裝物品比表單的明細欄多，無法逐項印出：\n"
                                "第 2 筆 王小明：表單只有 1 列內裝物品，共 3 項；Tea 茶葉、Cups、Teapot 合併印在同一列，數量、重量、價值印合計"
                                "\n\n表單上的數量、重量、價值仍是全部內裝物品的合計。要繼續列印嗎？"));
        QCOMPARE(prompt.unscripted, 0);
        if (!goOn) {
            QCOMPARE(out.sheets, 0);
            return;
        }
        // The second form declares all three items and their totals (1500 + 600 + 1100).
        QVERIFY(itemWithText(dp, QStringLiteral("Tea 茶葉, Cups, Teapot")));
        QVERIFY(itemWithText(dp, forms::valueText(3200)));
        QVERIFY(itemWithText(dp, QStringLiteral("7")));
    }

    // The international forms print in mode 1 whatever mode is stored, one
    // page per posting, and leave the print marks alone.
    void dispatchForcesModeOne_data()
    {
        QTest::addColumn<int>("mailClass");
        QTest::addColumn<int>("reportClass");
        for (const auto &[cls, report] : {std::pair{7, 26}, {8, 27}, {9, 29}, {10, 30}, {11, 43}})
            QTest::addRow("class %d", cls) << cls << report;
    }
    void dispatchForcesModeOne()
    {
        QFETCH(int, mailClass);
        QFETCH(int, reportClass);
        ScriptedPrompt prompt;
        prompt.answer(Answer::Ok); // "寄件人：…"
        MemorySource source;
        source.cls = mailClass;
        source.set.mode = 6;
        for (int i = 0; i < 3; ++i)
            source.rows.push_back(internationalPosting(mailClass));
        Tdp dp(prompt);
        dp.OpenLayouts(layoutDatabase());
        FakeOutput out;
        dp.setOutput(&out);
        PrintDispatch d(dp, prompt, source);
        int asked = 0;
        d.chooseMode = [&](int) { ++asked; return std::optional<int>(6); };
        const PrintOutcome o = d.printAll(false);
        QVERIFY(o.printed);
        QCOMPARE(asked, 0);
        QCOMPARE(source.storedMode, 1);
        QCOMPARE(o.pages, 3);
        QCOMPARE(dp.job().reportClass(), reportClass);
        QCOMPARE(source.markedCount(), 3);
        QVERIFY(dp.barcodes().empty()); // the forms carry their own numbers
    }
};
VELDRIN_TEST(TestInternationalForms)

#include "test_international_forms.moc"
