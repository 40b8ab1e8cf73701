// The main database on a PostgreSQL server: the day's posting list over
// 10,000 and 1,000,000 stored postings (it must load in about the same
// time), and number draws per second with 1 and 4 programs drawing at once.
// The server comes from VELDRIN_PG_BENCH (a connection text) or from the
// test server's connection file named by VELDRIN_PG_TEST
// (scripts/pg-test-server.sh start DIR, then VELDRIN_PG_TEST=DIR/connection);
// without either the benchmarks say so and are skipped.
#include "bench_main.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/database.h"
#include "core/data/engine_config.h"
#include "core/data/number_pools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace veldrin;

namespace {

QString serverConnection()
{
    QString conn = qEnvironmentVariable("VELDRIN_PG_BENCH");
    if (conn.isEmpty() && !qEnvironmentVariableIsEmpty("VELDRIN_PG_TEST")) {
        QFile f(qEnvironmentVariable("VELDRIN_PG_TEST"));
        if (f.open(QIODevice::ReadOnly))
            conn = QString::fromUtf8(f.readAll()).trimmed();
    }
    return conn;
}

constexpr const char *kNoServer = "no PostgreSQL server: set VELDRIN_PG_BENCH to a connection or VELDRIN_PG_TEST to a "
                                  "connection file (scripts/pg-test-server.sh start DIR)";

// A new, empty database on the server; its connection text.
QString freshDatabase(const QString &server, const QString &name)
{
    const Database admin = Database::connect(server);
    admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
    admin.exec(QStringLiteral("CREATE DATABASE %1").arg(name));
    return server + QStringLiteral(" dbname=") + name;
}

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

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
