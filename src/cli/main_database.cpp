// The main database a command works on: a folder or a PostgreSQL server.
#include "cli.h"

#include "core/common/ini_file.h"
#include "core/common/paths.h"
#include "core/data/data_module.h"
#include "core/data/database.h"
#include "core/data/database_check.h"
#include "core/data/database_files.h"
#include "core/data/engine_config.h"

#include <QDir>
#include <QFileInfo>

namespace veldrin::cli {

MainDatabase mainDatabase(const Args &args, bool toCreate)
{
    const auto connection = args.value("connection");
    const bool folderGiven = args.given("folder");
    if (connection && folderGiven)
        throw UsageError(QStringLiteral("--connection and --folder exclude each other"));
    MainDatabase m;
    // For a server, the folder of the workstation's local files.
    m.folder = toCreate ? args.folderToCreate() : args.folder();
    if (connection) {
        m.server = true;
        m.connection = *connection;
        return m;
    }
    if (folderGiven)
        return m;
    const EngineChoice c = readEngineChoice(IniFile(mainConfigPath()));
    m.server = c.engine == Engine::PostgreSQL;
    m.connection = c.connection;
    return m;
}

QString MainDatabase::absoluteFolder() const
{
    return QDir(folder).absolutePath();
}

namespace {

// A server database that db init has set up holds the posting history.
void requireSchema(const Database &db)
{
    if (!db.tableExists(QStringLiteral("交寄郵件歷史檔")))
        throw DbError(QStringLiteral("%1 沒有資料庫（請先執行 veldrin-cli db init --connection CONN）").arg(db.label()));
}

} // namespace

bool MainDatabase::present() const
{
    // A server counts as present without a connection attempt; requireExisting() is the check that
    // connects. The empty folder is ruled out first because QDir reads an empty path as the
    // current directory.
    return server || (!folder.isEmpty() && QFileInfo::exists(QDir(absoluteFolder()).filePath(kMainDatabaseFile)));
}

void MainDatabase::requireExisting() const
{
    if (server) {
        requireSchema(connectServer(connection, productFolder(false), true));
        return;
    }
    const QString path = QDir(absoluteFolder()).filePath(kMainDatabaseFile);
    if (!QFileInfo::exists(path))
        throw DbError(QStringLiteral("%1 不存在（請先執行 veldrin-cli db init --folder DIR）").arg(path));
}

Database MainDatabase::open(bool readOnly, int busyTimeoutMs) const
{
    if (server) {
        Database db = connectServer(connection, productFolder(false), readOnly);
        requireSchema(db);
        requireKnownSchemaVersion(db);
        return db;
    }
    requireExisting();
    Database db = Database::open(QDir(absoluteFolder()).filePath(kMainDatabaseFile),
                                 readOnly ? Database::Mode::ReadOnly : Database::Mode::ReadWrite, busyTimeoutMs);
    requireKnownSchemaVersion(db);
    return db;
}

void MainDatabase::setUp(Dm &dm) const
{
    requireExisting();
    if (server)
        dm.SetUpDatabaseOn(connection, absoluteFolder());
    else
        dm.SetUpDatabaseIn(absoluteFolder());
}

} // namespace veldrin::cli
