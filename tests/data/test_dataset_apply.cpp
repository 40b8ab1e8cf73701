/*
 * Exercises how a Dataset loads rows from a real database and writes its changes back. The usual
 * path is that a fixture supplies the database, setTable and sometimes setSql say what to load,
 * open fills the rows, post puts edits into a pending log, and applyUpdates sends them. Results
 * are then read with plain SQL, past the dataset, so what was stored is checked apart from what
 * the dataset believes. Posting alone changes nothing in the database, so a check for stored
 * changes has to come after applyUpdates.
 */
#include "support/test_main.h"

#include "dataset_fixture.h"

#include <QTest>

using namespace veldrin;
using namespace veldrin::test;

namespace {

// Runs its own query, so a change the dataset holds only as pending does not appear. Each row
// becomes "Rec|code|name" in key order, and a null column turns into an empty part, as in
// "4|A0009|".
QStringList recipientsInDb(const Database &db)
{
    QStringList out;
    QSqlQuery q = db.query(QStringLiteral("select Rec, 客戶編號, 客戶名稱 from 收件人資料 order by Rec"));
    while (q.next())
        out << QStringLiteral("%1|%2|%3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    return out;
}

} // namespace

class TestDatasetApply : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    // Queues one edit, one delete and two inserts, four changes in all, and sends them in one
    // applyUpdates call. The deleted row had Rec 3 and the new rows get 4 and 5, so a freed number
    // is not given out again.
    void changesAreAppliedByKeyWithAutoNumbersFetched()
    {
        DatasetFixture fx;
        fx.addRecipients();
        Dataset ds(QStringLiteral("cdsCustomer"));
        ds.setTable(QStringLiteral("收件人資料"), QStringLiteral("Rec"));
        ds.setSql(QStringLiteral("select * from  收件人資料"));
        ds.open(fx.db);
        QCOMPARE(ds.fields()[0].type, FieldType::AutoInc);

        QVERIFY(ds.locate(QStringLiteral("客戶編號"), {QStringLiteral("A0002")}));
        ds.setValue(QStringLiteral("客戶名稱"), QStringLiteral("李大同"));
        ds.post();
        QVERIFY(ds.locate(QStringLiteral("客戶編號"), {QStringLiteral("A0003")}));
        ds.remove();
        for (const char *code : {"A0004", "A0005"}) {
            ds.append();
            ds.setValue(QStringLiteral("客戶編號"), QString::fromLatin1(code));
            ds.setValue(QStringLiteral("客戶名稱"), QStringLiteral("新") + QString::fromLatin1(code));
            ds.post();
            // The key stays null after post, since the database hands out the number only when the
            // insert runs.
            QVERIFY(ds.isNull(QStringLiteral("Rec")));
        }
        QCOMPARE(ds.pendingCount(), 4);
        // nothing is written before applyUpdates
        QCOMPARE(recipientsInDb(fx.db).size(), 3);

        ds.applyUpdates(fx.db);
        QVERIFY(!ds.hasPendingChanges());
        QCOMPARE(recipientsInDb(fx.db),
                 (QStringList{"1|A0001|王小明", "2|A0002|李大同", "4|A0004|新A0004", "5|A0005|新A0005"}));
        // the AutoNumbers came back into the rows
        QCOMPARE(ds.integer(QStringLiteral("Rec")), 5);
        QVERIFY(ds.locate(QStringLiteral("客戶編號"), {QStringLiteral("A0004")}));
        QCOMPARE(ds.integer(QStringLiteral("Rec")), 4);
        QCOMPARE(ds.oldValue(QStringLiteral("客戶名稱")).toString(), QStringLiteral("新A0004"));

        // a second edit of a fetched row is located by its new key
        ds.setValue(QStringLiteral("電話"), QStringLiteral("02-2222"));
        ds.post();
        ds.applyUpdates(fx.db);
        QCOMPARE(fx.db.scalar(QStringLiteral("select 電話 from 收件人資料 where Rec = 4")).toString(), QStringLiteral("02-2222"));
        QCOMPARE(fx.count(QStringLiteral("收件人資料")), 4);
    }

    void saveRightAfterPostSeesTheKeyOnScroll()
    {
        // the record rules apply postings right after each post and reload
        // the contents list on scroll, which needs the fetched key
        DatasetFixture fx;
        Dataset ds;
        ds.setTable(QStringLiteral("交寄郵件歷史檔"), QStringLiteral("Rec"));
        ds.setSql(QStringLiteral("select * from 交寄郵件歷史檔 where 交寄日期 = :交寄日期"),
                  {{QStringLiteral("交寄日期"), QDate(2024, 3, 5)}});
        ds.open(fx.db);
        QVariant keyOnScroll;
        // This runs inside post(), before afterScroll, so the insert has already fetched Rec when
        // the scroll hook reads it. A DbError is swallowed here and would show up below as a
        // change still pending.
        ds.afterPost = [&](Dataset &d) {
            try {
                d.applyUpdates(fx.db);
            } catch (const DbError &) {
            }
        };
        // append fires this hook too, while Rec is still null; the scroll after post then
        // overwrites the captured value with 1.
        ds.afterScroll = [&](Dataset &d) { keyOnScroll = d.value(QStringLiteral("Rec")); };
        // Defaults set here reach the insert like typed values. The date equals the query
        // parameter, so the new row belongs to the result it was added to.
        ds.onNewRecord = [](Dataset &d) {
            d.setValue(QStringLiteral("交寄日期"), QDate(2024, 3, 5));
            d.setValue(QStringLiteral("是否列印"), true);
        };
        ds.append();
        ds.setValue(QStringLiteral("重量"), 1.5);
        ds.post();
        QCOMPARE(keyOnScroll.toInt(), 1);
        QVERIFY(!ds.hasPendingChanges());
        QCOMPARE(fx.db.scalar(QStringLiteral("select 交寄日期 from 交寄郵件歷史檔")).toString(), QStringLiteral("2024-03-05"));
        // stored as the engine's truth value: 1 in SQLite, true in a boolean column
        if (fx.db.isPostgres())
            QCOMPARE(fx.db.scalar(QStringLiteral("select 是否列印 from 交寄郵件歷史檔")), QVariant(true));
        else
            QCOMPARE(fx.db.scalar(QStringLiteral("select typeof(是否列印) || ':' || 是否列印 from 交寄郵件歷史檔")).toString(),
                     QStringLiteral("integer:1"));
    }

    // Both rows get a new key before the save, so they must be looked up by the key they were
    // loaded with. G1 becomes G9 with 起號 101, and G2 becomes G7 and is then deleted; searching for
    // G9 or G7 would find no row.
    void updateOfARowWhoseKeyChanged()
    {
        DatasetFixture fx;
        fx.db.exec(QStringLiteral("insert into 託運單號管理 (Rec, 郵件代號, 起號, 可用) values ('G1', '78', 100, true), ('G2', '58', 200, true)"));
        Dataset ds(QStringLiteral("cdsVeldrinNOmag"));
        ds.setTable(QStringLiteral("託運單號管理"), QStringLiteral("Rec"));
        ds.open(fx.db);
        QVERIFY(ds.locate(QStringLiteral("Rec"), {QStringLiteral("G1")}));
        ds.setValue(QStringLiteral("Rec"), QStringLiteral("G9"));
        ds.setValue(QStringLiteral("起號"), 101);
        ds.post();
        QCOMPARE(ds.oldValue(QStringLiteral("Rec")).toString(), QStringLiteral("G1"));
        // and a deleted row that was edited first is found by its original key
        QVERIFY(ds.locate(QStringLiteral("Rec"), {QStringLiteral("G2")}));
        ds.setValue(QStringLiteral("Rec"), QStringLiteral("G7"));
        ds.post();
        ds.remove();
        ds.applyUpdates(fx.db);
        QCOMPARE(fx.db.scalar(QStringLiteral("select count(*) from 託運單號管理")).toInt(), 1);
        QCOMPARE(fx.db.scalar(QStringLiteral("select Rec || '=' || 起號 from 託運單號管理")).toString(), QStringLiteral("G9=101"));
    }

    // The update names only the columns whose values differ from the loaded ones. The dataset
    // still holds the old 電話 here, so writing the whole row would undo the other program's '09'.
    void onlyChangedFieldsAreWritten()
    {
        DatasetFixture fx;
        fx.addRecipients();
        Dataset ds;
        ds.setTable(QStringLiteral("收件人資料"), QStringLiteral("Rec"));
        ds.open(fx.db);
        // another program changes the phone meanwhile
        fx.db.exec(QStringLiteral("update 收件人資料 set 電話 = '09' where Rec = 1"));
        ds.setValue(QStringLiteral("地址"), QStringLiteral("台北市"));
        ds.post();
        ds.applyUpdates(fx.db);
        QCOMPARE(fx.db.scalar(QStringLiteral("select 電話 || '/' || 地址 from 收件人資料 where Rec = 1")).toString(),
                 QStringLiteral("09/台北市"));
    }

    void failureKeepsEveryChangePending_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("unique index") << "unique";
        QTest::newRow("row gone") << "gone";
    }
    // Queues a delete, an edit and an insert, then makes one of them fail. The save is all or
    // nothing in the database: the delete of A0001 would work by itself, yet it must not remain
    // when another change is refused.
    void failureKeepsEveryChangePending()
    {
        QFETCH(QString, fault);
        DatasetFixture fx;
        fx.addRecipients();
        const QStringList before = recipientsInDb(fx.db);
        Dataset ds;
        ds.setTable(QStringLiteral("收件人資料"), QStringLiteral("Rec"));
        ds.open(fx.db);
        ds.remove(); // A0001
        // remove leaves the cursor on the row that followed, so this edits A0002 without a move.
        ds.setValue(QStringLiteral("客戶名稱"), QStringLiteral("改名")); // A0002
        ds.post();
        ds.append();
        // In the unique case the new row repeats the code of row 3 and breaks the index. In the
        // gone case the code is free, and the fault comes from the edited row instead.
        ds.setValue(QStringLiteral("客戶編號"), fault == QLatin1String("unique") ? QStringLiteral("A0003") : QStringLiteral("A0009"));
        ds.post();
        if (fault == QLatin1String("gone"))
            fx.db.exec(QStringLiteral("delete from 收件人資料 where Rec = 2"));
        const QStringList expectedDb = recipientsInDb(fx.db);
        QVERIFY_THROWS_EXCEPTION(DbError, ds.applyUpdates(fx.db));
        // nothing written, nothing forgotten
        QCOMPARE(recipientsInDb(fx.db), expectedDb);
        if (fault == QLatin1String("gone")) {
            // The change to the row another program deleted is refused and
            // the row leaves the list, so it cannot block every later save;
            // the other changes stay pending and then save.
            QCOMPARE(ds.pendingCount(), 2);
            // A0003 and the unsaved A0009 are left: A0001 was removed through the dataset, and
            // A0002 was dropped by the refusal.
            QCOMPARE(ds.recordCount(), 2);
            QVERIFY(!ds.locate(QStringLiteral("客戶編號"), {QStringLiteral("A0002")}));
            ds.applyUpdates(fx.db); // refused before the insert: no number spent
            QCOMPARE(recipientsInDb(fx.db), (QStringList{"3|A0003|Ann Lee", "4|A0009|"}));
            QCOMPARE(before.size(), 3);
            return;
        }
        // The delete, the edit and the insert are still queued. The failed insert must not leave a
        // fetched key in its row either, or the row would look saved.
        QCOMPARE(ds.pendingCount(), 3);
        QVERIFY(ds.isNull(QStringLiteral("Rec")));
        QCOMPARE(ds.recordCount(), 3);

        if (fault == QLatin1String("unique")) {
            // fixed and saved again: every change goes in once
            ds.setValue(QStringLiteral("客戶編號"), QStringLiteral("A0004"));
            ds.post();
            ds.applyUpdates(fx.db);
            // PostgreSQL's identity spends the number of the insert that was
            // rolled back (an AutoNumber is never used twice, gaps are allowed)
            const int key = fx.db.isPostgres() ? 5 : 4;
            QCOMPARE(recipientsInDb(fx.db), (QStringList{"2|A0002|改名", "3|A0003|Ann Lee", QStringLiteral("%1|A0004|").arg(key)}));
            QCOMPARE(ds.integer(QStringLiteral("Rec")), key);
        } else {
            QCOMPARE(before.size(), 3);
            ds.cancelUpdates();
            QVERIFY(!ds.hasPendingChanges());
            QCOMPARE(ds.recordCount(), 3);
            ds.first();
            QCOMPARE(ds.text(QStringLiteral("客戶名稱")), QStringLiteral("王小明"));
        }
    }

    // Table columns get their field kind from the table, and values are converted to that kind on
    // load whatever form the engine returns. The first row holds full values, the second holds
    // nulls and a date written with a time.
    void storedValuesBecomeFieldKinds()
    {
        DatasetFixture fx;
        fx.db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (郵件種類大, 重量, 交寄日期, 是否列印, 內裝物品Memo, 特別提款權) "
                                  "values (3, 2.5, '2024-03-05', true, '書', 7), "
                                  "(null, null, '2024-03-06T10:11:12', false, null, null)"));
        fx.db.exec(QStringLiteral("insert into 託運單號管理 (Rec, 配發日期, 可用) values ('G', '2024-03-05T08:09:10', true)"));
        Dataset ds;
        ds.setTable(QStringLiteral("交寄郵件歷史檔"), QStringLiteral("Rec"));
        // 加倍 exists only in this query. It has no table column behind it, yet it still gets the
        // Double kind, and for 2.5 it yields 5.0.
        ds.setSql(QStringLiteral("select *, 重量 * 2 as 加倍 from 交寄郵件歷史檔 order by Rec"));
        ds.open(fx.db);
        const auto type = [&](const char *f) { return ds.fields()[ds.fieldIndex(QString::fromUtf8(f))].type; };
        QCOMPARE(type("Rec"), FieldType::AutoInc);
        QCOMPARE(type("郵件編號"), FieldType::Text);
        QCOMPARE(ds.fields()[ds.fieldIndex(QStringLiteral("郵件編號"))].size, 30);
        QCOMPARE(type("郵件種類大"), FieldType::Short);
        QCOMPARE(type("特別提款權"), FieldType::Long);
        QCOMPARE(type("重量"), FieldType::Double);
        QCOMPARE(type("交寄日期"), FieldType::Date);
        QCOMPARE(type("是否列印"), FieldType::Bool);
        QCOMPARE(type("內裝物品Memo"), FieldType::Memo);
        QCOMPARE(type("加倍"), FieldType::Double);

        QCOMPARE(ds.value(QStringLiteral("郵件種類大")).typeId(), int(QMetaType::Int));
        QCOMPARE(ds.value(QStringLiteral("是否列印")), QVariant(true));
        QCOMPARE(ds.value(QStringLiteral("交寄日期")), QVariant(QDate(2024, 3, 5)));
        QCOMPARE(ds.value(QStringLiteral("內裝物品Memo")).toString(), QStringLiteral("書"));
        QCOMPARE(ds.number(QStringLiteral("加倍")), 5.0);
        ds.next();
        QVERIFY(ds.isNull(QStringLiteral("郵件種類大")));
        QVERIFY(ds.isNull(QStringLiteral("重量")));
        QCOMPARE(ds.value(QStringLiteral("是否列印")), QVariant(false));
        QCOMPARE(ds.value(QStringLiteral("交寄日期")), QVariant(QDate(2024, 3, 6))); // date part of a date-time text

        // a column of the query that is not in the table is not written
        ds.setValue(QStringLiteral("加倍"), 99);
        ds.setValue(QStringLiteral("重量"), 3);
        ds.post();
        // Both fields were changed on row 2, but the update may name only 重量; with 加倍 in it the
        // statement would fail, since the table has no such column.
        ds.applyUpdates(fx.db);
        QCOMPARE(fx.db.scalar(QStringLiteral("select 重量 from 交寄郵件歷史檔 where Rec = 2")).toDouble(), 3.0);

        Dataset pools;
        pools.setTable(QStringLiteral("託運單號管理"), QStringLiteral("Rec"));
        pools.open(fx.db);
        QCOMPARE(pools.value(QStringLiteral("配發日期")), QVariant(QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10))));
        QCOMPARE(pools.value(QStringLiteral("可用")), QVariant(true));
        pools.setValue(QStringLiteral("配發日期"), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
        pools.post();
        pools.applyUpdates(fx.db);
        if (fx.db.isPostgres())
            QCOMPARE(fx.db.scalar(QStringLiteral("select 配發日期 from 託運單號管理")), QVariant(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5))));
        else
            QCOMPARE(fx.db.scalar(QStringLiteral("select 配發日期 from 託運單號管理")).toString(), QStringLiteral("2025-01-02T03:04:05"));
    }

    // One dataset goes through three failed opens and then a good one. A failure has to leave it
    // closed and reusable, because setFieldDefs, called in between, is refused on an open dataset.
    void openErrors()
    {
        DatasetFixture fx;
        Dataset ds;
        ds.setTable(QStringLiteral("收件人資料"), QStringLiteral("Rec"));
        ds.setSql(QStringLiteral("select * from 不存在的表"));
        QVERIFY_THROWS_EXCEPTION(DbError, ds.open(fx.db));
        QVERIFY(!ds.isOpen());
        // a persistent field the table lacks (an upgrade that did not run)
        FieldDef missing;
        missing.name = QStringLiteral("退貨");
        missing.type = FieldType::Bool;
        // With no SQL the rows come from the table given to setTable, so the failure that follows
        // is due to the field list alone.
        ds.setSql(QString());
        ds.setFieldDefs({missing});
        QVERIFY_THROWS_EXCEPTION(DatasetError, ds.open(fx.db));
        QVERIFY(!ds.isOpen());
        ds.setFieldDefs({});
        // An unknown field in the filter is reported by open, not by these setters, as the dataset
        // is closed when they run.
        ds.setFilter(QStringLiteral("不存在 = 1"));
        ds.setFiltered(true);
        QVERIFY_THROWS_EXCEPTION(DatasetError, ds.open(fx.db));
        ds.setFilter(QString());
        ds.open(fx.db);
        QVERIFY(ds.isOpen());
    }

    // Sorted downwards, A0002 starts at position 1. After the reload the order is A0009, A0003,
    // A0002, A0001, A0000, so keeping the old position would land on A0003; going by key puts the
    // cursor at 2.
    void refreshKeepsTheCurrentRowByKey()
    {
        DatasetFixture fx;
        fx.addRecipients();
        Dataset ds;
        ds.setTable(QStringLiteral("收件人資料"), QStringLiteral("Rec"));
        ds.setIndexFieldNames(QStringLiteral("客戶編號:D"));
        ds.open(fx.db);
        QVERIFY(ds.locate(QStringLiteral("客戶編號"), {QStringLiteral("A0002")}));
        fx.addRecipient(QStringLiteral("A0000"), QStringLiteral("前"));
        fx.addRecipient(QStringLiteral("A0009"), QStringLiteral("後"));
        ds.refresh();
        QCOMPARE(ds.recordCount(), 5);
        QCOMPARE(ds.text(QStringLiteral("客戶編號")), QStringLiteral("A0002"));
        QCOMPARE(ds.recNo(), 2);
    }
};
VELDRIN_TEST(TestDatasetApply)

#include "test_dataset_apply.moc"
