// Dataset over 100,000 postings: open, filter, sort, locate, live re-sort on
// post, and applying a batch of inserts.
#include "core/common/resources.h"
#include "core/data/database.h"
#include "core/data/dataset.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace veldrin;

namespace {

constexpr int kRows = 100000;

struct Fixture {
    QTemporaryDir dir;
    Database db;
    Fixture()
    {
        initResources();
        db = Database::open(dir.filePath(QStringLiteral("Veldrin.db")), Database::Mode::Create);
        QString schema = QString::fromUtf8(dataFile(QStringLiteral("schema/veldrin.sql")));
        // comment lines hold texts like "HH:mm" that would read as parameters
        schema.remove(QRegularExpression(QStringLiteral("^--[^\\n]*$"), QRegularExpression::MultilineOption));
        for (const QString &stmt : schema.split(QRegularExpression(QStringLiteral("\\n;\\s*\\n")), Qt::SkipEmptyParts))
            if (stmt.contains(QLatin1String("CREATE"), Qt::CaseInsensitive))
                db.exec(stmt);
        static const char *const surnames[] = {"王", "李", "張", "劉", "陳", "楊", "黃", "趙", "吳", "周"};
        QRandomGenerator rng(42);
        db.transaction([&] {
            for (int i = 0; i < kRows; ++i) {
                const QString name = QString::fromUtf8(surnames[rng.bounded(10)]) + QStringLiteral("客戶%1").arg(rng.bounded(50000));
                db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (郵件編號, 郵件種類大, 重量, 資費, 報值費, 代收服務費, 交寄日期, "
                                       "客戶編號, 客戶名稱, 地址, 郵遞區號, 是否列印, 使用單位編號, 內裝物品Memo) "
                                       "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {{QString(), QStringLiteral("%1").arg(100000 + i)},
                         {QString(), int(rng.bounded(7))},
                         {QString(), rng.bounded(20.0)},
                         {QString(), double(rng.bounded(30, 300))},
                         {QString(), 0.0},
                         {QString(), 0.0},
                         {QString(), QDate(2024, 1, 1).addDays(rng.bounded(366))},
                         {QString(), QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0'))},
                         {QString(), name},
                         {QString(), QStringLiteral("台北市中正區忠孝西路一段%1號").arg(i % 300)},
                         {QString(), QStringLiteral("100001")},
                         {QString(), rng.bounded(2) == 0},
                         {QString(), QStringLiteral("A01")},
                         {QString(), QStringLiteral("書籍")}});
            }
        });
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void openPostings(Dataset &ds, bool withCalc)
{
    ds.setTable(QStringLiteral("交寄郵件歷史檔"), QStringLiteral("Rec"));
    ds.setSql(QStringLiteral("select * from 交寄郵件歷史檔"));
    if (withCalc) {
        ds.addCalculatedField(QStringLiteral("資費合計"), FieldType::Long);
        ds.onCalcFields = [](Record &r) {
            r.setValue(QStringLiteral("資費合計"),
                       qRound(r.number(QStringLiteral("資費")) + r.number(QStringLiteral("報值費")) + r.number(QStringLiteral("代收服務費"))));
        };
    }
    ds.open(fixture().db);
}

void BM_Open(benchmark::State &state)
{
    const bool withCalc = state.range(0) != 0;
    for (auto _ : state) {
        Dataset ds;
        openPostings(ds, withCalc);
        benchmark::DoNotOptimize(ds.recordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Open)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

Dataset &shared()
{
    static Dataset ds;
    if (!ds.isOpen())
        openPostings(ds, false);
    return ds;
}

void BM_Filter(benchmark::State &state)
{
    Dataset &ds = shared();
    const QStringList filters = {QStringLiteral("客戶名稱 Like '%王%' "),
                                 QStringLiteral("交寄日期 >= '2024/03/01' and 交寄日期 <= '2024/03/31' and 是否列印 = true"),
                                 QStringLiteral("郵件種類大 = 3 and 使用單位編號 = 'A01'")};
    const QString filter = filters[state.range(0)];
    int visible = 0;
    for (auto _ : state) {
        ds.setFiltered(false);
        ds.setFilter(filter);
        ds.setFiltered(true);
        visible = ds.recordCount();
    }
    ds.setFiltered(false);
    state.SetLabel(QStringLiteral("%1 rows").arg(visible).toStdString());
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Filter)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State &state)
{
    Dataset &ds = shared();
    const QStringList orders = {QStringLiteral("客戶名稱"), QStringLiteral("交寄日期;客戶編號:D"), QStringLiteral("重量")};
    const QString order = orders[state.range(0)];
    for (auto _ : state) {
        ds.setIndexFieldNames(order);
        state.PauseTiming();
        ds.setIndexFieldNames(QString());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Sort)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_Locate(benchmark::State &state)
{
    Dataset &ds = shared();
    const bool partial = state.range(0) != 0;
    // the last code is the worst case for a scan
    const QString key = partial ? QStringLiteral("a9999") : QStringLiteral("a%1").arg(kRows - 1, 5, 10, QLatin1Char('0'));
    for (auto _ : state) {
        ds.first();
        const bool found = ds.locate(QStringLiteral("客戶編號"), {key},
                                     Dataset::CaseInsensitive | (partial ? Dataset::PartialKey : 0));
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_Locate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PostMovesRow(benchmark::State &state)
{
    // one edit in a sorted view: the posted row moves to its place
    Dataset &ds = shared();
    ds.setIndexFieldNames(QStringLiteral("重量"));
    QRandomGenerator rng(7);
    for (auto _ : state) {
        ds.moveTo(int(rng.bounded(kRows)));
        ds.setValue(QStringLiteral("重量"), rng.bounded(20.0));
        ds.post();
    }
    ds.cancelUpdates();
    ds.setIndexFieldNames(QString());
}
BENCHMARK(BM_PostMovesRow)->Unit(benchmark::kMicrosecond);

void BM_ApplyInserts(benchmark::State &state)
{
    // a day's import: 1,000 new postings written in one transaction, keys fetched back
    const Database &db = fixture().db;
    Dataset ds;
    ds.setTable(QStringLiteral("交寄郵件歷史檔"), QStringLiteral("Rec"));
    ds.setSql(QStringLiteral("select * from 交寄郵件歷史檔 where 交寄日期 = :交寄日期"), {{QStringLiteral("交寄日期"), QDate(2030, 1, 1)}});
    ds.open(db);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 1000; ++i) {
            ds.append();
            ds.setValue(QStringLiteral("交寄日期"), QDate(2030, 1, 1));
            ds.setValue(QStringLiteral("客戶名稱"), QStringLiteral("匯入%1").arg(i));
            ds.setValue(QStringLiteral("是否列印"), true);
            ds.post();
        }
        state.ResumeTiming();
        ds.applyUpdates(db);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ApplyInserts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
