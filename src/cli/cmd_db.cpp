// veldrin-cli db init | db check
#include "cli.h"

#include "core/common/paths.h"
#include "core/data/database_files.h"
#include "core/data/engine_config.h"
#include "core/data/upgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

using namespace veldrin;

namespace {

const char *kUsage = "db init|check [--folder DIR | --connection CONN] [--engine sqlite|postgresql]";

// Every table of the database with its row count.
void report(const Database &d)
{
    for (const QString &t : d.tables()) {
        QString quoted = t;
        quoted.replace(u'"', QStringLiteral("\"\""));
        const qint64 n = d.scalar(QStringLiteral("select count(*) from \"%1\"").arg(quoted)).toLongLong();
        cli::out(QStringLiteral("%1\t%2").arg(t).arg(n));
    }
}

int runDb(const QStringList &argsIn)
{
    QStringList args = argsIn;
    if (args.isEmpty())
        return cli::fail(QStringLiteral("usage: %1").arg(QString::fromUtf8(kUsage)));
    const QString sub = args.takeFirst();
    const auto engineName = cli::takeOption(args, QStringLiteral("--engine"));
    cli::MainDatabase where = cli::mainDatabase(args);
    if (!args.isEmpty())
        return cli::fail(QStringLiteral("unexpected argument: %1").arg(args.first()));
    if (engineName) {
        Engine engine = Engine::SQLite;
        if (!parseEngineName(*engineName, &engine))
            return cli::fail(QStringLiteral("unknown engine: %1 (sqlite or postgresql)").arg(*engineName));
        if (engine == Engine::PostgreSQL && !where.server)
            return cli::fail(QStringLiteral("--engine postgresql needs --connection CONN (or [資料庫] in Config.ini)"));
        if (engine == Engine::SQLite && where.server)
            where.server = false; // --engine sqlite: the folder, whatever Config.ini says
    }
    const QString folder = QDir(where.folder).absolutePath();

    if (sub == QLatin1String("init")) {
        if (where.server) {
            // The schema on the server, then the workstation's local files.
            PgOptions options;
            options.productFolder = productFolder(false);
            const Database db = Database::connect(where.connection, options);
            for (const QString &line : createMissingDatabaseFiles(folder, false))
                cli::out(line);
            if (prepareServerDatabase(db))
                cli::out(QStringLiteral("created schema on %1").arg(db.label()));
            const UpgradeResult r = upgradeDatabase(db, nullptr);
            for (const QString &f : r.failures)
                cli::out(f);
            cli::out(QStringLiteral("upgraded %1 to schema version %2").arg(db.label()).arg(r.schemaVersion));
            return r.ok() ? 0 : 1;
        }
        const QStringList created = createMissingDatabaseFiles(folder);
        for (const QString &line : created)
            cli::out(line);
        Database db = Database::open(QDir(folder).filePath(kMainDatabaseFile));
        const UpgradeResult r = upgradeDatabase(db, nullptr);
        for (const QString &f : r.failures)
            cli::out(f);
        cli::out(QStringLiteral("upgraded %1 to schema version %2")
                     .arg(QDir(folder).filePath(kMainDatabaseFile))
                     .arg(r.schemaVersion));
        return r.ok() ? 0 : 1;
    }
    if (sub == QLatin1String("check")) {
        if (where.server) {
            PgOptions options;
            options.productFolder = productFolder(false);
            options.readOnly = true;
            const Database db = Database::connect(where.connection, options);
            cli::out(QStringLiteral("schema version\t%1").arg(schemaVersion(db)));
            report(db);
        } else {
            const QString path = QDir(folder).filePath(kMainDatabaseFile);
            Database db = Database::open(path, Database::Mode::ReadOnly);
            cli::out(QStringLiteral("schema version\t%1").arg(schemaVersion(db)));
            report(db);
        }
        for (const QString &other : {kZipDatabaseFile, kScratchDatabaseFile}) {
            const QString p = QDir(folder).filePath(other);
            if (QFileInfo::exists(p))
                report(Database::open(p, Database::Mode::ReadOnly));
        }
        return 0;
    }
    return cli::fail(QStringLiteral("unknown db command: %1").arg(sub));
}

cli::Command dbCommand("db", kUsage, runDb);

} // namespace
