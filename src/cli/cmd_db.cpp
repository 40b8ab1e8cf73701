// veldrin-cli db init | db check
#include "cli.h"

#include "core/common/paths.h"
#include "core/common/private_files.h"
#include "core/data/database_check.h"
#include "core/data/database_files.h"
#include "core/data/engine_config.h"
#include "core/data/upgrade.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

using namespace veldrin;

namespace {

// Unlike cli::fail this returns no exit code: the work goes on, and the caller decides the status
// at the end.
void message(const QString &text)
{
    std::fprintf(stderr, "veldrin-cli: %s\n", qUtf8Printable(text));
}

// Every table of the database with its row count on stdout.
void report(const Database &d)
{
    for (const QString &t : d.tables())
        cli::out(QStringLiteral("%1\t%2").arg(t).arg(rowCount(d, t)));
}

// Can be run again on a folder already set up: a usable main database is kept and only upgraded.
// The order matters: clear leftovers, judge the main file, remove it if it may be rebuilt, create
// what is missing, then upgrade.
int initFolder(const QString &folder)
{
    if (const QString why = databaseFolderProblem(folder); !why.isEmpty())
        return cli::fail(why);
    for (const QString &name : removeStaleBuildFiles(folder))
        message(QStringLiteral("已移除中斷建立時留下的 %1").arg(name));
    const QString path = QDir(folder).filePath(kMainDatabaseFile);
    // A missing file matches none of the branches below and goes straight on to be created.
    const MainDatabaseState state = inspectMainDatabase(path);
    using Kind = MainDatabaseState::Kind;
    if (state.kind == Kind::Empty || state.kind == Kind::Incomplete) {
        // The old file has to be gone before createMissingDatabaseFiles runs, since that makes
        // only what is missing. On failure holdsData picks the wording: data inside, or a file
        // that could not be removed.
        if (!removeIfRebuildable(path, state))
            return cli::fail(state.message
                             + (state.holdsData ? QStringLiteral("；檔案含有資料，未重建（請先移走或備份此檔）")
                                                : QStringLiteral("；無法移除此檔")));
        message(state.message + QStringLiteral("；檔案不含資料，重新建立"));
    } else if (state.kind == Kind::NotDatabase) {
        return cli::fail(state.message);
    } else if (state.kind == Kind::Usable) {
        // Looks at the schema version through a read-only connection before other files are
        // created or the database is opened for writing. No result is used, so a refusal can only
        // arrive as an exception.
        requireKnownSchemaVersion(Database::open(path, Database::Mode::ReadOnly));
    }
    const QStringList created = createMissingDatabaseFiles(folder);
    for (const QString &line : created)
        cli::out(line);
    // Comes after the creation so that files made just now are covered too.
    tightenDatabaseFiles(folder);
    Database db = Database::open(path);
    // Runs for a new database as well as an old one. Failures are collected, not thrown, so each
    // is printed before the exit status is chosen.
    const UpgradeResult r = upgradeDatabase(db, nullptr);
    for (const QString &f : r.failures)
        message(f);
    cli::out(QStringLiteral("upgraded %1 to schema version %2").arg(path).arg(r.schemaVersion));
    return r.ok() ? 0 : 1;
}

// The schema on the server, then the workstation's local files.
int initServer(const QString &connection, const QString &folder)
{
    // Connecting comes first, so an exception from it leaves before any local file is created. The
    // local files are then made before the schema is prepared.
    const Database db = connectServer(connection, productFolder(false));
    for (const QString &line : createMissingDatabaseFiles(folder, false))
        cli::out(line);
    tightenDatabaseFiles(folder);
    // True is reported as a newly created schema; the upgrade below runs in either case.
    if (prepareServerDatabase(db))
        cli::out(QStringLiteral("created schema on %1").arg(db.label()));
    const UpgradeResult r = upgradeDatabase(db, nullptr);
    for (const QString &f : r.failures)
        message(f);
    cli::out(QStringLiteral("upgraded %1 to schema version %2").arg(db.label()).arg(r.schemaVersion));
    return r.ok() ? 0 : 1;
}

// The local files beside the main database: their checks and row counts.
void checkLocalFiles(const QString &folder, QStringList &problems)
{
    for (const auto &[other, kind] : {std::pair(kZipDatabaseFile, DatabaseFile::Zip), std::pair(kScratchDatabaseFile, DatabaseFile::Scratch)}) {
        const QString p = QDir(folder).filePath(other);
        // A local file that does not exist is passed over and not counted as a problem.
        if (!QFileInfo::exists(p))
            continue;
        // The try block covers one file at a time, so an error in the first does not keep the
        // second from being checked.
        try {
            const Database d = Database::open(p, Database::Mode::ReadOnly);
            problems << checkDatabase(d, kind);
            report(d);
        } catch (const DbError &e) {
            problems << e.message();
        }
    }
}

// Takes its own copy of the list, so removing duplicates leaves the caller's alone. Three entries
// of which two are equal print two lines and give 1; an empty list prints nothing and gives 0.
int finish(QStringList problems)
{
    problems.removeDuplicates();
    for (const QString &p : problems)
        message(p);
    return problems.isEmpty() ? 0 : 1;
}

// The tables and their row counts on stdout; every problem on stderr.
int checkFolder(const QString &folder)
{
    const QString path = QDir(folder).filePath(kMainDatabaseFile);
    // Missing, empty and non-database files end the check at once, before the local files are
    // looked at. An incomplete one is still opened, to report as much as can be read.
    const MainDatabaseState state = inspectMainDatabase(path);
    using Kind = MainDatabaseState::Kind;
    if (state.kind == Kind::Missing)
        return cli::fail(QStringLiteral("%1 不存在（請先執行 veldrin-cli db init --folder DIR）").arg(path));
    if (state.kind == Kind::Empty || state.kind == Kind::NotDatabase)
        return cli::fail(state.message);

    QStringList problems;
    if (state.kind == Kind::Incomplete)
        problems << state.message;
    try {
        const Database db = Database::open(path, Database::Mode::ReadOnly);
        cli::out(QStringLiteral("schema version\t%1").arg(schemaVersion(db)));
        problems << checkDatabase(db, DatabaseFile::Main);
        report(db);
    } catch (const DbError &e) {
        // The error joins the list instead of ending the command, so the local files are still
        // checked. Lines already printed for the main database stay on stdout.
        problems << e.message();
    }
    checkLocalFiles(folder, problems);
    return finish(problems);
}

// A DbError from the server is not caught here, unlike in checkFolder, so it ends the check before
// the local files are reached.
int checkServer(const QString &connection, const QString &folder)
{
    QStringList problems;
    const Database db = connectServer(connection, productFolder(false), true);
    cli::out(QStringLiteral("schema version\t%1").arg(schemaVersion(db)));
    problems << checkDatabase(db, DatabaseFile::Main);
    report(db);
    checkLocalFiles(folder, problems);
    return finish(problems);
}

// The database to work on: --engine sqlite takes the folder whatever
// Config.ini says; postgresql needs the server.
cli::MainDatabase chosen(const cli::Args &args, bool toCreate)
{
    const auto engineName = args.value("engine");
    // Folder and connection are settled first from the options and Config.ini; --engine then only
    // confirms or overrides that choice.
    cli::MainDatabase where = cli::mainDatabase(args, toCreate);
    if (engineName) {
        Engine engine = Engine::SQLite;
        if (!parseEngineName(*engineName, &engine))
            throw cli::UsageError(QStringLiteral("unknown engine: %1 (sqlite or postgresql)").arg(*engineName));
        if (engine == Engine::PostgreSQL && !where.server)
            throw cli::UsageError(QStringLiteral("--engine postgresql needs --connection CONN (or [資料庫] in Config.ini)"));
        // Clearing the flag is enough, although the connection text stays: both callers look at
        // server first. With a server in Config.ini and --engine sqlite, the command works on the
        // folder.
        if (engine == Engine::SQLite && where.server)
            where.server = false;
    }
    where.folder = QDir(where.folder).absolutePath();
    return where;
}

// Passing true lets --folder name a folder that does not exist yet.
int runInit(cli::Args &args)
{
    const cli::MainDatabase where = chosen(args, true);
    return where.server ? initServer(where.connection, where.folder) : initFolder(where.folder);
}

// Passing false requires an existing folder, as a check must not make one.
int runCheck(cli::Args &args)
{
    const cli::MainDatabase where = chosen(args, false);
    return where.server ? checkServer(where.connection, where.folder) : checkFolder(where.folder);
}

// Shared by both commands, so init and check accept the same engine names.
const cli::Option kEngine{"engine", "sqlite|postgresql",
                          "The engine of the main database, whatever Config.ini says (postgresql needs --connection)."};

const cli::Command init{{
    .path = "db init",
    .synopsis = "[--engine sqlite|postgresql]",
    .summary = "creates the databases, or brings them to this program's schema",
    .options = {kEngine},
    .common = cli::DatabaseOptions,
    .details = "Creates the folder's Veldrin.db, Zip33.db and 報表暫存檔.db where missing (or the schema on the\n"
               "server) and upgrades the main database to this program's schema version. A 0-byte or half-made\n"
               "Veldrin.db is made again only when it holds no data.",
    .handler = runInit,
}};
const cli::Command check{{
    .path = "db check",
    .synopsis = "[--engine sqlite|postgresql]",
    .summary = "checks the databases against the schema and counts their rows",
    .options = {kEngine},
    .common = cli::DatabaseOptions,
    .details = "Prints the schema version and every table with its row count; every problem found (a missing\n"
               "table, column, index, trigger or view, a damaged file) goes to standard error, with exit status 1.",
    .handler = runCheck,
}};

} // namespace
