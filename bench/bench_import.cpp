// Order import of 50,000 rows: reading a CSV (UTF-8 and Big5) and an .xlsx
// into raw rows, and the whole import — read, convert by a format, 3+3
// postal codes from the addresses, postage, and the save as postings in one
// transaction — into a fresh copy of the delivered database.
// Run: build/bench/bench_import   (peak memory: /usr/bin/time -v …)
#include "bench_main.h"
#include "core/address/zip_database.h"
#include "core/address/zip_samples.h"
#include "core/common/prompt.h"
#include "core/common/resources.h"
#include "core/data/data_module.h"
#include "core/data/database_files.h"
#include "core/data/record_rules.h"
#include "core/import/import_session.h"

#include <QCoreApplication>
#include <QDir>
#include <ctime>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

using namespace veldrin;
using namespace veldrin::import;

namespace {

constexpr int kRows = 50000;

struct Fixture {
    QTemporaryDir dir;
    QString templateFolder = dir.filePath(QStringLiteral("template"));
    QString utf8Csv = dir.filePath(QStringLiteral("orders-utf8.csv"));
    QString big5Csv = dir.filePath(QStringLiteral("orders-big5.csv"));
    QString xlsx = dir.filePath(QStringLiteral("orders.xlsx"));

    Fixture()
    {
        createMissingDatabaseFiles(templateFolder);
        const QByteArray table = dataFile(address::deliveredScopeTable());
        const auto scopes = address::compileDeliveryScopes(address::readDeliveryScopes(table));
        const auto samples = address::makeSampleAddresses(scopes, kRows, 4711);

        // A shop export: quoted fields, a comma and a line break in some,
        // mobiles without their 0, weights with a fraction.
        QString csv = QStringLiteral("訂單編號,訂單日期,收件人,收件地址,手機,重量(kg),商品,備註\r\n");
        lxw_workbook *wb = workbook_new(xlsx.toUtf8().constData());
        lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
        const char *heading[] = {"訂單編號", "訂單日期", "收件人", "收件地址", "手機", "重量(kg)", "商品", "備註"};
        for (int c = 0; c < 8; ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), heading[c], nullptr);
        for (int i = 0; i < kRows; ++i) {
            const QString order = QStringLiteral("2403050%1").arg(i, 6, 10, QLatin1Char('0'));
            const QString name = QStringLiteral("客戶%1").arg(i);
            const QString &address = samples[size_t(i) % samples.size()].text;
            const QString mobile = QStringLiteral("9%1").arg(12000000 + i);
            const double weight = 0.5 + (i % 9) * 0.5;
            const QString item = i % 3 == 0 ? QStringLiteral("茶葉, 250g") : QStringLiteral("餅乾禮盒");
            const QString remark = i % 11 == 0 ? QStringLiteral("請放管理室\n謝謝") : QString();
            csv += QStringLiteral("%1,2024/03/05,%2,\"%3\",%4,%5,\"%6\",\"%7\"\r\n")
                       .arg(order, name, address, mobile, QString::number(weight), item, remark);
            const lxw_row_t r = lxw_row_t(i + 1);
            worksheet_write_string(ws, r, 0, order.toUtf8().constData(), nullptr);
            worksheet_write_string(ws, r, 1, "2024/03/05", nullptr);
            worksheet_write_string(ws, r, 2, name.toUtf8().constData(), nullptr);
            worksheet_write_string(ws, r, 3, address.toUtf8().constData(), nullptr);
            worksheet_write_number(ws, r, 4, mobile.toDouble(), nullptr);
            worksheet_write_number(ws, r, 5, weight, nullptr);
            worksheet_write_string(ws, r, 6, item.toUtf8().constData(), nullptr);
            if (!remark.isEmpty())
                worksheet_write_string(ws, r, 7, remark.toUtf8().constData(), nullptr);
        }
        workbook_close(wb);
        write(utf8Csv, csv.toUtf8());
        QStringEncoder big5("windows-950");
        write(big5Csv, big5(csv));
    }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }

    // A database folder with sender A01 and the format of the export.
    QString freshFolder(const QString &name) const
    {
        const QString folder = dir.filePath(name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (const QString &f : QDir(templateFolder).entryList(QDir::Files))
            QFile::copy(QDir(templateFolder).filePath(f), QDir(folder).filePath(f));
        Database db = Database::open(QDir(folder).filePath(kMainDatabaseFile));
        db.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 原寄局號, 郵遞區號) values ('A01', '寄件公司', '100999', '10045')"));
        return folder;
    }
};

Fixture &fixture()
{
    static Fixture &f = bench::keepFixture(std::make_unique<Fixture>());
    return f;
}

ImportFormat shopFormat()
{
    ImportFormat f;
    f.name = QStringLiteral("商店");
    f.setColumn(QStringLiteral("訂單編號"), 0);
    f.setColumn(QStringLiteral("交寄日期"), 1);
    f.setColumn(QStringLiteral("收件人名稱"), 2);
    f.setColumn(QStringLiteral("地址"), 3);
    f.setColumn(QStringLiteral("手機"), 4);
    f.setColumn(QStringLiteral("淨重"), 5);
    f.setColumn(QStringLiteral("內裝物品"), 6);
    f.setColumn(QStringLiteral("備註"), 7);
    return f;
}

void BM_Read(benchmark::State &state, const QString &(*path)(Fixture &))
{
    Fixture &f = fixture();
    ScriptedPrompt prompt;
    RawTable table;
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        const ReadResult r = readSource(path(f), {}, table, prompt);
        if (!r.ok || table.rowCount() != kRows)
            state.SkipWithError("read failed");
    }
    const double cpu = double(std::clock() - start) / CLOCKS_PER_SEC;
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["rows/s"] = benchmark::Counter(double(state.iterations() * kRows), benchmark::Counter::kIsRate);
    state.counters["rows/s cpu"] = double(state.iterations() * kRows) / cpu;
}
BENCHMARK_CAPTURE(BM_Read, csv_utf8, [](Fixture &f) -> const QString & { return f.utf8Csv; })
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Read, csv_big5, [](Fixture &f) -> const QString & { return f.big5Csv; })
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Read, xlsx, [](Fixture &f) -> const QString & { return f.xlsx; })
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// Read, convert, generate the codes, save: what the clerk waits for. The
// counters give each step's processor time per run (the machine may be
// shared, so wall time can be longer), and the time to read the day's
// 50,000 postings back into the workspace's list afterwards.
void BM_ImportAndSave(benchmark::State &state)
{
    Fixture &f = fixture();
    int saved = 0, wrong = 0;
    double steps[5] = {};
    const auto cpu = [] { return double(std::clock()) / CLOCKS_PER_SEC; };
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = f.freshFolder(QStringLiteral("run"));
        ScriptedPrompt prompt;
        auto dm = std::make_unique<Dm>(prompt, f.dir.filePath(QStringLiteral("product")));
        dm->SetUpDatabaseIn(folder);
        installRecordRules(*dm);
        dm->EditRight = 1;
        dm->OpenAll();
        dm->selectDay({QDate(2024, 3, 5), dm->CurrentSenderNo(), MailClass::builtIn(RegisteredParcel)}, Dm::Listing::IfOpen);
        state.ResumeTiming();

        double t = cpu();
        const auto lap = [&](int step) {
            const double now = cpu();
            steps[step] += now - t;
            t = now;
        };
        ImportSession s(*dm, prompt);
        const bool read = s.open(f.big5Csv, {}).ok;
        lap(0);
        if (!read || !s.convert(shopFormat(), {0, QDate(2024, 3, 5), QStringLiteral("A01")}).ok) {
            state.SkipWithError("conversion failed");
            break;
        }
        lap(1);
        s.useDatabaseLookup();
        s.prepare();
        wrong = int(s.dropWrongRows().size());
        lap(2);
        const SaveResult r = s.save();
        lap(3);
        if (!r.saved) {
            state.SkipWithError(qPrintable(r.error));
            break;
        }
        saved = r.postings;

        state.PauseTiming();
        t = cpu();
        dm->loadDay();
        lap(4);
        dm.reset();
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["rows/s"] = benchmark::Counter(runs * kRows, benchmark::Counter::kIsRate);
    state.counters["rows/s cpu"] = runs * kRows / (steps[0] + steps[1] + steps[2] + steps[3]);
    state.counters["read s"] = steps[0] / runs;
    state.counters["convert s"] = steps[1] / runs;
    state.counters["codes s"] = steps[2] / runs;
    state.counters["save s"] = steps[3] / runs;
    state.counters["list reload s"] = steps[4] / runs;
    state.counters["saved"] = saved;
    state.counters["no code"] = wrong;
}
BENCHMARK(BM_ImportAndSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
