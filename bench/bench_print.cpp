// Rendering speed of the print engine: a job of 1,000 A4 pages with eight
// labels each, described, prepared and written to a PDF file, directly (QPdfWriter) and through a QPrinter with PDF output.
// Reports pages per second and the peak resident memory of the process.
#include "core/common/prompt.h"
#include "bench_main.h"
#include "core/common/resources.h"
#include "core/print/engine/print_output.h"
#include "core/data/stored_layouts.h"
#include "core/print/engine/tdp.h"
#include "core/print/printer/printer_output.h"
#include "core/print/text/text_wrap.h"

#include <QApplication>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace veldrin;
using namespace veldrin::print;

namespace {
constexpr int Pages = 1000;

double peakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

void describeJob(Tdp &tdp)
{
    tdp.ClearJob();
    tdp.CurrentPage = 0;
    tdp.PageCount = 0;
    const QString address = QStringLiteral("臺北市中正區忠孝東路一段123巷45弄6號7樓之8，請於上午送達，謝謝");
    QStringList lines;
    int serial = 100000;
    for (int page = 0; page < Pages; ++page) {
        for (int cell = 0; cell < 8; ++cell) {
            tdp.StartPage(cell != 0);
            const double dx = (cell % 2) * 4.134, dy = (cell / 2) * 2.92325;
            // Six strings in both faces.
            for (int i = 0; i < 6; ++i) {
                tdp.FontKind = i % 2;
                tdp.FontSize = 10 + i % 3;
                tdp.FontColor = i == 5 ? 1 : 0;
                tdp.AddText(QStringLiteral("收件人 %1 第%2欄").arg(serial).arg(i), dx + 0.3, dy + 0.15 + 0.17 * i);
            }
            tdp.FontColor = 0;
            tdp.AddRotatedText(QStringLiteral("國內郵資已付"), dx + 3.9, dy + 0.3);
            // A wrapped address.
            lines.clear();
            WrapToSample13(lines, address);
            tdp.FontKind = 0;
            tdp.FontSize = 12;
            for (int l = 0; l < lines.size() && l < 3; ++l)
                tdp.AddText(lines[l], dx + 0.3, dy + 1.2 + 0.17 * l);
            tdp.AddBarcode(QStringLiteral("%1%2").arg(serial).arg(12345678, 8, 10, QChar(u'0')), dx + 0.3, dy + 1.95, 0.4, 0.012, 0);
            // A frame of twelve lines.
            for (int i = 0; i < 4; ++i) {
                tdp.AddLine(1, 0, dx + 0.1, dy + 0.1 + 0.9 * i, dx + 4.0, dy + 0.1 + 0.9 * i);
                tdp.AddLine(1, i == 3 ? 0 : 2, dx + 0.1 + 1.3 * i, dy + 0.1, dx + 0.1 + 1.3 * i, dy + 2.8);
            }
            for (int i = 0; i < 4; ++i)
                tdp.AddLine(2, 0, dx + 3.0, dy + 0.3 + 0.1 * i, dx + 3.8, dy + 0.3 + 0.1 * i);
            ++serial;
        }
    }
}

struct Fixture {
    ScriptedPrompt prompt;
    Tdp tdp{prompt};
    Fixture() { tdp.OpenLayouts(createLayoutDatabase()); }
};

void report(benchmark::State &state)
{
    state.counters["pages_per_s"] = benchmark::Counter(double(Pages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakMegabytes();
}
// Describes the job afresh each iteration and hands it to `step` with `out` as the output.
template <class Step>
void eachJob(benchmark::State &state, Tdp &tdp, PrintOutput &out, const char *failure, Step step)
{
    tdp.setOutput(&out);
    for (auto _ : state) {
        describeJob(tdp);
        if (!step(tdp))
            state.SkipWithError(failure);
    }
    report(state);
}
} // namespace

// Describing the job and preparing its pages for output (nothing is drawn).
static void BM_DescribeAndPrepare(benchmark::State &state)
{
    Fixture f;
    QTemporaryDir dir;
    PdfOutput out(dir.filePath(QStringLiteral("unused.pdf")), 600); // gives the resolution only
    eachJob(state, f.tdp, out, "prepare failed", [](Tdp &t) { return t.prepareJob(41); });
}
BENCHMARK(BM_DescribeAndPrepare)->Unit(benchmark::kMillisecond)->Iterations(2);

// The whole job to a PDF file through QPdfWriter.
static void BM_PdfWriter(benchmark::State &state)
{
    Fixture f;
    QTemporaryDir dir;
    PdfOutput out(dir.filePath(QStringLiteral("bench.pdf")), 600);
    eachJob(state, f.tdp, out, "print failed", [](Tdp &t) { return t.PrintReport(41); });
}
BENCHMARK(BM_PdfWriter)->Unit(benchmark::kMillisecond)->Iterations(2);

// The whole job through the printer path: a QPrinter set to PDF output.
static void BM_QPrinterPdf(benchmark::State &state)
{
    Fixture f;
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printer.pdf")));
    printer.setResolution(600);
    PrinterOutput out(printer);
    eachJob(state, f.tdp, out, "print failed", [](Tdp &t) { return t.PrintReport(41); });
}
BENCHMARK(BM_QPrinterPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    return runBenchmarks<QApplication>(argc, argv);
}
