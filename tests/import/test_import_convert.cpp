// "4.開始轉換": raw rows into import rows by a format; values the way shop
// exports write them; refusals that convert nothing, and rows refused with
// their line.
#include "support/test_main.h"

#include "import/import_fixture.h"

#include "core/import/field_values.h"

#include <QTest>

using namespace veldrin;
using namespace veldrin::import;

namespace {

QString opt(const std::optional<double> &v)
{
    return v ? QString::number(*v, 'g', 12) : QStringLiteral("-");
}

} // namespace

class TestImportConvert : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cellValues_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("excel text guard") << "text" << "=\"0912345678\"" << "0912345678";
        QTest::newRow("apostrophe guard") << "text" << "'0800123456" << "0800123456";
        QTest::newRow("apostrophe in a name stays") << "text" << "'s Shop" << "'s Shop";
        QTest::newRow("full-width blanks trimmed") << "text" << "\u3000王小明\u00A0 " << "王小明";
        QTest::newRow("line break in a name") << "text" << "王\r\n小明" << "王 小明";
        QTest::newRow("number with separators") << "number" << "NT$ 1,234" << "1234";
        QTest::newRow("full-width number") << "number" << "１２３４．５" << "1234.5";
        QTest::newRow("yuan") << "number" << "350元" << "350";
        QTest::newRow("bad grouping") << "number" << "1,23" << "-";
        QTest::newRow("words") << "number" << "abc" << "-";
        QTest::newRow("kg to kg") << "kg" << "1.2kg" << "1.2";
        QTest::newRow("g to kg") << "kg" << "500g" << "0.5";
        QTest::newRow("公斤 to g") << "g" << "1.5公斤" << "1500";
        QTest::newRow("plain weight") << "kg" << "0.5" << "0.5";
        QTest::newRow("date slashes") << "date" << "2024/3/5" << "2024-03-05";
        QTest::newRow("date with time") << "date" << "2024-03-05 14:22:10" << "2024-03-05";
        QTest::newRow("date roc") << "date" << "113/03/05" << "2024-03-05";
        QTest::newRow("date roc compact") << "date" << "1130305" << "2024-03-05";
        QTest::newRow("date compact") << "date" << "20240305" << "2024-03-05";
        QTest::newRow("date chinese") << "date" << "2024年3月5日" << "2024-03-05";
        QTest::newRow("date serial") << "date" << "45356" << "2024-03-05";
        QTest::newRow("date us") << "date" << "3/5/2024 2:10 PM" << "2024-03-05";
        QTest::newRow("date invalid") << "date" << "2024/02/30" << "-";
        QTest::newRow("mobile lost zero") << "phone" << "912345678" << "0912345678";
        QTest::newRow("taipei lost zero") << "phone" << "223456789" << "0223456789";
        QTest::newRow("local number kept") << "phone" << "23456789" << "23456789";
        QTest::newRow("dashed kept") << "phone" << "02-2345-6789" << "02-2345-6789";
        QTest::newRow("mobile in scientific form") << "phone" << "9.12345678E+8" << "0912345678";
        QTest::newRow("mobile with decimals") << "phone" << "912345678.0" << "0912345678";
        QTest::newRow("lossy scientific kept") << "phone" << "8.86912E+11" << "8.86912E+11";
        QTest::newRow("mobile in groups lost zero") << "phone" << "912-345-678" << "0912-345-678";
        QTest::newRow("full-width mobile") << "phone" << "０９１２－３４５－６７８" << "0912-345-678";
        QTest::newRow("+886 mobile") << "phone" << "+886 912-345-678" << "0912-345-678";
        QTest::newRow("886 without plus") << "phone" << "886912345678" << "0912345678";
        QTest::newRow("+886 area in brackets") << "phone" << "(+886)(2)2345-6789" << "(02)2345-6789";
        QTest::newRow("00886 taipei") << "phone" << "00886-2-2345-6789" << "02-2345-6789";
        QTest::newRow("foreign kept") << "phone" << "+1 212 555 0100" << "+1 212 555 0100";
        QTest::newRow("extension kept") << "phone" << "(02)2345-6789#123" << "(02)2345-6789#123";
        QTest::newRow("zip full width") << "zip" << "１００ ０４５" << "100045";
        QTest::newRow("zip number") << "zip" << "10045.0" << "10045";
        QTest::newRow("zip text kept") << "zip" << "台北100" << "台北100";
        QTest::newRow("zip scientific") << "zip" << "1.00006E+5" << "100006";
        QTest::newRow("country before a district") << "address" << "台灣大甲區水美街92之2號" << "大甲區水美街92之2號";
        QTest::newRow("country and full-width code") << "address" << "台灣(２３５)新北市中和區中山路二段" << "(２３５)新北市中和區中山路二段";
        QTest::newRow("country before the city") << "address" << "台灣台北市中正區重慶南路一段122號" << "台北市中正區重慶南路一段122號";
        QTest::newRow("country and code") << "address" << "臺灣 100 台北市中正區重慶南路一段122號" << "100 台北市中正區重慶南路一段122號";
        QTest::newRow("country after") << "address" << "台北市中正區重慶南路一段122號, Taiwan" << "台北市中正區重慶南路一段122號";
        QTest::newRow("a road named 台灣大道") << "address" << "台灣大道三段99號" << "台灣大道三段99號";
        QTest::newRow("code before the address") << "prefix" << "404006北區成功路452號" << "404006";
        QTest::newRow("code in brackets") << "prefix" << "（100）臺北市中正區" << "100";
        QTest::newRow("house number is no code") << "prefix" << "12號" << "";
    }
    void cellValues()
    {
        QFETCH(QString, kind);
        QFETCH(QString, in);
        QString out;
        if (kind == u"text")
            out = cleanCell(in);
        else if (kind == u"number")
            out = opt(parseNumber(in));
        else if (kind == u"kg" || kind == u"g")
            out = opt(parseWeight(in, kind == u"g"));
        else if (kind == u"date")
            out = parseDateText(in) ? parseDateText(in)->toString(Qt::ISODate) : QStringLiteral("-");
        else if (kind == u"phone")
            out = normalizePhone(in);
        else if (kind == u"address")
            out = addressForLookup(in);
        else if (kind == u"prefix")
            out = leadingPostalCode(in);
        else
            out = normalizePostalCode(in);
        QTEST(out, "out");
    }

    void refusalsConvertNothing_data()
    {
        QTest::addColumn<QString>("formatName");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("merge");
        QTest::addColumn<QString>("message");
        QTest::newRow("no format") << "" << "地址" << 1 << "" << "匯入格式未選擇";
        QTest::newRow("format not set") << "F" << "" << -1 << "" << "您選擇的匯入格式尚未設定!";
        QTest::newRow("column above 50") << "F" << "地址" << 51 << "" << "地址(51)";
        QTest::newRow("column the file lacks") << "F" << "備註" << 7 << "" << "備註 在 A07";
        QTest::newRow("address merge key") << "F" << "地址" << 1 << "收件人地址" << "不是匯入資料的欄位";
    }
    void refusalsConvertNothing()
    {
        QFETCH(QString, formatName);
        QFETCH(QString, field);
        QFETCH(int, column);
        QFETCH(QString, merge);
        importtest::Fixture f;
        ImportSession s(*f.dm, f.prompt);
        QVERIFY(s.open(f.write(QStringLiteral("a.csv"), "a,b,c\n王,台北市,1\n"), {}).ok);
        ImportFormat fmt = f.format(formatName, {{field, column}}, merge);
        fmt.setColumn(QStringLiteral("收件人名稱"), field.isEmpty() ? -1 : 0);
        const ConvertResult r = s.convert(fmt, f.target());
        QVERIFY(!r.ok);
        QFETCH(QString, message);
        QVERIFY2(r.error.contains(message), qPrintable(r.error));
        QCOMPARE(f.dm->cds資料匯入暫存檔.recordCount(), 0);
    }

    void fileNotOpened()
    {
        importtest::Fixture f;
        ImportSession s(*f.dm, f.prompt);
        QCOMPARE(s.convert(f.format(QStringLiteral("F"), importtest::orderColumns()), f.target()).error,
                 QStringLiteral("請先開啟檔案"));
    }

    void rowsAndRefusedRows()
    {
        importtest::Fixture f;
        ImportSession s(*f.dm, f.prompt);
        const QByteArray csv = "收件人,地址,手機,重量,訂單,代收\n"
                               "王小明,臺北市中正區重慶南路一段122號,912345678,0.5,A1,\"1,200\"\n"
                               "李大華,臺中市西屯區臺灣大道三段99號,0922333444,1,A2,abc\n"
                               "陳美玲,高雄市苓雅區四維三路2號,0933,2,A3,0,多一欄\n"
                               ",,0911,1,A4,\n"
                               "林,\"桃園市,中壢區\",=\"0955000111\",500g,A5,\n";
        QVERIFY(s.open(f.write(QStringLiteral("o.csv"), csv), {}).ok);
        auto cols = importtest::orderColumns();
        cols.push_back({QStringLiteral("代收金額"), 5});
        const ConvertResult r = s.convert(f.format(QStringLiteral("F"), cols), f.target());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.rows, 2);
        QCOMPARE(r.refused.size(), 3);
        QCOMPARE(r.refused[0].line, 3);
        QCOMPARE(r.refused[0].name, QStringLiteral("李大華"));
        QVERIFY(r.refused[0].reason.contains(QStringLiteral("代收金額「abc」不是數字")));
        QCOMPARE(r.refused[1].line, 4);
        QVERIFY(r.refused[1].reason.contains(QStringLiteral("比標題的 6 欄多")));
        QCOMPARE(r.refused[2].line, 5);
        QVERIFY(r.refused[2].reason.contains(QStringLiteral("沒有收件人名稱和地址")));

        Dataset &rows = f.dm->cds資料匯入暫存檔;
        rows.first();
        QCOMPARE(rows.text(QStringLiteral("手機")), QStringLiteral("0912345678"));
        QCOMPARE(rows.number(QStringLiteral("淨重")), 0.5);
        QCOMPARE(rows.integer(QStringLiteral("代收金額")), 1200);
        QCOMPARE(rows.text(QStringLiteral("寄件人編號")), QStringLiteral("A01"));
        QCOMPARE(rows.date(QStringLiteral("交寄日期")), QDate(2024, 3, 5));
        QCOMPARE(s.lineOf(rows.value(QStringLiteral("Rec")).toLongLong()), 2);
        rows.next();
        QCOMPARE(rows.text(QStringLiteral("地址")), QStringLiteral("桃園市,中壢區"));
        QCOMPARE(rows.text(QStringLiteral("手機")), QStringLiteral("0955000111"));
        QCOMPARE(rows.number(QStringLiteral("淨重")), 0.5); // 500 g for a parcel in kilograms
        QVERIFY(s.hasZipCodes() == false && s.checksZipCodes());
    }

    void mergeByOrderNumber()
    {
        importtest::Fixture f;
        ImportSession s(*f.dm, f.prompt);
        // one line per item; only the first line of an order names the recipient
        const QByteArray csv = "單號,收件人,地址,品項\n"
                               "S1,王小明,臺北市中正區重慶南路一段122號,茶葉\n"
                               "S1,,,茶杯\n"
                               "S2,李大華,臺中市西屯區臺灣大道三段99號,餅乾\n"
                               "S1,,,茶葉\n";
        QVERIFY(s.open(f.write(QStringLiteral("m.csv"), csv), {}).ok);
        const ImportFormat fmt = f.format(QStringLiteral("F"),
                                          {{QStringLiteral("訂單編號"), 0}, {QStringLiteral("收件人名稱"), 1},
                                           {QStringLiteral("地址"), 2}, {QStringLiteral("內裝物品"), 3}},
                                          QStringLiteral("訂單編號"));
        const ConvertResult r = s.convert(fmt, f.target());
        QVERIFY(r.ok);
        QCOMPARE(r.rows, 2);
        QCOMPARE(r.merged, 2);
        Dataset &rows = f.dm->cds資料匯入暫存檔;
        rows.first();
        QCOMPARE(rows.text(QStringLiteral("收件人名稱")), QStringLiteral("王小明"));
        QCOMPARE(rows.text(QStringLiteral("地址")), QStringLiteral("臺北市中正區重慶南路一段122號"));
        QCOMPARE(rows.text(QStringLiteral("內裝物品")), QStringLiteral("茶葉、茶杯"));
    }

    void internationalClassesSkipCodeChecks()
    {
        importtest::Fixture f(8);
        ImportSession s(*f.dm, f.prompt);
        QVERIFY(s.open(f.write(QStringLiteral("i.csv"), "n,a,z\nJohn,1 Main St,90210\n"), {}).ok);
        const ConvertResult r = s.convert(
            f.format(QStringLiteral("F"), {{QStringLiteral("收件人名稱"), 0}, {QStringLiteral("地址"), 1}, {QStringLiteral("郵遞區號"), 2}}),
            f.target());
        QVERIFY(r.ok);
        QVERIFY(!s.hasZipCodes());
        QVERIFY(!s.checksZipCodes());
        QVERIFY(s.isValidCode(QStringLiteral("90210")));
        QVERIFY(!f.dm->cds資料匯入暫存檔.boolean(QStringLiteral("flag")));
        QVERIFY(!s.generateAll());
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("國際郵件無法產生郵遞區號!"));
    }

    void queryOnlyModeRefuses()
    {
        importtest::Fixture f;
        f.dm->EditRight = 0;
        ImportSession s(*f.dm, f.prompt);
        QVERIFY(s.open(f.write(QStringLiteral("a.csv"), "a,b\nx,y\n"), {}).ok);
        QCOMPARE(s.convert(f.format(QStringLiteral("F"), {{QStringLiteral("收件人名稱"), 0}}), f.target()).error,
                 QStringLiteral("查詢模式不能匯入資料"));
    }
};
VELDRIN_TEST(TestImportConvert)

#include "test_import_convert.moc"
