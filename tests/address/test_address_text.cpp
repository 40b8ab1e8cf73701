#include "support/test_main.h"

#include "core/address/address_text.h"

#include <QTest>

using namespace veldrin::address;

Q_DECLARE_METATYPE(veldrin::address::HouseNumber)

namespace {
HouseNumber house(qint32 lane, qint32 alley, qint32 number, qint32 sub, qint32 floor = 0, qint32 lin = 0)
{
    HouseNumber h;
    h.Lane = lane;
    h.Alley = alley;
    h.Number = number;
    h.SubNumber = sub;
    h.Floor = floor;
    h.Lin = lin;
    h.numbered = number > 0;
    return h;
}

QString describe(const HouseNumber &h)
{
    return QStringLiteral("鄰%1 巷%2 弄%3 號%4 之%5 樓%6")
        .arg(h.Lin)
        .arg(h.Lane)
        .arg(h.Alley)
        .arg(h.Number)
        .arg(h.SubNumber)
        .arg(h.Floor);
}
} // namespace

// How typed addresses are brought to one form before they are read.
class TestAddressText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void normalize_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("normalized");
        const QString plain = QStringLiteral("台北市中正區重慶南路一段77號5樓");
        QTest::newRow("ideographic spaces everywhere")
            << QStringLiteral("\u3000台北市\u3000中正區\u3000重慶南路一段77\u3000號\u30005樓\u3000") << plain;
        QTest::newRow("no-break, en, zero-width spaces, tab, line break")
            << QStringLiteral("台北市\u00A0中正區\u2002重慶南路\u200B一段77\t號5樓\r\n") << plain;
        QTest::newRow("full-width digits, letters, brackets")
            << QStringLiteral("（１００）台北市中正區重慶南路一段７７號５Ｆ")
            << QStringLiteral("(100)台北市中正區重慶南路一段77號5F");
        QTest::newRow("full-width hyphen and dashes of every kind")
            << QStringLiteral("中正路12－3號、12–3號、12—3號、12ー3號、12─3號")
            << QStringLiteral("中正路12-3號12-3號12-3號12-3號12-3號");
        QTest::newRow("variant and simplified keywords")
            << QStringLiteral("台北巿中正区重慶南路一段77号5楼") << plain;
        QTest::newRow("一, ㄧ and sound-alikes of 之 between digits are a hyphen")
            << QStringLiteral("中正路12一3號 12ㄧ3號 12支3號 12知3號")
            << QStringLiteral("中正路12-3號12-3號12-3號12-3號");
        QTest::newRow("一 elsewhere is kept") << QStringLiteral("重慶南路一段1號一樓")
                                               << QStringLiteral("重慶南路一段1號一樓");
        QTest::newRow("a blank between two numbers still separates them")
            << QStringLiteral("中正路12 5樓") << QStringLiteral("中正路12 5樓");
        QTest::newRow("commas and full stops separate like blanks")
            << QStringLiteral("台北市,中正區，重慶南路一段77號.5樓") << plain;
        QTest::newRow("No. before a number") << QStringLiteral("中正路No.12") << QStringLiteral("中正路12");
        QTest::newRow("quotes and question marks dropped") << QStringLiteral("\"中正路?12號'")
                                                             << QStringLiteral("中正路12號");
        QTest::newRow("Japanese forms of keywords") << QStringLiteral("屏東県内埔郷3隣中正路1號")
                                                     << QStringLiteral("屏東縣内埔鄉3鄰中正路1號");
        QTest::newRow("a blank between two numbers in numerals stays")
            << QStringLiteral("中正路12號之五　九樓") << QStringLiteral("中正路12號之五 九樓");
        QTest::newRow("a blank between a number and a floor in numerals stays")
            << QStringLiteral("中正路12 五樓") << QStringLiteral("中正路12 五樓");
        QTest::newRow("a code and a name beginning with a numeral are no two numbers")
            << QStringLiteral("807 三民區大豐一路") << QStringLiteral("807三民區大豐一路");
    }
    void normalize()
    {
        QFETCH(QString, typed);
        QFETCH(QString, normalized);
        QCOMPARE(normalizeAddressText(typed), normalized);
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("numerals");
        QTest::addColumn<int>("value");
        QTest::newRow("五") << QStringLiteral("五") << 5;
        QTest::newRow("十") << QStringLiteral("十") << 10;
        QTest::newRow("十二") << QStringLiteral("十二") << 12;
        QTest::newRow("二十一") << QStringLiteral("二十一") << 21;
        QTest::newRow("一百零五") << QStringLiteral("一百零五") << 105;
        QTest::newRow("一百二十三") << QStringLiteral("一百二十三") << 123;
        QTest::newRow("兩百") << QStringLiteral("兩百") << 200;
        QTest::newRow("by place 三二八") << QStringLiteral("三二八") << 328;
        QTest::newRow("by place with ０ 四三０") << QStringLiteral("四三０") << 430;
        QTest::newRow("by place with 〇 二〇一") << QStringLiteral("二〇一") << 201;
        QTest::newRow("十百 is no number") << QStringLiteral("十百") << -1;
        QTest::newRow("二三十 is no number") << QStringLiteral("二三十") << -1;
        QTest::newRow("not numerals") << QStringLiteral("五福") << -1;
        QTest::newRow("廿三") << QStringLiteral("廿三") << 23;
        QTest::newRow("卅") << QStringLiteral("卅") << 30;
        QTest::newRow("卌五") << QStringLiteral("卌五") << 45;
        QTest::newRow("一百廿三") << QStringLiteral("一百廿三") << 123;
        QTest::newRow("三廿 is no number") << QStringLiteral("三廿") << -1;
        QTest::newRow("廿十 is no number") << QStringLiteral("廿十") << -1;
    }
    void numbers()
    {
        QFETCH(QString, numerals);
        QFETCH(int, value);
        QCOMPARE(chineseNumber(numerals), value);
    }

    void roadKeys_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("section in numerals, full-width and ASCII digits")
            << QStringLiteral("重慶南路一段") << QStringLiteral("重慶南路１段");
        QTest::newRow("section with a leading zero") << QStringLiteral("重慶南路01段") << QStringLiteral("重慶南路1段");
        QTest::newRow("台 and 臺") << QStringLiteral("台灣大道三段") << QStringLiteral("臺灣大道3段");
        QTest::newRow("numbered road name") << QStringLiteral("光明六路") << QStringLiteral("光明6路");
        QTest::newRow("named lane written by place") << QStringLiteral("延平路二段四三０巷居易三弄")
                                                     << QStringLiteral("延平路2段430巷居易3弄");
        QTest::newRow("a character beyond U+FFFF as the 3+3 edition writes it")
            << QStringLiteral("石\U00025562") << QStringLiteral("石槽");
        QTest::newRow("lane in 廿") << QStringLiteral("中興廿五巷") << QStringLiteral("中興25巷");
    }
    void roadKeys()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QCOMPARE(roadKey(a), roadKey(b));
    }

    void variantCharacters()
    {
        // both editions' spellings and the forms input methods give fold to one
        const std::pair<const char16_t *, const char16_t *> same[] = {
            {u"崁脚", u"崁腳"}, {u"塩庫街", u"鹽庫街"}, {u"公舘路", u"公館路"}, {u"双溪", u"雙溪"},
            {u"秀峯路", u"秀峰路"}, {u"港東新邨", u"港東新屯"}, {u"廍後路", u"部後路"}, {u"内湖", u"內湖"},
            {u"新庄", u"新莊"}, {u"瓦磘坑", u"瓦嗂坑"}, {u"\uF900", u"豈"}};
        for (const auto &[a, b] : same) {
            QCOMPARE(foldVariants(QStringView(a)), foldVariants(QStringView(b)));
            QVERIFY(hasVariants(QStringView(a)));
        }
        QVERIFY(!hasVariants(u"重慶南路一段"));
        QCOMPARE(foldVariants(u"台北市"), QStringLiteral("台北市")); // 台 is the road key's and the names' own
        QVERIFY(variantsOf(u'腳').contains(u'脚'));
        QVERIFY(variantsOf(u'槽').contains(QStringLiteral("\U00025562")));
    }

    void houseNumbers_data()
    {
        QTest::addColumn<QString>("rest");
        QTest::addColumn<HouseNumber>("expected");
        QTest::newRow("number") << QStringLiteral("12號") << house(0, 0, 12, 0);
        QTest::newRow("之 sub-number") << QStringLiteral("12之3號") << house(0, 0, 12, 3);
        QTest::newRow("- sub-number") << QStringLiteral("12-3號") << house(0, 0, 12, 3);
        QTest::newRow("號之") << QStringLiteral("12號之3") << house(0, 0, 12, 3);
        QTest::newRow("號-") << QStringLiteral("12號-3") << house(0, 0, 12, 3);
        QTest::newRow("附") << QStringLiteral("12附3號") << house(0, 0, 12, 3);
        QTest::newRow("號之 in numerals") << QStringLiteral("12號之一") << house(0, 0, 12, 1);
        QTest::newRow("floor with 之 is no sub-number") << QStringLiteral("12號5樓之4") << house(0, 0, 12, 0, 5);
        QTest::newRow("floor in numerals with 之") << QStringLiteral("12號五樓之4") << house(0, 0, 12, 0, 5);
        QTest::newRow("twelfth floor 之一") << QStringLiteral("12號十二樓之一") << house(0, 0, 12, 0, 12);
        QTest::newRow("5F-1") << QStringLiteral("12號5F-1") << house(0, 0, 12, 0, 5);
        QTest::newRow("B1") << QStringLiteral("12號B1") << house(0, 0, 12, 0, -1);
        QTest::newRow("B2F") << QStringLiteral("12號B2F") << house(0, 0, 12, 0, -2);
        QTest::newRow("地下一樓") << QStringLiteral("12號地下一樓") << house(0, 0, 12, 0, -1);
        QTest::newRow("地下室") << QStringLiteral("12號地下室") << house(0, 0, 12, 0, -1);
        QTest::newRow("room") << QStringLiteral("12號5樓502室") << house(0, 0, 12, 0, 5);
        QTest::newRow("building") << QStringLiteral("12號A棟3樓") << house(0, 0, 12, 0, 3);
        QTest::newRow("lane and alley") << QStringLiteral("5巷3弄12號") << house(5, 3, 12, 0);
        QTest::newRow("lane and alley in numerals") << QStringLiteral("十巷五弄3號") << house(10, 5, 3, 0);
        QTest::newRow("lane off a house number: 439之17巷")
            << QStringLiteral("439之17巷5號") << house(17, 0, 439, 5);
        QTest::newRow("neighbourhood") << QStringLiteral("3鄰12號") << house(0, 0, 12, 0, 0, 3);
        QTest::newRow("number without 號") << QStringLiteral("12") << house(0, 0, 12, 0);
        QTest::newRow("number and sub without 號, blank, floor") << QStringLiteral("12之3 5F") << house(0, 0, 12, 3, 5);
        QTest::newRow("house number in numerals") << QStringLiteral("二十一號") << house(0, 0, 21, 0);
        QTest::newRow("words before the number") << QStringLiteral("總統府122號") << house(0, 0, 122, 0);
        QTest::newRow("廿 of a house number") << QStringLiteral("廿三號") << house(0, 0, 23, 0);
        QTest::newRow("卅 of lane and number") << QStringLiteral("卅六巷十三弄卅號") << house(36, 13, 30, 0);
        QTest::newRow("lane by hundreds, number by 廿") << QStringLiteral("一百九十三巷廿三號") << house(193, 0, 23, 0);
        QTest::newRow("floor in 廿") << QStringLiteral("5號廿五樓") << house(0, 0, 5, 0, 25);
        QTest::newRow("號之一 with the floor in digits right after") << QStringLiteral("310號之一19F")
                                                              << house(0, 0, 310, 1, 19);
        QTest::newRow("號之五, a blank, the floor in numerals") << QStringLiteral("12號之五 九樓")
                                                                << house(0, 0, 12, 5, 9);
        QTest::newRow("building name before the floor") << QStringLiteral("12號國泰大樓5樓") << house(0, 0, 12, 0, 5);
        QTest::newRow("building name with numerals, floor in numerals")
            << QStringLiteral("12號第二大樓八樓") << house(0, 0, 12, 0, 8);
        QTest::newRow("building name before a basement") << QStringLiteral("12號信義廣場B1") << house(0, 0, 12, 0, -1);
        QTest::newRow("a note is no floor") << QStringLiteral("12號請放管理室") << house(0, 0, 12, 0);
        QTest::newRow("a telephone is no floor") << QStringLiteral("12號電話:0912-345-678") << house(0, 0, 12, 0);
        HouseNumber tooLong = house(0, 0, 0, 0);
        tooLong.numbered = true; // written, but no 32-bit number
        QTest::newRow("number too long reads 0") << QStringLiteral("99999999999號") << tooLong;
    }
    void houseNumbers()
    {
        QFETCH(QString, rest);
        QFETCH(HouseNumber, expected);
        const HouseNumber h = readHouseNumber(rest);
        const bool same = h.Lin == expected.Lin && h.Lane == expected.Lane && h.Alley == expected.Alley
            && h.Number == expected.Number && h.SubNumber == expected.SubNumber && h.Floor == expected.Floor
            && h.numbered == expected.numbered;
        QVERIFY2(same, qPrintable(describe(h) + QStringLiteral("\n  expected ") + describe(expected)));
    }

    void floorPartCutForTheKeywordParser()
    {
        qint32 floor = 0;
        QCOMPARE(withoutFloorPart(QStringLiteral("中正路12號五樓之4"), &floor), QStringLiteral("中正路12號"));
        QCOMPARE(floor, 5);
        QCOMPARE(withoutFloorPart(QStringLiteral("中正路12號之3 5F"), &floor), QStringLiteral("中正路12號之3"));
        QCOMPARE(floor, 5);
        QCOMPARE(withoutFloorPart(QStringLiteral("中正路12之3 B1"), &floor), QStringLiteral("中正路12之3號"));
        QCOMPARE(floor, -1);
        QCOMPARE(withoutFloorPart(QStringLiteral("中山路100巷5弄3"), &floor), QStringLiteral("中山路100巷5弄3號"));
        QCOMPARE(withoutFloorPart(QStringLiteral("南投縣仁愛鄉親愛村12鄰"), &floor), QStringLiteral("南投縣仁愛鄉親愛村12鄰"));
    }

    void oldCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::newRow("three digits") << QStringLiteral("100台北市") << 3;
        QTest::newRow("3+2") << QStringLiteral("10048台北市") << 5;
        QTest::newRow("3+3") << QStringLiteral("100006台北市") << 6;
        QTest::newRow("brackets") << QStringLiteral("(100)台北市") << 5;
        QTest::newRow("square brackets") << QStringLiteral("[100]台北市") << 5;
        QTest::newRow("two digits are none") << QStringLiteral("10台北市") << 0;
        QTest::newRow("unclosed bracket is none") << QStringLiteral("(100台北市") << 0;
    }
    void oldCodes()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        QCOMPARE(int(oldCodeLength(text)), length);
    }
};
VELDRIN_TEST(TestAddressText)

#include "test_address_text.moc"
