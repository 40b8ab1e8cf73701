// veldrin-cli db backup --out DIR [--folder DIR]
// veldrin-cli db restore ARCHIVE.zip --yes [--folder DIR]
// A restore without --yes checks the archive, says what it would replace and
// stops with a non-zero status.
#include "cli.h"

#include "core/common/prompt.h"
#include "core/shell/backup_archive.h"

#include <QDir>

using namespace veldrin;

namespace {

// Backup and restore copy the files of a database folder: a main database on
// a server is not among them, and a copy without it must not pass for a backup.
QString folderOf(QStringList &args)
{
    const cli::MainDatabase where = cli::mainDatabase(args);
    if (where.server)
        throw cli::UsageError(QStringLiteral("the main database is on a PostgreSQL server: back it up with the server's own "
                                             "tools (pg_dump); db backup and db restore work on a database folder (--folder DIR)"));
    return where.absoluteFolder();
}

int runBackup(const QStringList &argsIn)
{
    QStringList args = argsIn;
    const auto out = cli::takeOption(args, QStringLiteral("--out"));
    const QString folder = folderOf(args);
    cli::takeFlag(args, QStringLiteral("--yes")); // a backup asks nothing
    if (!args.isEmpty())
        return cli::fail(QStringLiteral("unexpected argument: %1").arg(args.first()));
    if (!out || out->trimmed().isEmpty())
        return cli::fail(QStringLiteral("db backup needs --out DIR"));
    ConsolePrompt prompt(true);
    try {
        const auto done = writeBackup(folder, *out, prompt);
        if (!done)
            return cli::fail(QStringLiteral("backup stopped"));
        cli::out(done->archive);
        return 0;
    } catch (const BackupError &e) {
        return cli::fail(e.message());
    }
}

int runRestore(const QStringList &argsIn)
{
    QStringList args = argsIn;
    const bool yes = cli::takeFlag(args, QStringLiteral("--yes"));
    const QString folder = folderOf(args);
    if (args.size() != 1)
        return cli::fail(args.isEmpty() ? QStringLiteral("db restore needs ARCHIVE.zip")
                                        : QStringLiteral("unexpected argument: %1").arg(args.at(1)));
    const QString archive = args.first();
    if (archive.startsWith(u'-'))
        return cli::fail(QStringLiteral("unknown option: %1").arg(archive));
    ConsolePrompt prompt(yes);
    try {
        const RestoreResult r = restoreBackup(QDir(archive).absolutePath(), folder, prompt, {});
        if (!r.restored)
            return cli::fail(QStringLiteral("nothing restored: add --yes to replace the files named above"));
        cli::out(QStringLiteral("restored %1 into %2").arg(QDir(archive).absolutePath(), folder));
        for (const QString &name : r.replaced)
            cli::out(QStringLiteral("replaced\t%1").arg(name));
        for (const QString &name : r.added)
            cli::out(QStringLiteral("added\t%1").arg(name));
        for (const QString &name : r.skipped)
            cli::out(QStringLiteral("skipped\t%1").arg(name));
        cli::out(QStringLiteral("kept\t%1").arg(r.safetyCopy));
        return 0;
    } catch (const BackupError &e) {
        return cli::fail(e.message());
    }
}

} // namespace

static cli::Command backupCommand("db", "backup", "db backup --out DIR [--folder DIR]", runBackup);
static cli::Command restoreCommand("db", "restore", "db restore ARCHIVE.zip --yes [--folder DIR]", runRestore);
