// An EZPost upload of 50,000 mail numbers (the batch limit): checking the
// numbers, building the payload and ctext, signing, and the three together.
// The network exchange is not part of it.
#include "core/data/mail_numbers.h"
#include "core/transmit/ezpost.h"

#include <QStringList>
#include <benchmark/benchmark.h>

using namespace veldrin::transmit;

namespace {

QStringList batch(int count)
{
    QStringList out;
    out.reserve(count);
    // Shuffled order: the duplicate check sorts a copy. Each with its check digit.
    for (int i = 0; i < count; ++i) {
        const QString base = QStringLiteral("%1").arg(10000000000000000LL + (qint64(i) * 7919) % count, 19, 10, QLatin1Char('0'));
        out << base + veldrin::domesticCheckDigit(base);
    }
    return out;
}

const QString kSecret = QStringLiteral("A1B2C3D4-E5F6-4789-9ABC-DEF012345678");

void BM_ValidateMailNumbers(benchmark::State &state)
{
    const QStringList numbers = batch(int(state.range(0)));
    for (auto _ : state) {
        const NumberCheck c = ValidateMailNumbers(numbers);
        benchmark::DoNotOptimize(c.ok);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BuildAndSign(benchmark::State &state)
{
    const QStringList numbers = batch(int(state.range(0)));
    for (auto _ : state) {
        const QString txn = NewTxnNo();
        const QByteArray ctext = BuildCText(BuildPayload(QStringLiteral("12345678"), QStringLiteral("K1"), numbers));
        const QByteArray sign = SignData(kSecret, txn, ctext);
        const QByteArray body = BuildUploadBody(ctext);
        benchmark::DoNotOptimize(sign.data());
        benchmark::DoNotOptimize(body.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CheckBuildAndSign(benchmark::State &state)
{
    const QStringList numbers = batch(int(state.range(0)));
    for (auto _ : state) {
        const NumberCheck c = ValidateMailNumbers(numbers);
        const QString txn = NewTxnNo();
        const QByteArray ctext = BuildCText(BuildPayload(QStringLiteral("12345678"), QStringLiteral("K1"), numbers));
        const QStringList headers =
            BuildUploadHeaders(txn, TxnDatetimeText(QDateTime::currentDateTime()), ClientIdHeader(kSecret),
                               SignData(kSecret, txn, ctext));
        benchmark::DoNotOptimize(c.ok);
        benchmark::DoNotOptimize(headers.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_ValidateMailNumbers)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildAndSign)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckBuildAndSign)->Arg(3000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
