// Rows found by the value of a field (locate, find) come from a lookup kept
// with the rows once the list is long enough. After every kind of change a
// dataset goes through, each search must give the row a scan of the visible
// rows gives: the first in the current order, the edit buffer for the row
// being edited, nothing for a deleted, filtered-out or gone row.
#include "support/test_main.h"

#include "dataset_fixture.h"

#include "core/data/field_value.h"

#include <QTest>
#include <cmath>

using namespace veldrin;
using namespace veldrin::test;

namespace {

constexpr int kRows = 120; // past the length from which lookups are kept

// The first visible row a scan finds, as locate found rows before lookups.
int scanned(const Dataset &ds, const QString &field, const QVariant &key, bool ci)
{
    const int f = ds.fieldIndex(field);
    const FieldType type = ds.fields()[f].type;
    bool ok = true;
    const QVariant k = fieldvalue::convert(type, 0, key, &ok);
    if (!ok)
        return -1;
    for (int p = 0; p < ds.recordCount(); ++p)
        if (fieldvalue::equals(ds.valueAt(p, f), k, type, ci, false))
            return p;
    return -1;
}

// Every value a search could ask for: those of the rows held now, and those
// they held before (kept in `asked`).
void agree(const Dataset &ds, const QString &field, QVariantList &asked, const char *step)
{
    for (int p = 0; p < ds.recordCount(); ++p)
        if (!ds.valueAt(p, field).isNull() && !asked.contains(ds.valueAt(p, field)))
            asked << ds.valueAt(p, field);
    for (const QVariant &key : std::as_const(asked)) {
        for (const int options : {0, int(Dataset::CaseInsensitive)}) {
            const int expected = scanned(ds, field, key, options != 0);
            const int found = ds.find(field, {key}, options);
            if (found != expected)
                QFAIL(qPrintable(QStringLiteral("%1: %2 = %3 (options %4) found at %5, a scan finds %6")
                                     .arg(QString::fromLatin1(step), field, key.toString())
                                     .arg(options)
                                     .arg(found)
                                     .arg(expected)));
        }
    }
}

} // namespace

class TestDatasetLookup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    // The recipients' list through the changes of a working day: each step
    // is checked by key (the AutoNumber Rec), by a unique code and by a name
    // several rows share, in upper and lower case.
    void searchesAgreeWithAScanThroughEveryChange()
    {
        DatasetFixture fx;
        fx.db.transaction([&] {
            for (int i = 0; i < kRows; ++i)
                fx.addRecipient(QStringLiteral("A%1").arg(i, 4, 10, QLatin1Char('0')),
                                i % 3 == 0 ? QStringLiteral("Lee %1").arg(i % 7) : QStringLiteral("王%1").arg(i));
        });
        Dataset ds(QStringLiteral("cdsCustomer"));
        ds.setTable(QStringLiteral("收件人資料"), QStringLiteral("Rec"));
        ds.open(fx.db);
        QVariantList recs, codes, names{QStringLiteral("LEE 3"), QStringLiteral("lee 5")};
        const auto check = [&](const char *step) {
            agree(ds, QStringLiteral("Rec"), recs, step);
            agree(ds, QStringLiteral("客戶編號"), codes, step);
            agree(ds, QStringLiteral("客戶名稱"), names, step);
        };
        check("opened");
        QCOMPARE(ds.find(QStringLiteral("Rec"), {60}, 0), 59);

        // new rows: without a key until saved, then with the fetched one
        for (const char *code : {"N0001", "N0002"}) {
            ds.append();
            ds.setValue(QStringLiteral("客戶編號"), QString::fromLatin1(code));
            ds.setValue(QStringLiteral("客戶名稱"), QStringLiteral("Lee 3"));
            ds.post();
        }
        check("appended");
        ds.moveTo(10);
        ds.insert();
        ds.setValue(QStringLiteral("客戶編號"), QStringLiteral("N0003"));
        check("inserting"); // the new row is seen by its buffer
        ds.post();
        check("inserted");
        ds.applyUpdates(fx.db);
        check("saved with fetched keys");
        QVERIFY(ds.find(QStringLiteral("Rec"), {kRows + 3}, 0) >= 0);

        // a key and a code changed, in the buffer and then posted
        QVERIFY(ds.locate(QStringLiteral("客戶編號"), {QStringLiteral("A0020")}, 0));
        ds.setValue(QStringLiteral("客戶編號"), QStringLiteral("B0020"));
        ds.setValue(QStringLiteral("客戶名稱"), QStringLiteral("lee 3"));
        check("editing");
        ds.post();
        check("edited");
        QVERIFY(ds.locate(QStringLiteral("Rec"), {30}, 0));
        ds.remove();
        check("deleted");
        ds.cancelUpdates();
        check("changes cancelled");
        QCOMPARE(ds.find(QStringLiteral("客戶編號"), {QStringLiteral("B0020")}, 0), -1);
        QVERIFY(ds.find(QStringLiteral("Rec"), {30}, 0) >= 0);

        // order and filter
        ds.setIndexFieldNames(QStringLiteral("客戶名稱:D;客戶編號"));
        check("sorted");
        QVERIFY(ds.locate(QStringLiteral("客戶編號"), {QStringLiteral("A0040")}, 0));
        ds.setValue(QStringLiteral("客戶名稱"), QStringLiteral("Lee 0")); // moves in the order
        ds.post();
        check("moved by an edit");
        ds.setFilter(QStringLiteral("客戶名稱 like 'Lee%'"));
        ds.setFiltered(true);
        check("filtered");
        QVERIFY(ds.locate(QStringLiteral("客戶編號"), {QStringLiteral("A0003")}, 0));
        ds.setValue(QStringLiteral("客戶名稱"), QStringLiteral("張三")); // leaves the filter
        ds.post();
        check("filtered out by an edit");
        ds.setFiltered(false);
        check("filter off");
        ds.applyUpdates(fx.db);
        ds.setIndexFieldNames(QString());

        // another workstation's changes: read again, and a refused save
        fx.db.exec(QStringLiteral("delete from 收件人資料 where Rec in (5, 6)"));
        fx.db.exec(QStringLiteral("update 收件人資料 set 客戶編號 = 'C0050' where Rec = 50"));
        fx.addRecipient(QStringLiteral("C0001"), QStringLiteral("Lee 3"));
        ds.refresh();
        check("refreshed");
        fx.db.exec(QStringLiteral("update 收件人資料 set 客戶名稱 = 'Lee 9' where Rec = 70"));
        QVERIFY(ds.locate(QStringLiteral("Rec"), {70}, 0));
        ds.setValue(QStringLiteral("客戶名稱"), QStringLiteral("趙六"));
        ds.post();
        QVERIFY_THROWS_EXCEPTION(ConflictError, ds.applyUpdates(fx.db));
        check("read again after a conflict");
        QCOMPARE(ds.valueAt(ds.find(QStringLiteral("Rec"), {70}, 0), QStringLiteral("客戶名稱")).toString(), QStringLiteral("Lee 9"));

        // values stored by the program itself, one of them hidden by the filter
        ds.setFilter(QStringLiteral("客戶名稱 <> 'Lee 1'"));
        ds.setFiltered(true);
        const int hidden = fx.db.scalar(QStringLiteral("select Rec from 收件人資料 where 客戶名稱 = 'Lee 1' order by Rec")).toInt();
        QCOMPARE(ds.takeStoredValues({QStringLiteral("客戶編號"), QStringLiteral("客戶名稱")},
                                     {{80, {QStringLiteral("D0080"), QStringLiteral("Lee 2")}},
                                      {hidden, {QStringLiteral("D0001"), QStringLiteral("Lee 4")}},
                                      {999999, {QStringLiteral("D9999"), QStringLiteral("無")}}}),
                 2);
        QVERIFY(!ds.hasPendingChanges());
        check("stored values taken");
        QVERIFY(ds.find(QStringLiteral("客戶編號"), {QStringLiteral("D0001")}, 0) >= 0); // now passes the filter
    }

    // Values of every kind are found as a scan finds them: numbers by value
    // whatever their kind (0 and -0 alike), dates as the same day or instant,
    // truth values, and nulls, which only a scan can find.
    void valuesOfEveryKind()
    {
        Dataset ds;
        ds.setFieldDefs(memoryFields());
        ds.createDataSet();
        const QDate day(2024, 3, 5);
        for (int i = 0; i < kRows; ++i) {
            ds.append();
            ds.setValue(QStringLiteral("id"), i);
            ds.setValue(QStringLiteral("數量"), i % 5);
            if (i % 4 != 0)
                ds.setValue(QStringLiteral("金額"), i % 6 == 0 ? -0.0 : (i % 9) * 0.5);
            ds.setValue(QStringLiteral("可用"), i % 2 == 0);
            ds.setValue(QStringLiteral("日期"), day.addDays(i % 11));
            ds.setValue(QStringLiteral("時間"), QDateTime(day, QTime(i % 24, 0)));
            ds.post();
        }
        ds.mergeChangeLog();
        const QVariantList probes{0, 1, 2, -0.0, 0.5, 1.5, 4.0, qlonglong(3), QStringLiteral("2"), QStringLiteral("2.0"),
                                  true, false, day, day.addDays(3), QDateTime(day.addDays(3), QTime(0, 0)),
                                  QDateTime(day, QTime(5, 0)), QStringLiteral("2024-03-05 05:00:00"), QVariant()};
        for (const char *field : {"id", "數量", "金額", "可用", "日期", "時間"}) {
            QVariantList asked = probes;
            agree(ds, QString::fromUtf8(field), asked, field);
        }
        QCOMPARE(ds.find(QStringLiteral("金額"), {QVariant()}, 0), 0); // the first row has no amount
        QCOMPARE(ds.find(QStringLiteral("金額"), {0}, 0), 6);          // -0 is 0
    }
};
VELDRIN_TEST(TestDatasetLookup)

#include "test_dataset_lookup.moc"
