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
#include <QSqlQuery>
#include <cstdio>

using namespace veldrin;
using namespace veldrin::import;

namespace {

const char *kImportUsage =
    "import FILE --format NAME --class K [--date YYYY-MM-DD] [--sender ID] [--no-heading] [--sheet N]"
    " [--keep-posted] [--dry-run] [--yes] [--folder DIR | --connection CONN]\n"
    "    reads FILE (.csv .txt .xls .xlsx), generates 3+3 postal codes and saves the rows as postings;"
    " rows refused go to stderr with their line;\n"
    "    orders whose 訂單編號 is already the 銷貨單編號 of a posting of that day and class are left out"
    " (refused) unless --keep-posted;\n"
    "    exit 0 all saved, 1 some rows refused (the rest saved), 2 nothing saved";
const char *kFormatsUsage = "import formats [--folder DIR | --connection CONN]   (one format a line: name, then FIELD=column)";
const char *kFormatSetUsage = "import format-set NAME --column FIELD=N [--column FIELD=N …] [--folder DIR | --connection CONN]"
                              "   (FIELD as in the format table, e.g. 收件人名稱=0 淨重=3; N from 0 to 50, -1 = not imported)";

void err(const QString &line)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(line));
}

void listIssues(const QVector<RowIssue> &issues)
{
    for (const RowIssue &i : issues) {
        QString where = i.line > 0 ? QStringLiteral("第 %1 行").arg(i.line) : QStringLiteral("全部");
        if (!i.name.isEmpty())
            where += QStringLiteral(" %1").arg(i.name);
        err(QStringLiteral("%1：%2").arg(where, i.reason));
    }
}

// A data module on the main database with the record rules and every dataset
// open. Import never creates a database.
void openDm(Dm &dm, const cli::MainDatabase &where)
{
    where.setUp(dm);
    installRecordRules(dm);
    dm.EditRight = 1;
    dm.OpenAll();
}

int runImport(const QStringList &all)
{
    QStringList args = all;
    const cli::MainDatabase where = cli::mainDatabase(args);
    const auto formatName = cli::takeText(args, QStringLiteral("--format"));
    const auto classText = cli::takeOption(args, QStringLiteral("--class"));
    const auto dateText = cli::takeOption(args, QStringLiteral("--date"));
    const auto sender = cli::takeText(args, QStringLiteral("--sender"));
    const auto sheetText = cli::takeOption(args, QStringLiteral("--sheet"));
    const bool dryRun = cli::takeFlag(args, QStringLiteral("--dry-run"));
    const bool noHeading = cli::takeFlag(args, QStringLiteral("--no-heading"));
    const bool keepPosted = cli::takeFlag(args, QStringLiteral("--keep-posted"));
    const bool yes = cli::takeFlag(args, QStringLiteral("--yes"));
    for (const QString &a : args)
        if (a.startsWith(QStringLiteral("--")))
            return cli::fail(QStringLiteral("import: unknown option %1").arg(a));
    if (args.size() != 1)
        return cli::fail(args.isEmpty() ? QStringLiteral("import: FILE expected; usage: %1").arg(QString::fromUtf8(kImportUsage))
                                        : QStringLiteral("import: unexpected argument %1").arg(args.at(1)));
    if (!formatName || !classText)
        return cli::fail(QStringLiteral("import: --format and --class are required"));
    const auto k = cli::toInt(*classText);
    if (!k || *k < 0 || *k >= BuiltInMailClassCount)
        return cli::fail(QStringLiteral("import: --class must be a class number from 0 to %1: %2")
                             .arg(BuiltInMailClassCount - 1)
                             .arg(*classText));
    QDate date = QDate::currentDate();
    if (dateText) {
        date = cli::toDate(*dateText).value_or(QDate());
        if (!date.isValid())
            return cli::fail(QStringLiteral("import: --date must be YYYY-MM-DD: %1").arg(*dateText));
    }
    int sheet = 0;
    if (sheetText) {
        const auto s = cli::toInt(*sheetText);
        if (!s || *s < 1)
            return cli::fail(QStringLiteral("import: --sheet must be 1 or more: %1").arg(*sheetText));
        sheet = *s - 1;
    }
    where.requireExisting();

    ConsolePrompt prompt(yes);
    Dm dm(prompt);
    openDm(dm, where);
    const QString senderNo = sender.value_or(dm.CurrentSenderNo());
    if (dm.cdsSender.find(QStringLiteral("使用單位編號"), {senderNo}, 0) < 0)
        return cli::fail(QStringLiteral("找不到寄件人：%1").arg(senderNo));
    dm.cdsSender.locate(QStringLiteral("使用單位編號"), {senderNo}, 0);
    const auto format = findFormat(dm.cds資料匯入格式, *formatName);
    if (!format)
        return cli::fail(QStringLiteral("找不到匯入格式：%1（veldrin-cli import formats 列出所有格式）").arg(*formatName));
    dm.PostingDate = date;
    makeClassCurrent(dm, *k);

    ImportSession session(dm, prompt);
    const ReadResult read = session.open(args.first(), {!noHeading, sheet});
    if (!read.ok)
        return cli::fail(read.error.isEmpty() ? QStringLiteral("讀入已停止") : read.error.simplified());
    if (!read.note.isEmpty())
        err(read.note);
    const ConvertResult converted = session.convert(*format, {*k, date, senderNo});
    if (!converted.ok)
        return cli::fail(converted.error.isEmpty() ? QStringLiteral("轉換已停止") : converted.error.simplified());
    if (keepPosted)
        session.importPostedOrders = true;
    if (!session.skipPostedOrders())
        return cli::fail(QStringLiteral("匯入已取消"));
    session.useDatabaseLookup();
    session.prepare();
    session.dropWrongRows();
    const QVector<RowIssue> refused = session.droppedRows();
    listIssues(refused);

    const int read_ = session.raw().rowCount();
    const int ready = dm.cds資料匯入暫存檔.recordCount();
    if (dryRun) {
        cli::out(QStringLiteral("read=%1 rows=%2 merged=%3 refused=%4 saved=0 (dry run)")
                     .arg(read_)
                     .arg(ready)
                     .arg(converted.merged)
                     .arg(refused.size()));
        return refused.isEmpty() ? 0 : 1;
    }
    if (ready == 0) {
        cli::out(QStringLiteral("read=%1 rows=0 merged=%2 refused=%3 saved=0").arg(read_).arg(converted.merged).arg(refused.size()));
        return cli::fail(QStringLiteral("沒有可儲存的資料"));
    }
    const SaveResult saved = session.save();
    listIssues(saved.notes);
    if (!saved.saved)
        return 2; // the message is already on stderr
    cli::out(QStringLiteral("read=%1 rows=%2 merged=%3 refused=%4 saved=%5 postings=%6 contents=%7")
                 .arg(read_)
                 .arg(ready)
                 .arg(converted.merged)
                 .arg(refused.size())
                 .arg(saved.rows)
                 .arg(saved.postings)
                 .arg(saved.contents));
    return refused.isEmpty() ? 0 : 1;
}

int runFormats(const QStringList &all)
{
    QStringList args = all;
    const cli::MainDatabase where = cli::mainDatabase(args);
    if (!args.isEmpty())
        return cli::fail(QStringLiteral("import formats: unexpected argument %1").arg(args.first()));
    // read-only: a folder the user may not write to still lists
    Database db = where.open(true);
    const QStringList have = db.columns(QStringLiteral("資料匯入格式"));
    QSqlQuery q = db.query(QStringLiteral("select * from 資料匯入格式 order by 格式名稱"));
    while (q.next()) {
        QStringList parts{q.value(QStringLiteral("格式名稱")).toString()};
        const QString merge = q.value(QStringLiteral("併檔欄位")).toString();
        if (!merge.isEmpty())
            parts << QStringLiteral("併檔欄位=%1").arg(merge);
        for (const QString &field : formatFields()) {
            if (!have.contains(field))
                continue;
            const QVariant v = q.value(field);
            if (!v.isNull() && v.toInt() >= 0)
                parts << QStringLiteral("%1=%2").arg(field).arg(v.toInt());
        }
        cli::out(parts.join(u'\t'));
    }
    return 0;
}

int runFormatSet(const QStringList &all)
{
    QStringList args = all;
    const cli::MainDatabase where = cli::mainDatabase(args);
    QVector<QPair<QString, int>> columns;
    for (const QString &c : cli::takeRepeated(args, QStringLiteral("--column"))) {
        const qsizetype eq = c.indexOf(u'=');
        const auto n = eq > 0 ? cli::toInt(c.mid(eq + 1)) : std::nullopt;
        if (!n)
            return cli::fail(QStringLiteral("import format-set: --column wants FIELD=N: %1").arg(c));
        columns.push_back({c.left(eq).trimmed(), *n});
    }
    for (const QString &a : args)
        if (a.startsWith(QStringLiteral("--")))
            return cli::fail(QStringLiteral("import format-set: unknown option %1").arg(a));
    if (args.size() != 1)
        return cli::fail(args.isEmpty() ? QStringLiteral("import format-set: NAME expected")
                                        : QStringLiteral("import format-set: unexpected argument %1").arg(args.at(1)));
    if (columns.isEmpty())
        return cli::fail(QStringLiteral("import format-set: at least one --column FIELD=N"));
    where.requireExisting();
    ConsolePrompt prompt(true);
    Dm dm(prompt);
    where.setUp(dm);
    installRecordRules(dm);
    dm.EditRight = 1;
    dm.cds資料匯入格式.open(dm.db());
    QString error;
    if (!setFormatColumns(dm, args.first(), columns, &error))
        return cli::fail(error);
    const auto f = findFormat(dm.cds資料匯入格式, args.first().trimmed());
    QStringList parts{args.first().trimmed()};
    for (int i = 0; f && i < kFormatFieldCount; ++i)
        if (f->columns[i] >= 0)
            parts << QStringLiteral("%1=%2").arg(formatFields()[i]).arg(f->columns[i]);
    cli::out(parts.join(u'\t'));
    return 0;
}

cli::Command importCommand("import", kImportUsage, runImport);
cli::Command formatsCommand("import", "formats", kFormatsUsage, runFormats);
cli::Command formatSetCommand("import", "format-set", kFormatSetUsage, runFormatSet);

} // namespace
