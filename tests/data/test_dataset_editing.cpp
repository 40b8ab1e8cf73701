/*
 * Exercises editing, navigation, sorting, searching and calculated fields of a Dataset, largely
 * without a database. fillMemory builds an in-memory dataset whose rows count as already saved, so
 * the pending changes a test sees are its own; tests that need a real table open one from the
 * fixture. The first setValue takes the dataset from Browse to Edit or Insert, post moves the
 * change into the change log, and it can be dropped by cancel before the post or by cancelUpdates
 * after it. EventLog records the hooks along the way, and names reads back the visible order.
 */
#include "support/test_main.h"

#include "dataset_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace veldrin;
using namespace veldrin::test;

namespace {

// Records the hooks of a dataset in the order they run.
struct EventLog {
    QStringList events;
    // Replaces the hooks the dataset had. The lambdas keep a pointer to this log, so the log must
    // still exist whenever the dataset fires one. Attach before open to catch beforeOpen.
    void attach(Dataset &ds)
    {
        auto on = [this](const char *name) {
            return [this, name](Dataset &) { events << QString::fromLatin1(name); };
        };
        ds.beforeOpen = on("beforeOpen");
        ds.afterOpen = on("afterOpen");
        ds.beforeClose = on("beforeClose");
        ds.beforeInsert = on("beforeInsert");
        ds.onNewRecord = on("onNewRecord");
        ds.afterInsert = on("afterInsert");
        ds.beforeEdit = on("beforeEdit");
        ds.beforePost = on("beforePost");
        ds.afterPost = on("afterPost");
        ds.afterCancel = on("afterCancel");
        ds.beforeDelete = on("beforeDelete");
        ds.afterDelete = on("afterDelete");
        ds.afterScroll = on("afterScroll");
        ds.onFieldChanged = [this](Dataset &, const QString &f) { events << QStringLiteral("changed:") + f; };
    }
    QStringList take()
    {
        QStringList e = events;
        events.clear();
        return e;
    }
};

// Walks the visible rows in their current order and does not move the cursor. A null name comes
// out as an empty string.
QStringList names(const Dataset &ds)
{
    QStringList out;
    ds.forEachRow([&](const Record &r) { out << r.text(QStringLiteral("名稱")); });
    return out;
}

// Gives the rows ids from 1 upwards in list order. The text <null> is a marker: that row is posted
// with its name unset.
void fillMemory(Dataset &ds, const QStringList &rowNames)
{
    ds.setFieldDefs(memoryFields());
    ds.createDataSet();
    int id = 1;
    for (const QString &n : rowNames) {
        ds.append();
        ds.setValue(QStringLiteral("id"), id++);
        if (n != QStringLiteral("<null>"))
            ds.setValue(QStringLiteral("名稱"), n);
        ds.post();
    }
    // Turns the inserts into the baseline. Without it the pending counts in the tests would
    // include these rows, and cancelUpdates would remove them.
    ds.mergeChangeLog();
    ds.first();
}

} // namespace

class TestDatasetEditing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void eventsFireInClientDatasetOrder()
    {
        DatasetFixture fx;
        fx.addRecipients();
        Dataset ds(QStringLiteral("cdsCustomer"));
        ds.setTable(QStringLiteral("收件人資料"), QStringLiteral("Rec"));
        EventLog log;
        log.attach(ds);
        ds.open(fx.db);
        QCOMPARE(log.take(), (QStringList{"beforeOpen", "afterOpen", "afterScroll"}));
        QCOMPARE(ds.recordCount(), 3);

        ds.append();
        QCOMPARE(log.take(), (QStringList{"beforeInsert", "onNewRecord", "afterInsert", "afterScroll"}));
        QCOMPARE(ds.state(), Dataset::State::Insert);
        ds.setValue(QStringLiteral("客戶名稱"), QStringLiteral("陳"));
        QCOMPARE(log.take(), (QStringList{"changed:客戶名稱"}));
        // post ends with a scroll even though the cursor stays on the row, which lets a scroll
        // hook read the row as posted.
        ds.post();
        QCOMPARE(log.take(), (QStringList{"beforePost", "afterPost", "afterScroll"}));

        ds.first();
        QCOMPARE(log.take(), (QStringList{"afterScroll"}));
        ds.first(); // already there: nothing moved
        QCOMPARE(log.take(), QStringList());
        ds.edit();
        QCOMPARE(log.take(), (QStringList{"beforeEdit"}));
        ds.cancel();
        QCOMPARE(log.take(), (QStringList{"afterCancel"}));
        // setValue while browsing enters Edit first
        ds.setValue(QStringLiteral("電話"), QStringLiteral("02-1234"));
        QCOMPARE(log.take(), (QStringList{"beforeEdit", "changed:電話"}));
        // Two scrolls are expected: one ends the implied post and one comes from the move itself.
        ds.next(); // a move posts the pending edit
        QCOMPARE(log.take(), (QStringList{"beforePost", "afterPost", "afterScroll", "afterScroll"}));
        ds.remove();
        QCOMPARE(log.take(), (QStringList{"beforeDelete", "afterDelete", "afterScroll"}));
        ds.close();
        QCOMPARE(log.take(), (QStringList{"beforeClose"}));
        QVERIFY(!ds.isOpen());
    }

    // The count includes a row still being inserted. After an abort in beforePost the new row is
    // kept, so Insert and 3 rows are expected; an abort in one of the other hooks goes back to
    // Browse and 2.
    void abortingHookKeepsState_data()
    {
        QTest::addColumn<QString>("hook");
        QTest::addColumn<int>("state"); // expected after the abort
        QTest::addColumn<int>("count");
        QTest::newRow("beforeInsert") << "beforeInsert" << int(Dataset::State::Browse) << 2;
        QTest::newRow("onNewRecord") << "onNewRecord" << int(Dataset::State::Browse) << 2;
        QTest::newRow("beforeEdit") << "beforeEdit" << int(Dataset::State::Browse) << 2;
        QTest::newRow("beforePost") << "beforePost" << int(Dataset::State::Insert) << 3;
        QTest::newRow("beforeDelete") << "beforeDelete" << int(Dataset::State::Browse) << 2;
    }
    void abortingHookKeepsState()
    {
        QFETCH(QString, hook);
        QFETCH(int, state);
        QFETCH(int, count);
        Dataset ds;
        fillMemory(ds, {QStringLiteral("a"), QStringLiteral("b")});
        // Throwing Abort is how a hook stops an operation; the exception passes through the
        // dataset to the caller.
        const auto abort = [](Dataset &) { throw Abort(); };
        if (hook == QLatin1String("beforeInsert"))
            ds.beforeInsert = abort;
        if (hook == QLatin1String("onNewRecord"))
            ds.onNewRecord = abort;
        if (hook == QLatin1String("beforeEdit"))
            ds.beforeEdit = abort;
        if (hook == QLatin1String("beforePost"))
            ds.beforePost = abort;
        if (hook == QLatin1String("beforeDelete"))
            ds.beforeDelete = abort;
        ds.next();
        const Bookmark before = ds.bookmark();
        try {
            if (hook == QLatin1String("beforeEdit")) {
                ds.edit();
            } else if (hook == QLatin1String("beforeDelete")) {
                ds.remove();
            } else {
                ds.insert();
                ds.setValue(QStringLiteral("名稱"), QStringLiteral("new"));
                ds.post();
            }
            QFAIL("the abort did not reach the caller");
        } catch (const Abort &) {
        }
        QCOMPARE(int(ds.state()), state);
        QCOMPARE(ds.recordCount(), count);
        if (hook == QLatin1String("beforePost")) {
            // the typed value is still there to fix and post again
            QCOMPARE(ds.text(QStringLiteral("名稱")), QStringLiteral("new"));
            ds.beforePost = nullptr;
            ds.post();
            QCOMPARE(names(ds), (QStringList{"a", "new", "b"}));
        } else {
            // An abort in onNewRecord comes after the insert has begun, so the half-made row has
            // to go and the cursor has to return to b.
            QCOMPARE(ds.bookmark(), before);
            QCOMPARE(names(ds), (QStringList{"a", "b"}));
            QVERIFY(!ds.hasPendingChanges());
        }
    }

    // An insert that is cancelled, left untouched or deleted must leave nothing in the change log.
    // The count rises to 4 while the row is being filled in and drops back to 3 afterwards.
    void cancelledInsertLeavesNoRow()
    {
        Dataset ds;
        fillMemory(ds, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        ds.next();
        ds.insert();
        QCOMPARE(ds.recordCount(), 4);
        QCOMPARE(ds.recNo(), 1);
        ds.setValue(QStringLiteral("名稱"), QStringLiteral("x"));
        ds.cancel();
        QCOMPARE(ds.recordCount(), 3);
        QCOMPARE(ds.text(QStringLiteral("名稱")), QStringLiteral("b"));
        QVERIFY(!ds.hasPendingChanges());
        // an unchanged new row vanishes when the user moves away
        ds.append();
        ds.first();
        QCOMPARE(ds.recordCount(), 3);
        QCOMPARE(ds.state(), Dataset::State::Browse);
        // delete during insert is a cancel
        ds.append();
        ds.remove();
        QCOMPARE(names(ds), (QStringList{"a", "b", "c"}));
        // insert places the new row before the current one, append at the end
        ds.moveTo(1);
        ds.insert();
        ds.setValue(QStringLiteral("名稱"), QStringLiteral("i"));
        ds.post();
        ds.append();
        ds.setValue(QStringLiteral("名稱"), QStringLiteral("z"));
        ds.post();
        QCOMPARE(names(ds), (QStringList{"a", "i", "b", "c", "z"}));
        // Only i and z are counted; the three abandoned inserts before them left nothing behind.
        QCOMPARE(ds.pendingCount(), 2);
    }

    // With no row to edit, setValue starts an insert. Reading a field of an empty dataset gives
    // null, unlike a closed one, which throws.
    void editOnEmptyDatasetInserts()
    {
        Dataset ds;
        fillMemory(ds, {});
        QVERIFY(ds.isEmpty());
        QVERIFY(ds.bof() && ds.eof());
        QVERIFY(ds.value(QStringLiteral("名稱")).isNull());
        ds.setValue(QStringLiteral("名稱"), QStringLiteral("first"));
        QCOMPARE(ds.state(), Dataset::State::Insert);
        ds.post();
        QCOMPARE(ds.recordCount(), 1);
    }

    // A refusal has to come before the state changes, so each attempt is followed by a check for
    // Browse. setReadOnly covers the whole dataset, while an AutoNumber key is guarded by a flag
    // on its own field.
    void readOnlyRefusesChanges()
    {
        DatasetFixture fx;
        fx.addRecipients();
        Dataset ds;
        ds.setTable(QStringLiteral("收件人資料"), QStringLiteral("Rec"));
        ds.setReadOnly(true);
        ds.open(fx.db);
        const std::vector<std::function<void()>> attempts = {
            [&] { ds.insert(); },
            [&] { ds.append(); },
            [&] { ds.edit(); },
            [&] { ds.remove(); },
            [&] { ds.setValue(QStringLiteral("客戶名稱"), QStringLiteral("x")); },
        };
        for (const auto &attempt : attempts) {
            try {
                attempt();
                QFAIL("a read-only dataset accepted a change");
            } catch (const DatasetError &e) {
                QVERIFY2(e.message().contains(QStringLiteral("唯讀")), qPrintable(e.message()));
            }
            QCOMPARE(ds.state(), Dataset::State::Browse);
        }
        QCOMPARE(ds.recordCount(), 3);
        QVERIFY(!ds.hasPendingChanges());
        // browsing still works
        QVERIFY(ds.locate(QStringLiteral("客戶編號"), {QStringLiteral("a0002")}));

        // an AutoNumber key is read-only on its own, and can be made writable
        Dataset rw;
        rw.setTable(QStringLiteral("收件人資料"), QStringLiteral("Rec"));
        rw.open(fx.db);
        QVERIFY(rw.fields()[rw.fieldIndex(QStringLiteral("Rec"))].readOnly);
        QVERIFY_THROWS_EXCEPTION(DatasetError, rw.setValue(QStringLiteral("Rec"), 9));
        QCOMPARE(rw.state(), Dataset::State::Browse);
        // Lifts the guard of this one field. The value 9 is typed but never posted, and cancel
        // throws it away, so the table is untouched.
        rw.setFieldReadOnly(QStringLiteral("Rec"), false);
        rw.setValue(QStringLiteral("Rec"), 9);
        QCOMPARE(rw.integer(QStringLiteral("Rec")), 9);
        rw.cancel();
    }

    // Two kinds of nothing appear in the last column: a QVariant made from nullptr is valid and
    // means the input is stored as null, unlike the invalid one that marks a refusal.
    void valuesConvertToTheFieldKind_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QVariant>("stored"); // invalid: refused with DatasetError
        QTest::newRow("short from text") << "數量" << QVariant("12") << QVariant(12);
        QTest::newRow("short from double") << "數量" << QVariant(2.0) << QVariant(2);
        // 40000 is above 32767, the top of a signed 16-bit number, and is refused rather than
        // wrapped or cut.
        QTest::newRow("short out of range") << "數量" << QVariant(40000) << QVariant();
        QTest::newRow("short from word") << "數量" << QVariant("abc") << QVariant();
        QTest::newRow("empty text is null") << "數量" << QVariant("") << QVariant::fromValue(nullptr);
        QTest::newRow("double from text") << "金額" << QVariant("1.5") << QVariant(1.5);
        QTest::newRow("bool from False") << "可用" << QVariant("False") << QVariant(false);
        QTest::newRow("bool from 1") << "可用" << QVariant(1) << QVariant(true);
        QTest::newRow("bool from word") << "可用" << QVariant("maybe") << QVariant();
        QTest::newRow("date slashes") << "日期" << QVariant("2024/3/5") << QVariant(QDate(2024, 3, 5));
        QTest::newRow("date iso") << "日期" << QVariant("2024-03-05") << QVariant(QDate(2024, 3, 5));
        QTest::newRow("date from date-time") << "日期" << QVariant(QDateTime(QDate(2024, 3, 5), QTime(13, 0)))
                                             << QVariant(QDate(2024, 3, 5));
        QTest::newRow("bad date") << "日期" << QVariant("2024/02/30") << QVariant();
        QTest::newRow("date-time text") << "時間" << QVariant("2024-03-05T10:11:12")
                                        << QVariant(QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12)));
        // Text that is too long is shortened without an error, here from 25 characters to the
        // field's 20; the memo field below keeps its 300.
        QTest::newRow("text cut to size") << "名稱" << QVariant(QString(25, u'字')) << QVariant(QString(20, u'字'));
        QTest::newRow("text from number") << "名稱" << QVariant(42) << QVariant("42");
        QTest::newRow("memo uncut") << "備註" << QVariant(QString(300, u'x')) << QVariant(QString(300, u'x'));
    }
    void valuesConvertToTheFieldKind()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, input);
        QFETCH(QVariant, stored);
        Dataset ds;
        fillMemory(ds, {QStringLiteral("a")});
        if (!stored.isValid()) {
            QVERIFY_THROWS_EXCEPTION(DatasetError, ds.setValue(field, input));
            QCOMPARE(ds.state(), Dataset::State::Browse);
            return;
        }
        ds.setValue(field, input);
        ds.post();
        const QVariant v = ds.value(field);
        if (stored.typeId() == QMetaType::Nullptr) {
            QVERIFY(v.isNull());
            QVERIFY(ds.isNull(field));
        } else {
            // The type is compared as well because QVariant counts equal numbers of different
            // types as equal, so 12 held as a double would pass the value check alone.
            QCOMPARE(v.typeId(), stored.typeId());
            QCOMPARE(v, stored);
        }
    }

    // The typed readers do not throw on a value that does not fit. A null 數量 reads as empty text
    // or as 0, and the name "a" reads as integer 0, so callers that must tell null from 0 have to
    // ask isNull.
    void typedReaders()
    {
        Dataset ds;
        fillMemory(ds, {QStringLiteral("a")});
        ds.setValue(QStringLiteral("可用"), false);
        ds.setValue(QStringLiteral("金額"), 2.5);
        ds.setValue(QStringLiteral("日期"), QDate(2024, 3, 5));
        ds.post();
        QCOMPARE(ds.text(QStringLiteral("可用")), QStringLiteral("False")); // print marks read "False"
        QCOMPARE(ds.text(QStringLiteral("金額")), QStringLiteral("2.5"));
        QCOMPARE(ds.text(QStringLiteral("日期")), QStringLiteral("2024/03/05"));
        QCOMPARE(ds.text(QStringLiteral("數量")), QString());
        QCOMPARE(ds.integer(QStringLiteral("數量")), 0);
        QCOMPARE(ds.integer(QStringLiteral("名稱")), 0);
        QCOMPARE(ds.number(QStringLiteral("金額")), 2.5);
        QCOMPARE(ds.boolean(QStringLiteral("可用")), false);
        QCOMPARE(ds.date(QStringLiteral("日期")), QDate(2024, 3, 5));
        QCOMPARE(ds.fieldIndex(QStringLiteral("ID")), 0);
        QVERIFY_THROWS_EXCEPTION(DatasetError, ds.value(QStringLiteral("不存在")));
        Dataset closed;
        QVERIFY_THROWS_EXCEPTION(DatasetError, closed.value(QStringLiteral("x")));
    }

    // The index orders what is visible and leaves the stored order alone, so removing it brings
    // that order back. Rows move to their place when posted, and the cursor follows its row rather
    // than its position.
    void indexOrderIsLive()
    {
        Dataset ds;
        fillMemory(ds, {QStringLiteral("c"), QStringLiteral("<null>"), QStringLiteral("B"), QStringLiteral("a"),
                        QStringLiteral("b")});
        ds.setIndexFieldNames(QStringLiteral("名稱"));
        // nulls first; text ignores case before it looks at it
        QCOMPARE(names(ds), (QStringList{"", "a", "B", "b", "c"}));
        ds.setIndexFieldNames(QStringLiteral("名稱:D"));
        // b now comes before B although it was loaded later, so case does decide between equal
        // letters, and the descending order reverses that as well.
        QCOMPARE(names(ds), (QStringList{"c", "b", "B", "a", ""}));
        ds.setIndexFieldNames(QStringLiteral("數量")); // all equal: load order kept
        QCOMPARE(names(ds), (QStringList{"c", "", "B", "a", "b"}));
        ds.setIndexFieldNames(QStringLiteral("名稱"));

        // a posted row moves to its place and stays current
        QVERIFY(ds.locate(QStringLiteral("名稱"), {QStringLiteral("a")}));
        QSignalSpy moved(&ds, &Dataset::currentChanged);
        // The row leaves position 1 and lands at 4. currentChanged must fire once for the whole
        // step, not once for the post and again for the re-sort.
        ds.setValue(QStringLiteral("名稱"), QStringLiteral("d"));
        ds.post();
        QCOMPARE(names(ds), (QStringList{"", "B", "b", "c", "d"}));
        QCOMPARE(ds.recNo(), 4);
        QCOMPARE(ds.text(QStringLiteral("名稱")), QStringLiteral("d"));
        QCOMPARE(moved.count(), 1);
        // a new row too
        ds.first();
        // bb is inserted before the null-named row at the top, then sorts to position 3 when
        // posted. Its stored place stays in front of that null row, which the last check relies
        // on.
        ds.insert();
        ds.setValue(QStringLiteral("名稱"), QStringLiteral("bb"));
        ds.post();
        QCOMPARE(names(ds), (QStringList{"", "B", "b", "bb", "c", "d"}));
        QCOMPARE(ds.text(QStringLiteral("名稱")), QStringLiteral("bb"));

        // two fields, the second descending
        ds.setIndexFieldNames(QStringLiteral("數量;id:D"));
        QCOMPARE(ds.text(QStringLiteral("名稱")), QStringLiteral("bb")); // still current
        ds.first();
        // 數量 is null throughout, so the first field ties and id decides. The new row was never
        // given an id and goes last, which leaves id 5 on top.
        QCOMPARE(ds.value(QStringLiteral("id")).toInt(), 5); // null ids last when descending
        // A failed call must leave the previous index in force, as the next check shows.
        QVERIFY_THROWS_EXCEPTION(DatasetError, ds.setIndexFieldNames(QStringLiteral("不存在")));
        QCOMPARE(ds.indexFieldNames(), QStringLiteral("數量;id:D"));
        ds.setIndexFieldNames(QString());
        // back in natural order: the new row sits before the row that was current at insert
        QCOMPARE(names(ds), (QStringList{"c", "bb", "", "B", "d", "b"}));
    }

    // locate moves the cursor and tells whether it found a row, while find returns the row's
    // position, or -1. locate ignores case unless other flags are passed, and find needs
    // PartialKey to match only the beginning of a text.
    void locateIsCaseInsensitiveAndPartial()
    {
        Dataset ds;
        fillMemory(ds, {QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("王小明"), QStringLiteral("ALPHABET")});
        QVERIFY(ds.locate(QStringLiteral("名稱"), {QStringLiteral("BETA")}));
        QCOMPARE(ds.recNo(), 1);
        QVERIFY(!ds.locate(QStringLiteral("名稱"), {QStringLiteral("BETA")}, 0)); // case-sensitive now
        QCOMPARE(ds.recNo(), 1); // not found: stays
        QCOMPARE(ds.find(QStringLiteral("名稱"), {QStringLiteral("alphab")}, Dataset::CaseInsensitive | Dataset::PartialKey), 3);
        QCOMPARE(ds.find(QStringLiteral("名稱"), {QStringLiteral("alpha")}, Dataset::CaseInsensitive | Dataset::PartialKey), 0);
        QCOMPARE(ds.find(QStringLiteral("名稱"), {QStringLiteral("alph")}), -1);
        QCOMPARE(ds.find(QStringLiteral("名稱"), {QStringLiteral("王小")}, Dataset::PartialKey), 2);
        // several fields, values in the field's kind
        QCOMPARE(ds.find(QStringLiteral("id;名稱"), {QStringLiteral("3"), QStringLiteral("王小明")}), 2);
        // id 4 exists and so does the name, but not in the same row, so nothing is found.
        QCOMPARE(ds.find(QStringLiteral("id;名稱"), {4, QStringLiteral("王小明")}), -1);
        // Text that cannot become a number simply matches no row, whereas a wrong count of values,
        // tried next, throws.
        QCOMPARE(ds.find(QStringLiteral("id"), {QStringLiteral("not a number")}), -1);
        QVERIFY_THROWS_EXCEPTION(DatasetError, ds.find(QStringLiteral("id;名稱"), {1}));
        // locate posts a pending edit first
        ds.setValue(QStringLiteral("名稱"), QStringLiteral("gamma"));
        QVERIFY(ds.locate(QStringLiteral("名稱"), {QStringLiteral("GAMMA")}));
        QCOMPARE(ds.state(), Dataset::State::Browse);
    }

    // A bookmark names a row, not a position, so it outlives sorting, filtering and a cancelled
    // delete. It is valid only while its row is visible, so code that keeps one has to be ready
    // for gotoBookmark to return false.
    void bookmarksStayWithTheirRow()
    {
        Dataset ds;
        fillMemory(ds, {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")});
        const Bookmark c = ds.bookmark();
        ds.last();
        const Bookmark b = ds.bookmark();
        QVERIFY(c != b);
        ds.setIndexFieldNames(QStringLiteral("名稱"));
        QCOMPARE(ds.text(QStringLiteral("名稱")), QStringLiteral("b")); // sorting keeps the current row
        QVERIFY(ds.gotoBookmark(c));
        QCOMPARE(ds.recNo(), 2);
        ds.setFilter(QStringLiteral("名稱 <> 'c'"));
        ds.setFiltered(true);
        QVERIFY(!ds.bookmarkValid(c)); // hidden by the filter
        QVERIFY(!ds.gotoBookmark(c));
        ds.setFiltered(false);
        QVERIFY(ds.gotoBookmark(b));
        ds.remove();
        QVERIFY(!ds.bookmarkValid(b));
        QVERIFY(ds.bookmarkValid(c));
        // Bringing the deleted row back also makes its old bookmark valid again, so a restored row
        // keeps its identity.
        ds.cancelUpdates();
        QVERIFY(ds.bookmarkValid(b));
        ds.append();
        const Bookmark fresh = ds.bookmark();
        ds.cancel();
        QVERIFY(!ds.bookmarkValid(fresh));
        QVERIFY(!ds.bookmarkValid(-1));
    }

    // onCalcFields runs for each row at open, again when a field changes, and on
    // recalculateFields. The first row gives 28 + 10 = 38, then 28 + 20 = 48 as soon as 報值費 is
    // changed, before the post.
    void calculatedFields()
    {
        DatasetFixture fx;
        fx.db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (資費, 報值費) values (28, 10), (30.5, null)"));
        Dataset ds;
        ds.setTable(QStringLiteral("交寄郵件歷史檔"), QStringLiteral("Rec"));
        ds.setSql(QStringLiteral("select * from 交寄郵件歷史檔 order by Rec"));
        ds.addCalculatedField(QStringLiteral("資費合計"), FieldType::Long);
        int runs = 0;
        ds.onCalcFields = [&](Record &r) {
            ++runs;
            r.setValue(QStringLiteral("資費合計"), qRound(r.number(QStringLiteral("資費")) + r.number(QStringLiteral("報值費"))));
        };
        ds.open(fx.db);
        QCOMPARE(runs, 2);
        QCOMPARE(ds.integer(QStringLiteral("資費合計")), 38);
        QVERIFY(ds.fields().last().calculated);
        ds.setValue(QStringLiteral("報值費"), 20); // recomputed on each change
        QCOMPARE(ds.integer(QStringLiteral("資費合計")), 48);
        ds.post();
        QCOMPARE(ds.integer(QStringLiteral("資費合計")), 48);
        QVERIFY_THROWS_EXCEPTION(DatasetError, ds.setValue(QStringLiteral("資費合計"), 1));
        // The hook may not write stored fields; setting 資費 from it is refused, and the error comes
        // out of recalculateFields.
        ds.onCalcFields = [](Record &r) { r.setValue(QStringLiteral("資費"), 1); };
        QVERIFY_THROWS_EXCEPTION(DatasetError, ds.recalculateFields());
        // The result now depends on a variable that no field change announces, so it takes
        // recalculateFields to bring it up to date.
        int outside = 5;
        ds.onCalcFields = [&](Record &r) { r.setValue(QStringLiteral("資費合計"), outside); };
        ds.recalculateFields();
        QCOMPARE(ds.integer(QStringLiteral("資費合計")), 5);
        // calculated values are never written
        ds.applyUpdates(fx.db);
        QCOMPARE(fx.db.scalar(QStringLiteral("select 報值費 from 交寄郵件歷史檔 where Rec = 1")).toInt(), 20);
    }

    // No database is involved, so the AutoInc numbers are handed out by post itself, unlike a
    // table's AutoNumber key, which stays null until the save.
    void inMemoryDataset()
    {
        Dataset ds(QStringLiteral("cdsTemp"));
        QVector<FieldDef> defs = memoryFields();
        defs[0].type = FieldType::AutoInc;
        ds.setFieldDefs(defs);
        QCOMPARE(ds.fields().size(), defs.size()); // known before open
        ds.createDataSet();
        QVERIFY(ds.isOpen());
        QVERIFY(ds.isEmpty());
        for (const char *n : {"x", "y"}) {
            ds.append();
            ds.setValue(QStringLiteral("名稱"), QString::fromUtf8(n));
            ds.post();
        }
        QCOMPARE(ds.integer(QStringLiteral("id")), 2); // numbered on post
        QCOMPARE(ds.pendingCount(), 2);
        // There is no table to write to, so saving is refused; mergeChangeLog accepts the changes
        // instead and empties the log.
        QVERIFY_THROWS_EXCEPTION(DatasetError, ds.applyUpdates(Database()));
        ds.mergeChangeLog();
        QVERIFY(!ds.hasPendingChanges());
        ds.close();
        ds.createDataSet(); // empty again
        QVERIFY(ds.isEmpty());
        QVERIFY_THROWS_EXCEPTION(DatasetError, ds.setFieldDefs({}));
    }

    void navigationAndBulkWork()
    {
        Dataset ds;
        fillMemory(ds, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        QVERIFY(ds.bof());
        QVERIFY(!ds.eof());
        int seen = 0;
        // Moving past the last row sets eof and leaves the cursor on that row, so the loop counts
        // 3 and recNo stays 2.
        for (ds.first(); !ds.eof(); ds.next())
            ++seen;
        QCOMPARE(seen, 3);
        QCOMPARE(ds.recNo(), 2);
        ds.prior();
        // This second step reaches row 0 but does not set bof; that takes a further step that
        // finds nothing before it.
        ds.prior();
        QVERIFY(!ds.bof());
        ds.prior();
        QVERIFY(ds.bof());
        QCOMPARE(ds.recNo(), 0);
        QVERIFY(!ds.moveTo(3));
        QVERIFY(ds.moveTo(2));
        QCOMPARE(ds.valueAt(1, QStringLiteral("名稱")).toString(), QStringLiteral("b"));
        QVERIFY(!ds.valueAt(7, 1).isValid());

        // forEachRow walks the visible rows without moving
        QCOMPARE(names(ds), (QStringList{"a", "b", "c"}));
        QCOMPARE(ds.recNo(), 2);

        // disabled controls: no row signals, one reset at the end
        QSignalSpy changed(&ds, &Dataset::rowChanged);
        QSignalSpy resets(&ds, &Dataset::reset);
        int scrolls = 0;
        ds.afterScroll = [&](Dataset &) { ++scrolls; };
        // Silences the row signals, not the hooks. The loop changes three rows, yet listeners get
        // a single reset once controls are enabled again, while afterScroll keeps running.
        ds.disableControls();
        QVERIFY(ds.controlsDisabled());
        for (ds.first(); !ds.eof(); ds.next()) {
            ds.edit();
            ds.setValue(QStringLiteral("數量"), 1);
            ds.post();
        }
        ds.enableControls();
        QVERIFY(!ds.controlsDisabled());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(resets.count(), 1);
        QVERIFY(scrolls > 0); // record rules still run
        QCOMPARE(ds.pendingCount(), 3);
        ds.cancelUpdates();
        QVERIFY(ds.isNull(QStringLiteral("數量")));
    }

    // The old value is the one last loaded or saved, not the one before the latest edit, so a post
    // does not change it. A row counts as pending only while it differs from that baseline.
    void oldValueAndPendingState()
    {
        DatasetFixture fx;
        fx.addRecipients();
        Dataset ds;
        ds.setTable(QStringLiteral("收件人資料"), QString()); // key from the table
        ds.open(fx.db);
        QVERIFY(ds.fields()[0].key);
        ds.setValue(QStringLiteral("客戶名稱"), QStringLiteral("改"));
        QCOMPARE(ds.oldValue(QStringLiteral("客戶名稱")).toString(), QStringLiteral("王小明"));
        ds.post();
        QCOMPARE(ds.oldValue(QStringLiteral("客戶名稱")).toString(), QStringLiteral("王小明"));
        QCOMPARE(ds.pendingCount(), 1);
        // changed back: nothing left to write
        ds.setValue(QStringLiteral("客戶名稱"), QStringLiteral("王小明"));
        // The row was pending after the first post; typing the loaded name again makes it equal to
        // its baseline, and it leaves the change log.
        ds.post();
        QVERIFY(!ds.hasPendingChanges());
        ds.append();
        QVERIFY(ds.oldValue(QStringLiteral("客戶名稱")).isNull());
        ds.cancel();
        // refresh refuses to throw pending changes away
        ds.setValue(QStringLiteral("電話"), QStringLiteral("1"));
        ds.post();
        QVERIFY_THROWS_EXCEPTION(DatasetError, ds.refresh());
        QCOMPARE(ds.text(QStringLiteral("電話")), QStringLiteral("1"));
    }
};
VELDRIN_TEST(TestDatasetEditing)

#include "test_dataset_editing.moc"
