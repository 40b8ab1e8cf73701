// Batch postal-code look-up: 20,000 addresses made from the delivered
// delivery-scope table in every writing style of the accuracy set, warm
// database (built once, then read).
//   BM_BatchLookup          one thread, one lookup object (target ≥ 50,000/s)
//   BM_BatchLookupThreads   the batch shared out over N threads (lookUpMany)
//   BM_Style/<way>          one thread, the addresses of one way of writing
//                           only (county and district repeated, variant
//                           characters, 廿/卅/卌, floor rows, no district, …)
//   BM_ReadTable            reading RALL1 into memory, once per database
//   BM_ReadCachedTable      the same from the cache file of a database
//   BM_Parse                the keyword parser alone
// The whole process, the CLI's batch: veldrin-cli zip lookup --batch FILE
// (a file of addresses from veldrin-cli zip accuracy --write FILE).
// Run: build/bench/bench_zip_lookup   (peak memory: /usr/bin/time -v …)
#include "core/address/zip_database.h"
#include "core/address/zip_index.h"
#include "core/address/zip_lookup.h"
#include "core/address/zip_samples.h"
#include "bench_main.h"
#include "core/common/resources.h"
#include "core/data/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace veldrin;

namespace {

struct Fixture {
    QTemporaryDir dir;
    std::vector<QString> addresses;
    QMap<QString, std::vector<QString>> byForm; // the addresses of each way of writing

    Fixture()
    {
        const QByteArray csv = dataFile(address::deliveredScopeTable());
        address::buildZipDatabase(dir.filePath(address::zipDatabaseFileName()), csv);
        const auto scopes = address::compileDeliveryScopes(address::readDeliveryScopes(csv));
        for (const auto &s : address::makeSampleAddresses(scopes, 20000)) {
            addresses.push_back(s.text);
            for (const QString &f : s.forms.isEmpty() ? QStringList{QStringLiteral("plain")} : s.forms)
                byForm[f].push_back(s.text);
        }
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_BatchLookup(benchmark::State &state)
{
    Fixture &f = fixture();
    address::LookUpZIP33xe4 zip(f.dir.path());
    for (const QString &a : f.addresses) // warm the table and the caches
        benchmark::DoNotOptimize(zip.GetZipCode(a));
    qint64 found = 0;
    for (auto _ : state) {
        for (const QString &a : f.addresses) {
            const QString code = zip.GetZipCode(a);
            found += code.size() > 3;
            benchmark::DoNotOptimize(code);
        }
    }
    state.SetItemsProcessed(state.iterations() * qint64(f.addresses.size()));
    state.counters["addresses/s"] =
        benchmark::Counter(double(state.iterations() * qint64(f.addresses.size())), benchmark::Counter::kIsRate);
    state.counters["full codes"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_BatchLookup)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_BatchLookupThreads(benchmark::State &state)
{
    Fixture &f = fixture();
    const auto index = address::LookUpZIP33xe4(f.dir.path()).index();
    for (auto _ : state)
        benchmark::DoNotOptimize(address::lookUpMany(index, f.addresses, int(state.range(0))));
    state.SetItemsProcessed(state.iterations() * qint64(f.addresses.size()));
    state.counters["addresses/s"] = benchmark::Counter(double(state.iterations() * qint64(f.addresses.size())),
                                                       benchmark::Counter::kIsRate);
}
// wall-clock time: the work is spread over threads
BENCHMARK(BM_BatchLookupThreads)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_Style(benchmark::State &state, const char *form)
{
    Fixture &f = fixture();
    const std::vector<QString> &addresses = f.byForm[QString::fromUtf8(form)];
    address::LookUpZIP33xe4 zip(f.dir.path());
    for (const QString &a : f.addresses) // warm the table and the caches
        benchmark::DoNotOptimize(zip.GetZipCode(a));
    for (auto _ : state) {
        for (const QString &a : addresses)
            benchmark::DoNotOptimize(zip.GetZipCode(a));
    }
    state.SetItemsProcessed(state.iterations() * qint64(addresses.size()));
    state.counters["addresses"] = double(addresses.size());
    state.counters["addresses/s"] =
        benchmark::Counter(double(state.iterations() * qint64(addresses.size())), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_Style, plain, "plain")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Style, county_and_district_repeated, "county and district repeated")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Style, variant_characters, "variant characters")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Style, tens_numerals, "廿/卅/卌 numerals")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Style, floor_row, "floor row")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Style, floor_row_no_floor, "floor row, no floor written")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Style, district_without_ending, "district without its ending, road beginning with 鎮/鄉/市")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Style, no_district, "no district")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Style, no_county, "no county")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Style, village, "village and 鄰")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Style, section_left_out, "section left out")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Style, building_name, "building name")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Style, note_after, "note after")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Style, old_code_in_front, "old code in front")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Style, full_width_digits, "full-width digits")->Unit(benchmark::kMicrosecond);

void BM_ReadTable(benchmark::State &state)
{
    Fixture &f = fixture();
    const Database db = Database::open(QDir(f.dir.path()).filePath(address::zipDatabaseFileName()), Database::Mode::ReadOnly);
    for (auto _ : state)
        benchmark::DoNotOptimize(address::ZipIndex::read(db));
}
BENCHMARK(BM_ReadTable)->Unit(benchmark::kMillisecond);

void BM_ReadCachedTable(benchmark::State &state)
{
    Fixture &f = fixture();
    QTemporaryDir cache;
    address::ZipIndex::setCacheFolder(cache.path());
    const Database db = Database::open(QDir(f.dir.path()).filePath(address::zipDatabaseFileName()), Database::Mode::ReadOnly);
    benchmark::DoNotOptimize(address::ZipIndex::readCached(db)); // writes the cache file
    for (auto _ : state)
        benchmark::DoNotOptimize(address::ZipIndex::readCached(db));
    address::ZipIndex::setCacheFolder(QString());
}
BENCHMARK(BM_ReadCachedTable)->Unit(benchmark::kMillisecond);

void BM_Parse(benchmark::State &state)
{
    Fixture &f = fixture();
    address::AddressParts parts;
    for (auto _ : state) {
        for (const QString &a : f.addresses) {
            address::parseAddress(a, parts);
            benchmark::DoNotOptimize(parts);
        }
    }
    state.SetItemsProcessed(state.iterations() * qint64(f.addresses.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
