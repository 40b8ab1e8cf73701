// What the desktop keeps after a long print job: a day of 20,000 postings
// of 掛號包裹 loaded in the workspace's data module, 全部列印 in mode 11
// (six labels a sheet, 3,334 sheets) through the program's print module onto
// its QPrinter, here writing a PDF file. Reports the resident memory with
// the day loaded and once 全部列印 is over, and the peak:
//   bench_print_memory --benchmark_filter=BM_DesktopPrintMemory
#include "bench_main.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/mail_classes.h"
#include "core/data/record_rules.h"
#include "core/print/printer/printer_output.h"
#include "gui/print/print_module.h"

#include <QApplication>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace veldrin;

namespace {

// Stored with the postings in makeDay() and set again as the posting date in the benchmark; both
// must use the same day for the rows to belong to the day being loaded.
const QDate Day(2024, 5, 3);
constexpr int kPostings = 20000;

// Current resident memory, which can fall again once memory is given back, unlike the peak below.
// The kernel states it in kB: "VmRSS:   204800 kB" is cut after the colon, trimmed and split at
// the space, and 204800 / 1024 gives 200. The result is -1 when the file cannot be opened or has
// no such line.
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Linux gives ru_maxrss in kB. It is the high-water mark of the whole process, so filling the
// database counts too.
double peakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

void makeDay(Dm &dm)
{
    const Database &db = dm.db();
    db.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 郵遞區號, 公司地址, 電話, 原寄局名, 原寄局號) "
                           "values ('A01', '晨光文具行股份有限公司', '10699', '臺北市大安區復興南路一段390號5樓', '02-2700-1234', "
                           "'台北郵局', '100999')"));
    // Without a where clause, so the mode holds whichever sender's row is read.
    db.exec(QStringLiteral("update 使用單位 set 列印方式 = 11"));
    const QStringList streets = {QStringLiteral("臺北市中正區忠孝西路一段"), QStringLiteral("新北市板橋區文化路二段"),
                                 QStringLiteral("臺中市西屯區臺灣大道三段"), QStringLiteral("高雄市苓雅區四維三路")};
    // One transaction for the whole day; otherwise SQLite would commit after each of the 20,000
    // inserts.
    db.transaction([&] {
        // The values follow from i, so every run prints the same day. For i = 1234 the number is
        // 001234, the postal code 100 + 334 = 434, the street the third one with 35巷15弄47號, and
        // the recipient 收件人1235號.
        for (int i = 0; i < kPostings; ++i)
            db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (郵件編號, 原寄局郵務局號, 種類代號, 郵遞區號, 地址, 客戶名稱, 電話, "
                                   "件數編號, 交寄日期, 郵件種類大, 郵件種類小, 使用單位編號, 是否列印, 資費計算方式, 重量, 資費) "
                                   "values (?, '100999', '78', ?, ?, ?, '02-2311-0000', '1/1', ?, 0, 0, 'A01', 1, 1, 2.5, 90)"),
                    {{QString(), QStringLiteral("%1").arg(i % 1000000, 6, 10, QLatin1Char('0'))},
                     {QString(), QStringLiteral("%1").arg(100 + i % 900)},
                     {QString(), streets.at(i % 4) + QStringLiteral("%1巷%2弄%3號").arg(i % 300 + 1).arg(i % 20 + 1).arg(i % 99 + 1)},
                     {QString(), QStringLiteral("收件人%1號").arg(i + 1)},
                     {QString(), Day.toString(Qt::ISODate)}});
    });
}

} // namespace

static void BM_DesktopPrintMemory(benchmark::State &state)
{
    // Declared before the data module, so the folder is removed after the module has been
    // destroyed.
    QTemporaryDir dir;
    ConsolePrompt prompt(true);
    Dm dm(prompt, dir.filePath(QStringLiteral("product")));
    dm.SetUpDatabaseIn(dir.filePath(QStringLiteral("db")));
    makeDay(dm);
    installRecordRules(dm);
    dm.EditRight = 1;
    dm.OpenAll();
    dm.PostingDate = Day;
    // Index, code and name are taken from the same class and have to change together.
    dm.MailClassIndex = RegisteredParcel;
    dm.MailClassCode = MailClassCodes[RegisteredParcel].toString();
    dm.MailClassName = MailClassNames[RegisteredParcel].toString();
    dm.MailGroup = 0;
    dm.cdsPostalClass.applyFilter(QStringLiteral("序號 = 0")); // as the main menu does
    dm.LoadPostings(0);

    gui::PrintModule printing(dm);
    QPrinter &printer = printing.printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("labels.pdf")));
    // Refers to the printer owned by `printing`, and being declared later it is destroyed first.
    print::PrinterOutput output(printer);
    printing.dp().setOutput(&output);

    double loaded = 0, after = 0;
    int sheets = 0;
    for (auto _ : state) {
        loaded = residentMegabytes();
        const print::PrintOutcome outcome = printing.printPostings(true, false);
        if (!outcome.printed)
            state.SkipWithError("print failed");
        sheets = output.sheetsPrinted();
        // Read while the data module, the print module and the output still exist, so the figure
        // includes whatever they hold on to after the job.
        after = residentMegabytes();
        state.PauseTiming();
        // Sets the print marks again so that a further iteration would find the day as the first
        // one did. The SQL goes past the dataset, hence the refresh.
        dm.db().exec(QStringLiteral("update 交寄郵件歷史檔 set 是否列印 = :m"), {{QStringLiteral("m"), true}});
        dm.cdsPostalStory.refresh();
        state.ResumeTiming();
    }
    // `output` is destroyed before `printing`, which must not be left with a pointer to it.
    printing.dp().setOutput(nullptr);
    state.counters["sheets"] = sheets;
    state.counters["loaded_MB"] = loaded;
    state.counters["after_job_MB"] = after;
    state.counters["peak_MB"] = peakMegabytes();
}
// A single iteration, so that loaded_MB comes from a process that has not yet printed a job.
BENCHMARK(BM_DesktopPrintMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    return runBenchmarks<QApplication>(argc, argv);
}
