// veldrin-cli office statement: the postage statement (特約郵件郵費單) of a
// period as an .xlsx workbook. Reads the database only.
#include "cli.h"

#include "core/common/prompt.h"
#include "core/data/database.h"
#include "core/office/postage_statement.h"
#include "core/office/statement_source.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

using namespace veldrin;

namespace {

const char *const kUsage =
    "office statement --from YYYY-MM-DD --to YYYY-MM-DD --grouping 0|1|2 [--class K] [--batch N] --out OUT.xlsx "
    "[--folder DIR | --connection CONN] [--yes]\n"
    "    grouping 0 依各寄件人郵資彙計, 1 依各寄件人彙計, 2 全部彙計(含其他郵件種類);\n"
    "    --class K (the mail class) is needed for groupings 0 and 1;\n"
    "    --batch N counts only batch N (needed when 啟動託運總表批次功能 is on).\n"
    "    A day (--from = --to) is a day report, a whole month a month report.";

int periodKindOf(const QDate &from, const QDate &to)
{
    if (from == to)
        return 0;
    if (from.day() == 1 && to == from.addMonths(1).addDays(-1))
        return 1;
    return 2;
}

int runStatement(const QStringList &arguments)
{
    QStringList args = arguments;
    cli::takeFlag(args, QStringLiteral("--yes"));
    const cli::MainDatabase where = cli::mainDatabase(args);
    const auto fromText = cli::takeOption(args, QStringLiteral("--from"));
    const auto toText = cli::takeOption(args, QStringLiteral("--to"));
    const auto groupingText = cli::takeOption(args, QStringLiteral("--grouping"));
    const auto classText = cli::takeOption(args, QStringLiteral("--class"));
    const auto batchText = cli::takeOption(args, QStringLiteral("--batch"));
    const auto out = cli::takeOption(args, QStringLiteral("--out"));
    if (!args.isEmpty())
        return cli::fail(QStringLiteral("office statement: unexpected argument %1").arg(args.first()));
    if (!fromText || !toText || !groupingText || !out)
        return cli::fail(QStringLiteral("office statement: --from, --to, --grouping and --out are required"));
    const QDate from = cli::toDate(*fromText).value_or(QDate());
    const QDate to = cli::toDate(*toText).value_or(QDate());
    if (!from.isValid() || !to.isValid())
        return cli::fail(QStringLiteral("office statement: dates must be YYYY-MM-DD"));
    if (to < from)
        return cli::fail(QStringLiteral("日期區間有誤，請重新選擇。"));
    const std::optional<int> grouping = cli::toInt(*groupingText);
    if (!grouping || *grouping < 0 || *grouping > 2)
        return cli::fail(QStringLiteral("office statement: --grouping must be 0, 1 or 2: %1").arg(*groupingText));
    int mailClass = 0;
    if (classText) {
        const std::optional<int> k = cli::toInt(*classText);
        if (!k || *k < 0 || *k > 9999)
            return cli::fail(QStringLiteral("office statement: --class must be a class number: %1").arg(*classText));
        mailClass = *k;
    } else if (*grouping != 2) {
        return cli::fail(QStringLiteral("office statement: --class is needed for grouping %1").arg(*grouping));
    }
    std::optional<int> batch;
    if (batchText) {
        batch = cli::toInt(*batchText);
        if (!batch)
            return cli::fail(QStringLiteral("批號必須是整數：") + *batchText);
    }
    QString outPath = *out;
    if (!outPath.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        return cli::fail(QStringLiteral("office statement: --out must name an .xlsx file"));

    try {
        Database db = where.open(true);
        if (office::batchFunctionOn(db) && !batch)
            return cli::fail(QStringLiteral("office statement: 啟動託運總表批次功能 is on: give --batch N"));
        office::StatementInput in =
            office::statementFrame(db, *grouping, office::statementPeriodText(periodKindOf(from, to), from, to));
        in.lines = office::buildPostageSummary(office::periodPostings(db, from, to, *grouping, mailClass), *grouping, batch);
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
        return 0;
    } catch (const DbError &e) {
        return cli::fail(e.message());
    }
}

cli::Command statementCommand("office", "statement", kUsage, runStatement);

} // namespace
