/*
 * Checks postage pricing at four levels: the plain fee functions, the same rules applied to the
 * data module's current posting, the form that edits the per-class defaults, and the command-line
 * tool. TestPostage reads one shared in-memory copy of the delivered tables, and its tests that
 * alter tariffs open a copy of their own. Most fee tests are data-driven: a _data slot fills the
 * rows and the slot of the same name runs once per row. The data module and form tests build a new
 * DmFixture in each test and are skipped without a PostgreSQL server. The command-line tests see
 * only the output, error text and exit code of a separate process.
 */
#include "support/test_main.h"

#include "dm_fixture.h"

#include "core/common/prompt.h"
#include "core/common/resources.h"
#include "core/data/database.h"
#include "core/data/mail_classes.h"
#include "core/data/database_files.h"
#include "core/data/data_module.h"
#include "core/data/postage.h"
#include "gui/data/consignment_defaults_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace veldrin;

namespace {

// Every row of 郵件資費 as text, in key order.
QStringList tariffDump(const Database &db)
{
    QStringList out;
    // The fixed order by key lets two dumps be compared as whole lists, and puts a row with a
    // higher key than the delivered ones last. The upgrade test relies on both.
    QSqlQuery q = db.query(QStringLiteral("select 識別碼, ClassOne, ClassTwo, 起, 迄, 資費 from 郵件資費 order by 識別碼"));
    while (q.next()) {
        // NULL is written out as a word because toString() on a null value gives an empty string,
        // which would make a cleared field look like an empty text.
        QStringList f;
        for (int i = 0; i < 6; ++i)
            f << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        out << f.join(u',');
    }
    return out;
}

using test::DmFixture;

// Appends a posting of the chosen class with the given fields and posts it.
void addPosting(Dm &dm, const QList<std::pair<QString, QVariant>> &fields)
{
    Dataset &ps = dm.cdsPostalStory;
    ps.append();
    // The class comes from dm.MailClassIndex, so the caller has to set that before calling. The
    // listed fields follow in list order, and a list that names 郵件種類大 itself would override the
    // class set here.
    ps.setValue(QStringLiteral("郵件種類大"), dm.MailClassIndex);
    for (const auto &[k, v] : fields)
        ps.setValue(k, v);
    ps.post();
}

} // namespace

// Q_OBJECT in a .cpp file needs the matching .moc include at the end of the file; without it the
// slots have no meta-object code and the test does not link.
class TestPostage : public QObject {
    Q_OBJECT
    Database db;

private Q_SLOTS:
    // Runs once before the first test, so all rows of all tests here read the same db. A test that
    // writes to 郵件資費 must open a local database instead, or it would change the fees seen by the
    // tests after it.
    void initTestCase() { db = openDeliveredMemoryDatabase(); }

    void lookUpTariff_data()
    {
        // The column types must match the streamed values exactly, which is why whole amounts are
        // written 0.0 or 20.0 in the double column. An int literal there would fail at run time,
        // not at compile time.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("range");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("fee");
        // kinds 0–2: a band holds its lower bound
        QTest::newRow("parcel 0 kg") << 0 << 70 << 0 << 0.0 << 70;
        QTest::newRow("parcel just under 5") << 0 << 70 << 0 << 4.999 << 70;
        // Exactly 5 kg costs 90, while 4.999 kg costs 70: for kinds 0 to 2 a value on a shared
        // bound belongs to the band that starts there.
        QTest::newRow("parcel 5 kg is next band") << 0 << 70 << 0 << 5.0 << 90;
        QTest::newRow("parcel range 2") << 0 << 70 << 2 << 12.0 << 150;
        // The last parcel band ends at its upper bound without including it, so 20 kg finds no
        // band and the fee is 0. The function reports "no band" through this 0 and not through an
        // error.
        QTest::newRow("parcel 20 kg: no band") << 0 << 70 << 0 << 20.0 << 0;
        QTest::newRow("size 60 first grade") << 0 << 71 << 0 << 60.0 << 70;
        QTest::newRow("size 61 second grade") << 0 << 71 << 0 << 61.0 << 90;
        QTest::newRow("express 0.25 kg next band") << 1 << 50 << 0 << 0.25 << 100;
        QTest::newRow("express 20 kg") << 1 << 50 << 2 << 20.0 << 425;
        // The same amount of 2000 in the same family 20 costs 50 for kind 2 and 30 for kind 3
        // below. The kind passed in therefore decides which side of a bound wins, even though the
        // table rows are the same.
        QTest::newRow("cod 2000 kind 2: upper band") << 2 << 20 << 0 << 2000.0 << 50;
        QTest::newRow("cod 1999.5 kind 2") << 2 << 20 << 0 << 1999.5 << 30;
        // other kinds: a band holds its upper bound
        QTest::newRow("cod 2000 kind 3: lower band") << 3 << 20 << 0 << 2000.0 << 30;
        QTest::newRow("letter 20 g") << 3 << 10 << 0 << 20.0 << 28;
        QTest::newRow("letter 20.5 g") << 3 << 10 << 0 << 20.5 << 36;
        QTest::newRow("letter 2000 g") << 5 << 10 << 0 << 2000.0 << 180;
        // The rule is mirrored for the other kinds: a band leaves out its lower bound, so 0 g lies
        // outside the first letter band and gives 0.
        QTest::newRow("letter 0 g: no band") << 3 << 10 << 0 << 0.0 << 0;
        QTest::newRow("unknown family") << 3 << 99 << 0 << 10.0 << 0;
        QTest::newRow("letters have no range 1") << 3 << 10 << 1 << 10.0 << 0;
    }
    void lookUpTariff()
    {
        QFETCH(int, kind);
        QFETCH(int, family);
        QFETCH(int, range);
        QFETCH(double, x);
        QFETCH(int, fee);
        // The namespace prefix is required. Inside the class the plain name finds this slot first,
        // which takes no arguments and hides the free function. The other slots named after the
        // function they test need it for the same reason.
        QCOMPARE(veldrin::lookUpTariff(db, kind, family, range, x), fee);
    }

    void overlappingBandsGiveNoFeeAndFeesAreRounded()
    {
        Database local = openDeliveredMemoryDatabase();
        // Family 88 is not used by the delivered rows tested above, so these bands stand alone.
        // Row 500 is range 0 and row 501 is range 1, both from 0 to 10; the two fees end in .5 to
        // show the rounding: 12.5 becomes 12 and 13.5 becomes 14.
        local.exec(QStringLiteral("insert into 郵件資費 values (500, 88, 0, 0, 10, 12.5), (501, 88, 1, 0, 10, 13.5)"));
        QCOMPARE(veldrin::lookUpTariff(local, 3, 88, 0, 5), 12); // halves to even
        QCOMPARE(veldrin::lookUpTariff(local, 3, 88, 1, 5), 14);
        // Band 502 runs from 5 to 20 and overlaps band 500 between 5 and 10. A value of 7 matches
        // both and gives 0 rather than either fee, while 15 matches 502 alone and gives 40.
        local.exec(QStringLiteral("insert into 郵件資費 values (502, 88, 0, 5, 20, 40)"));
        QCOMPARE(veldrin::lookUpTariff(local, 3, 88, 0, 7), 0);
        QCOMPARE(veldrin::lookUpTariff(local, 3, 88, 0, 15), 40);
    }

    void postageFor_data()
    {
        // The columns s, m, r and g are passed on as {s, m, r, g}. As the rows show, s picks the
        // sub-class in class 2, m the way of pricing, r the range and g the pack grade, counted
        // from 0, so "pack 2" has g = 1.
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("s");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("g");
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("fee");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("apply");
        // The value -1 can mark "not set" because the rows expect no negative weight or size to be
        // stored. A refused row and a row with weight 0 leave the field as it was; a priced parcel
        // stores the weight that was entered.
        QTest::addColumn<double>("weight"); // -1: 重量 untouched
        QTest::addColumn<int>("size");      // -1: 尺寸大小 untouched
        const QString none;
        // registered parcel
        QTest::newRow("parcel 20 kg refused") << 0 << 0 << 1 << 0 << 0 << 20.0 << 0 << "重量不能超過 20公斤!" << true << -1.0 << -1;
        QTest::newRow("parcel 19.9 kg") << 0 << 0 << 1 << 0 << 0 << 19.9 << 135 << none << true << 19.9 << -1;
        QTest::newRow("parcel 5 kg range 1") << 0 << 0 << 1 << 1 << 0 << 5.0 << 100 << none << true << 5.0 << -1;
        QTest::newRow("parcel weight 0") << 0 << 0 << 1 << 0 << 0 << 0.0 << 0 << none << true << -1.0 << -1;
        // The size is cut to whole centimetres before it is stored: 60.7 is kept as 60, where
        // rounding would have given 61. Only the size is returned here, as the parcel is not
        // priced by weight.
        QTest::newRow("parcel by size 60.7") << 0 << 0 << 2 << 2 << 0 << 60.7 << 100 << none << true << -1.0 << 60;
        QTest::newRow("parcel size 150 refused") << 0 << 0 << 2 << 0 << 0 << 150.0 << 0 << "尺寸不能超過 150公分!" << true << -1.0 << -1;
        QTest::newRow("parcel convenience box") << 0 << 0 << 0 << 0 << 0 << 3.0 << 0 << "如果選擇便利箱無法查詢郵資" << true << -1.0 << -1;
        // express
        QTest::newRow("express 20 kg priced") << 1 << 0 << 1 << 1 << 0 << 20.0 << 400 << none << true << 20.0 << -1;
        QTest::newRow("express 20.5 kg refused") << 1 << 0 << 1 << 0 << 0 << 20.5 << 0 << "重量不能超過20公斤!" << true << -1.0 << -1;
        QTest::newRow("express 0.2 kg") << 1 << 0 << 0 << 0 << 0 << 0.2 << 80 << none << true << 0.2 << -1;
        // cash on delivery
        QTest::newRow("cod letter 100 g") << 2 << 0 << 1 << 0 << 0 << 100.0 << 44 << none << true << -1.0 << -1;
        // The prompt sub-class costs 7 more than the plain one at the same weight: 44 + 7 = 51.
        QTest::newRow("cod prompt letter 100 g") << 2 << 1 << 1 << 0 << 0 << 100.0 << 51 << none << true << -1.0 << -1;
        QTest::newRow("cod prompt letter 2500 g") << 2 << 1 << 1 << 0 << 0 << 2500.0 << 228 << none << true << -1.0 << -1;
        // Cash-on-delivery letters and small packets that are too heavy get a fee of 0 without a
        // message, whereas the same weights in classes 3 and 4 are refused with a text. Their
        // weight is not handed back either, while cash-on-delivery parcels and express items do
        // return it.
        QTest::newRow("cod letter 20001 g") << 2 << 0 << 1 << 0 << 0 << 20001.0 << 0 << none << true << -1.0 << -1;
        QTest::newRow("cod letter not by weight") << 2 << 0 << 0 << 0 << 0 << 100.0 << 0 << none << true << -1.0 << -1;
        // The cash-on-delivery packet costs 12 for each started 100 g: 101 g counts as two steps
        // and gives 24. Class 4 adds 20 to this, so the same weight costs 44 there.
        QTest::newRow("cod small packet 101 g") << 2 << 2 << 1 << 0 << 0 << 101.0 << 24 << none << true << -1.0 << -1;
        QTest::newRow("cod small packet 100 g") << 2 << 2 << 1 << 0 << 0 << 100.0 << 12 << none << true << -1.0 << -1;
        QTest::newRow("cod small packet 1001 g") << 2 << 2 << 1 << 0 << 0 << 1001.0 << 0 << none << true << -1.0 << -1;
        QTest::newRow("cod parcel 10 kg range 2") << 2 << 3 << 1 << 2 << 0 << 10.0 << 150 << none << true << 10.0 << -1;
        QTest::newRow("cod parcel 20 kg refused") << 2 << 3 << 1 << 0 << 0 << 20.0 << 0 << "重量不能超過 20公斤!" << true << -1.0 << -1;
        QTest::newRow("cod parcel by size") << 2 << 3 << 2 << 0 << 0 << 91.0 << 110 << none << true << -1.0 << 91;
        QTest::newRow("cod parcel size 150 refused") << 2 << 3 << 2 << 0 << 0 << 150.0 << 0 << "尺寸不能超過 150公分!" << true << -1.0 << -1;
        QTest::newRow("cod parcel convenience box") << 2 << 3 << 0 << 0 << 0 << 3.0 << 0 << none << true << -1.0 << -1;
        QTest::newRow("cod express by size refused") << 2 << 4 << 2 << 0 << 0 << 5.0 << 0 << "代收快捷郵件不能用尺寸計費!" << true << -1.0 << -1;
        QTest::newRow("cod express 20 kg") << 2 << 4 << 1 << 0 << 0 << 20.0 << 250 << none << true << 20.0 << -1;
        QTest::newRow("cod express 21 kg refused") << 2 << 4 << 0 << 0 << 0 << 21.0 << 0 << "重量不能超過20公斤!" << true << -1.0 << -1;
        // letters
        QTest::newRow("prompt letter 2500 g") << 5 << 0 << 0 << 0 << 0 << 2500.0 << 228 << "逾2公斤，每續重1公斤加收48元!" << true << 2500.0 << -1;
        QTest::newRow("prompt letter 1500 g") << 5 << 0 << 0 << 0 << 0 << 1500.0 << 187 << none << true << 1500.0 << -1;
        QTest::newRow("letter 2000 g") << 3 << 0 << 0 << 0 << 0 << 2000.0 << 180 << none << true << 2000.0 << -1;
        QTest::newRow("letter 3001 g") << 3 << 0 << 0 << 0 << 0 << 3001.0 << 276 << "逾2公斤，每續重1公斤加收48元!" << true << 3001.0 << -1;
        QTest::newRow("letter 20 kg") << 3 << 0 << 0 << 0 << 0 << 20000.0 << 180 + 18 * 48 << "逾2公斤，每續重1公斤加收48元!" << true << 20000.0 << -1;
        QTest::newRow("letter over 20 kg refused") << 3 << 0 << 0 << 0 << 0 << 20001.0 << 0 << "每件限重不逾20公斤!" << true << -1.0 << -1;
        QTest::newRow("letter 0 g") << 5 << 0 << 0 << 0 << 0 << 0.0 << 0 << none << true << -1.0 << -1;
        // small packets
        QTest::newRow("small packet 101 g") << 4 << 0 << 0 << 0 << 0 << 101.0 << 44 << none << true << -1.0 << -1;
        QTest::newRow("small packet 100 g") << 4 << 0 << 0 << 0 << 0 << 100.0 << 32 << none << true << -1.0 << -1;
        QTest::newRow("prompt small packet 101 g") << 6 << 0 << 0 << 0 << 0 << 101.0 << 51 << none << true << -1.0 << -1;
        QTest::newRow("small packet 1001 g refused") << 4 << 0 << 0 << 0 << 0 << 1001.0 << 0 << "重量不能超過1公斤，請重新輸入!" << true << -1.0 << -1;
        QTest::newRow("small packet negative weight") << 4 << 0 << 0 << 0 << 0 << -50.0 << 0 << none << true << -1.0 << -1;
        QTest::newRow("pack 2") << 4 << 0 << 1 << 0 << 1 << 0.0 << 48 << none << true << -1.0 << -1;
        QTest::newRow("prompt pack 2") << 6 << 0 << 1 << 0 << 1 << 0.0 << 55 << none << true << -1.0 << -1;
        // With m = 1 the fee follows the pack grade alone. The 500 g entered here do not change
        // it: pack 3 costs 60, plus 7 for prompt, which is 67.
        QTest::newRow("prompt pack 3") << 6 << 0 << 1 << 0 << 2 << 500.0 << 67 << none << true << -1.0 << -1;
        // Grades run from 0 to 2, so 3 means nothing was chosen. This is the one row of the table
        // with apply false: the caller is to leave the posting alone, while the other refusals are
        // applied with a fee of 0.
        QTest::newRow("pack without grade") << 4 << 0 << 1 << 0 << 3 << 0.0 << 0 << "沒有選便利包種類，請重新輸入!" << false << -1.0 << -1;
        // international
        QTest::newRow("international parcel") << 7 << 0 << 1 << 0 << 0 << 2.0 << 0 << "國際郵件不支援查詢郵資" << true << -1.0 << -1;
        QTest::newRow("e-packet") << 11 << 0 << 0 << 0 << 0 << 2.0 << 0 << "國際郵件不支援查詢郵資" << true << -1.0 << -1;
    }
    void postageFor()
    {
        QFETCH(int, k);
        QFETCH(int, s);
        QFETCH(int, m);
        QFETCH(int, r);
        QFETCH(int, g);
        QFETCH(double, v);
        QFETCH(int, fee);
        QFETCH(QString, message);
        QFETCH(bool, apply);
        QFETCH(double, weight);
        QFETCH(int, size);
        const FeeResult res = veldrin::postageFor(tariffsOf(db), k, {s, m, r, g}, v);
        QCOMPARE(res.fee, fee);
        QCOMPARE(res.message, message);
        QCOMPARE(res.apply, apply);
        // Checks both directions: a weight must be present when the row expects one and absent
        // when it holds -1. The value itself is compared only when present, as reading an empty
        // optional is undefined.
        QCOMPARE(res.weight.has_value(), weight >= 0);
        if (res.weight)
            QCOMPARE(*res.weight, weight);
        QCOMPARE(res.size.value_or(-1), size);
    }

    void messagesGoThroughThePrompt()
    {
        ScriptedPrompt p;
        // Three results are shown in turn, and the third has a fee and no message, so only two
        // entries may be recorded. The captions differ: the convenience box is reported as 錯誤, the
        // overweight express item as 訊息.
        showMessage(p, veldrin::postageFor(tariffsOf(db), 0, {0, 0, 0, 0}, 3));
        showMessage(p, veldrin::postageFor(tariffsOf(db), 1, {0, 1, 0, 0}, 21));
        showMessage(p, veldrin::postageFor(tariffsOf(db), 1, {0, 1, 0, 0}, 2)); // priced: nothing shown
        // A failed QCOMPARE leaves the function, so the entries below are not indexed when fewer
        // than two were shown.
        QCOMPARE(p.shown.size(), size_t(2));
        QCOMPARE(p.shown[0].caption, QStringLiteral("錯誤"));
        QCOMPARE(p.shown[0].text, QStringLiteral("如果選擇便利箱無法查詢郵資"));
        QCOMPARE(p.shown[1].caption, QStringLiteral("訊息"));
        QCOMPARE(p.unscripted, 0);
    }

    void smallPacketClassChange_data()
    {
        QTest::addColumn<int>("workspace");
        QTest::addColumn<int>("newClass");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("g");
        QTest::addColumn<double>("w");
        QTest::addColumn<int>("fee");
        QTest::addColumn<bool>("apply");
        QTest::addColumn<QString>("message");
        const QString none;
        QTest::newRow("parcel workspace, 101 g") << 0 << 4 << 0 << 0 << 101.0 << 44 << true << none;
        QTest::newRow("letter workspace, prompt 101 g") << 3 << 6 << 0 << 0 << 101.0 << 51 << true << none;
        // The weight is rounded to whole grams, halves to even, before the steps are counted.
        // 100.5 becomes 100 and costs 20 + 12 = 32; unrounded it would start a second step and
        // cost 44. In the same way 1000.4 becomes 1000 and stays within the limit at 20 + 120 =
        // 140.
        QTest::newRow("100.5 g rounds to 100") << 1 << 4 << 0 << 0 << 100.5 << 32 << true << none;
        QTest::newRow("101.5 g rounds to 102") << 2 << 4 << 0 << 0 << 101.5 << 44 << true << none;
        // A weight of 0 is not refused here but gives the base fee of 20 with no step added.
        QTest::newRow("no weight yet") << 5 << 4 << 0 << 0 << 0.0 << 20 << true << none;
        QTest::newRow("over 1000 g refused") << 0 << 6 << 0 << 0 << 1001.0 << 0 << true << "重量不能超過1公斤，請重新輸入!";
        QTest::newRow("1000.4 g rounds to 1000") << 4 << 4 << 0 << 0 << 1000.4 << 140 << true << none;
        QTest::newRow("pack 3") << 0 << 4 << 1 << 2 << 0.0 << 60 << true << none;
        QTest::newRow("prompt pack 3") << 6 << 6 << 1 << 2 << 0.0 << 67 << true << none;
        QTest::newRow("pack without grade") << 3 << 6 << 1 << 7 << 0.0 << 0 << false << "沒有選便利包種類，請重新輸入!";
        // Nothing is applied when the posting belongs to an international workspace, or when the
        // new class is neither 4 nor 6 as in the next row. Both cases stay silent, unlike the
        // missing grade above.
        QTest::newRow("international workspace") << 7 << 4 << 0 << 0 << 101.0 << 0 << false << none;
        QTest::newRow("other class") << 0 << 3 << 0 << 0 << 101.0 << 0 << false << none;
    }
    void smallPacketClassChange()
    {
        QFETCH(int, workspace);
        QFETCH(int, newClass);
        QFETCH(int, m);
        QFETCH(int, g);
        QFETCH(double, w);
        QFETCH(int, fee);
        QFETCH(bool, apply);
        QFETCH(QString, message);
        const FeeResult r = veldrin::smallPacketClassChange(workspace, newClass, m, g, w);
        QCOMPARE(r.apply, apply);
        // The fee is compared only for results that are applied, so the 0 in the other rows is not
        // checked.
        if (apply)
            QCOMPARE(r.fee, fee);
        QCOMPARE(r.message, message);
    }

    void declaredValueFee_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("notes");
        QTest::addColumn<int>("fee");
        QTest::addColumn<bool>("apply");
        // Goods cost 4 for each started 1000: 1000 gives 4 and 1001 gives 8. Notes cost 14 for the
        // first 1000 and 4 for each further one started: 1001 gives 18, and 50000 gives 14 + 4 *
        // 49 = 210.
        QTest::newRow("1000 notes") << 1000.0 << true << 14 << true;
        QTest::newRow("1001 notes") << 1001.0 << true << 18 << true;
        QTest::newRow("1000 goods") << 1000.0 << false << 4 << true;
        QTest::newRow("1001 goods") << 1001.0 << false << 8 << true;
        QTest::newRow("1 notes") << 1.0 << true << 14 << true;
        QTest::newRow("0 notes") << 0.0 << true << 0 << true;
        QTest::newRow("0 goods") << 0.0 << false << 0 << true;
        // Zero and negative amounts are not refused. They give a fee of 0 that is still applied,
        // so clearing the amount also clears the fee.
        QTest::newRow("negative goods") << -1500.0 << false << 0 << true;
        QTest::newRow("50000 goods") << 50000.0 << false << 200 << true;
        QTest::newRow("50000 notes") << 50000.0 << true << 14 + 4 * 49 << true;
        QTest::newRow("50001 refused") << 50001.0 << false << 0 << false;
    }
    void declaredValueFee()
    {
        QFETCH(double, amount);
        QFETCH(bool, notes);
        QFETCH(int, fee);
        QFETCH(bool, apply);
        const FeeResult r = veldrin::declaredValueFee(amount, notes);
        QCOMPARE(r.apply, apply);
        QCOMPARE(r.fee, fee);
        // A message must be present exactly when the result is not applied.
        QCOMPARE(r.message.isEmpty(), apply);
        if (!apply)
            QCOMPARE(r.message, QStringLiteral("報值金額不能超過50,000元!"));
    }

    void codServiceFee_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("fee");
        QTest::addColumn<bool>("message");
        QTest::newRow("1999") << 2 << 1999.0 << 30 << false;
        // As in the tariff lookup, 2000 sits on a bound: class 2 takes the upper band at 50, class
        // 3 the lower one at 30.
        QTest::newRow("2000 in class 2") << 2 << 2000.0 << 50 << false;
        QTest::newRow("2000 in class 3") << 3 << 2000.0 << 30 << false;
        QTest::newRow("25000") << 2 << 25000.0 << 150 << false;
        QTest::newRow("49999") << 2 << 49999.0 << 230 << false;
        // Here 50000 itself is refused, while a declared value of 50000 is still accepted. The
        // refusal comes with a fee of 0 and a message, yet apply stays true.
        QTest::newRow("50000 refused") << 2 << 50000.0 << 0 << true;
        QTest::newRow("0") << 2 << 0.0 << 0 << false;
        QTest::newRow("negative") << 2 << -5.0 << 0 << false;
    }
    void codServiceFee()
    {
        QFETCH(int, k);
        QFETCH(double, amount);
        QFETCH(int, fee);
        QFETCH(bool, message);
        const FeeResult r = veldrin::codServiceFee(tariffsOf(db), k, amount);
        QVERIFY(r.apply); // the amount is stored in every case
        QCOMPARE(r.fee, fee);
        QCOMPARE(r.message, message ? QStringLiteral("代收金額不能超過 50,000!") : QString());
    }

    void totalsAndVolumetricWeight()
    {
        QCOMPARE(postageTotal(44, 18, 30), 92);
        QCOMPARE(postageTotal(0.5, 1.5, 2.5), 4); // halves to even: 0 + 2 + 2
        // Shows that each part is rounded before adding: -0.5 becomes 0 and 3.5 becomes 4, total
        // 4. Rounding the sum of 3.0 would give 3.
        QCOMPARE(postageTotal(-0.5, 3.5, 0), 4);
        QCOMPARE(*volumetricWeight(60, 40, 30), 12.000);
        // The volume is divided by 6000 and cut, not rounded, to three decimals: 700 / 6000 =
        // 0.11666… gives 0.116. By the same cut 5 / 6000 gives 0.0, which is still a value; a side
        // of zero or less gives no value at all.
        QCOMPARE(*volumetricWeight(10, 10, 7), 0.116);
        QCOMPARE(*volumetricWeight(1, 1, 5), 0.0);
        QVERIFY(!volumetricWeight(0, 40, 30));
        QVERIFY(!volumetricWeight(60, -1, 30));
    }

    void deliveredMailClasses()
    {
        QSqlQuery q = db.query(QStringLiteral("select 序號, 郵件代號, 郵件名稱, AppClass from 郵件種類 order by 序號"));
        int n = 0;
        while (q.next()) {
            const int i = q.value(0).toInt();
            if (i < BuiltInMailClassCount) {
                // The row counter must equal the stored 序號, so the built-in classes have to be
                // numbered from 0 without gaps. The tables MailClassCodes and MailClassNames are
                // indexed by that number and depend on it.
                QCOMPARE(i, n);
                QCOMPARE(q.value(1).toString(), MailClassCodes[i].toString());
                QCOMPARE(q.value(2).toString(), MailClassNames[i].toString());
                QCOMPARE(q.value(3).toInt(), mailGroupOf(i));
            } else {
                // The only class allowed outside the built-in range is 21. With it the delivered
                // table has 13 rows in total.
                QCOMPARE(i, 21);
                QCOMPARE(q.value(2).toString(), QStringLiteral("各類郵件Word套印"));
                QCOMPARE(q.value(3).toInt(), int(WordMergeGroup));
            }
            ++n;
        }
        QCOMPARE(n, 13);
    }

    // Each family and range is one gap-free run of bands from 0.
    void deliveredBandsAreContiguous()
    {
        QSqlQuery q = db.query(QStringLiteral("select ClassOne, ClassTwo, 起, 迄 from 郵件資費 order by ClassOne, ClassTwo, 起"));
        QString key;
        double last = 0;
        int families = 0;
        while (q.next()) {
            const QString k = q.value(0).toString() + u'/' + q.value(1).toString();
            // A change of key starts a new run, which must begin at 0. Within a run each band must
            // begin where the last one ended, because lookUpTariff gives 0 both for a gap and for
            // an overlap.
            if (k != key) {
                QCOMPARE(q.value(2).toDouble(), 0.0);
                key = k;
                ++families;
            } else {
                QCOMPARE(q.value(2).toDouble(), last);
            }
            QVERIFY(q.value(3).toDouble() > q.value(2).toDouble());
            last = q.value(3).toDouble();
        }
        // Families 70, 71 and 50 have three ranges each, and families 20 and 10 have one each,
        // which makes 11 runs.
        QCOMPARE(families, 3 + 3 + 3 + 1 + 1);
    }

    void upgradeCorrectsOlderTablesAndIsIdempotent()
    {
        Database local = openDeliveredMemoryDatabase();
        const QStringList delivered = tariffDump(local);
        upgradeTariffs(local);
        QCOMPARE(tariffDump(local), delivered); // the delivered rows are already corrected

        // Puts the local table into an outdated state: wrong fees, a wrong upper bound, wholly
        // wrong bands, and an extra row 136 that spans all amounts of family 20.
        local.exec(QStringLiteral("update 郵件資費 set 資費 = 25 where 識別碼 between 118 and 124"));
        local.exec(QStringLiteral("update 郵件資費 set 迄 = 6 where 識別碼 = 108"));
        local.exec(QStringLiteral("update 郵件資費 set 起 = 1, 迄 = 3000, 資費 = 20 where 識別碼 between 125 and 134"));
        local.exec(QStringLiteral("insert into 郵件資費 values (136, 20, 0, 0, 99999, 5)"));
        upgradeTariffs(local);
        const QStringList once = tariffDump(local);
        upgradeTariffs(local);
        QCOMPARE(tariffDump(local), once);
        // The extra row is kept but emptied down to its key. Since it no longer has a band, it
        // cannot overlap the real ones, and the lookup below gives 30 again instead of the 0 of a
        // double match.
        QCOMPARE(once.last(), QStringLiteral("136,NULL,NULL,NULL,NULL,NULL"));
        QCOMPARE(once.mid(0, once.size() - 1), delivered);
        QCOMPARE(veldrin::lookUpTariff(local, 2, 20, 0, 100), 30);
    }

    void mailClassTexts()
    {
        for (int i = 0; i < BuiltInMailClassCount; ++i)
            QCOMPARE(mailClassFromText(mailClassText(i)), std::optional<int>(i));
        // One name per class: the 郵件名稱 of the delivered class table.
        for (int i = 0; i < BuiltInMailClassCount; ++i)
            QCOMPARE(mailClassText(i), MailClassNames[i].toString());
        QCOMPARE(mailClassText(2), QStringLiteral("代收貨款郵件"));
        QVERIFY(mailClassText(12).isEmpty());
        // The shorter name is still read as class 2, but mailClassText does not write it. Matching
        // is by whole name, so the fragment 代收 on the next line is not accepted.
        QCOMPARE(mailClassFromText(QStringLiteral("代收貨款")), std::optional<int>(2)); // older files
        QVERIFY(!mailClassFromText(QStringLiteral("代收")));
        QCOMPARE(kindCodeForClass(6).value(), QStringLiteral("28"));
        QVERIFY(!kindCodeForClass(7));
        QCOMPARE(subClassNames(2).size(), 5);
        QVERIFY(subClassNames(3).isEmpty());
    }

    void classDefaultsViews()
    {
        QCOMPARE(classDefaultsPageNames().first(), QStringLiteral("掛號類"));
        QCOMPARE(classDefaultsPageFilter(0), QStringLiteral("AppClass = 0"));
        QCOMPARE(classDefaultsPageFilter(1), QStringLiteral("AppClass = 1"));
        QCOMPARE(classDefaultsView(0).weightLabel, QStringLiteral("重量(公斤)"));
        // In class 2 the unit depends on the sub-class: letters (0) are weighed in grams and
        // parcels (3) in kilograms. Using the wrong one would put the weight off by a factor of
        // 1000.
        QCOMPARE(classDefaultsView(2, 0).weightLabel, QStringLiteral("重量(公克)"));
        QCOMPARE(classDefaultsView(2, 3).weightLabel, QStringLiteral("重量(公斤)"));
        QCOMPARE(classDefaultsView(4).weightLabel, QStringLiteral("重量(公克)"));
        QVERIFY(!classDefaultsView(6).customsFlags);
        QVERIFY(classDefaultsView(7).customsFlags);
        QVERIFY(classDefaultsView(11).customsFlags);
        QCOMPARE(classDefaultsView(9).subClasses, (QStringList{QStringLiteral("航空"), QStringLiteral("海運")}));
        QVERIFY(classDefaultsView(3).postageMethods.isEmpty());
        QCOMPARE(classDefaultsView(4).postageMethods.size(), 2);
        QVERIFY(classDefaultsView(21).weightLabel.isEmpty());
    }
};
VELDRIN_TEST(TestPostage)

// The rules applied to the data module's current posting.
class TestPostageOnDm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before each test function, so the server check is made again for each
    // of them.
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void classColumnPricesSmallPackets()
    {
        DmFixture f;
        Dm &dm = *f.dm;
        Dataset &ps = dm.cdsPostalStory;
        dm.MailClassIndex = 3;
        dm.LoadPostings(0);
        addPosting(dm, {{QStringLiteral("重量"), 101}, {QStringLiteral("資費"), 36}});
        ps.setValue(QStringLiteral("郵件種類大"), 6);
        // Works on the current record, whose weight of 101 g was stored earlier. The old fee of 36
        // is replaced by 20 + 2 * 12 + 7 = 51.
        applySmallPacketClass(dm, 6);
        QCOMPARE(ps.number(QStringLiteral("資費")), 51.0);
        ps.setValue(QStringLiteral("重量"), 1200);
        ps.post();
        applySmallPacketClass(dm, 4);
        QCOMPARE(ps.number(QStringLiteral("資費")), 0.0);
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("重量不能超過1公斤，請重新輸入!"));
    }

    void calculatedFieldsOfPostings()
    {
        DmFixture f;
        Dm &dm = *f.dm;
        Dataset &ps = dm.cdsPostalStory;
        // The calculated fields are set up before the postings are loaded, so the rows have them
        // from the start.
        ensurePostingCalcFields(dm);
        dm.MailClassIndex = 0;
        dm.LoadPostings(0);
        addPosting(dm, {{QStringLiteral("郵件編號"), QStringLiteral("000123")},
                        {QStringLiteral("原寄局郵務局號"), QStringLiteral("100999")},
                        {QStringLiteral("管理編號註記"), 7},
                        {QStringLiteral("種類代號"), QStringLiteral("78")},
                        {QStringLiteral("郵遞區號"), QStringLiteral("10491")},
                        {QStringLiteral("資費"), 32.5},
                        {QStringLiteral("報值費"), 18}});
        // The number is joined from 000123, then 100999 with its third digit replaced by the note
        // 7, giving 107999, then the kind code 78. The total beside it rounds 32.5 to 32 and adds
        // 18.
        QCOMPARE(ps.text(QStringLiteral("託運單編號")), QStringLiteral("00012310799978"));
        QCOMPARE(ps.integer(QStringLiteral("資費合計")), 50);
        QVERIFY(ps.isNull(QStringLiteral("體積重量")));

        // The flag belongs to dm and is not a field of the posting, so the test asks for the
        // recalculation itself. The longer number keeps the 14 digits and adds six more, starting
        // with the first three of the 郵遞區號.
        dm.TwentyDigitNumbers = true;
        ps.recalculateFields();
        QCOMPARE(ps.text(QStringLiteral("託運單編號")), QStringLiteral("00012310799978104007"));

        // A 郵件編號 that already has twenty digits is taken as the complete number, with nothing
        // added.
        ps.setValue(QStringLiteral("郵件編號"), QStringLiteral("12345678901234567890"));
        ps.post();
        QCOMPARE(ps.text(QStringLiteral("託運單編號")), QStringLiteral("12345678901234567890"));
        QCOMPARE(ps.integer(QStringLiteral("資費合計")), 50);
    }
};
VELDRIN_TEST(TestPostageOnDm)

class TestConsignmentDefaultsForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void pagesFiltersAndPerClassFields()
    {
        DmFixture f;
        Dm &dm = *f.dm;
        // Created on the heap so that it can be destroyed before the final checks, which look at
        // what is left in the data module once the form is gone.
        auto *form = new gui::T託運單預設值設定Form(dm);
        form->show();
        // The mouse clicks below aim at positions taken from the grid's layout, so the window has
        // to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTableView *grid = form->grid();

        QCOMPARE(form->pages()->currentIndex(), 0);
        QCOMPARE(form->pages()->tabText(0), QStringLiteral("掛號類"));
        QCOMPARE(grid->model()->rowCount(), 7);
        QCOMPARE(form->editor().currentClass(), 0);
        QCOMPARE(form->weightLabel(), QStringLiteral("重量(公斤)"));
        QVERIFY(!form->isFieldShown(QStringLiteral("文件")));
        QVERIFY(form->isFieldShown(QStringLiteral("運送範圍")));

        // the cash-on-delivery row: five sub-classes; grams for letters
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(2, 0)).center());
        QCOMPARE(form->editor().currentClass(), 2);
        auto *sub = qobject_cast<QComboBox *>(form->fieldEditor(QStringLiteral("郵件種類小")));
        QCOMPARE(sub->count(), 5);
        QCOMPARE(sub->currentIndex(), 3);
        QCOMPARE(form->weightLabel(), QStringLiteral("重量(公斤)"));
        sub->setCurrentIndex(0);
        // Setting the index in code does not emit activated(), which Qt reserves for a choice made
        // by the user, so the test emits it. The same holds for setText() and editingFinished() on
        // the weight further down; click() on the check box needs no such help.
        Q_EMIT sub->activated(0);
        QCOMPARE(form->weightLabel(), QStringLiteral("重量(公克)"));

        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(3, 0)).center());
        QCOMPARE(form->editor().currentClass(), 3);
        QVERIFY(!form->isFieldShown(QStringLiteral("郵件種類小")));
        QVERIFY(!form->isFieldShown(QStringLiteral("資費計算方式")));

        form->pages()->setCurrentIndex(1);
        QCOMPARE(grid->model()->rowCount(), 5);
        // Changing the page filters the class table and moves to the first row that remains. The
        // three pages show 7, 5 and 1 rows, together the 13 classes.
        QCOMPARE(form->editor().currentClass(), 7);
        QVERIFY(form->isFieldShown(QStringLiteral("文件")));
        QVERIFY(form->isFieldShown(QStringLiteral("國別")));
        QVERIFY(!form->isFieldShown(QStringLiteral("郵資")));
        auto *weight = qobject_cast<QLineEdit *>(form->fieldEditor(QStringLiteral("重量")));
        weight->setText(QStringLiteral("2.5"));
        Q_EMIT weight->editingFinished();
        auto *gift = qobject_cast<QCheckBox *>(form->fieldEditor(QStringLiteral("禮品")));
        gift->click();

        form->pages()->setCurrentIndex(2);
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(form->editor().currentClass(), 21);
        QVERIFY(!form->isFieldShown(QStringLiteral("重量")));

        form->reject(); // closing saves whatever way it is closed
        delete form;
        // The pages filter the shared cdsPostalClass, so the filter must be gone afterwards or
        // other users of the dataset would see one page only. The edits are then read by SQL,
        // which shows that they reached the database and not just the dataset.
        QVERIFY(!dm.cdsPostalClass.isFiltered());
        QCOMPARE(dm.cdsPostalClass.recordCount(), 13);
        QCOMPARE(dm.db().scalar(QStringLiteral("select 郵件種類小 from 郵件種類 where 序號 = 2")).toInt(), 0);
        QCOMPARE(dm.db().scalar(QStringLiteral("select 重量 from 郵件種類 where 序號 = 7")).toDouble(), 2.5);
        QCOMPARE(dm.db().scalar(QStringLiteral("select 禮品 from 郵件種類 where 序號 = 7")).toInt(), 1);
        QCOMPARE(f.prompt.shown.size(), size_t(0));
    }

    void queryOnlyUsersSeeTheDefaultsReadOnly()
    {
        DmFixture f;
        // The right is withdrawn before the tables are opened again and before the form is built,
        // so both see a user who may only query.
        f.dm->EditRight = 0;
        f.dm->OpenAll();
        gui::T託運單預設值設定Form form(*f.dm);
        QVERIFY(!form.fieldEditor(QStringLiteral("重量"))->isEnabled());
        form.reject();
        QCOMPARE(f.prompt.shown.size(), size_t(0));
    }
};
VELDRIN_TEST(TestConsignmentDefaultsForm)

// The postage commands of veldrin-cli over the delivered tariffs.
class TestPostageCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commands_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        // Splits at single spaces, so no argument in these rows can contain a space itself.
        auto l = [](const char *s) { return QString::fromUtf8(s).split(u' '); };
        QTest::newRow("parcel 20 kg") << l("postage --class 0 --method 1 20") << "" << 1 << "重量不能超過 20公斤!";
        // Without options the tool falls back on the stored defaults of the class. The result of
        // 400 is the range 1 fee for 20 kg from the postageFor rows.
        QTest::newRow("express 20 kg, class defaults") << l("postage --class 1 20") << "400" << 0 << "";
        // The thousands separator is accepted, so 2,500 is read as 2500. The surcharge notice goes
        // to the error stream while the fee is still printed and the exit code stays 0.
        QTest::newRow("prompt letter 2500 g") << l("postage --class 5 2,500") << "228" << 0 << "逾2公斤";
        QTest::newRow("small packet 101 g") << l("postage --class 4 101") << "44" << 0 << "";
        QTest::newRow("range option") << l("postage --class 0 --method 1 --range 0 4") << "70" << 0 << "";
        // Input that cannot be read as a number ends with exit code 2 and is named in the error
        // text; a refusal by the postage rules ends with 1. Neither prints a fee.
        QTest::newRow("not a number") << l("postage --class 4 abc") << "" << 2 << "abc";
        QTest::newRow("declared value with notes") << l("postage declared-value 1001 --legal-tender") << "18" << 0 << "";
        QTest::newRow("declared value") << l("postage declared-value 1001") << "8" << 0 << "";
        QTest::newRow("declared value refused") << l("postage declared-value 60000") << "" << 1 << "報值金額不能超過50,000元!";
        QTest::newRow("cod fee") << l("postage cod 2000 --class 2") << "50" << 0 << "";
        QTest::newRow("cod refused") << l("postage cod 50000 --class 2") << "" << 1 << "代收金額不能超過 50,000!";
    }
    void commands()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        QProcess p;
        p.start(QStringLiteral(VELDRIN_CLI), args);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), exitCode);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), out);
        // Only a part of the error text has to match, so an empty expectation passes whatever the
        // tool writes there.
        QVERIFY2(QString::fromUtf8(p.readAllStandardError()).contains(err), qPrintable(err));
    }
};
VELDRIN_TEST(TestPostageCli)

#include "test_postage.moc"
