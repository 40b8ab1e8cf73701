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

const char *kUsage = "db init|check [--folder DIR | --connection CONN] [--engine sqlite|postgresql]";

void message(const QString &text)
{
    std::fprintf(stderr, "veldrin-cli: %s\n", qUtf8Printable(text));
}

// Every table of the database with its row count on stdout.
void report(const Database &d)
{
    for (const QString &t : d.tables()) {
        QString quoted = t;
        quoted.replace(u'"', QStringLiteral("\"\""));
        const qint64 n = d.scalar(QStringLiteral("select count(*) from \"%1\"").arg(quoted)).toLongLong();
        cli::out(QStringLiteral("%1\t%2").arg(t).arg(n));
    }
}

int initFolder(const QString &folder)
{
    if (const QString why = databaseFolderProblem(folder); !why.isEmpty())
        return cli::fail(why);
    for (const QString &name : removeStaleBuildFiles(folder))
        message(QStringLiteral("removed the leftover %1 of an interrupted build").arg(name));
    const QString path = QDir(folder).filePath(kMainDatabaseFile);
    const MainDatabaseState state = inspectMainDatabase(path);
    using Kind = MainDatabaseState::Kind;
    if (state.kind == Kind::Empty || state.kind == Kind::Incomplete) {
        if (!removeIfRebuildable(path, state))
            return cli::fail(state.message
                             + (state.holdsData ? QStringLiteral("；檔案含有資料，未重建（請先移走或備份此檔）")
                                                : QStringLiteral("；無法移除此檔")));
        message(state.message + QStringLiteral("；檔案不含資料，重新建立"));
    } else if (state.kind == Kind::NotDatabase) {
        return cli::fail(state.message);
    } else if (state.kind == Kind::Usable) {
        requireKnownSchemaVersion(Database::open(path, Database::Mode::ReadOnly));
    }
    const QStringList created = createMissingDatabaseFiles(folder);
    for (const QString &line : created)
        cli::out(line);
    tightenDatabaseFiles(folder);
    Database db = Database::open(path);
    const UpgradeResult r = upgradeDatabase(db, nullptr);
    for (const QString &f : r.failures)
        message(f);
    cli::out(QStringLiteral("upgraded %1 to schema version %2").arg(path).arg(r.schemaVersion));
    return r.ok() ? 0 : 1;
}

// The schema on the server, then the workstation's local files.
int initServer(const QString &connection, const QString &folder)
{
    const Database db = connectServer(connection, productFolder(false));
    for (const QString &line : createMissingDatabaseFiles(folder, false))
        cli::out(line);
    tightenDatabaseFiles(folder);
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
        if (!QFileInfo::exists(p))
            continue;
        try {
            const Database d = Database::open(p, Database::Mode::ReadOnly);
            problems << checkDatabase(d, kind);
            report(d);
        } catch (const DbError &e) {
            problems << e.message();
        }
    }
}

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
    const MainDatabaseState state = inspectMainDatabase(path);
    using Kind = MainDatabaseState::Kind;
    if (state.kind == Kind::Missing)
        return cli::fail(QStringLiteral("no database at %1 (run: veldrin-cli db init --folder DIR)").arg(path));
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
        problems << e.message();
    }
    checkLocalFiles(folder, problems);
    return finish(problems);
}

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

int runDb(const QStringList &argsIn)
{
    QStringList args = argsIn;
    if (args.isEmpty())
        return cli::fail(QStringLiteral("usage: %1").arg(QString::fromUtf8(kUsage)));
    const QString sub = args.takeFirst();
    if (sub != QLatin1String("init") && sub != QLatin1String("check"))
        return cli::fail(QStringLiteral("unknown db command: %1").arg(sub));
    const auto engineName = cli::takeOption(args, QStringLiteral("--engine"));
    cli::MainDatabase where = cli::mainDatabase(args, sub == QLatin1String("init"));
    cli::expectNoMore(args);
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
    if (sub == QLatin1String("init"))
        return where.server ? initServer(where.connection, folder) : initFolder(folder);
    return where.server ? checkServer(where.connection, folder) : checkFolder(folder);
}

cli::Command dbCommand("db", kUsage, runDb);

} // namespace
