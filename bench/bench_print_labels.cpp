// Mode 6 (eight labels per A4 sheet) from 800, 8,000 and 40,000 stored
// postings to one PDF file through the path of veldrin-cli print: the day's
// postings read from Veldrin.db, the record check, the layout of each label
// (postal code, wrapped address, name, phones, Code 128 and its digits, the
// stored frame), the pages rendered while the PDF is written, and the print
// marks cleared. Reports labels per second and time per label; run one size
// per process under /usr/bin/time -v for its peak memory:
//   bench_print_labels --benchmark_filter='BM_Mode6Labels/40000'
#include "bench_main.h"

#include "core/common/prompt.h"
#include "core/data/database.h"
#include "core/data/database_files.h"
#include "core/print/dispatch/day_print.h"
#include "core/print/engine/canvas.h"
#include "core/print/engine/print_output.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace veldrin;
using namespace veldrin::print;

namespace {
const QDate Day(2024, 5, 3);

double peakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// A database with `count` marked postings of class 0 for sender A01.
void makeDatabase(const QString &folder, int count)
{
    Database db = Database::open(QDir(folder).filePath(QStringLiteral("Veldrin.db")), Database::Mode::Create);
    populateMainDatabase(db);
    db.exec(QStringLiteral("update 使用單位 set 啟動二十碼郵件編號 = 1"));
    db.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 郵遞區號, 公司地址, 電話, 手機, 原寄局名, 原寄局號, 特約戶編號) "
                           "values ('A01', '晨光文具行股份有限公司', '10699', '臺北市大安區復興南路一段390號5樓', '02-2700-1234', "
                           "'0912-000-111', '台北郵局', '100999', '87654321')"));
    const QStringList streets = {QStringLiteral("臺北市中正區忠孝西路一段"), QStringLiteral("新北市板橋區文化路二段"),
                                 QStringLiteral("臺中市西屯區臺灣大道三段"), QStringLiteral("高雄市苓雅區四維三路")};
    db.transaction([&] {
        for (int i = 0; i < count; ++i) {
            db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (郵件編號, 原寄局郵務局號, 種類代號, 郵遞區號, 地址, 客戶名稱, 電話, 手機, "
                                   "件數編號, 交寄日期, 郵件種類大, 郵件種類小, 使用單位編號, 是否列印, 資費計算方式, 重量, 資費, 內裝物品Memo) "
                                   "values (?, '100999', '78', ?, ?, ?, '02-2311-0000', '0933-123-456', '1/1', ?, 0, 0, 'A01', 1, 1, 2.5, 90, '文具')"),
                    {{QString(), QStringLiteral("%1").arg(i % 1000000, 6, 10, QLatin1Char('0'))},
                     {QString(), QStringLiteral("%1").arg(100 + i % 900)},
                     {QString(), streets.at(i % 4) + QStringLiteral("%1巷%2弄%3號%4樓之%5").arg(i % 300 + 1).arg(i % 20 + 1).arg(i % 99 + 1).arg(i % 12 + 1).arg(i % 5 + 1)},
                     {QString(), QStringLiteral("收件人%1號").arg(i + 1)},
                     {QString(), Day.toString(Qt::ISODate)}});
        }
    });
}
} // namespace

// Where the time goes: the same command with outputs that stop earlier.
// Layout: the pages are described but not rendered. Render: every page is
// rendered onto a canvas that draws nothing (the engine's own work). The
// full benchmark adds Qt's PDF engine (text shaping, compression, writing).
class DescribeOnly : public PrintOutput {
public:
    double dpiX() const override { return 600; }
    double dpiY() const override { return 600; }
    void setPaper(const Paper &) override {}
    bool output(const PrintJob &, int, int) override { return true; }
};

class NullCanvas : public Canvas {
public:
    void text(QPoint, const QString &, const QFont &, const QColor &, bool) override {}
    void line(QPoint, QPoint, const QPen &) override {}
    void bars(const QList<QRect> &) override {}
    void image(const QRect &, const QImage &) override {}
};

class RenderOnly : public DescribeOnly {
public:
    bool output(const PrintJob &job, int from, int to) override
    {
        NullCanvas canvas;
        for (int p = from; p <= to && p <= job.pageCount(); ++p)
            job.renderPage(p - 1, canvas);
        return true;
    }
};

template <class Output>
static void runMode6(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    makeDatabase(dir.path(), count);
    const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
    Database db = Database::open(QDir(dir.path()).filePath(QStringLiteral("Veldrin.db")));
    DayPrintRequest req;
    req.date = Day;
    req.mailClass = 0;
    req.mode = 6;
    req.startCell = 1;
    int printed = 0;
    for (auto _ : state) {
        ConsolePrompt prompt(true);
        Output out(pdf);
        const DayPrintResult r = printDayPostings(db, prompt, out, req);
        if (!r.error.isEmpty() || !r.outcome.printed)
            state.SkipWithError("print failed");
        printed = r.outcome.postings;
        state.PauseTiming();
        db.exec(QStringLiteral("update 交寄郵件歷史檔 set 是否列印 = 1"));
        state.ResumeTiming();
    }
    state.counters["labels"] = printed;
    state.counters["labels_per_s"] = benchmark::Counter(double(printed) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["us_per_label"] = benchmark::Counter(double(printed) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                        benchmark::Counter::kIs1000);
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["pdf_MB"] = QFileInfo(pdf).size() / 1048576.0;
}

struct Pdf : PdfOutput {
    explicit Pdf(const QString &file) : PdfOutput(file, 600) {}
};
struct Layout : DescribeOnly {
    explicit Layout(const QString &) {}
};
struct Render : RenderOnly {
    explicit Render(const QString &) {}
};

static void BM_Mode6Labels(benchmark::State &state)
{
    runMode6<Pdf>(state);
}
static void BM_Mode6LayoutOnly(benchmark::State &state)
{
    runMode6<Layout>(state);
}
static void BM_Mode6RenderNoPdf(benchmark::State &state)
{
    runMode6<Render>(state);
}
BENCHMARK(BM_Mode6Labels)->Arg(800)->Arg(8000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Mode6LayoutOnly)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Mode6RenderNoPdf)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    return runBenchmarks<QGuiApplication>(argc, argv);
}
