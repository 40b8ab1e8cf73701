// "3.開啟檔案": order files as shops and ERP systems write them, in every
// encoding and quoting the import meets, read into raw rows; malformed files
// refused with nothing read.
#include "support/test_main.h"

#include "import/import_fixture.h"

#include "core/common/csv.h"
#include "core/import/source_file.h"
#include "core/office/workbook_reader.h"

#include <QBuffer>
#include <QTest>
#include <xlsxwriter.h>

using namespace veldrin;
using namespace veldrin::import;

namespace {

const QString kSep = QStringLiteral("¦");

QStringList rowsOf(const RawTable &t)
{
    QStringList out;
    for (int i = 0; i < t.rowCount(); ++i)
        out << t.row(i).join(kSep);
    return out;
}

QList<int> linesOf(const RawTable &t)
{
    QList<int> out;
    for (int i = 0; i < t.rowCount(); ++i)
        out << t.sourceLine(i);
    return out;
}

QByteArray utf16(const QString &text, bool littleEndian)
{
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (littleEndian)
            out.append(char(u & 0xFF)).append(char(u >> 8));
        else
            out.append(char(u >> 8)).append(char(u & 0xFF));
    }
    return out;
}

// A workbook written by libxlsxwriter: a heading, shared strings, numbers,
// a date and a date-time with date formats, a gap, and a second sheet.
// `constantMemory` makes libxlsxwriter write inline strings instead.
QString makeXlsx(const QString &path, bool constantMemory)
{
    lxw_workbook_options options = {};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *wb = workbook_new_opt(path.toUtf8().constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "訂單");
    lxw_format *dateFmt = workbook_add_format(wb);
    format_set_num_format(dateFmt, "yyyy/mm/dd");
    lxw_format *dateTimeFmt = workbook_add_format(wb);
    format_set_num_format(dateTimeFmt, "yyyy-mm-dd hh:mm");
    const char *heading[] = {"收件人", "地址", "手機", "重量", "訂單日期", "備註"};
    for (int c = 0; c < 6; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), heading[c], nullptr);
    worksheet_write_string(ws, 1, 0, "王小明", nullptr);
    worksheet_write_string(ws, 1, 1, "臺北市中正區重慶南路一段122號", nullptr);
    worksheet_write_number(ws, 1, 2, 912345678, nullptr); // the zero Excel dropped
    worksheet_write_number(ws, 1, 3, 0.5, nullptr);
    lxw_datetime d = {2024, 3, 5, 0, 0, 0};
    worksheet_write_datetime(ws, 1, 4, &d, dateFmt);
    worksheet_write_string(ws, 1, 5, "第一行\n第二行", nullptr);
    // row 3 left empty; row 4 with a blank in the middle
    worksheet_write_string(ws, 3, 0, "李大華", nullptr);
    worksheet_write_number(ws, 3, 3, 12, nullptr);
    lxw_datetime dt = {2024, 3, 6, 14, 30, 0};
    worksheet_write_datetime(ws, 3, 4, &dt, dateTimeFmt);
    lxw_worksheet *second = workbook_add_worksheet(wb, "第二頁");
    worksheet_write_string(second, 0, 0, "另一頁", nullptr);
    worksheet_write_number(second, 0, 1, 3.25, nullptr);
    workbook_close(wb);
    return path;
}

} // namespace

class TestImportReading : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textDialects_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<int>>("lines");

        const QString text = QStringLiteral("姓名,地址\r\n王小明,台北市\r\n");
        QTest::newRow("utf-8 without bom") << text.toUtf8() << "csv" << "姓名¦地址" << QStringList{"王小明¦台北市"} << QList<int>{2};
        QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << "csv" << "姓名¦地址"
                                        << QStringList{"王小明¦台北市"} << QList<int>{2};
        QTest::newRow("utf-16le bom") << utf16(text, true) << "csv" << "姓名¦地址" << QStringList{"王小明¦台北市"} << QList<int>{2};
        QTest::newRow("utf-16be bom") << utf16(text, false) << "txt" << "姓名¦地址" << QStringList{"王小明¦台北市"} << QList<int>{2};
        // 碁 銹 € are in code page 950 but not in Big5-2003
        QTest::newRow("big5 cp950 extras")
            << QByteArray("\xA9\x6D\xA6\x57,\xA6\x61\xA7\x7D\r\n\xF9\xD6\xF9\xD7\xA4\xBD\xA5\x71,\xA3\xE1" "100\r\n")
            << "CSV" << "姓名¦地址" << QStringList{"碁銹公司¦€100"} << QList<int>{2};
        QTest::newRow("quotes, doubled quotes, commas")
            << QByteArray("a,b,c\n\"李, 大華\",\"他說\"\"好\"\"\",\"\"\n") << "csv" << "a¦b¦c"
            << QStringList{"李, 大華¦他說\"好\""} << QList<int>{2};
        QTest::newRow("line breaks inside quotes; lines counted")
            << QByteArray("a,b\r\n\"x\r\ny\",1\r\n\"p\nq\nr\",2\nlast,3") << "csv" << "a¦b"
            << QStringList{"x\r\ny¦1", "p\nq\nr¦2", "last¦3"} << QList<int>{2, 4, 7};
        QTest::newRow("heading with blanks stays whole")
            << QByteArray("收件人 名稱,\"郵遞 區號\"\nA,B\n") << "csv" << "收件人 名稱¦郵遞 區號" << QStringList{"A¦B"} << QList<int>{2};
        QTest::newRow("cr line ends, blank lines and bare separators skipped")
            << QByteArray("h1,h2\r\r1,2\r,,\r\r3,4\r") << "csv" << "h1¦h2" << QStringList{"1¦2", "3¦4"} << QList<int>{3, 6};
        QTest::newRow("tab separated text") << QByteArray("a\tb\tc\n1\t2,5\t3\n") << "txt" << "a¦b¦c"
                                            << QStringList{"1¦2,5¦3"} << QList<int>{2};
        QTest::newRow("text after a closing quote kept") << QByteArray("a,b\n\"12\"3,x\"y\n") << "csv" << "a¦b"
                                                       << QStringList{"123¦x\"y"} << QList<int>{2};
    }
    void textDialects()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, extension);
        importtest::Fixture f;
        RawTable t;
        const ReadResult r = readSource(f.write(QStringLiteral("orders.") + extension, bytes), {}, t, f.prompt);
        QVERIFY2(r.ok, qPrintable(r.error));
        QTEST(t.heading().join(kSep), "heading");
        QTEST(rowsOf(t), "rows");
        QTEST(linesOf(t), "lines");
    }

    void withoutHeadingEveryLineIsARow()
    {
        importtest::Fixture f;
        RawTable t;
        const QString path = f.write(QStringLiteral("a.csv"), "03|x,y\n1,2\n");
        QVERIFY(readSource(path, {false, 0}, t, f.prompt).ok);
        QCOMPARE(t.rowCount(), 2);
        QCOMPARE(t.caption(0), QStringLiteral("A00"));
        QCOMPARE(readCountMessage(t), QStringLiteral("不含首行(欄位名稱)共讀入：2筆"));
        QVERIFY(readSource(path, {true, 0}, t, f.prompt).ok);
        QCOMPARE(t.caption(1), QStringLiteral("01|y"));
        QCOMPARE(readCountMessage(t), QStringLiteral("共讀入：1筆"));
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("quote never closed (truncated)")
            << "cut.csv" << QByteArray("a,b\n1,2\n\"3,4\n5,6\n") << "第 3 行開始的雙引號沒有結束";
        QByteArray junk;
        for (int i = 0; i < 4096; ++i)
            junk.append(char((i * 7919) % 251));
        QTest::newRow("binary junk") << "junk.csv" << junk << "不是文字檔";
        QTest::newRow("undecodable bytes") << "bytes.txt" << QByteArray(4096, '\x01') << "無法以";
        QTest::newRow("truncated xlsx") << "cut.xlsx" << QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) << "無法開啟活頁簿";
        QTest::newRow("web page named .xls") << "page.xls" << QByteArray("<html><body><table><tr><td>1</td></tr></table>")
                                             << "網頁（HTML）";
        QTest::newRow("other extension") << "orders.json" << QByteArray("{}") << "不支援的檔案類型「.json」";
        QTest::newRow("no extension") << "orders" << QByteArray("a,b") << "沒有副檔名";
    }
    void refusedFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        importtest::Fixture f;
        RawTable t;
        t.append({QStringLiteral("old")}, 1);
        const ReadResult r = readSource(f.write(name, bytes), {}, t, f.prompt);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(message), qPrintable(r.error));
        QCOMPARE(t.rowCount(), 0);
    }

    void extensionsCompareWithoutCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::newRow(".Csv") << "a.Csv" << int(SourceKind::Text);
        QTest::newRow(".TXT") << "a.TXT" << int(SourceKind::Text);
        QTest::newRow(".XlsX") << "a.XlsX" << int(SourceKind::Workbook);
        QTest::newRow(".xls") << "a.xls" << int(SourceKind::Workbook);
        QTest::newRow(".ods") << "a.ods" << int(SourceKind::Unsupported);
    }
    void extensionsCompareWithoutCase()
    {
        QFETCH(QString, name);
        QTEST(int(sourceKindOf(name)), "kind");
    }

    void stoppedReadLeavesNothing()
    {
        importtest::Fixture f;
        QByteArray csv("a,b\n");
        for (int i = 0; i < 3000; ++i)
            csv += QByteArray::number(i) + ",x\n";
        f.prompt.cancelProgressAt = 2;
        RawTable t;
        const ReadResult r = readSource(f.write(QStringLiteral("big.csv"), csv), {}, t, f.prompt);
        QVERIFY(r.cancelled);
        QCOMPARE(t.rowCount(), 0);
    }

    void xlsxCells_data()
    {
        QTest::addColumn<bool>("constantMemory");
        QTest::newRow("shared strings") << false;
        QTest::newRow("inline strings") << true;
    }
    void xlsxCells()
    {
        QFETCH(bool, constantMemory);
        QTemporaryDir dir;
        const QString path = makeXlsx(dir.filePath(QStringLiteral("orders.xlsx")), constantMemory);
        QCOMPARE(office::sheetNames(path), (QStringList{QStringLiteral("訂單"), QStringLiteral("第二頁")}));
        const QVector<office::CellRow> rows = office::readWorkbook(path);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[1][0].text, QStringLiteral("王小明"));
        QCOMPARE(rows[1][2].kind, office::Cell::Kind::Number);
        QCOMPARE(rows[1][2].toText(), QStringLiteral("912345678"));
        QCOMPARE(rows[1][3].toText(), QStringLiteral("0.5"));
        QCOMPARE(rows[1][4].kind, office::Cell::Kind::Date);
        QCOMPARE(rows[1][4].toText(), QStringLiteral("2024/03/05"));
        QCOMPARE(rows[1][5].toText(), QStringLiteral("第一行\n第二行"));
        QVERIFY(rows[2].isEmpty()); // the empty row keeps its place
        QCOMPARE(rows[3].size(), 5);
        QVERIFY(rows[3][1].isEmpty() && rows[3][2].isEmpty());
        QCOMPARE(rows[3][4].toText(), QStringLiteral("2024/03/06 14:30"));

        const QVector<office::CellRow> second = office::readWorkbook(path, 1);
        QCOMPARE(second.size(), 1);
        QCOMPARE(second[0][1].toText(), QStringLiteral("3.25"));
        QVERIFY_THROWS_EXCEPTION(office::WorkbookError, office::readWorkbook(path, 2));

        // Through the import: the empty row left out, its neighbours keep their sheet rows.
        importtest::Fixture f;
        RawTable t;
        QVERIFY(readSource(path, {}, t, f.prompt).ok);
        QCOMPARE(t.caption(4), QStringLiteral("04|訂單日期"));
        QCOMPARE(rowsOf(t), (QStringList{QStringLiteral("王小明¦臺北市中正區重慶南路一段122號¦912345678¦0.5¦2024/03/05¦第一行\n第二行"),
                                         QStringLiteral("李大華¦¦¦12¦2024/03/06 14:30")}));
        QCOMPARE(linesOf(t), (QList<int>{2, 4}));
    }

    void workbookByContentWhateverItsName()
    {
        QTemporaryDir dir;
        const QString xlsx = makeXlsx(dir.filePath(QStringLiteral("x.xlsx")), false);
        importtest::Fixture f;
        const QString csvNamed = dir.filePath(QStringLiteral("export.csv"));
        QVERIFY(QFile::copy(xlsx, csvNamed));
        RawTable t;
        const ReadResult r = readSource(csvNamed, {}, t, f.prompt);
        QVERIFY(r.ok);
        QVERIFY(r.note.contains(QStringLiteral("Excel 活頁簿")));
        QCOMPARE(t.rowCount(), 2);
        // tab-separated text saved under .xls by an ERP
        const ReadResult text = readSource(f.write(QStringLiteral("erp.xls"), QByteArray("a\tb\n1\t2\n")), {}, t, f.prompt);
        QVERIFY(text.ok);
        QCOMPARE(rowsOf(t), QStringList{QStringLiteral("1¦2")});
    }

    void xlsFixture()
    {
        // Made once with LibreOffice from a small CSV (see fixtures/README).
        const QString path = QStringLiteral(VELDRIN_SOURCE_DIR "/tests/import/fixtures/orders.xls");
        QCOMPARE(office::workbookKindOf(path), office::WorkbookKind::Xls);
        QCOMPARE(office::sheetNames(path).size(), 2);
        importtest::Fixture f;
        RawTable t;
        const ReadResult r = readSource(path, {}, t, f.prompt);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(t.heading().join(kSep), QStringLiteral("收件人¦地址¦手機¦重量¦日期"));
        QCOMPARE(rowsOf(t), (QStringList{QStringLiteral("王小明¦臺北市中正區重慶南路一段122號¦912345678¦0.5¦2024/03/05"),
                                         QStringLiteral("碁銹商行¦高雄市苓雅區四維三路2號¦0933111222¦12¦2024/03/06")}));
        QVERIFY(readSource(path, {true, 1}, t, f.prompt).ok);
        QCOMPARE(t.heading().join(kSep), QStringLiteral("第二頁"));
    }

    void serialDates_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1.0 << "1900/01/01";
        QTest::newRow("59") << 59.0 << "1900/02/28";
        QTest::newRow("61") << 61.0 << "1900/03/01";
        QTest::newRow("45356") << 45356.0 << "2024/03/05";
        QTest::newRow("45356.75") << 45356.75 << "2024/03/05 18:00";
    }
    void serialDates()
    {
        QFETCH(double, serial);
        office::Cell c;
        c.kind = office::Cell::Kind::Date;
        c.number = serial;
        c.dateTime = office::serialToDateTime(serial);
        QTEST(c.toText(), "text");
    }

    void csvHelpersStillWork()
    {
        // the layouts and seed data read through the same splitter
        QCOMPARE(parseCsv(QStringLiteral("a,\"b,c\"\n\"open")), (QVector<QStringList>{{"a", "b,c"}, {"open"}}));
        QBuffer buf;
        buf.setData(QByteArray("x,y\n"));
        buf.open(QIODevice::ReadOnly);
        CsvReader reader(buf);
        CsvParser::Record rec;
        QVERIFY(reader.next(rec));
        QCOMPARE(rec.fields, (QStringList{"x", "y"}));
        QVERIFY(!reader.next(rec));
        QVERIFY(reader.error().isEmpty());
    }
};
VELDRIN_TEST(TestImportReading)

#include "test_import_reading.moc"
