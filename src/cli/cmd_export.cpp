// veldrin-cli export l021|l058|xlsx: the day's postings of a class as the
// files for the post office, written into a folder, or as the workspace's
// 匯出 workbook.
#include "cli.h"
#include "day_postings.h"

#include "core/common/prompt.h"
#include "core/data/database.h"
#include "core/transmit/export_files.h"
#include "core/transmit/posting_source.h"
#include "core/workspace/posting_export.h"

#include <QDir>
#include <QFileInfo>
#include <limits>

using namespace veldrin;
using namespace veldrin::transmit;

namespace {

// Shared body of the two post office exports. The options are read first, then the folder is made,
// the day's postings are loaded and one of the two writers is run on the same ExportContext; l021
// picks the writer and changes nothing else.
int runExport(cli::Args &args, bool l021)
{
    const cli::MainDatabase where = cli::mainDatabase(args);
    const QDate date = *args.date("date");
    const int mailClass = *args.mailClass("class", 99);
    const auto sender = args.text("sender");
    // The upper bound is the largest int, so the cast to int further down keeps the number as
    // given.
    const auto batch = args.whole("batch", 0, std::numeric_limits<int>::max());
    const QString out = QFileInfo(*args.text("out")).absoluteFilePath();
    // mkpath makes missing parent folders too and succeeds when the folder exists already, so
    // repeating an export into the same folder is no error.
    if (!QDir().mkpath(out))
        return cli::fail(QStringLiteral("無法建立資料夾 %1").arg(out));

    // Opened read-only: an export changes nothing in the database.
    Database db = where.open(true);
    const SenderParameters params = readSenderParameters(db);
    // --sender replaces the stored sender's ID only; twentyDigit still comes from the
    // sender-parameter record.
    const QVector<ExportPosting> postings =
        loadDayPostings(db, date, mailClass, sender.value_or(params.senderId), params.twentyDigit);

    // Files go straight into the folder: the save "dialog" takes the proposed name.
    ConsolePrompt prompt;
    QString lastFolder = out;
    // The test is whether the option was given, not its number: --batch 0 yields a batch of 0, and
    // no --batch yields nullopt.
    const std::optional<int> chosenBatch = batch ? std::optional<int>(int(*batch)) : std::nullopt;
    // The callback stands where the desktop would ask for a batch number: it returns the value of
    // --batch at once. It captures that value by copy.
    ExportContext ctx{prompt, postings, date, mailClass, chosenBatch.has_value(), [chosenBatch] { return chosenBatch; },
                      lastFolder};
    const ExportOutcome result = l021 ? writeL021(ctx) : writeL058(ctx);
    for (const QString &path : result.written)
        cli::out(path);
    // The paths are printed before this test, so files written ahead of a failure are still
    // reported although the exit status is Refused.
    if (result.failed)
        return cli::Refused;
    // Without a file, result.nothing separates a day that had nothing to export from an export
    // that was turned down.
    if (result.written.isEmpty())
        return result.nothing ? cli::NothingToDo : cli::Refused;
    return cli::Done;
}

// A command's handler takes the arguments alone, so this wrapper and the next one fix the writer.
int runL021(cli::Args &args)
{
    return runExport(args, true);
}

int runL058(cli::Args &args)
{
    return runExport(args, false);
}

// The workspace's 匯出, its save dialog answered with --out.
class SaveTo : public ConsolePrompt {
public:
    explicit SaveTo(const QString &path) : m_path(path) {}
    // All three arguments are ignored and the path is always returned, so the export cannot be
    // cancelled at this point.
    std::optional<QString> saveFile(const QString &, const QString &, const QString &) override { return m_path; }

private:
    QString m_path;
};

// The prompt is declared before the postings that are built on it, so it is also destroyed after
// them.
int runXlsx(cli::Args &args)
{
    const cli::Day day = cli::dayOf(args);
    SaveTo prompt(QFileInfo(*args.text("out")).absoluteFilePath());
    cli::DayPostings postings(prompt);
    // open() reports a failure as a non-empty text; an empty one means the day is loaded.
    if (const QString e = postings.open(day); !e.isEmpty())
        return cli::fail(e);
    // Tested before the export, so an empty day leaves no workbook behind and ends as NothingToDo
    // rather than Refused.
    if (postings.dm.cdsPostalStory.isEmpty()) {
        prompt.warn(QStringLiteral("沒有資料可匯出!"));
        return cli::NothingToDo;
    }
    const auto written = workspace::exportPostings(postings.dm, prompt);
    if (!written)
        return cli::Refused;
    cli::out(*written);
    return cli::Done;
}

// One list for both post office commands, so their options cannot drift apart. runExport
// dereferences date, class and out without a test because they are Required here; sender and batch
// may be absent.
std::vector<cli::Option> fileOptions()
{
    return {{"date", "YYYY-MM-DD", "The posting day.", cli::Required},
            {"class", "K", "The mail class.", cli::Required},
            {"sender", "ID", "The sender (使用單位編號); default: the sender in use."},
            {"batch", "N", "Only the postings of batch N (託運總表批號)."},
            {"out", "DIR", "The folder the files are written into (made when missing).", cli::Required}};
}

const cli::Command l021Command{{
    .path = "export l021",
    .synopsis = "--date YYYY-MM-DD --class K --out DIR [--sender ID] [--batch N]",
    .summary = "the day's mail numbers as L021 files for the post office",
    .options = fileOptions(),
    .common = cli::DatabaseOptions,
    .details = "Prints the path of every file written. A day with a posting that has no 託運單編號 is refused\n"
               "and nothing is written.",
    .handler = runL021,
}};
const cli::Command l058Command{{
    .path = "export l058",
    .synopsis = "--date YYYY-MM-DD --class K --out DIR [--sender ID] [--batch N]",
    .summary = "the day's mail numbers as the L058 file for the post office",
    .options = fileOptions(),
    .common = cli::DatabaseOptions,
    .handler = runL058,
}};
const cli::Command xlsxCommand{{
    .path = "export xlsx",
    .synopsis = "--date YYYY-MM-DD --class K --out FILE.xlsx [--sender ID]",
    .summary = "the day's postings as the workspace's 匯出 workbook",
    .options = [] {
        // The lambda runs once, while the command is initialised: it extends its own copy of the
        // shared day options with --out.
        std::vector<cli::Option> o = cli::dayOptions();
        o.push_back({"out", "FILE.xlsx", "The workbook to write (.xlsx is added when the name has no such ending).",
                     cli::Required});
        return o;
    }(),
    .common = cli::DatabaseOptions,
    .details = "One row per posting in the workspace's order under a title row; it prints landscape on A4,\n"
               "one page wide, the titles on every page. Prints the path written.",
    .handler = runXlsx,
}};

} // namespace
