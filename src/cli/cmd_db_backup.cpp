// veldrin-cli db backup --out DIR [--folder DIR]
// veldrin-cli db restore ARCHIVE.zip [--folder DIR] [--yes]
// A restore checks the archive, says what it would replace and asks.
#include "cli.h"

#include "core/common/prompt.h"
#include "core/shell/backup_archive.h"

#include <QDir>

using namespace veldrin;

namespace {

// Backup and restore copy the files of a database folder: a main database on
// a server is not among them, and a copy without it must not pass for a backup.
QString folderOf(const cli::Args &args)
{
    const cli::MainDatabase where = cli::mainDatabase(args);
    if (where.server)
        throw cli::UsageError(QStringLiteral("the main database is on a PostgreSQL server: back it up with the server's own "
                                             "tools (pg_dump); db backup and db restore work on a database folder (--folder DIR)"));
    return where.absoluteFolder();
}

int runBackup(cli::Args &args)
{
    const QString out = *args.text("out");
    const QString folder = folderOf(args);
    ConsolePrompt prompt(true); // a backup asks nothing
    try {
        const auto done = writeBackup(folder, out, prompt);
        if (!done)
            return cli::fail(QStringLiteral("備份已停止"));
        cli::out(done->archive);
        return cli::Done;
    } catch (const BackupError &e) {
        return cli::fail(e.message());
    }
}

int runRestore(cli::Args &args)
{
    const QString folder = folderOf(args);
    const QString archive = args.operand(0);
    ConsolePrompt prompt;
    try {
        const RestoreResult r = restoreBackup(QDir(archive).absolutePath(), folder, prompt, {});
        if (!r.restored)
            return cli::fail(QStringLiteral("沒有還原任何檔案"));
        cli::out(QStringLiteral("restored %1 into %2").arg(QDir(archive).absolutePath(), folder));
        for (const QString &name : r.replaced)
            cli::out(QStringLiteral("replaced\t%1").arg(name));
        for (const QString &name : r.added)
            cli::out(QStringLiteral("added\t%1").arg(name));
        for (const QString &name : r.skipped)
            cli::out(QStringLiteral("skipped\t%1").arg(name));
        cli::out(QStringLiteral("kept\t%1").arg(r.safetyCopy));
        return cli::Done;
    } catch (const BackupError &e) {
        return cli::fail(e.message());
    }
}

const cli::Command backupCommand{{
    .path = "db backup",
    .synopsis = "--out DIR",
    .summary = "the database folder as a ZIP archive (Veldrin103_<time>.zip) in DIR",
    .options = {{"out", "DIR", "The folder the archive is written into.", cli::Required}},
    .common = cli::DatabaseOptions,
    .details = "Prints the archive's path. A main database on a PostgreSQL server is backed up with the\n"
               "server's own tools (pg_dump).",
    .handler = runBackup,
}};
const cli::Command restoreCommand{{
    .path = "db restore",
    .synopsis = "ARCHIVE.zip",
    .summary = "the databases of a backup archive back into the database folder",
    .operands = {{"ARCHIVE.zip", "A backup archive made by db backup or the desktop program."}},
    .common = cli::DatabaseOptions | cli::Asks,
    .details = "Checks the archive first and says which files it would replace, then asks. The files replaced\n"
               "are kept as a safety copy (printed as \"kept\").",
    .handler = runRestore,
}};

} // namespace
