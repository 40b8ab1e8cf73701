// veldrin-cli db init | db check
#include "cli.h"

#include "core/common/private_files.h"
#include "core/data/database_check.h"
#include "core/data/database_files.h"
#include "core/data/upgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <cstdio>

using namespace veldrin;

namespace {

void message(const QString &text)
{
    std::fprintf(stderr, "veldrin-cli: %s\n", qUtf8Printable(text));
}

int init(const QString &folder)
{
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

// The tables and their row counts on stdout; every problem on stderr.
int check(const QString &folder)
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
    const auto report = [&](const Database &d, bool main) {
        problems << checkDatabase(d, main);
        QStringList tables;
        try {
            QSqlQuery q = d.query(QStringLiteral("select name from sqlite_master where type = 'table' and name not like 'sqlite_%' order by name"));
            while (q.next())
                tables << q.value(0).toString();
            for (const QString &t : tables) {
                QString quoted = t;
                quoted.replace(u'"', QStringLiteral("\"\""));
                const qint64 n = d.scalar(QStringLiteral("select count(*) from \"%1\"").arg(quoted)).toLongLong();
                cli::out(QStringLiteral("%1\t%2").arg(t).arg(n));
            }
        } catch (const DbError &e) {
            problems << e.message();
        }
    };
    {
        const Database db = Database::open(path, Database::Mode::ReadOnly);
        cli::out(QStringLiteral("schema version\t%1").arg(schemaVersion(db)));
        report(db, true);
    }
    for (const QString &other : {kZipDatabaseFile, kScratchDatabaseFile}) {
        const QString p = QDir(folder).filePath(other);
        if (!QFileInfo::exists(p))
            continue;
        try {
            report(Database::open(p, Database::Mode::ReadOnly), false);
        } catch (const DbError &e) {
            problems << e.message();
        }
    }
    problems.removeDuplicates();
    for (const QString &p : problems)
        message(p);
    return problems.isEmpty() ? 0 : 1;
}

int runDb(const QStringList &argsIn)
{
    QStringList args = argsIn;
    if (args.isEmpty())
        return cli::fail(QStringLiteral("usage: db init|check [--folder DIR]"));
    const QString sub = args.takeFirst();
    if (sub == QLatin1String("init")) {
        const QString folder = QDir(cli::databaseFolderToCreate(args)).absolutePath();
        cli::expectNoMore(args);
        return init(folder);
    }
    if (sub == QLatin1String("check")) {
        const QString folder = QDir(cli::databaseFolder(args)).absolutePath();
        cli::expectNoMore(args);
        return check(folder);
    }
    return cli::fail(QStringLiteral("unknown db command: %1").arg(sub));
}

} // namespace

static cli::Command dbCommand("db", "db init|check [--folder DIR]", runDb);
