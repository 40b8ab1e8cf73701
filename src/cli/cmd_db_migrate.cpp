// veldrin-cli db migrate: an installation's Veldrin.db onto a PostgreSQL server.
#include "cli.h"

#include "core/common/paths.h"
#include "core/common/prompt.h"
#include "core/data/engine_config.h"
#include "core/data/migrate.h"

#include <QDir>
#include <QFileInfo>

using namespace veldrin;

namespace {

// Both connections are opened before anything is copied, and migrateToServer does the whole copy
// in one call. What follows only prints its MigrateResult. The handler catches MigrateRefused
// alone; other exceptions leave it for the caller.
int runMigrate(cli::Args &args)
{
    const QString from = *args.text("from");
    const QString to = *args.text("to");
    // isDir() is false for a missing path and for a plain file, so both end here as a usage error,
    // before any database is opened.
    if (!QFileInfo(from).isDir())
        throw cli::UsageError(QStringLiteral("no such folder: %1").arg(from));
    const QString folder = QDir(from).absolutePath();

    try {
        // The folder first: a refusal there leaves the server untouched.
        const Database source = openMigrationSource(folder);
        const Database target = connectServer(to, productFolder(false));
        ConsolePrompt prompt;
        prompt.showProgress(true); // per table on stderr; the counts go to stdout below
        MigrateOptions options;
        options.force = args.flag("force");
        const MigrateResult r = migrateToServer(source, target, options, &prompt);
        // This line appears only when the run made the schema, so a reader of stdout must not take
        // the first line for a table count. The table lines are a name, a tab and the row count.
        if (r.schemaCreated)
            cli::out(QStringLiteral("created schema on %1").arg(target.label()));
        for (const MigratedTable &t : r.tables)
            cli::out(QStringLiteral("%1\t%2").arg(t.table).arg(t.rows));
        cli::out(QStringLiteral("copied %1 rows of %2 tables from %3 to %4 (schema version %5)")
                     .arg(r.totalRows())
                     .arg(r.tables.size())
                     .arg(source.path(), target.label())
                     .arg(r.schemaVersion));
        return cli::Done;
    } catch (const MigrateRefused &e) {
        // The hint about --force is added for this one reason; other refusals are printed with
        // their own message alone.
        if (e.reason() == MigrateRefused::Reason::TargetHoldsData)
            return cli::fail(e.message() + QStringLiteral("（--force 會在同一個交易中清空這些資料表，換成資料夾中的資料）"));
        return cli::fail(e.message());
    }
}

// There is no .common here: the source and the target come from --from and --to alone. Both are
// Required, which is why runMigrate dereferences them without a test.
const cli::Command migrateCommand{{
    .path = "db migrate",
    .synopsis = "--from FOLDER --to CONN [--force]",
    .summary = "an installation's Veldrin.db copied onto a PostgreSQL server",
    .options = {{"from", "FOLDER", "The database folder whose Veldrin.db is copied (at this program's schema version).",
                 cli::Required},
                {"to", "CONN", "The PostgreSQL server, in libpq's terms (\"service=veldrin\").", cli::Required},
                {"force", nullptr,
                 "Empties the server's tables in the same transaction and replaces their rows by the folder's."}},
    .details = "Copies in one transaction; the schema is made on the server when missing. Zip33.db and\n"
               "報表暫存檔.db stay local. A server that holds data already is refused; --force empties its\n"
               "tables in the same transaction and replaces their rows.",
    .handler = runMigrate,
}};

} // namespace
