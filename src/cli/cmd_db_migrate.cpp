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

// Copies the main database of a folder onto a PostgreSQL server and reports the rows copied for
// each table. runMigrate checks the arguments, opens the source, then the target, and leaves the
// copying to migrateToServer. A refusal comes back as an exception whose reason decides whether
// --force is suggested.
const char *kUsage =
    "db migrate --from FOLDER --to CONN [--force]\n"
    "    copies FOLDER's Veldrin.db onto the PostgreSQL server CONN in one transaction (schema made when\n"
    "    missing; FOLDER at this program's schema version; Zip33.db and 報表暫存檔.db stay local); a server\n"
    "    holding data is refused, --force empties its tables in the same transaction and replaces their rows";

// The options may stand in any order, since each is taken out by name; expectNoMore then deals
// with whatever is left over.
int runMigrate(const QStringList &argsIn)
{
    QStringList args = argsIn;
    const auto from = cli::takeText(args, QStringLiteral("--from"));
    const auto to = cli::takeText(args, QStringLiteral("--to"));
    const bool force = cli::takeFlag(args, QStringLiteral("--force"));
    cli::expectNoMore(args);
    // The usage text has several lines; section keeps the first, so the error stays short.
    if (!from || !to)
        return cli::fail(QStringLiteral("usage: %1").arg(QString::fromUtf8(kUsage).section(u'\n', 0, 0)));
    if (!QFileInfo(*from).isDir())
        return cli::fail(QStringLiteral("no such folder: %1").arg(*from));
    const QString folder = QDir(*from).absolutePath();

    try {
        // The folder first: a refusal there leaves the server untouched.
        const Database source = openMigrationSource(folder);
        const Database target = connectServer(*to, productFolder(false));
        ConsolePrompt prompt;
        prompt.showProgress(true); // per table on stderr; the counts go to stdout below
        MigrateOptions options;
        // Passed on as given: the decision about a server that holds data is made in
        // migrateToServer, not here.
        options.force = force;
        const MigrateResult r = migrateToServer(source, target, options, &prompt);
        if (r.schemaCreated)
            cli::out(QStringLiteral("created schema on %1").arg(target.label()));
        for (const MigratedTable &t : r.tables)
            cli::out(QStringLiteral("%1\t%2").arg(t.table).arg(t.rows));
        // The marks are filled in ascending order, so the chain must keep the order rows, tables,
        // source, target, version.
        cli::out(QStringLiteral("copied %1 rows of %2 tables from %3 to %4 (schema version %5)")
                     .arg(r.totalRows())
                     .arg(r.tables.size())
                     .arg(source.path(), target.label())
                     .arg(r.schemaVersion));
        return 0;
    } catch (const MigrateRefused &e) {
        // This is the one refusal that --force can overcome, so the hint is added to no other.
        if (e.reason() == MigrateRefused::Reason::TargetHoldsData)
            return cli::fail(e.message()
                             + QStringLiteral(" (--force empties these tables and replaces their rows by the folder's, "
                                              "in the same transaction)"));
        return cli::fail(e.message());
    }
}

cli::Command migrateCommand("db", "migrate", kUsage, runMigrate);

} // namespace
