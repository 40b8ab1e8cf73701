// The day's posting list must load in the same time whatever the size of the
// history: the listing of one day (500 rows) over 10,000 and
// 1,000,000 stored postings.
#include "bench_main.h"

#include "core/common/prompt.h"
#include "core/common/resources.h"
#include "core/data/data_module.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace veldrin;

namespace {

struct Fixture {
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    std::unique_ptr<Dm> dm;

    explicit Fixture(int total)
    {
        dm = std::make_unique<Dm>(prompt, dir.path());
        dm->SetUpDatabaseIn(dir.filePath(QStringLiteral("DB")));
        dm->EditRight = 1;
        dm->OpenAll();
        const Database &db = dm->db();
        db.transaction([&] {
            const QString sql = QStringLiteral("insert into 交寄郵件歷史檔 (郵件編號, 交寄日期, 郵件種類大, 使用單位編號, 客戶名稱, 地址, 重量, 資費) "
                                               "values (?, ?, ?, ?, ?, ?, ?, ?)");
            const QDate start(2020, 1, 1);
            for (int i = 0; i < total; ++i) {
                const bool today = i < 500;
                const QDate d = today ? QDate(2024, 3, 5) : start.addDays(i % 1800);
                const int cls = today ? 0 : (i / 1800) % 12;
                const QString sender = today ? QStringLiteral("A01") : ((i % 7) ? QStringLiteral("A01") : QStringLiteral("A02"));
                if (!today && d == QDate(2024, 3, 5) && cls == 0)
                    continue;
                db.exec(sql, {{QString(), QString::number(100000 + i % 900000)}, {QString(), d}, {QString(), cls},
                              {QString(), sender}, {QString(), QStringLiteral("收件人%1").arg(i)},
                              {QString(), QStringLiteral("台北市中正區忠孝西路一段%1號").arg(i % 300)},
                              {QString(), 1.5}, {QString(), 80}});
            }
        });
        dm->selectDay({QDate(2024, 3, 5), dm->CurrentSenderNo(), MailClass::builtIn(RegisteredParcel)}, Dm::Listing::IfOpen);
    }
};

void loadDay(benchmark::State &state)
{
    static std::map<int, Fixture *> fixtures;
    const int total = int(state.range(0));
    Fixture *&f = fixtures[total];
    if (!f)
        f = &bench::keepFixture(std::make_unique<Fixture>(total));
    for (auto _ : state) {
        f->dm->loadDay();
        benchmark::DoNotOptimize(f->dm->cdsPostalStory.recordCount());
    }
    state.counters["rows"] = f->dm->cdsPostalStory.recordCount();
}
BENCHMARK(loadDay)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QGuiApplication>(argc, argv);
}
