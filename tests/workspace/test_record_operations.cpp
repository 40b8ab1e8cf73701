// The row commands of the workspace: 重抄, the 銷貨單編號/備註 copy, 重寄,
// 修改交寄日期, the contents-item button, 查詢郵件, the find over the grid
// and 匯出 to an .xlsx workbook (read back from its XML).
#include "support/test_main.h"
#include "workspace_fixture.h"

#include "core/office/xlsx_writer.h"
#include "core/workspace/fee_entry.h"
#include "core/workspace/grid_find.h"
#include "core/workspace/posting_export.h"
#include "core/workspace/record_operations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QMap>
#include <QTest>
#include <QXmlStreamReader>

#include <zip.h>

using namespace veldrin;
using namespace veldrin::workspace;
using wstest::Fixture;

namespace {

// Five postings 甲…戊 of the fixture's class; the third is current.
void fivePostings(Fixture &f)
{
    Dataset &p = f.dm->cdsPostalStory;
    // Amounts (100 to 500) and remarks (R0 to R4) differ from row to row, so a test can tell which
    // row a value came from. 希望到達時間 0 and 種類代號 78 are the same in all five, so a copied value
    // stands out.
    const QStringList names = {"甲", "乙", "丙", "丁", "戊"};
    for (int i = 0; i < names.size(); ++i) {
        f.addPosting(names[i]);
        p.edit();
        p.setValue(QStringLiteral("希望到達時間"), 0);
        p.setValue(QStringLiteral("種類代號"), QStringLiteral("78"));
        p.setValue(QStringLiteral("代收貨價"), 100 * (i + 1));
        p.setValue(QStringLiteral("備註"), QStringLiteral("R%1").arg(i));
        p.post();
    }
    // Rows count from 0, so 2 is the third posting. Tests that copy downwards rely on two rows
    // above it that must stay as they are and two below it to be reached.
    p.moveTo(2);
}

// Reads one column of the whole table from the database rather than from the dataset, so it shows
// what was saved. The result follows Rec, which the tests take as the order in which the postings
// were added. A column name can't be a bound parameter, so it is put into the SQL text and has to
// be a name written in the test.
QStringList stored(Fixture &f, const QString &field)
{
    QStringList out;
    QSqlQuery q = f.dm->db().query(QStringLiteral("select \"%1\" from 交寄郵件歷史檔 order by Rec").arg(field));
    while (q.next()) {
        // a flag reads 1/0 whichever engine stores it
        const QVariant v = q.value(0);
        // QVariant would turn a bool into "true" or "false", so it goes through int to give "1" or
        // "0", the form the expected lists use.
        out << (v.typeId() == QMetaType::Bool ? QString::number(int(v.toBool())) : v.toString());
    }
    return out;
}

// ---- reading an .xlsx back: the cells of the first sheet by reference ("B2")
struct Cell {
    QString type; // "s" shared text, "" number, "str"/"inlineStr" …
    QString value;
    // The s attribute of the cell, an index into the workbook's cell formats. A cell without the
    // attribute reads as 0, the default format.
    int style = 0;
};

// Returns the unpacked bytes of one entry of the archive. An archive that can't be opened and an
// entry that isn't there both give an empty array; readSheet then finds no cells, and the
// comparisons in the test fail.
QByteArray zipEntry(const QString &path, const char *name)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray out;
    if (zip_file_t *f = zip_fopen(z, name, 0)) {
        char buf[8192];
        zip_int64_t n;
        // zip_fread gives the number of bytes read, 0 at the end of the entry and a negative
        // number on an error, so the loop ends in both cases. An entry larger than the buffer is
        // collected piece by piece.
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            out.append(buf, qsizetype(n));
        zip_fclose(f);
    }
    zip_close(z);
    return out;
}

// Reads the workbook in two passes, because a text cell holds only a number: the position of its
// text in the shared strings. These must be read first. A cell B2 of type "s" with the value 5,
// for instance, becomes the sixth shared string.
QMap<QString, Cell> readSheet(const QString &path)
{
    QStringList shared;
    QXmlStreamReader ss(zipEntry(path, "xl/sharedStrings.xml"));
    QString current;
    // Only t elements inside an si count. One si may hold several t runs of formatted text, which
    // are joined in current to make one string.
    bool inSi = false;
    while (!ss.atEnd()) {
        ss.readNext();
        if (ss.isStartElement() && ss.name() == QLatin1String("si")) {
            inSi = true;
            current.clear();
        } else if (ss.isStartElement() && ss.name() == QLatin1String("t") && inSi) {
            current += ss.readElementText();
        } else if (ss.isEndElement() && ss.name() == QLatin1String("si")) {
            // Appended even when it is empty: the cells refer to strings by position, and leaving
            // one out would shift all that follow.
            shared << current;
            inSi = false;
        }
    }
    QMap<QString, Cell> cells;
    QXmlStreamReader x(zipEntry(path, "xl/worksheets/sheet1.xml"));
    QString ref;
    Cell cell;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("c")) {
            ref = x.attributes().value(QLatin1String("r")).toString();
            // The attributes can be read only while the reader stands on the start tag. Replacing
            // the whole cell also clears the value, so a cell without a v element doesn't keep
            // that of the cell before it.
            cell = {x.attributes().value(QLatin1String("t")).toString(), {},
                    x.attributes().value(QLatin1String("s")).toInt()};
        } else if (x.isStartElement() && x.name() == QLatin1String("v")) {
            cell.value = x.readElementText();
            // The type stays "s" after the number is replaced by its text, so a caller can still
            // tell a text cell from a number. A position outside the list gives an empty string.
            if (cell.type == QLatin1String("s"))
                cell.value = shared.value(cell.value.toInt());
        } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
            // Stored at the end tag, when the value has been read. A cell that has only a format
            // is listed too, with an empty value.
            cells.insert(ref, cell);
        }
    }
    return cells;
}

} // namespace

// Each test builds its own Fixture, which starts without postings, and plays the clerk through
// f.prompt: answers are queued with answerText before the operation runs, and what was asked or
// reported is read from shown, messages() and lastMessage() afterwards. Slots ending in _data
// supply the rows for the test of the same name.
class TestRecordOperations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init before every test function and every data row, so the check covers them
    // all.
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void copyDown_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("current"); // value put into the current (third) row first
        QTest::addColumn<QString>("checked");  // field read back
        QTest::addColumn<QStringList>("expected");
        // The first two numbers belong to the rows above the current one and must not change: from
        // 0,0,0,0,0 with 2 in the third row the copy makes 0,0,2,2,2.
        QTest::newRow("希望到達時間 下午") << "希望到達時間" << QVariant(2) << "希望到達時間"
                                  << QStringList({"0", "0", "2", "2", "2"});
        // The column read back is not the one copied. Saving code 28 has to bring 郵件種類大 along,
        // from the fixture's 0 to 5, in the current row as well as in those below it.
        QTest::newRow("種類代號 28 sets the class") << "種類代號" << QVariant("28") << "郵件種類大"
                                           << QStringList({"0", "0", "5", "5", "5"});
        QTest::newRow("種類代號 18") << "種類代號" << QVariant("18") << "郵件種類大" << QStringList({"0", "0", "3", "3", "3"});
        QTest::newRow("代收貨價") << "代收貨價" << QVariant(12345) << "代收貨價"
                              << QStringList({"100", "200", "12345", "12345", "12345"});
        QTest::newRow("是否列印") << "是否列印" << QVariant(false) << "是否列印"
                              << QStringList({"1", "1", "0", "0", "0"});
        // A column that can't be copied down. The third row is given the name it already has, so
        // the names must come out just as fivePostings wrote them.
        QTest::newRow("客戶名稱 changes nothing") << "客戶名稱" << QVariant("丙") << "客戶名稱"
                                            << QStringList({"甲", "乙", "丙", "丁", "戊"});
    }
    void copyDown()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, current);
        QFETCH(QString, checked);
        QFETCH(QStringList, expected);
        Fixture f(0);
        fivePostings(f);
        Dataset &p = f.dm->cdsPostalStory;
        p.edit();
        p.setValue(field, current);
        p.post();
        RecordOperations ops(*f.dm, f.prompt);
        const int changed = ops.copyDown(field);
        // The count includes the current row: rows 2, 3 and 4 make 3. A column that can't be
        // copied gives 0.
        QCOMPARE(changed, isCopyDownField(field) ? 3 : 0);
        // The copy has to walk through the rows below, yet must leave the clerk on the row where
        // it began.
        QCOMPARE(p.recNo(), 2);
        QCOMPARE(stored(f, checked), expected);
        // For this field the expected list described 郵件種類大, so the copied code itself is compared
        // here.
        if (field == QStringLiteral("種類代號"))
            QCOMPARE(stored(f, field), QStringList({"78", "78", current.toString(), current.toString(), current.toString()}));
        if (!isCopyDownField(field))
            QVERIFY(f.prompt.lastMessage().startsWith(QStringLiteral("「重抄」只能用在這些欄位：")));
    }

    // 重抄 of a column that prices the posting prices every row it reaches,
    // through the fee entry, as typing the value there would.
    void copyDownPricesEveryRow_data()
    {
        QTest::addColumn<int>("klass");
        QTest::addColumn<QVariantMap>("values"); // every row, before the first is typed into
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // The fee column that the typed value prices. It differs between the rows: 資費, 報值費 or
        // 代收服務費.
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QString>("fee");
        const QVariantMap byWeight{{QStringLiteral("資費計算方式"), 1}, {QStringLiteral("運送範圍"), 0}};
        const QVariantMap bySize{{QStringLiteral("資費計算方式"), 2}, {QStringLiteral("運送範圍"), 1}};
        QTest::newRow("parcel weight") << 0 << byWeight << "重量" << "3" << "資費" << "70";
        QTest::newRow("parcel size") << 0 << bySize << "尺寸大小" << "100" << "資費" << "120";
        QTest::newRow("letter weight") << 3 << QVariantMap{} << "重量" << "1500" << "資費" << "180";
        QTest::newRow("declared value") << 0 << byWeight << "報值金額" << "3000" << "報值費" << "12";
        QTest::newRow("amount to collect") << 2 << QVariantMap{} << "代收貨價" << "1,000" << "代收服務費" << "30";
        // Reaches the parcel weight case from the other side: weight 3 and range 0 are already
        // stored and the method 1 is typed last. The values are then the same, and so is the fee,
        // 70.
        QTest::newRow("fee method") << 0
                                    << QVariantMap{{QStringLiteral("重量"), 3}, {QStringLiteral("運送範圍"), 0},
                                                   {QStringLiteral("資費計算方式"), 0}}
                                    << "資費計算方式" << "1" << "資費" << "70";
    }
    void copyDownPricesEveryRow()
    {
        QFETCH(int, klass);
        QFETCH(QVariantMap, values);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, checked);
        QFETCH(QString, fee);
        Fixture f(klass);
        Dataset &p = f.dm->cdsPostalStory;
        for (const QString &name : {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}) {
            f.addPosting(name);
            p.edit();
            // Starting from 0 makes an unpriced row visible: a fee that appears later can only
            // come from the typing or from the copy.
            p.setValue(checked, 0);
            for (auto it = values.begin(); it != values.end(); ++it)
                p.setValue(it.key(), it.value());
            p.post();
        }
        p.first();
        FeeEntry fees(*f.dm, f.prompt);
        QVERIFY(fees.valueEntered(field, text));
        // Typing prices the current row alone. The two zeros show that the fees found in the other
        // rows below come from copyDown.
        QCOMPARE(stored(f, checked), (QStringList{fee, QStringLiteral("0"), QStringLiteral("0")}));
        RecordOperations ops(*f.dm, f.prompt);
        QCOMPARE(ops.copyDown(field), 3);
        QCOMPARE(stored(f, checked), (QStringList{fee, fee, fee}));
        QCOMPARE(p.recNo(), 0);
        // The fee entry uses the same prompt, so pricing many rows could ask many questions. No
        // answer is queued here, and none may be needed.
        QCOMPARE(f.prompt.unscripted, 0);
    }

    // A row whose own values make the copied weight too heavy keeps its
    // weight and fee; it is named once at the end.
    void copyDownKeepsARefusedRow()
    {
        Fixture f(0);
        Dataset &p = f.dm->cdsPostalStory;
        // The first and third rows use method 0, which takes a weight of 25; the second uses
        // method 1, where the limit is 20. The refused row lies in the middle, so the copy must go
        // on after it to reach the third.
        const QList<int> methods = {0, 1, 0};
        for (int i = 0; i < methods.size(); ++i) {
            f.addPosting(QStringLiteral("收件人%1").arg(i + 1));
            p.edit();
            p.setValue(QStringLiteral("資費計算方式"), methods[i]);
            p.setValue(QStringLiteral("重量"), 2);
            p.setValue(QStringLiteral("資費"), 65);
            p.post();
        }
        p.first();
        FeeEntry fees(*f.dm, f.prompt);
        QVERIFY(fees.weightTyped(QStringLiteral("25"))); // 便利箱: the weight is only stored
        // Drops whatever the typing reported, so that the count below covers the messages of
        // copyDown only.
        f.prompt.shown.clear();
        RecordOperations ops(*f.dm, f.prompt);
        // The current row and the third; the refused row is not counted.
        QCOMPARE(ops.copyDown(QStringLiteral("重量")), 2);
        QCOMPARE(stored(f, QStringLiteral("重量")), (QStringList{"25", "2", "25"}));
        // The fee stays 65 in the accepted rows too, since with method 0 a weight doesn't price
        // the posting.
        QCOMPARE(stored(f, QStringLiteral("資費")), (QStringList{"65", "65", "65"}));
        QCOMPARE(f.prompt.shown.size(), size_t(1));
        QVERIFY(f.prompt.lastMessage().contains(QStringLiteral("1 筆未抄寫")));
        QVERIFY(f.prompt.lastMessage().contains(QStringLiteral("收件人2：重量不能超過 20公斤!")));
    }

    void copyDownTexts()
    {
        // The text shown in the grid is turned into the text to store, depending on the column: 下午
        // becomes 2 and 不指定 becomes 0. Thousands separators are removed for 代收貨價, while the text
        // of 資費 comes back as it was.
        QCOMPARE(copyDownText(QStringLiteral("希望到達時間"), QStringLiteral("下午")), QStringLiteral("2"));
        QCOMPARE(copyDownText(QStringLiteral("希望到達時間"), QStringLiteral("不指定")), QStringLiteral("0"));
        QCOMPARE(copyDownText(QStringLiteral("代收貨價"), QStringLiteral("1,234,567")), QStringLiteral("1234567"));
        QCOMPARE(copyDownText(QStringLiteral("資費"), QStringLiteral("1,234")), QStringLiteral("1,234"));
        QCOMPARE(mailKindOfCode(QStringLiteral("58")), std::optional<int>(1));
        // A code without a mail class gives no value rather than some default class.
        QCOMPARE(mailKindOfCode(QStringLiteral("67")), std::nullopt);
    }

    void copyOrderOrRemark_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("remarks");
        QTest::addColumn<QStringList>("orders");
        // The count includes the current row: 2 reaches the third and fourth rows, and R4 in the
        // fifth stays.
        QTest::newRow("備註, 2 rows") << "備註" << "2" << QStringList({"R0", "R1", "S-9", "S-9", "R4"})
                                  << QStringList({"", "", "", "", ""});
        // Only three rows are left from the current one, so a count of 10 ends at the last row
        // without adding any.
        QTest::newRow("銷貨單編號, past the end") << "銷貨單編號" << "10"
                                            << QStringList({"R0", "R1", "R2", "R3", "R4"})
                                            << QStringList({"", "", "S-9", "S-9", "S-9"});
        QTest::newRow("count not a number") << "備註" << "x" << QStringList({"R0", "R1", "R2", "R3", "R4"})
                                            << QStringList({"", "", "", "", ""});
    }
    void copyOrderOrRemark()
    {
        QFETCH(QString, field);
        QFETCH(QString, count);
        QFETCH(QStringList, remarks);
        QFETCH(QStringList, orders);
        Fixture f(0);
        fivePostings(f);
        // The answers are used in the order of the questions: first the text to copy, then the
        // number of rows.
        f.prompt.answerText(QStringLiteral("S-9")).answerText(count);
        RecordOperations ops(*f.dm, f.prompt);
        ops.copyOrderOrRemark(field);
        QCOMPARE(f.prompt.unscripted, 0);
        QCOMPARE(f.prompt.shown[0].caption, QStringLiteral("重抄「銷貨單編號或備註」  "));
        QCOMPARE(f.prompt.shown[1].text, QStringLiteral("【請輸入筆數】->"));
        QCOMPARE(stored(f, QStringLiteral("備註")), remarks);
        QCOMPARE(stored(f, QStringLiteral("銷貨單編號")), orders);
        // messages() leaves out the two questions found in shown. Even a count that isn't a number
        // ends the command without a message.
        QCOMPARE(f.prompt.messages(), QStringList());
    }

    void copyOrderOrRemarkOnAnotherColumnAsksNothing()
    {
        Fixture f(0);
        fivePostings(f);
        RecordOperations ops(*f.dm, f.prompt);
        // The column is checked before anything is asked, so no answer is queued. The clerk gets
        // one message instead.
        QCOMPARE(ops.copyOrderOrRemark(QStringLiteral("客戶名稱")), 0);
        QCOMPARE(f.prompt.unscripted, 0);
        QCOMPARE(f.prompt.messages().size(), 1);
    }

    void typedDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date"); // invalid: refused
        QTest::newRow("y/m/d") << "2024/3/9" << QDate(2024, 3, 9);
        QTest::newRow("yyyy/mm/dd") << "2024/03/09" << QDate(2024, 3, 9);
        // Blanks around the date are accepted. The rows below show what isn't: two different
        // separators, a day missing from the calendar, a year that doesn't come first with four
        // digits, or anything after the day.
        QTest::newRow("yyyy-mm-dd") << " 2024-03-09 " << QDate(2024, 3, 9);
        QTest::newRow("mixed separators") << "2024/03-09" << QDate();
        QTest::newRow("no such day") << "2024/2/30" << QDate();
        QTest::newRow("day first") << "9/3/2024" << QDate();
        QTest::newRow("ROC year") << "113/3/9" << QDate();
        QTest::newRow("dots") << "2024.3.9" << QDate();
        QTest::newRow("time after") << "2024/3/9 10:00" << QDate();
        QTest::newRow("empty") << "" << QDate();
    }
    void typedDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        // A refused text gives no value, which is turned into an invalid QDate, so one column of
        // the table can describe both outcomes.
        QCOMPARE(parseTypedDate(text).value_or(QDate()), date);
    }

    void resendCopiesTheRecipientForTheTypedDay()
    {
        Fixture f(0);
        fivePostings(f);
        Dataset &p = f.dm->cdsPostalStory;
        // Gives the posting both kinds of values: address and mobile number, which the new posting
        // must take over, and mail number, order number, piece number and fee, which belong to
        // this one sending and must not follow.
        p.edit();
        p.setValue(QStringLiteral("郵件編號"), QStringLiteral("000123"));
        p.setValue(QStringLiteral("地址"), QStringLiteral("台北市信義路1號"));
        p.setValue(QStringLiteral("手機"), QStringLiteral("0912345678"));
        p.setValue(QStringLiteral("銷貨單編號"), QStringLiteral("SO-1"));
        p.setValue(QStringLiteral("件數編號"), QStringLiteral("1/2"));
        p.setValue(QStringLiteral("資費"), 120);
        p.post();
        RecordOperations ops(*f.dm, f.prompt);

        // A date that does not parse writes nothing.
        f.prompt.answerText(QStringLiteral("2024/13/1"));
        QVERIFY(!ops.resend());
        QCOMPARE(f.prompt.lastMessage(), badDateMessage(QStringLiteral("2024/13/1")));
        QCOMPARE(f.storedPostings(), 5);
        QCOMPARE(f.prompt.shown[0].caption, QStringLiteral("請輸入交寄日期  "));
        QCOMPARE(f.prompt.shown[0].text, QStringLiteral("【日期格式】--->西元年/月/日"));

        f.prompt.answerText(QStringLiteral("2024-03-06"));
        QVERIFY(ops.resend());
        QCOMPARE(f.prompt.unscripted, 0);
        // The table has grown to six, while the list below still has five.
        QCOMPARE(f.storedPostings(), 6);
        // Another day's row is not listed with this day's: the list shows the
        // posting it was sent again from.
        QCOMPARE(p.recordCount(), 5);
        QCOMPARE(p.text(QStringLiteral("客戶名稱")), QStringLiteral("丙"));
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("已新增 2024/03/06 交寄的資料，不在 2024/03/05 的交寄資料中"));
        // Rec grows with each posting added, so the highest one is the posting just made.
        const QVariant rec = f.dm->db().scalar(QStringLiteral("select max(Rec) from 交寄郵件歷史檔"));
        QSqlQuery q = f.dm->db().query(
            QStringLiteral("select 客戶名稱, 地址, 手機, 備註, 交寄日期, 郵件編號, 銷貨單編號, 件數編號, 郵件種類大, 原寄局郵務局號, "
                           "使用單位編號 from 交寄郵件歷史檔 where Rec = :r"),
            {{QStringLiteral("r"), rec}});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("丙"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("台北市信義路1號"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("0912345678"));
        // The remark fivePostings gave to the third row; it is taken over like the address.
        QCOMPARE(q.value(3).toString(), QStringLiteral("R2"));
        // The first ten characters are the day, so a time part in the engine's text doesn't
        // matter.
        QCOMPARE(q.value(4).toString().left(10), QStringLiteral("2024-03-06"));
        // NULL and an empty text both pass here, as toString gives an empty string for either.
        QVERIFY(q.value(5).toString().isEmpty());
        QVERIFY(q.value(6).toString().isEmpty());
        QVERIFY(q.value(7).toString().isEmpty());
        QCOMPARE(q.value(8).toInt(), 0);
        QCOMPARE(q.value(9).toString(), QStringLiteral("100999"));
        QCOMPARE(q.value(10).toString(), QStringLiteral("A01"));
        // Checks only that the old fee of 120 was not carried over; what the new posting costs is
        // left open.
        QVERIFY(f.dm->db().scalar(QStringLiteral("select 資費 from 交寄郵件歷史檔 where Rec = :r"), {{QStringLiteral("r"), rec}})
                    .toDouble()
                != 120);
    }

    void changePostingDate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("slashes") << "2024/4/1" << "2024-04-01";
        QTest::newRow("dashes") << "2024-04-01" << "2024-04-01";
        // A date with the month first is refused, so the posting keeps the fixture's day,
        // 2024-03-05.
        QTest::newRow("refused") << "04/01/2024" << "2024-03-05";
    }
    void changePostingDate()
    {
        QFETCH(QString, typed);
        // This local name hides the stored() helper inside the function, so the columns are read
        // with scalar below.
        QFETCH(QString, stored);
        Fixture f(0);
        fivePostings(f);
        f.prompt.answerText(typed);
        RecordOperations ops(*f.dm, f.prompt);
        ops.changePostingDate();
        QCOMPARE(f.prompt.shown[0].caption, QStringLiteral("請輸入交寄日期  "));
        QCOMPARE(f.prompt.shown[0].text, QStringLiteral("【日期格式】--->西元年/月/日"));
        // the day part, whether the engine gives back a date or a text
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 交寄日期 from 交寄郵件歷史檔 where 客戶名稱 = '丙'")).toString().left(10),
                 stored);
        // The range runs from the start of the day up to, but not including, the next day, so rows
        // count whether or not a time is stored with the date. Five remain after a refused date,
        // four after a move.
        QCOMPARE(f.dm->db()
                     .scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 交寄日期 >= :d and 交寄日期 < :next"),
                             {{QStringLiteral("d"), QDate(2024, 3, 5)}, {QStringLiteral("next"), QDate(2024, 3, 6)}})
                     .toInt(),
                 stored == QStringLiteral("2024-03-05") ? 5 : 4);
        // A posting moved to another day leaves the day's list at once.
        QCOMPARE(f.dm->cdsPostalStory.recordCount(), stored == QStringLiteral("2024-03-05") ? 5 : 4);
        // One comparison for both outcomes: the posting is listed exactly when its day did not
        // change.
        QCOMPARE(f.column(QStringLiteral("客戶名稱")).contains(QStringLiteral("丙")), stored == QStringLiteral("2024-03-05"));
        if (stored != QStringLiteral("2024-03-05"))
            QCOMPARE(f.prompt.lastMessage(), QStringLiteral("「丙」已改為 2024/04/01 交寄，已移出 2024/03/05 的交寄資料"));
    }

    void addContentsItem()
    {
        Fixture f(0);
        f.dm->db().exec(QStringLiteral("insert into 內裝物品 (產品代號, 產品名稱) values ('P1', '茶葉'), ('P2', '茶具')"));
        // The products were inserted by SQL, past the dataset, which has to be read again before
        // it can know them.
        f.dm->cdsProducts.refresh();
        f.addPosting(QStringLiteral("甲"));
        Dataset &p = f.dm->cdsPostalStory;
        p.edit();
        // Empties the memo, so that the text compared at the end consists only of the two items
        // added below.
        p.setValue(QStringLiteral("內裝物品Memo"), QVariant());
        p.post();
        RecordOperations ops(*f.dm, f.prompt);
        QVERIFY(ops.addContentsItem(QStringLiteral("P1"), 3));
        // A count of 0 adds the name without a "×" part. The second item goes on a line of its
        // own, after the first, which keeps its "×3 ".
        QVERIFY(ops.addContentsItem(QStringLiteral("P2"), 0));
        // Without a product code the call is refused, and the memo keeps its two items.
        QVERIFY(!ops.addContentsItem(QString(), 1));
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("請先選擇產品名稱"));
        QCOMPARE(stored(f, QStringLiteral("內裝物品Memo")), QStringList({QStringLiteral("茶葉×3 \n茶具")}));
    }

    void tracking()
    {
        Fixture f(8);
        f.dm->MainConfig.writeString(QStringLiteral("查詢郵件"), QStringLiteral("國際快捷"), QStringLiteral("https://ems.example/track"));
        f.addPosting(QStringLiteral("甲"));
        RecordOperations ops(*f.dm, f.prompt);
        // A posting without a number is refused with a message, although the page for its class is
        // set.
        QVERIFY(!ops.tracking(f.dm->cdsPostalStory));
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("此筆交寄資料尚無託運單編號，請先配號。"));
        Dataset &p = f.dm->cdsPostalStory;
        p.edit();
        p.setValue(QStringLiteral("郵件編號"), QStringLiteral("71338925"));
        p.post();
        const auto t = ops.tracking(p);
        QVERIFY(t);
        // The eight stored digits get the prefix EE, a check digit and TW. The check digit follows
        // the rule for international mail numbers: with the weights 8 6 4 2 3 5 9 7 the sum is
        // 202, 202 mod 11 is 4, and 11 − 4 gives 7.
        QCOMPARE(t->number, QStringLiteral("EE713389257TW"));
        QCOMPARE(t->page, QStringLiteral("https://ems.example/track"));
        // The other classes keep the operator's pages; the domestic ones share one.
        QCOMPARE(trackingPage(f.dm->MainConfig, 0), trackingPage(f.dm->MainConfig, 6));
        QCOMPARE(trackingPage(f.dm->MainConfig, 11), trackingPage(f.dm->MainConfig, 2));
        QVERIFY(trackingPage(f.dm->MainConfig, 7).startsWith(QStringLiteral("https://")));
    }

    void findNext_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeCell");
        QTest::addColumn<int>("fromRow");
        QTest::addColumn<int>("fromCol");
        QTest::addColumn<QString>("found"); // "row,col" or empty
        // The search begins after the given cell: "abc" at 0,0 would match as well, but the hit is
        // "xabx" at 0,2.
        QTest::newRow("next cell in the row") << "ab" << false << false << 0 << 0 << "0,2";
        QTest::newRow("skips hidden column 1") << "xyz" << false << false << 0 << 0 << "";
        QTest::newRow("match case") << "AB" << true << false << 0 << 0 << "1,0";
        QTest::newRow("ignore case") << "AB" << false << false << 0 << 2 << "1,0";
        // "xabx" and "ABC" only contain the text. The cell at 2,2 is equal to it, as case is
        // ignored here.
        QTest::newRow("whole cell") << "ab" << false << true << 0 << 0 << "2,2";
        // The starting cell is tested last, after all the others, so the only match is found again
        // from itself.
        QTest::newRow("wraps round") << "ab" << false << true << 2 << 2 << "2,2";
        // With no current cell the search begins at the very first one, which may itself be the
        // hit.
        QTest::newRow("from nowhere") << "abc" << false << false << -1 << -1 << "0,0";
    }
    void findNext()
    {
        QFETCH(QString, text);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeCell);
        QFETCH(int, fromRow);
        QFETCH(int, fromCol);
        QFETCH(QString, found);
        // Three rows of three cells in one list; row r, column c is at r * 3 + c, so 2,2 is the
        // ninth entry, "AB".
        const QStringList cells = {"abc", "xyz", "xabx", //
                                   "ABC", "", "q",       //
                                   "", "", "AB"};
        // Only columns 0 and 2 are passed as visible, so "xyz" in column 1 can't be found.
        const auto hit = findNextCell(3, {0, 2}, {fromRow, fromCol}, text, {matchCase, wholeCell},
                                      [&](int r, int c) { return cells[r * 3 + c]; });
        QCOMPARE(hit ? QStringLiteral("%1,%2").arg(hit->row).arg(hit->column) : QString(), found);
    }

    void exportWritesTextCellsAndReadsBack()
    {
        Fixture f(2);
        f.addPosting(QStringLiteral("王小明"), QStringLiteral("1/3"));
        Dataset &p = f.dm->cdsPostalStory;
        p.edit();
        p.setValue(QStringLiteral("客戶編號"), QStringLiteral("00042"));
        p.setValue(QStringLiteral("電話"), QStringLiteral("02-2345-6789"));
        p.setValue(QStringLiteral("手機"), QStringLiteral("0912345678"));
        p.setValue(QStringLiteral("郵遞區號"), QStringLiteral("010"));
        p.setValue(QStringLiteral("備註"), QStringLiteral("0012"));
        // Holds a Windows line break and a control character. In G2 the break has become a plain
        // \n and the control character is gone.
        p.setValue(QStringLiteral("內裝物品Memo"), QStringLiteral("茶葉×3 \r\n茶具\x01"));
        p.setValue(QStringLiteral("代收貨價"), 1500);
        p.setValue(QStringLiteral("重量"), 2.5);
        p.setValue(QStringLiteral("郵件編號"), QStringLiteral("000123"));
        p.post();
        f.addPosting(QStringLiteral("李大華"));

        QTemporaryDir out;
        // The path is given without an extension; the export adds .xlsx and returns the full name.
        const QString path = out.filePath(QStringLiteral("匯出"));
        f.prompt.answerText(path);
        const auto written = exportPostings(*f.dm, f.prompt);
        QCOMPARE(written.value_or(QString()), path + QStringLiteral(".xlsx"));
        // The question offers a file name made from the class and the day of the postings.
        QCOMPARE(QFileInfo(f.prompt.shown[0].text).fileName(), QStringLiteral("交寄資料_代收貨款郵件_20240305.xlsx"));
        QVERIFY(!f.prompt.progressOpen);

        const QMap<QString, Cell> cells = readSheet(*written);
        QCOMPARE(postingExportTitles().size(), 15);
        const QString columns = QStringLiteral("ABCDEFGHIJKLMNO");
        for (int c = 0; c < 15; ++c)
            QCOMPARE(cells.value(columns[c] + QStringLiteral("1")).value, postingExportTitles()[c]);
        QCOMPARE(cells.value(QStringLiteral("I1")).value, QStringLiteral("備註(出貨單編號)"));
        // Accepts only cells of the shared text type. A number written for 00042 would lose its
        // zeros, and the marker in the result shows that the cell was not text.
        const auto text = [&](const char *ref) {
            const Cell c = cells.value(QString::fromLatin1(ref));
            return c.type == QLatin1String("s") ? c.value : QStringLiteral("<not text: %1>").arg(c.value);
        };
        QCOMPARE(text("B2"), QStringLiteral("00042"));
        QCOMPARE(text("C2"), QStringLiteral("王小明"));
        QCOMPARE(text("D2"), QStringLiteral("02-2345-6789"));
        QCOMPARE(text("E2"), QStringLiteral("010"));
        QCOMPARE(text("G2"), QStringLiteral("茶葉×3 \n茶具"));
        QCOMPARE(text("H2"), QStringLiteral("1/3"));
        QCOMPARE(text("I2"), QStringLiteral("0012")); // no apostrophes around it
        QCOMPARE(text("J2"), QStringLiteral("A01"));
        // Compared with what the dataset shows for 託運單編號, then checked to still begin with the
        // zeros of the stored mail number.
        QCOMPARE(text("K2"), p.valueAt(0, QStringLiteral("託運單編號")).toString());
        QVERIFY(text("K2").startsWith(QStringLiteral("000123")));
        QCOMPARE(text("L2"), QStringLiteral("0912345678"));
        // The date and the amounts are numbers.
        QCOMPARE(cells.value(QStringLiteral("A2")).type, QString());
        // Spreadsheets store a day as the number of days since 1899-12-30, which makes 2024-03-05
        // the number 45356.
        QCOMPARE(cells.value(QStringLiteral("A2")).value.toInt(), QDate(1899, 12, 30).daysTo(QDate(2024, 3, 5)));
        // Without a cell format of its own the date would be displayed as that bare number.
        QVERIFY(cells.value(QStringLiteral("A2")).style > 0);
        QCOMPARE(cells.value(QStringLiteral("M2")).type, QString());
        QCOMPARE(cells.value(QStringLiteral("M2")).value, QStringLiteral("1500"));
        QCOMPARE(cells.value(QStringLiteral("N2")).value, QStringLiteral("2.5"));
        QCOMPARE(text("C3"), QStringLiteral("李大華"));
        // Titles in row 1 and two postings in rows 2 and 3; nothing may follow them.
        QVERIFY(!cells.contains(QStringLiteral("A4")));
    }

    void exportThatCannotBeWrittenLeavesNothing()
    {
        Fixture f(0);
        f.addPosting(QStringLiteral("甲"));
        QTemporaryDir out;
        // The folder doesn't exist, and the export must report that rather than create it.
        const QString path = out.filePath(QStringLiteral("no/such/folder/x.xlsx"));
        f.prompt.answerText(path);
        QVERIFY(!exportPostings(*f.dm, f.prompt));
        QVERIFY(f.prompt.lastMessage().startsWith(QStringLiteral("無法寫入檔案")));
        QVERIFY(!QFile::exists(path));

        // Stopped half way: no file either.
        const QString stopped = out.filePath(QStringLiteral("stopped.xlsx"));
        f.prompt.answerText(stopped);
        // Makes the scripted prompt cancel while the progress is shown. The path is writable this
        // time, so a file left behind could only come from the stopped export.
        f.prompt.cancelProgressAt = 1;
        QVERIFY(!exportPostings(*f.dm, f.prompt));
        QVERIFY(!QFile::exists(stopped));

        Fixture empty(0);
        QVERIFY(!exportPostings(*empty.dm, empty.prompt));
        QCOMPARE(empty.prompt.lastMessage(), QStringLiteral("沒有資料可匯出!"));
    }

    void xlsxCellTexts()
    {
        // Both \r\n and a single \r become \n and the tab stays, while \x02 is dropped, because
        // XML 1.0 can't hold it.
        QCOMPARE(office::XlsxWriter::cellText(QStringLiteral("a\r\nb\rc\x02\td")), QStringLiteral("a\nb\nc\td"));
        // Excel takes at most 32767 characters in a cell; longer text is cut to that length.
        QCOMPARE(office::XlsxWriter::cellText(QString(40000, u'x')).size(), 32767);
        // Excel allows neither / nor [ ] in a sheet name. They are left out rather than replaced,
        // and a name is cut to 31 characters, the longest Excel accepts.
        QCOMPARE(office::XlsxWriter::sheetName(QStringLiteral("交寄/資料[1]")), QStringLiteral("交寄資料1"));
        QCOMPARE(office::XlsxWriter::sheetName(QString(40, u'表')).size(), 31);
    }
};
VELDRIN_TEST(TestRecordOperations)

#include "test_record_operations.moc"
