#include "support/test_main.h"

#include "core/address/address_parser.h"

#include <QTest>

using namespace veldrin::address;

Q_DECLARE_METATYPE(veldrin::address::AddressParts)

namespace {
AddressParts parts(const QString &city, const QString &area, const QString &area1, const QString &road,
                   const QString &road2, qint32 lin, qint32 lane, qint32 alley, qint32 number, qint32 sub, qint32 floor)
{
    AddressParts p;
    p.City = city;
    p.Area = area;
    p.Area1 = area1;
    p.Road = road;
    p.Road2 = road2;
    p.Lin = lin;
    p.Lane = lane;
    p.Alley = alley;
    p.Number = number;
    p.SubNumber = sub;
    p.Floor = floor;
    return p;
}

QString describe(const AddressParts &p)
{
    return QStringLiteral("City=%1 Area=%2 Area1=%3 Road=%4 Road2=%5 Lin=%6 Lane=%7 Alley=%8 Number=%9 Sub=%10 Floor=%11")
        .arg(p.City, p.Area, p.Area1, p.Road, p.Road2)
        .arg(p.Lin)
        .arg(p.Lane)
        .arg(p.Alley)
        .arg(p.Number)
        .arg(p.SubNumber)
        .arg(p.Floor);
}
} // namespace

class TestAddressParser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<AddressParts>("expected");
        const QString taipei = QStringLiteral("臺北市");
        const AddressParts chongqing =
            parts(taipei, QStringLiteral("中正區"), taipei, QStringLiteral("重慶南路１段"), {}, 0, 0, 0, 122, 0, 0);

        QTest::newRow("worked example") << QStringLiteral("台北市中正區重慶南路一段122號") << chongqing;
        QTest::newRow("old code in brackets") << QStringLiteral("(100)台北市中正區重慶南路一段122號") << chongqing;
        QTest::newRow("old code in full-width brackets")
            << QStringLiteral("（100）台北市中正區重慶南路一段122號") << chongqing;
        QTest::newRow("old 3+3 code bare") << QStringLiteral("100006台北市中正區重慶南路一段122號") << chongqing;
        QTest::newRow("blanks, tabs, quotes, no-break space and ; dropped")
            << QStringLiteral("台北市 中正區\t重慶南路\u00A0一段'\"122;號?\n") << chongqing;
        QTest::newRow("section as digits") << QStringLiteral("台北市中正區重慶南路1段122號") << chongqing;
        QTest::newRow("section with leading zero") << QStringLiteral("台北市中正區重慶南路01段122號") << chongqing;
        QTest::newRow("section full-width") << QStringLiteral("台北市中正區重慶南路１段１２２號") << chongqing;
        QTest::newRow("section typed with bopomofo ㄧ")
            << QStringLiteral("台北市中正區重慶南路ㄧ段122號") << chongqing;
        QTest::newRow("county, township city, lane, alley, sub-number, floor")
            << QStringLiteral("桃園縣中壢市中正路100巷5弄3之1號5樓")
            << parts(QStringLiteral("桃園縣"), {}, QStringLiteral("中壢市"), QStringLiteral("中正路"), {}, 0, 100, 5, 3, 1, 5);
        QTest::newRow("hyphen reads like 之") << QStringLiteral("桃園縣中壢市中正路100巷5弄3-1號5樓")
                                              << parts(QStringLiteral("桃園縣"), {}, QStringLiteral("中壢市"),
                                                       QStringLiteral("中正路"), {}, 0, 100, 5, 3, 1, 5);
        QTest::newRow("大安區市 is no city: road from the number prefix")
            << QStringLiteral("台北市大安區市民大道三段8號")
            << parts(taipei, QStringLiteral("大安區"), taipei, QStringLiteral("市民大道３段"), QStringLiteral("市民大道"),
                     0, 0, 0, 8, 0, 0);
        QTest::newRow("中正區鎮 is no town") << QStringLiteral("台北市中正區鎮江街1號")
                                             << parts(taipei, QStringLiteral("中正區"), taipei, QStringLiteral("鎮江街"),
                                                      {}, 0, 0, 0, 1, 0, 0);
        QTest::newRow("two-character district") << QStringLiteral("嘉義市東區民族路5號")
                                                << parts(QStringLiteral("嘉義市"), QStringLiteral("東區"),
                                                         QStringLiteral("嘉義市"), QStringLiteral("民族路"), {}, 0, 0, 0,
                                                         5, 0, 0);
        QTest::newRow("municipality district") << QStringLiteral("新北市板橋區文化路一段100號")
                                               << parts(QStringLiteral("新北市"), QStringLiteral("板橋區"),
                                                        QStringLiteral("新北市"), QStringLiteral("文化路１段"), {}, 0, 0,
                                                        0, 100, 0, 0);
        QTest::newRow("county and county-level city") << QStringLiteral("新竹縣竹北市光明六路100號")
                                                      << parts(QStringLiteral("新竹縣"), {}, QStringLiteral("竹北市"),
                                                               QStringLiteral("光明六路"), {}, 0, 0, 0, 100, 0, 0);
        QTest::newRow("city then county-level city fill both slots")
            << QStringLiteral("台中市豐原市中正路1號")
            << parts(QStringLiteral("臺中市"), {}, QStringLiteral("豐原市"), QStringLiteral("中正路"), {}, 0, 0, 0, 1, 0, 0);
        QTest::newRow("town") << QStringLiteral("屏東縣潮州鎮忠義路248號")
                              << parts(QStringLiteral("屏東縣"), {}, QStringLiteral("潮州鎮"), QStringLiteral("忠義路"), {},
                                       0, 0, 0, 248, 0, 0);
        QTest::newRow("台 in a township becomes 臺") << QStringLiteral("雲林縣台西鄉中央路1號")
                                                    << parts(QStringLiteral("雲林縣"), {}, QStringLiteral("臺西鄉"),
                                                             QStringLiteral("中央路"), {}, 0, 0, 0, 1, 0, 0);
        QTest::newRow("named lane") << QStringLiteral("中山路文化巷3號")
                                    << parts({}, {}, {}, QStringLiteral("中山路文化巷"), {}, 0, 0, 0, 3, 0, 0);
        QTest::newRow("named lane keeps the section at the end")
            << QStringLiteral("中山路一段文化巷3號")
            << parts({}, {}, {}, QStringLiteral("中山路文化巷１段"), {}, 0, 0, 0, 3, 0, 0);
        QTest::newRow("lane in Chinese numerals is not read")
            << QStringLiteral("中山路二巷5號") << parts({}, {}, {}, QStringLiteral("中山路"), {}, 0, 0, 0, 5, 0, 0);
        QTest::newRow("neighbourhood in numerals") << QStringLiteral("十二鄰") << parts({}, {}, {}, {}, {}, 12, 0, 0, 0, 0, 0);
        QTest::newRow("house number in numerals") << QStringLiteral("二十一號")
                                                  << parts({}, {}, {}, {}, {}, 0, 0, 0, 21, 0, 0);
        QTest::newRow("numerals that read as nothing") << QStringLiteral("一二號")
                                                       << parts({}, {}, {}, {}, {}, 0, 0, 0, 0, 0, 0);
        QTest::newRow("full-width house number") << QStringLiteral("重慶南路１２２號")
                                                 << parts({}, {}, {}, QStringLiteral("重慶南路"), {}, 0, 0, 0, 122, 0, 0);
        QTest::newRow("5F is only removed") << QStringLiteral("中正路3號5F")
                                            << parts({}, {}, {}, QStringLiteral("中正路"), {}, 0, 0, 0, 3, 0, 0);
        QTest::newRow("5樓 is the floor") << QStringLiteral("中正路3號5樓")
                                          << parts({}, {}, {}, QStringLiteral("中正路"), {}, 0, 0, 0, 3, 0, 5);
        QTest::newRow("room is only removed") << QStringLiteral("中正路3號12室")
                                              << parts({}, {}, {}, QStringLiteral("中正路"), {}, 0, 0, 0, 3, 0, 0);
        QTest::newRow("village, neighbourhood, street")
            << QStringLiteral("臺北市中正區黎明里3鄰重慶南路一段122號")
            << parts(taipei, QStringLiteral("中正區"), taipei, QStringLiteral("重慶南路１段"), {}, 3, 0, 0, 122, 0, 0);
        QTest::newRow("rural village as road, Road2 shortened")
            << QStringLiteral("南投縣仁愛鄉親愛村10號")
            << parts(QStringLiteral("南投縣"), {}, QStringLiteral("仁愛鄉"), QStringLiteral("親愛村"), QStringLiteral("親"),
                     0, 0, 0, 10, 0, 0);
        QTest::newRow("urban village as road")
            << QStringLiteral("苗栗縣後龍鎮海寶里10號")
            << parts(QStringLiteral("苗栗縣"), {}, QStringLiteral("後龍鎮"), QStringLiteral("海寶里"), QStringLiteral("海"), 0,
                     0, 0, 10, 0, 0);
        QTest::newRow("no keyword: everything in Road2")
            << QStringLiteral("測試 地址１２") << parts({}, {}, {}, {}, QStringLiteral("測試地址12"), 0, 0, 0, 0, 0, 0);
        QTest::newRow("empty") << QString() << AddressParts();
        QTest::newRow("a 、 before the hyphen does not shift it")
            << QStringLiteral("重慶南路一段、3之5號")
            << parts({}, {}, {}, QStringLiteral("重慶南路１段"), {}, 0, 0, 0, 3, 5, 0);
        QTest::newRow("digit run too long for 32 bits is absent")
            << QStringLiteral("中正路12345678901號") << parts({}, {}, {}, QStringLiteral("中正路"), {}, 0, 0, 0, 0, 0, 0);
        QTest::newRow("too long lane and floor are absent")
            << QStringLiteral("中正路99999999999巷3號88888888888樓")
            << parts({}, {}, {}, QStringLiteral("中正路"), {}, 0, 0, 0, 3, 0, 0);
        QTest::newRow("largest 32-bit number is kept")
            << QStringLiteral("中正路2147483647號") << parts({}, {}, {}, QStringLiteral("中正路"), {}, 0, 0, 0, 2147483647, 0, 0);
        QTest::newRow("only the first 號 counts") << QStringLiteral("中正路3號對面5號")
                                                   << parts({}, {}, {}, QStringLiteral("中正路"), {}, 0, 0, 0, 3, 0, 0);
    }
    void parse()
    {
        QFETCH(QString, address);
        QFETCH(AddressParts, expected);
        AddressParts p;
        parseAddress(address, p);
        QVERIFY2(p == expected, qPrintable(describe(p) + QStringLiteral("\n  expected ") + describe(expected)));
    }

    void nothingCarriesOverBetweenParses()
    {
        AddressParts p;
        parseAddress(QStringLiteral("桃園縣中壢市黎明里3鄰中正路一段100巷5弄3之1號5樓"), p);
        QVERIFY(!p.City.isEmpty() && p.Lin == 3 && p.Lane == 100 && p.Floor == 5);
        parseAddress(QStringLiteral("文化街7號"), p);
        QVERIFY2(p == parts({}, {}, {}, QStringLiteral("文化街"), {}, 0, 0, 0, 7, 0, 0), qPrintable(describe(p)));
        parseAddress(QStringLiteral("無關鍵字"), p);
        QVERIFY2(p == parts({}, {}, {}, {}, QStringLiteral("無關鍵字"), 0, 0, 0, 0, 0, 0), qPrintable(describe(p)));
    }

    void restHoldsWhatNoKeywordTook()
    {
        AddressParts p;
        QString rest;
        parseAddress(QStringLiteral("中山路二巷5號"), p, &rest);
        QCOMPARE(rest, QStringLiteral("二巷"));
        parseAddress(QStringLiteral("台北市中正區重慶南路一段122號"), p, &rest);
        QCOMPARE(rest, QString());
    }

    void numerals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("一") << QStringLiteral("一") << 1;
        QTest::newRow("九") << QStringLiteral("九") << 9;
        QTest::newRow("十") << QStringLiteral("十") << 10;
        QTest::newRow("百 counts 11") << QStringLiteral("百") << 11;
        QTest::newRow("十二") << QStringLiteral("十二") << 12;
        QTest::newRow("三十") << QStringLiteral("三十") << 30;
        QTest::newRow("二十一") << QStringLiteral("二十一") << 21;
        QTest::newRow("一二") << QStringLiteral("一二") << 0;
        QTest::newRow("一百") << QStringLiteral("一百") << 0;
        QTest::newRow("一二三") << QStringLiteral("一二三") << 0;
        QTest::newRow("four numerals") << QStringLiteral("二十一二") << 0;
    }
    void numerals()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(chineseNumeralValue(text), value);
    }

    void fullWidth()
    {
        QCOMPARE(fullWidthNumber(0), QString());
        QCOMPARE(fullWidthNumber(7), QStringLiteral("７"));
        QCOMPARE(fullWidthNumber(120), QStringLiteral("１２０"));
        QCOMPARE(asciiDigits(QStringLiteral("八德路１０段")), QStringLiteral("八德路10段"));
    }
};
VELDRIN_TEST(TestAddressParser)

#include "test_address_parser.moc"
