// The posting workspace with a busy day loaded (2,000 postings of one class,
// sender and date): switching the column views of the tab strip, changing the
// sort order, and adding 1,000 pieces for one recipient with 多件新增; and
// 配號 clicked in the window over days of 1,000, 10,000 and 40,000 postings,
// with the desktop's progress dialog, on SQLite and on a PostgreSQL server
// (see bench_server.h; skipped without one). The window is shown on the offscreen
// platform and the events are processed after each step, so the times
// include the grid's own work. The counters tell how often the grid was
// rebuilt from scratch during a step.
#include "core/common/prompt.h"
#include "bench_day.h"
#include "bench_main.h"
#include "bench_server.h"
#include "core/common/resources.h"
#include "core/data/data_module.h"
#include "core/data/database_files.h"
#include "core/data/mail_classes.h"
#include "core/data/record_rules.h"
#include "gui/common/qt_prompt.h"
#include "gui/workspace/posting_workspace_form.h"
#include "gui/workspace/postings_grid.h"

#include <QApplication>
#include <QTabBar>
#include <QToolButton>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace veldrin;

namespace {

constexpr int kLoaded = 2000;
constexpr int kAdded = 1000;

// The workspace of the sender A01 on 2024-03-05, class 0, shown at 1366×768.
std::unique_ptr<gui::TChillForm> openWorkspace(Dm &dm)
{
    bench::openDay(dm);
    auto form = std::make_unique<gui::TChillForm>(dm);
    form->resize(1366, 768);
    form->show();
    QApplication::processEvents();
    return form;
}

struct Day {
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    std::unique_ptr<Dm> dm;
    std::unique_ptr<gui::TChillForm> form;
    int resets = 0;
    int inserts = 0;

    Day()
    {
        dm = std::make_unique<Dm>(prompt, dir.filePath(QStringLiteral("product")));
        dm->SetUpDatabaseIn(dir.filePath(QStringLiteral("db")));
        const Database &db = dm->db();
        db.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 原寄局號) values ('A01', '寄件公司', '100999')"));
        db.exec(QStringLiteral("insert into 收件人資料 (客戶編號, 客戶名稱, 地址, 郵遞區號5) values ('A0001', '王小明', '台北市中正區重慶南路一段122號', '100201')"));
        const QDate day(2024, 3, 5);
        db.transaction([&] {
            for (int i = 0; i < kLoaded; ++i)
                db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (客戶編號, 客戶名稱, 地址, 郵遞區號, 郵件種類大, 種類代號, 使用單位編號, "
                                       "交寄日期, 資費, 重量, 是否列印, 郵件編號) values (:n, :m, :a, :z, 0, '78', 'A01', :d, 70, 3, 1, :s)"),
                        {{QStringLiteral("n"), QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0'))},
                         {QStringLiteral("m"), QStringLiteral("收件人%1").arg(i)},
                         {QStringLiteral("a"), QStringLiteral("台北市信義區市府路%1號").arg(i % 300 + 1)},
                         {QStringLiteral("z"), QStringLiteral("%1").arg(100 + (i * 37) % 900)},
                         {QStringLiteral("d"), day},
                         {QStringLiteral("s"), QStringLiteral("%1").arg((i * 7919) % 1000000, 6, 10, QLatin1Char('0'))}});
        });
        form = openWorkspace(*dm);
        QObject::connect(form->postingsModel(), &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(form->postingsModel(), &QAbstractItemModel::rowsInserted, [this] { ++inserts; });
    }
};

Day &day()
{
    static Day &d = bench::keepFixture(std::make_unique<Day>());
    return d;
}

void BM_SwitchColumnTabs(benchmark::State &state)
{
    Day &d = day();
    QTabBar *tabs = d.form->columnTabs();
    int i = 0;
    d.resets = 0;
    for (auto _ : state) {
        tabs->setCurrentIndex(++i % 3);
        QApplication::processEvents();
    }
    tabs->setCurrentIndex(0);
    state.counters["rows"] = d.form->postingsModel()->rowCount();
    state.counters["resets"] = d.resets;
}
BENCHMARK(BM_SwitchColumnTabs)->Unit(benchmark::kMillisecond);

void BM_ChangeSortOrder(benchmark::State &state)
{
    Day &d = day();
    int i = 0;
    for (auto _ : state) {
        d.form->workspace().changeSortOrder(++i % 3);
        QApplication::processEvents();
    }
    d.form->workspace().changeSortOrder(0);
    state.counters["rows"] = d.form->postingsModel()->rowCount();
}
BENCHMARK(BM_ChangeSortOrder)->Unit(benchmark::kMillisecond);

void BM_AddThousandPieces(benchmark::State &state)
{
    Day &d = day();
    Dataset &c = d.dm->cdsCustomer;
    c.locate(QStringLiteral("客戶編號"), {QStringLiteral("A0001")});
    int resets = 0, inserts = 0;
    for (auto _ : state) {
        d.prompt.answerText(QString::number(kAdded)).answer(Answer::Ok);
        d.resets = d.inserts = 0;
        const int added = d.form->commands().addPieces(true);
        QApplication::processEvents();
        resets += d.resets;
        inserts += d.inserts;
        if (added != kAdded)
            state.SkipWithError("pieces not added");
        state.PauseTiming();
        d.form->workspace().changeDate(QDate(2024, 3, 5)); // saves, reloads the 2,000 + pieces
        d.dm->db().exec(QStringLiteral("delete from 交寄郵件歷史檔 where 客戶編號 = 'A0001'"));
        d.dm->loadDay();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["resets_per_add"] = benchmark::Counter(resets, benchmark::Counter::kAvgIterations);
    state.counters["row_inserts_per_add"] = benchmark::Counter(inserts, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kAdded);
}
BENCHMARK(BM_AddThousandPieces)->Unit(benchmark::kMillisecond)->Iterations(3);

// The desktop's progress dialog; the other questions scripted (the closing
// "已配號 N 筆" box would wait for a click).
class DesktopPrompt : public ScriptedPrompt {
public:
    void progressStart(const QString &caption, int maximum) override { m_dialogs.progressStart(caption, maximum); }
    bool progressStep(int value, const QString &text) override
    {
        ++progressSteps;
        return m_dialogs.progressStep(value, text);
    }
    void progressFinish() override { m_dialogs.progressFinish(); }

private:
    gui::QtPrompt m_dialogs;
};

// A day of `postings` without numbers in the window; its database a folder,
// or a fresh one on the server.
struct NumberingDay {
    QTemporaryDir dir;
    DesktopPrompt prompt;
    std::unique_ptr<Dm> dm;
    std::unique_ptr<gui::TChillForm> form;

    NumberingDay(int postings, const QString &server)
    {
        dm = std::make_unique<Dm>(prompt, dir.filePath(QStringLiteral("product")));
        if (server.isEmpty())
            dm->SetUpDatabaseIn(dir.filePath(QStringLiteral("db")));
        else
            dm->SetUpDatabaseOn(bench::freshDatabase(server, QStringLiteral("bench_window_%1").arg(QCoreApplication::applicationPid())),
                                dir.filePath(QStringLiteral("db")));
        bench::addDay(dm->db(), postings);
        form = openWorkspace(*dm);
    }
};

void assignNumbersInTheWindow(benchmark::State &state, const QString &server)
{
    const int postings = int(state.range(0));
    NumberingDay d(postings, server);
    auto *assign = d.form->findChild<QToolButton *>(QStringLiteral("Button配號"));
    if (!assign) {
        state.SkipWithError("no 配號 button");
        return;
    }
    for (auto _ : state) {
        d.prompt.progressSteps = 0;
        assign->click();
        QApplication::processEvents();
        const int numbered = d.dm->db().scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 郵件編號 <> ''")).toInt();
        if (numbered != postings || !d.prompt.lastMessage().contains(QStringLiteral("已配號 %1 筆").arg(postings)))
            state.SkipWithError(qPrintable(d.prompt.lastMessage()));
        state.PauseTiming();
        state.counters["progress_steps"] = d.prompt.progressSteps;
        d.dm->db().exec(QStringLiteral("update 交寄郵件歷史檔 set 郵件編號 = null, 管理編號註記 = null"));
        d.dm->loadDay();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["postings/s"] = benchmark::Counter(postings, benchmark::Counter::kIsIterationInvariantRate);
}
void BM_AssignNumbersInTheWindow(benchmark::State &state)
{
    assignNumbersInTheWindow(state, {});
}
BENCHMARK(BM_AssignNumbersInTheWindow)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

void BM_AssignNumbersInTheWindowPostgres(benchmark::State &state)
{
    const QString server = bench::serverConnection();
    if (server.isEmpty()) {
        state.SkipWithError(bench::kNoServer);
        return;
    }
    assignNumbersInTheWindow(state, server);
}
BENCHMARK(BM_AssignNumbersInTheWindowPostgres)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QApplication>(argc, argv);
}
