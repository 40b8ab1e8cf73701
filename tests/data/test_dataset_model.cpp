#include "support/test_main.h"

#include "core/data/dataset_model.h"
#include "dataset_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace veldrin;
using namespace veldrin::test;

namespace {

void fill(Dataset &ds, int rows)
{
    ds.setFieldDefs(memoryFields());
    ds.createDataSet();
    for (int i = 1; i <= rows; ++i) {
        ds.append();
        ds.setValue(QStringLiteral("id"), i);
        ds.setValue(QStringLiteral("名稱"), QStringLiteral("n%1").arg(i));
        ds.setValue(QStringLiteral("可用"), i % 2 == 0);
        ds.post();
    }
    ds.mergeChangeLog();
    ds.first();
}

// The model shows exactly what the dataset shows.
void checkMirror(const DatasetModel &m, const Dataset &ds)
{
    QCOMPARE(m.rowCount(), ds.recordCount());
    const int col = m.columnForField(QStringLiteral("名稱"));
    for (int r = 0; r < ds.recordCount(); ++r)
        QCOMPARE(m.index(r, col).data().toString(), ds.valueAt(r, QStringLiteral("名稱")).toString());
    QCOMPARE(m.currentRow(), ds.recNo());
}

} // namespace

class TestDatasetModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modelStaysConsistentThroughEveryChange()
    {
        Dataset ds;
        fill(ds, 5);
        DatasetModel model(&ds);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.columnCount(), memoryFields().size());
        checkMirror(model, ds);

        ds.moveTo(2);
        ds.insert();
        checkMirror(model, ds);
        ds.setValue(QStringLiteral("名稱"), QStringLiteral("ins"));
        ds.post();
        checkMirror(model, ds);
        ds.append();
        ds.cancel();
        checkMirror(model, ds);

        ds.setIndexFieldNames(QStringLiteral("名稱:D"));
        checkMirror(model, ds);
        ds.last();
        ds.setValue(QStringLiteral("名稱"), QStringLiteral("zz")); // moves to the top on post
        ds.post();
        checkMirror(model, ds);
        QCOMPARE(ds.recNo(), 0);
        ds.moveTo(3);
        ds.remove();
        checkMirror(model, ds);

        ds.setFilter(QStringLiteral("可用 = true"));
        ds.setFiltered(true);
        checkMirror(model, ds);
        ds.setValue(QStringLiteral("可用"), false); // leaves the view
        ds.post();
        checkMirror(model, ds);
        ds.setFiltered(false);

        ds.disableControls();
        for (ds.first(); !ds.eof(); ds.next())
            ds.setValue(QStringLiteral("名稱"), ds.text(QStringLiteral("名稱")) + u'!');
        ds.enableControls();
        checkMirror(model, ds);
        ds.cancelUpdates();
        checkMirror(model, ds);
        ds.close();
        QCOMPARE(model.rowCount(), 0);
        fill(ds, 2);
        checkMirror(model, ds);
    }

    void rowChangesAreFineGrained()
    {
        Dataset ds;
        fill(ds, 3);
        DatasetModel model(&ds);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy current(&model, &DatasetModel::currentRowChanged);
        ds.append();
        ds.setValue(QStringLiteral("名稱"), QStringLiteral("x"));
        ds.post();
        ds.remove();
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(removed.count(), 1);
        QVERIFY(changed.count() >= 1);
        QVERIFY(current.count() >= 2);
        QCOMPARE(current.last().at(0).toInt(), ds.recNo());
        ds.setIndexFieldNames(QStringLiteral("id:D"));
        QCOMPARE(resets.count(), 1);
    }

    void editsGoThroughTheDataset()
    {
        Dataset ds;
        fill(ds, 3);
        DatasetModel model(&ds);
        model.setColumns({{QStringLiteral("名稱"), QStringLiteral("收件人名稱"), 20},
                          {QStringLiteral("可用"), QString(), 0},
                          {QStringLiteral("數量"), QStringLiteral("件數"), 0}});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList posted;
        ds.afterPost = [&](Dataset &d) { posted << d.text(QStringLiteral("名稱")); };

        QVERIFY(model.setData(model.index(1, 0), QStringLiteral("新名")));
        QCOMPARE(ds.recNo(), 1);
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(posted, QStringList{QStringLiteral("新名")});
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("新名"));

        QCOMPARE(model.index(0, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(model.setData(model.index(0, 1), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(ds.boolean(QStringLiteral("可用")), true);
        QCOMPARE(model.index(0, 1).data(Qt::DisplayRole), QVariant());

        // refused: a value the field cannot hold, a rule that aborts, a read-only dataset
        QVERIFY(!model.setData(model.index(2, 2), QStringLiteral("abc")));
        QVERIFY(!model.lastError().isEmpty());
        QCOMPARE(ds.state(), Dataset::State::Browse);
        ds.beforePost = [](Dataset &d) {
            if (d.integer(QStringLiteral("數量")) < 0)
                throw DatasetError(QStringLiteral("件數不可為負"));
        };
        QVERIFY(!model.setData(model.index(2, 2), -1));
        QCOMPARE(model.lastError(), QStringLiteral("件數不可為負"));
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QVERIFY(model.index(2, 2).data().toString().isEmpty());
        ds.setReadOnly(true);
        QVERIFY(!model.setData(model.index(2, 0), QStringLiteral("x")));
        QVERIFY(!(model.flags(model.index(2, 0)) & Qt::ItemIsEditable));
        ds.setReadOnly(false);

        // headers, flags and roles
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("收件人名稱"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("可用"));
        QCOMPARE(model.headerData(2, Qt::Vertical).toInt(), 3);
        QCOMPARE(model.columns().at(0).width, 20);
        QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
        QVERIFY(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable);
        QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
        QCOMPARE(model.index(0, 2).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    }

    void calculatedAndDateColumns()
    {
        Dataset ds;
        QVector<FieldDef> defs = memoryFields();
        FieldDef calc;
        calc.name = QStringLiteral("合計");
        calc.type = FieldType::Double;
        calc.calculated = true;
        defs << calc;
        ds.setFieldDefs(defs);
        ds.onCalcFields = [](Record &r) { r.setValue(QStringLiteral("合計"), r.number(QStringLiteral("金額")) * 2); };
        ds.createDataSet();
        ds.append();
        ds.setValue(QStringLiteral("日期"), QDate(2024, 3, 5));
        ds.setValue(QStringLiteral("金額"), 1.25);
        ds.post();
        DatasetModel model(&ds);
        const int date = model.columnForField(QStringLiteral("日期"));
        const int sum = model.columnForField(QStringLiteral("合計"));
        QCOMPARE(model.index(0, date).data().toString(), QStringLiteral("2024/03/05"));
        QCOMPARE(model.index(0, date).data(Qt::EditRole), QVariant(QDate(2024, 3, 5)));
        QCOMPARE(model.index(0, sum).data().toString(), QStringLiteral("2.5"));
        QVERIFY(!(model.flags(model.index(0, sum)) & Qt::ItemIsEditable));
        QVERIFY(!model.setData(model.index(0, sum), 3));
    }

    void currentRowFollowsBothWays()
    {
        Dataset ds;
        fill(ds, 4);
        DatasetModel model(&ds);
        QSignalSpy current(&model, &DatasetModel::currentRowChanged);
        ds.last();
        QCOMPARE(current.last().at(0).toInt(), 3);
        QCOMPARE(model.index(3, 0).data(DatasetModel::CurrentRowRole).toBool(), true);
        QCOMPARE(model.index(0, 0).data(DatasetModel::CurrentRowRole).toBool(), false);
        QVERIFY(model.setCurrentRow(1));
        QCOMPARE(ds.recNo(), 1);
        QVERIFY(!model.setCurrentRow(9));
    }

    void datasetGoneLeavesAnEmptyModel()
    {
        auto ds = std::make_unique<Dataset>();
        fill(*ds, 2);
        DatasetModel model(ds.get());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 2);
        ds.reset();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 0);
    }
};
VELDRIN_TEST(TestDatasetModel)

#include "test_dataset_model.moc"
