// veldrin-cli db init | db check
#include "cli.h"

#include "core/data/database_files.h"
#include "core/data/upgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

using namespace veldrin;

static int runDb(const QStringList &argsIn)
{
    QStringList args = argsIn;
    if (args.isEmpty())
        return cli::fail(QStringLiteral("usage: db init|check [--folder DIR]"));
    const QString sub = args.takeFirst();
    const QString folder = QDir(cli::databaseFolder(args)).absolutePath();
    if (!args.isEmpty())
        return cli::fail(QStringLiteral("unexpected argument: %1").arg(args.first()));

    if (sub == QLatin1String("init")) {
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
        const QString path = QDir(folder).filePath(kMainDatabaseFile);
        Database db = Database::open(path, Database::Mode::ReadOnly);
        cli::out(QStringLiteral("schema version\t%1").arg(schemaVersion(db)));
        const auto report = [](const Database &d) {
            QStringList tables;
            QSqlQuery q = d.query(QStringLiteral("select name from sqlite_master where type = 'table' and name not like 'sqlite_%' order by name"));
            while (q.next())
                tables << q.value(0).toString();
            for (const QString &t : tables) {
                QString quoted = t;
                quoted.replace(u'"', QStringLiteral("\"\""));
                const qint64 n = d.scalar(QStringLiteral("select count(*) from \"%1\"").arg(quoted)).toLongLong();
                cli::out(QStringLiteral("%1\t%2").arg(t).arg(n));
            }
        };
        report(db);
        for (const QString &other : {kZipDatabaseFile, kScratchDatabaseFile}) {
            const QString p = QDir(folder).filePath(other);
            if (QFileInfo::exists(p))
                report(Database::open(p, Database::Mode::ReadOnly));
        }
        return 0;
    }
    return cli::fail(QStringLiteral("unknown db command: %1").arg(sub));
}

static cli::Command dbCommand("db", "db init|check [--folder DIR]", runDb);
