// veldrin-cli office statement: the postage statement (特約郵件郵費單) of a
// period as an .xlsx workbook. Reads the database only.
#include "cli.h"

#include "core/common/prompt.h"
#include "core/data/database.h"
#include "core/data/sender_parameters.h"
#include "core/office/postage_statement.h"
#include "core/office/statement_source.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <limits>

using namespace veldrin;

namespace {

// Turns the postings of a period into summary lines and writes them as a workbook. The arguments
// are all checked before the database is opened; then the frame of the statement and its lines are
// built separately and joined in one StatementInput, which goes to the writer together with a
// template from the database folder, if there is one. The two dates alone decide whether the
// period text is that of a day (0), a month (1) or a free range (2). Database errors end in one
// message; usage errors leave the function as exceptions.
int periodKindOf(const QDate &from, const QDate &to)
{
    if (from == to)
        return 0;
    // The last day is derived, not looked up: 2024-02-01 plus a month is 2024-03-01, less a day
    // 2024-02-29. A range from the 1st to the 28th of that February is therefore a free range.
    if (from.day() == 1 && to == from.addMonths(1).addDays(-1))
        return 1;
    return 2;
}

int runStatement(cli::Args &args)
{
    const cli::MainDatabase where = cli::mainDatabase(args);
    const QDate from = *args.date("from");
    const QDate to = *args.date("to");
    // Dereferenced without a test, as are the dates and the output path: the option table marks
    // them Required. Dropping that mark would need a test here.
    const int grouping = int(*args.whole("grouping", 0, 2));
    const std::optional<int> classGiven = args.mailClass("class", 9999);
    const auto batch = args.whole("batch", std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    const QString outPath = *args.text("out");
    if (to < from)
        throw cli::UsageError(QStringLiteral("--to is before --from"));
    // Only grouping 2 runs over other classes too, so only there may the class be absent; the
    // query is then given 0 in its place.
    if (!classGiven && grouping != 2)
        throw cli::UsageError(QStringLiteral("--class is needed for grouping %1").arg(grouping));
    if (!outPath.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        throw cli::UsageError(QStringLiteral("--out must name an .xlsx file"));
    const std::optional<int> chosenBatch = batch ? std::optional<int>(int(*batch)) : std::nullopt;

    try {
        Database db = where.open(true);
        // With the batch function on, a missing batch is refused instead of being summed over all
        // batches. With it off, --batch may still be given and is passed on.
        if (readSenderParameters(db).batchFunction && !chosenBatch)
            return cli::fail(QStringLiteral("已啟動託運總表批次功能：請加上 --batch N"));
        office::StatementInput in =
            office::statementFrame(db, grouping, office::statementPeriodText(periodKindOf(from, to), from, to));
        in.lines = office::buildPostageSummary(office::periodPostings(db, from, to, grouping, classGiven.value_or(0)), grouping,
                                               chosenBatch);
        // Tested before the writer is called, so an empty period does not reach the output path.
        if (in.lines.isEmpty())
            return cli::nothingToDo(office::kNothingToPrint);
        QString error;
        const auto totals = office::writePostageStatement(outPath, in, office::existingStatementTemplate(where.absoluteFolder()), &error);
        if (!totals)
            return cli::fail(error);
        cli::out(QStringLiteral("%1: %2 page(s), %3 line(s), %4 piece(s), NT$%5")
                     .arg(outPath)
                     .arg(totals->pages)
                     .arg(in.lines.size())
                     .arg(totals->count)
                     .arg(totals->amount));
        return cli::Done;
    } catch (const DbError &e) {
        return cli::fail(e.message());
    }
}

const cli::Command statementCommand{{
    .path = "office statement",
    .synopsis = "--from YYYY-MM-DD --to YYYY-MM-DD --grouping 0|1|2 [--class K] [--batch N] --out OUT.xlsx",
    .summary = "the postage statement (特約郵件郵費單) of a period as an .xlsx workbook",
    .options = {{"from", "YYYY-MM-DD", "The first day of the period.", cli::Required},
                {"to", "YYYY-MM-DD", "The last day of the period.", cli::Required},
                {"grouping", "0|1|2",
                 "0 依各寄件人郵資彙計, 1 依各寄件人彙計, 2 全部彙計(含其他郵件種類).", cli::Required},
                {"class", "K", "The mail class (needed for groupings 0 and 1)."},
                {"batch", "N", "Only batch N (needed when 啟動託運總表批次功能 is on)."},
                {"out", "OUT.xlsx", "The workbook to write.", cli::Required}},
    .common = cli::DatabaseOptions,
    .details = "A day (--from = --to) is a day report, a whole month a month report. Reads the database only.",
    .handler = runStatement,
}};

} // namespace
