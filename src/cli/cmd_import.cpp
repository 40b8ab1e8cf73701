// veldrin-cli import: an order file read, converted by an import format,
// given 3+3 postal codes and saved as postings, exactly as the import forms
// do it; and the import formats listed and set.
#include "cli.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/database_files.h"
#include "core/data/mail_classes.h"
#include "core/data/record_rules.h"
#include "core/import/import_format.h"
#include "core/import/import_session.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <limits>

using namespace veldrin;
using namespace veldrin::import;

namespace {

// Messages go to stderr, so that stdout carries nothing but the result lines a script would read.
void err(const QString &line)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(line));
}

// An issue with a line of 0 or less concerns no single row and is headed 全部 in place of a line
// number.
void listIssues(const QVector<RowIssue> &issues)
{
    for (const RowIssue &i : issues) {
        QString where = i.line > 0 ? QStringLiteral("第 %1 行").arg(i.line) : QStringLiteral("全部");
        if (!i.name.isEmpty())
            where += QStringLiteral(" %1").arg(i.name);
        // Both values go into one arg() call, which fills the markers in a single pass: a \"%2\"
        // inside a name is printed as it stands.
        err(QStringLiteral("%1：%2").arg(where, i.reason));
    }
}

// A data module on the main database with the record rules and every dataset
// open. Import never creates a database.
void openDm(Dm &dm, const cli::MainDatabase &where)
{
    where.setUp(dm);
    // The rules are installed before any dataset is opened; runFormatSet keeps the same order.
    installRecordRules(dm);
    dm.EditRight = 1;
    dm.OpenAll();
}

// Takes an order file through the ImportSession in fixed steps: open, convert, skip posted orders,
// prepare, drop wrong rows, save. Up to the save, a failure or a refusal returns without any
// posting having been saved.
int runImport(cli::Args &args)
{
    const cli::MainDatabase where = cli::mainDatabase(args);
    const QString formatName = *args.text("format");
    const int k = *args.mailClass("class", BuiltInMailClassCount - 1);
    const QDate date = args.date("date").value_or(QDate::currentDate());
    // The user counts worksheets from 1 and the session from 0: --sheet 3 becomes 2, and no
    // --sheet becomes 0, the first one.
    const int sheet = int(args.whole("sheet", 1, std::numeric_limits<int>::max()).value_or(1)) - 1;
    const auto sender = args.text("sender");
    const bool dryRun = args.flag("dry-run");
    where.requireExisting();

    ConsolePrompt prompt;
    Dm dm(prompt);
    openDm(dm, where);
    const QString senderNo = sender.value_or(dm.CurrentSenderNo());
    // The sender and the format are checked before the order file is opened, so a mistyped name is
    // reported without reading the file.
    if (dm.cdsSender.find(QStringLiteral("使用單位編號"), {senderNo}, 0) < 0)
        return cli::fail(QStringLiteral("找不到寄件人：%1").arg(senderNo));
    dm.cdsSender.locate(QStringLiteral("使用單位編號"), {senderNo}, 0);
    const auto format = findFormat(dm.cds資料匯入格式, formatName);
    if (!format)
        return cli::fail(QStringLiteral("找不到匯入格式：%1（veldrin-cli import formats 列出所有格式）").arg(formatName));
    // The day and the class are set on the data module before the session is built on it, and the
    // same values go to convert() below; the two must agree.
    dm.PostingDate = date;
    makeClassCurrent(dm, k);

    ImportSession session(dm, prompt);
    // The first value says whether the file has a heading, hence the negated flag.
    const ReadResult read = session.open(args.operand(0), {!args.flag("no-heading"), sheet});
    // An empty error text means the step was stopped, not that it failed with a message.
    // simplified() turns line breaks into spaces, so the message stays on one line.
    if (!read.ok)
        return cli::fail(read.error.isEmpty() ? QStringLiteral("讀入已停止") : read.error.simplified());
    if (!read.note.isEmpty())
        err(read.note);
    const ConvertResult converted = session.convert(*format, {k, date, senderNo});
    if (!converted.ok)
        return cli::fail(converted.error.isEmpty() ? QStringLiteral("轉換已停止") : converted.error.simplified());
    // Has to be set before the next call, the step that deals with orders posted already.
    if (args.flag("keep-posted"))
        session.importPostedOrders = true;
    if (!session.skipPostedOrders())
        return cli::fail(QStringLiteral("匯入已取消"));
    session.useDatabaseLookup();
    session.prepare();
    session.dropWrongRows();
    // Fetched after the last step that drops rows, so that the list and its count are complete.
    const QVector<RowIssue> refused = session.droppedRows();
    listIssues(refused);

    // Counted from the raw file, while ready counts the rows left to save. The two differ when
    // orders are merged or refused.
    const int read_ = session.raw().rowCount();
    const int ready = dm.cds資料匯入暫存檔.recordCount();
    // One refused row is enough for the status Refused, even though the others are saved: with 10
    // rows ready and 2 refused, 10 go to the save and the command still ends as Refused.
    const int partly = refused.isEmpty() ? cli::Done : cli::Refused;
    // Returns ahead of both the question and the save, and also covers the case that no row is
    // left.
    if (dryRun) {
        cli::out(QStringLiteral("read=%1 rows=%2 merged=%3 refused=%4 saved=0 (dry run)")
                     .arg(read_)
                     .arg(ready)
                     .arg(converted.merged)
                     .arg(refused.size()));
        return partly;
    }
    // If nothing was refused, the file simply had no rows, which is NothingToDo. If rows were
    // refused and none is left, it is a failure.
    if (ready == 0) {
        cli::out(QStringLiteral("read=%1 rows=0 merged=%2 refused=%3 saved=0").arg(read_).arg(converted.merged).arg(refused.size()));
        const QString message = QStringLiteral("沒有可儲存的資料");
        return refused.isEmpty() ? cli::nothingToDo(message) : cli::fail(message);
    }
    // The desktop's question before the import, answered before anything is saved.
    if (!prompt.confirm(importQuestion(dm, k, senderNo, format->name, session.raw().hasHeading())))
        return cli::Refused;
    const SaveResult saved = session.save();
    listIssues(saved.notes);
    if (!saved.saved)
        return cli::Refused; // the message is already on stderr
    cli::out(QStringLiteral("read=%1 rows=%2 merged=%3 refused=%4 saved=%5 postings=%6 contents=%7")
                 .arg(read_)
                 .arg(ready)
                 .arg(converted.merged)
                 .arg(refused.size())
                 .arg(saved.rows)
                 .arg(saved.postings)
                 .arg(saved.contents));
    return partly;
}

int runFormats(cli::Args &args)
{
    // read-only: a folder the user may not write to still lists
    const Database db = cli::mainDatabase(args).open(true);
    for (const ImportFormat &f : storedFormats(db)) {
        QStringList parts{f.name};
        if (!f.mergeKey.isEmpty())
            parts << QStringLiteral("併檔欄位=%1").arg(f.mergeKey);
        // Column 0 is a real column and a negative number means not imported, so the test is >= 0.
        for (int i = 0; i < kFormatFieldCount; ++i)
            if (f.columns[i] >= 0)
                parts << QStringLiteral("%1=%2").arg(formatFields()[i]).arg(f.columns[i]);
        cli::out(parts.join(u'\t'));
    }
    return cli::Done;
}

// All --column values are parsed before the database is touched, so one bad value leaves the
// format as it was.
int runFormatSet(cli::Args &args)
{
    const cli::MainDatabase where = cli::mainDatabase(args);
    QVector<QPair<QString, int>> columns;
    for (const QString &c : args.values("column")) {
        const auto [field, number] = cli::nameAndValue(QStringLiteral("--column"), c, QStringLiteral("FIELD=N"));
        // Tests only whether the text is a number; -1 has to pass, as it takes a field out of the
        // import.
        const auto n = cli::toInt(number);
        if (!n)
            throw cli::UsageError(QStringLiteral("--column takes FIELD=N: %1").arg(c));
        columns.push_back({field, *n});
    }
    const QString name = args.operand(0).trimmed();
    where.requireExisting();
    // The true makes a prompt that asks nothing, in line with formatSetCommand, which does not
    // declare Asks.
    ConsolePrompt prompt(true);
    Dm dm(prompt);
    where.setUp(dm);
    installRecordRules(dm);
    dm.EditRight = 1;
    // Only the table of formats is needed, so the other datasets stay closed, unlike in openDm.
    dm.cds資料匯入格式.open(dm.db());
    QString error;
    if (!setFormatColumns(dm, args.operand(0), columns, &error))
        return cli::fail(error);
    // Read back after the change, so the line printed shows the stored format, including columns
    // set earlier and not named this time.
    const auto f = findFormat(dm.cds資料匯入格式, name);
    QStringList parts{name};
    // The test of f is part of the loop condition: if the format is not found, the name is printed
    // alone.
    for (int i = 0; f && i < kFormatFieldCount; ++i)
        if (f->columns[i] >= 0)
            parts << QStringLiteral("%1=%2").arg(formatFields()[i]).arg(f->columns[i]);
    cli::out(parts.join(u'\t'));
    return cli::Done;
}

const cli::Command importCommand{{
    .path = "import",
    .synopsis = "FILE --format NAME --class K [--date YYYY-MM-DD] [--sender ID] [--no-heading] [--sheet N] "
                "[--keep-posted] [--dry-run]",
    .summary = "an order file converted by an import format and saved as the day's postings",
    .options = {{"format", "NAME", "The import format (import formats lists them).", cli::Required},
                {"class", "K", "The mail class of the postings (0-11).", cli::Required},
                {"date", "YYYY-MM-DD", "The posting day (default: today)."},
                {"sender", "ID", "The sender (使用單位編號); default: the sender in use."},
                {"no-heading", nullptr, "The file's first line is an order, not the field names."},
                {"sheet", "N", "The worksheet of a workbook (from 1; default: the first)."},
                {"keep-posted", nullptr, "Imports orders that are postings of that day and class already."},
                {"dry-run", nullptr, "Reads, converts and checks, and saves nothing."}},
    .operands = {{"FILE", "The order file (.csv .txt .xls .xlsx)."}},
    .common = cli::DatabaseOptions | cli::Asks,
    .details = "Generates 3+3 postal codes and saves the rows as postings, after the desktop's question\n"
               "(寄件人, 郵件種類, 交寄日期, 匯入格式). Rows refused go to standard error with their line; orders\n"
               "whose 訂單編號 is the 銷貨單編號 of a posting of that day and class already are left out\n"
               "(refused) unless --keep-posted. Exit status 0 all saved, 1 some rows refused (the rest saved)\n"
               "or nothing saved, 3 a file without rows.",
    .handler = runImport,
}};
const cli::Command formatsCommand{{
    .path = "import formats",
    .summary = "the import formats, one a line: the name, then FIELD=column",
    .common = cli::DatabaseOptions,
    .handler = runFormats,
}};
// Required together with Repeatable means that runFormatSet gets at least one column and may get
// several.
const cli::Command formatSetCommand{{
    .path = "import format-set",
    .synopsis = "NAME --column FIELD=N [--column FIELD=N …]",
    .summary = "makes or changes an import format",
    .options = {{"column", "FIELD=N",
                 "The column (from 0, at most 50; -1: not imported) of a field as in the format table, "
                 "e.g. 收件人名稱=0 淨重=3.",
                 cli::Required | cli::Repeatable}},
    .operands = {{"NAME", "The format's name."}},
    .common = cli::DatabaseOptions,
    .handler = runFormatSet,
}};

} // namespace
