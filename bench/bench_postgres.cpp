// The main database on a PostgreSQL server: the day's posting list over
// 10,000 and 1,000,000 stored postings (it must load in about the same
// time), number draws per second with 1 and 4 programs drawing at once, 配號
// of a day of 1,000, 10,000 and 40,000 postings, and 8 workstations each
// adding and numbering 2,000 postings of one day, class and sender at the
// same time (beside the same with 2 on one SQLite folder): postings per
// second, and the workstations that failed, the numbers given twice and the
// postings left without one, which must all be 0. The server: see
// bench_server.h; without one the server benchmarks say so and are skipped.
#include "bench_day.h"
#include "bench_main.h"
#include "bench_server.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/database.h"
#include "core/data/database_files.h"
#include "core/data/engine_config.h"
#include "core/data/number_pools.h"
#include "core/workspace/number_assignment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace veldrin;

namespace {

using bench::freshDatabase;
using bench::kNoServer;
using bench::serverConnection;

struct Fixture {
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    std::unique_ptr<Dm> dm;

    Fixture(const QString &server, int total)
    {
        const QString conn = freshDatabase(server, QStringLiteral("bench_load_%1_%2").arg(QCoreApplication::applicationPid()).arg(total));
        dm = std::make_unique<Dm>(prompt, dir.path());
        dm->SetUpDatabaseOn(conn, dir.filePath(QStringLiteral("DB")));
        dm->EditRight = 1;
        dm->OpenAll();
        // The same rows as the SQLite benchmark, made on the server in one
        // statement: 500 of the day, class 0, sender A01; the rest spread
        // over five years, twelve classes and two senders.
        const Database &db = dm->db();
        db.exec(QStringLiteral(
                    "insert into 交寄郵件歷史檔 (郵件編號, 交寄日期, 郵件種類大, 使用單位編號, 客戶名稱, 地址, 重量, 資費) "
                    "select lpad((100000 + i % 900000)::text, 6, '0'), "
                    "case when i < 500 then date '2024-03-05' else date '2020-01-01' + (i % 1800) end, "
                    "case when i < 500 then 0 else (i / 1800) % 12 end, "
                    "case when i < 500 or i % 7 <> 0 then 'A01' else 'A02' end, "
                    "'收件人' || i, '台北市中正區忠孝西路一段' || (i % 300) || '號', 1.5, 80 "
                    "from generate_series(0, :n - 1) as g(i) "
                    "where i < 500 or not (date '2020-01-01' + (i % 1800) = date '2024-03-05' and (i / 1800) % 12 = 0)"),
                {{QStringLiteral("n"), total}});
        db.exec(QStringLiteral("analyze 交寄郵件歷史檔"));
        dm->selectDay({QDate(2024, 3, 5), dm->CurrentSenderNo(), MailClass::builtIn(RegisteredParcel)}, Dm::Listing::IfOpen);
    }
};

void loadDayPostgres(benchmark::State &state)
{
    const QString server = serverConnection();
    if (server.isEmpty()) {
        state.SkipWithError(kNoServer);
        return;
    }
    static std::map<int, Fixture *> fixtures;
    const int total = int(state.range(0));
    Fixture *&f = fixtures[total];
    if (!f)
        f = &bench::keepFixture(std::make_unique<Fixture>(server, total));
    for (auto _ : state) {
        f->dm->loadDay();
        benchmark::DoNotOptimize(f->dm->cdsPostalStory.recordCount());
    }
    state.counters["rows"] = f->dm->cdsPostalStory.recordCount();
}
BENCHMARK(loadDayPostgres)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// `veldrin-cli number draw` in N processes at once, each drawing 500
// serials from one pool: the time until the last one is done.
void drawsPostgres(benchmark::State &state)
{
    const QString server = serverConnection();
    if (server.isEmpty()) {
        state.SkipWithError(kNoServer);
        return;
    }
    const int processes = int(state.range(0));
    constexpr int kDraws = 500;
    const QString conn = freshDatabase(server, QStringLiteral("bench_draw_%1_%2").arg(QCoreApplication::applicationPid()).arg(processes));
    {
        const Database db = connectServerDatabase(conn, QString());
        createPool(db, QStringLiteral("01"), QStringLiteral("100001"));
    }
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("APPDATA"), home.path());
    const QStringList args{QStringLiteral("number"), QStringLiteral("draw"), QStringLiteral("--code"), QStringLiteral("01"),
                           QStringLiteral("--office"), QStringLiteral("100001"), QStringLiteral("--count"),
                           QString::number(kDraws), QStringLiteral("--connection"), conn};
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        std::vector<std::unique_ptr<QProcess>> procs;
        for (int i = 0; i < processes; ++i) {
            procs.push_back(std::make_unique<QProcess>());
            procs.back()->setProcessEnvironment(env);
            procs.back()->start(QStringLiteral(VELDRIN_CLI), args);
        }
        for (auto &p : procs) {
            if (!p->waitForFinished(600000) || p->exitCode() != 0) {
                state.SkipWithError(p->readAllStandardError().constData());
                return;
            }
        }
        state.SetIterationTime(t.elapsed() / 1000.0);
    }
    state.counters["draws/s"] = benchmark::Counter(double(processes) * kDraws * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(drawsPostgres)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// 配號 of a day of N postings without numbers of class 0 and sender A01, on
// a fresh server database each time (as veldrin-cli number assign does it,
// with the record rules of the program).
void assignDayPostgres(benchmark::State &state)
{
    const QString server = serverConnection();
    if (server.isEmpty()) {
        state.SkipWithError(kNoServer);
        return;
    }
    const int postings = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        ScriptedPrompt prompt;
        auto dm = std::make_unique<Dm>(prompt, dir.path());
        dm->SetUpDatabaseOn(freshDatabase(server, QStringLiteral("bench_assign_%1").arg(QCoreApplication::applicationPid())),
                            dir.filePath(QStringLiteral("DB")));
        const Database &db = dm->db();
        db.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 原寄局號) values ('A01', '寄件公司', '100999')"));
        db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (客戶名稱, 電話, 地址, 郵遞區號, 郵件種類大, 種類代號, 使用單位編號, "
                               "交寄日期, 資費, 重量, 是否列印, 原寄局郵務局號) "
                               "select '收件人' || i, '02-2345-6789', '台北市信義區市府路' || (i % 300 + 1) || '號', '10491', 0, '78', "
                               "'A01', date '2024-03-05', 70, 3, true, '100999' from generate_series(1, :n) as g(i)"),
                {{QStringLiteral("n"), postings}});
        db.exec(QStringLiteral("analyze 交寄郵件歷史檔"));
        bench::openDay(*dm);
        state.ResumeTiming();
        workspace::NumberAssignment numbers(*dm, prompt);
        const auto r = numbers.assign();
        if (!r || r->numbered != postings)
            state.SkipWithError(qPrintable(prompt.lastMessage()));
        state.PauseTiming();
        dm.reset();
        state.ResumeTiming();
    }
    state.counters["postings/s"] = benchmark::Counter(postings, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(assignDayPostgres)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

constexpr int kPerWorkstation = 2000;

// N workstations on one database at once, each `veldrin-cli posting add`
// of 2,000 pieces for the day, class 0 and sender A01, then `number assign`
// of that day's list (the others' postings in it too; nothing left to
// number, exit 3, is no failure). The time until the last one is done; then
// what is stored is counted.
void workstations(benchmark::State &state, const QStringList &where, const Database &db)
{
    const int processes = int(state.range(0));
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("APPDATA"), home.path());
    env.insert(QStringLiteral("WHERE_OPTION"), where[0]);
    env.insert(QStringLiteral("WHERE_VALUE"), where[1]);
    const QString script = QStringLiteral(
        "\"$0\" posting add --date 2024-03-05 --class 0 --sender A01 --field \"客戶名稱=$TAG\" --pieces %1 --yes "
        "\"$WHERE_OPTION\" \"$WHERE_VALUE\" >/dev/null && "
        "{ \"$0\" number assign --date 2024-03-05 --class 0 --sender A01 --yes \"$WHERE_OPTION\" \"$WHERE_VALUE\" >/dev/null;"
        " s=$?; [ $s -eq 0 ] || [ $s -eq 3 ]; }")
                               .arg(kPerWorkstation);
    QElapsedTimer t;
    t.start();
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int i = 0; i < processes; ++i) {
        QProcessEnvironment own = env;
        own.insert(QStringLiteral("TAG"), QStringLiteral("工作站%1").arg(i + 1));
        procs.push_back(std::make_unique<QProcess>());
        procs.back()->setProcessEnvironment(own);
        procs.back()->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral(VELDRIN_CLI)});
    }
    int failures = 0;
    QString firstFailure;
    for (auto &p : procs) {
        if (!p->waitForFinished(600000) || p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
            if (failures++ == 0)
                firstFailure = QString::fromUtf8(p->readAllStandardError()).trimmed();
        }
    }
    state.SetIterationTime(t.elapsed() / 1000.0);
    const int stored = db.scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔")).toInt();
    const int unnumbered = db.scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where coalesce(郵件編號, '') = ''")).toInt();
    const int twice = db.scalar(QStringLiteral("select coalesce(sum(n - 1), 0) from (select count(*) as n from 交寄郵件歷史檔"
                                               " where coalesce(郵件編號, '') <> ''"
                                               " group by 郵件編號, 原寄局郵務局號, 管理編號註記, 種類代號) as numbers where n > 1"))
                          .toInt();
    state.counters["postings/s"] = benchmark::Counter(stored, benchmark::Counter::kIsRate);
    state.counters["postings"] = stored;
    state.counters["failures"] = failures;
    state.counters["duplicates"] = twice;
    state.counters["unnumbered"] = unnumbered;
    if (!firstFailure.isEmpty())
        state.SetLabel(firstFailure.left(200).toStdString());
}

void workstationsPostgres(benchmark::State &state)
{
    const QString server = serverConnection();
    if (server.isEmpty()) {
        state.SkipWithError(kNoServer);
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const QString conn = freshDatabase(server, QStringLiteral("bench_day_%1").arg(QCoreApplication::applicationPid()));
        QTemporaryDir product;
        const Database db = connectServerDatabase(conn, product.path());
        db.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 原寄局號) values ('A01', '寄件公司', '100999')"));
        state.ResumeTiming();
        workstations(state, {QStringLiteral("--connection"), conn}, db);
    }
}
BENCHMARK(workstationsPostgres)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void workstationsSqlite(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        createMissingDatabaseFiles(folder.path());
        const Database db = Database::open(QDir(folder.path()).filePath(kMainDatabaseFile));
        db.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 原寄局號) values ('A01', '寄件公司', '100999')"));
        state.ResumeTiming();
        workstations(state, {QStringLiteral("--folder"), folder.path()}, db);
    }
}
BENCHMARK(workstationsSqlite)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
