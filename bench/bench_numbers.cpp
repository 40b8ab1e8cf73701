// Serials drawn one at a time from a pool in a Veldrin.db file (one immediate
// transaction each), and postings priced by the postage rule over the
// delivered tariff table.
#include "bench_main.h"
#include "core/common/resources.h"
#include "core/data/database.h"
#include "core/data/number_pools.h"
#include "core/data/database_files.h"
#include "core/data/postage.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace veldrin;

namespace {

constexpr int kBatch = 10000;

void BM_DrawSerials(benchmark::State &state)
{
    QTemporaryDir dir;
    Database db = Database::open(dir.filePath(QStringLiteral("Veldrin.db")), Database::Mode::Create);
    executeScript(db, QString::fromUtf8(dataFile(QStringLiteral("schema/veldrin.sql"))));
    const QString code = QStringLiteral("78"), office = QStringLiteral("100999");
    createPool(db, code, office);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(nextPoolNumber(db, code, office));
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel("serials");
}
BENCHMARK(BM_DrawSerials)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PricePostings(benchmark::State &state)
{
    Database db = openDeliveredMemoryDatabase();
    const TariffFn tariff = tariffsOf(db);
    struct Case {
        int k;
        PostingFeeState p;
    };
    // a day's mix: parcels, express, cash on delivery, letters, small packets
    const Case cases[] = {{0, {0, 1, 1, 0}}, {1, {0, 1, 0, 0}}, {2, {3, 1, 2, 0}}, {2, {0, 1, 0, 0}},
                          {3, {0, 0, 0, 0}}, {5, {0, 0, 0, 0}}, {4, {0, 0, 0, 0}}, {6, {0, 1, 0, 1}}};
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const Case &c = cases[i % 8];
            const bool grams = c.k >= 3 || (c.k == 2 && c.p.subClass <= 2);
            const double v = grams ? 20 + (i % 1900) : 0.5 + (i % 19);
            benchmark::DoNotOptimize(postageFor(tariff, c.k, c.p, v));
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel("postings");
}
BENCHMARK(BM_PricePostings)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
