// 配號 of a busy day (2,000 postings of one class without numbers, the
// record rules installed as in the program, so each number is drawn, written
// in its transaction and saved from the list), and 匯出 of that day to an
// .xlsx workbook. Each iteration starts from a fresh copy of the database.
#include "bench_main.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/database_files.h"
#include "core/data/mail_classes.h"
#include "core/data/record_rules.h"
#include "core/workspace/number_assignment.h"
#include "core/workspace/posting_export.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace veldrin;

namespace {

constexpr int kPostings = 2000;

// The delivered files with the day's postings, made once and copied per run.
QString dayTemplate()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        createMissingDatabaseFiles(dir.path());
        const Database db = Database::open(QDir(dir.path()).filePath(kMainDatabaseFile));
        db.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 原寄局號) values ('A01', '寄件公司', '100999')"));
        db.transaction([&] {
            for (int i = 0; i < kPostings; ++i)
                db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (客戶名稱, 電話, 地址, 郵遞區號, 郵件種類大, 種類代號, 使用單位編號, "
                                       "交寄日期, 資費, 重量, 是否列印, 原寄局郵務局號) values (:m, '02-2345-6789', :a, '10491', 0, '78', "
                                       "'A01', '2024-03-05', 70, 3, 1, '100999')"),
                        {{QStringLiteral("m"), QStringLiteral("收件人%1").arg(i)},
                         {QStringLiteral("a"), QStringLiteral("台北市信義區市府路%1號").arg(i % 300 + 1)}});
        });
        made = true;
    }
    return dir.path();
}

struct Day {
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    std::unique_ptr<Dm> dm;

    Day()
    {
        const QString db = dir.filePath(QStringLiteral("db"));
        QDir().mkpath(db);
        const QDir from(dayTemplate());
        for (const QString &name : from.entryList(QDir::Files))
            QFile::copy(from.filePath(name), QDir(db).filePath(name));
        dm = std::make_unique<Dm>(prompt, dir.filePath(QStringLiteral("product")));
        dm->SetUpDatabaseIn(db);
        installRecordRules(*dm);
        dm->EditRight = 1;
        dm->OpenAll();
        dm->selectDay({QDate(2024, 3, 5), dm->CurrentSenderNo(), MailClass::builtIn(RegisteredParcel)});
    }
};

void BM_AssignDay(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Day day;
        state.ResumeTiming();
        workspace::NumberAssignment numbers(*day.dm, day.prompt);
        const auto r = numbers.assign();
        if (!r || r->numbered != kPostings)
            state.SkipWithError("not every posting was numbered");
        state.PauseTiming();
        day.dm.reset();
        state.ResumeTiming();
    }
    state.counters["postings/s"] = benchmark::Counter(kPostings, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AssignDay)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportDay(benchmark::State &state)
{
    Day day;
    const QString path = day.dir.filePath(QStringLiteral("day.xlsx"));
    for (auto _ : state) {
        QString error;
        if (!workspace::writePostingWorkbook(day.dm->cdsPostalStory, path, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["postings/s"] = benchmark::Counter(kPostings, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ExportDay)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QGuiApplication>(argc, argv);
}
