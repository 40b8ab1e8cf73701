// 配號 of a day of 1,000, 10,000 and 40,000 postings of one class without
// numbers (the record rules installed as in the program, so each number is
// drawn and written in its transaction and the list shows it), 清除配號,
// 重抄 of one field down the whole day and 全部刪除 over the same days, and 匯出 of a
// 2,000-posting day to an .xlsx workbook. Each iteration starts from a
// fresh copy of the database.
#include "bench_day.h"
#include "bench_main.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/database_files.h"
#include "core/data/mail_classes.h"
#include "core/data/record_rules.h"
#include "core/workspace/number_assignment.h"
#include "core/workspace/posting_commands.h"
#include "core/workspace/posting_export.h"
#include "core/workspace/record_operations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace veldrin;

namespace {

constexpr int kExported = 2000;

// The delivered files with a day of `postings`, made once per size and
// copied per run.
QString dayTemplate(int postings)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> made;
    auto &dir = made[postings];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        createMissingDatabaseFiles(dir->path());
        bench::addDay(Database::open(QDir(dir->path()).filePath(kMainDatabaseFile)), postings);
    }
    return dir->path();
}

struct Day {
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    std::unique_ptr<Dm> dm;

    explicit Day(int postings)
    {
        const QString db = dir.filePath(QStringLiteral("db"));
        QDir().mkpath(db);
        const QDir from(dayTemplate(postings));
        for (const QString &name : from.entryList(QDir::Files))
            QFile::copy(from.filePath(name), QDir(db).filePath(name));
        dm = std::make_unique<Dm>(prompt, dir.filePath(QStringLiteral("product")));
        dm->SetUpDatabaseIn(db);
        bench::openDay(*dm);
    }
};

void BM_AssignDay(benchmark::State &state)
{
    const int postings = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Day day(postings);
        state.ResumeTiming();
        workspace::NumberAssignment numbers(*day.dm, day.prompt);
        const auto r = numbers.assign();
        if (!r || r->numbered != postings)
            state.SkipWithError("not every posting was numbered");
        state.PauseTiming();
        day.dm.reset();
        state.ResumeTiming();
    }
    state.counters["postings/s"] = benchmark::Counter(postings, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AssignDay)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

void BM_ClearDay(benchmark::State &state)
{
    const int postings = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Day day(postings);
        workspace::NumberAssignment numbers(*day.dm, day.prompt);
        numbers.assign();
        numbers.setPasswordCheck([](const QString &) { return true; });
        day.prompt.answer(Answer::Ok).answerText(QStringLiteral("pw"));
        state.ResumeTiming();
        const auto cleared = numbers.clear();
        if (!cleared || *cleared != postings)
            state.SkipWithError("not every posting was cleared");
        state.PauseTiming();
        day.dm.reset();
        state.ResumeTiming();
    }
    state.counters["postings/s"] = benchmark::Counter(postings, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ClearDay)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// 重抄 of 託運總表批號 from the first row down the day.
void BM_CopyDownDay(benchmark::State &state)
{
    const int postings = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Day day(postings);
        Dataset &p = day.dm->cdsPostalStory;
        p.first();
        p.setValue(QStringLiteral("託運總表批號"), 7);
        p.post();
        state.ResumeTiming();
        workspace::RecordOperations records(*day.dm, day.prompt);
        if (records.copyDown(QStringLiteral("託運總表批號")) != postings)
            state.SkipWithError("not every posting was written");
        state.PauseTiming();
        if (day.dm->db().scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 託運總表批號 = 7")).toInt() != postings)
            state.SkipWithError("not every posting was stored");
        day.dm.reset();
        state.ResumeTiming();
    }
    state.counters["postings/s"] = benchmark::Counter(postings, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CopyDownDay)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

void BM_DeleteDay(benchmark::State &state)
{
    const int postings = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Day day(postings);
        workspace::PostingCommands commands(*day.dm, day.prompt);
        commands.setPasswordCheck([](const QString &) { return true; });
        day.prompt.answer(Answer::Ok).answerText(QStringLiteral("pw"));
        state.ResumeTiming();
        if (commands.deleteAll() != postings)
            state.SkipWithError("not every posting was deleted");
        state.PauseTiming();
        if (day.dm->db().scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔")).toInt() != 0)
            state.SkipWithError("postings left stored");
        day.dm.reset();
        state.ResumeTiming();
    }
    state.counters["postings/s"] = benchmark::Counter(postings, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DeleteDay)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

void BM_ExportDay(benchmark::State &state)
{
    Day day(kExported);
    const QString path = day.dir.filePath(QStringLiteral("day.xlsx"));
    for (auto _ : state) {
        QString error;
        if (!workspace::writePostingWorkbook(day.dm->cdsPostalStory, path, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["postings/s"] = benchmark::Counter(kExported, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ExportDay)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QGuiApplication>(argc, argv);
}
