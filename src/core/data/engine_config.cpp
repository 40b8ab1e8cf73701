#include "engine_config.h"

#include "database_files.h"
#include "pg_connection.h"
#include "upgrade.h"

#include "core/common/config_keys.h"
#include "users.h"

namespace veldrin {

namespace {
const QString kSection = QStringLiteral("資料庫");
} // namespace

bool parseEngineName(const QString &text, Engine *engine)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty() || t == QLatin1String("sqlite")) {
        *engine = Engine::SQLite;
        return true;
    }
    if (t == QLatin1String("postgresql") || t == QLatin1String("postgres") || t == QLatin1String("pg")) {
        *engine = Engine::PostgreSQL;
        return true;
    }
    return false;
}

EngineChoice readEngineChoice(const IniFile &ini)
{
    EngineChoice c;
    const QString name = config::DatabaseEngine.read(ini);
    if (!parseEngineName(name, &c.engine))
        throw DbError(QStringLiteral("Config.ini [資料庫] 引擎=%1 無法辨識：請寫 SQLite 或 PostgreSQL").arg(name));
    for (const char *key : {"密碼", "password", "Password"}) {
        if (ini.valueExists(kSection, QString::fromUtf8(key)))
            throw DbError(QStringLiteral("Config.ini 的 [資料庫] 不能存放密碼：請刪除 %1=，把密碼放在 PostgreSQL 的密碼檔（~/.pgpass）"
                                         "或用 veldrin-cli db password 存入本程式只有您能讀取的密碼檔")
                              .arg(QString::fromUtf8(key)));
    }
    if (c.engine == Engine::SQLite)
        return c;
    c.connection = config::DatabaseConnection.read(ini).trimmed();
    if (c.connection.isEmpty()) {
        // the parts, each quoted in libpq's way
        pg::ConnectionInfo info;
        const auto add = [&](const char *keyword, const config::TextKey &key) {
            const QString v = key.read(ini).trimmed();
            if (!v.isEmpty())
                info.options.emplace_back(QString::fromUtf8(keyword), v);
        };
        add("service", config::DatabaseService);
        add("host", config::DatabaseHost);
        add("port", config::DatabasePort);
        add("dbname", config::DatabaseName);
        add("user", config::DatabaseUser);
        if (info.options.empty())
            throw DbError(QStringLiteral("Config.ini [資料庫] 選了 PostgreSQL 卻沒有指定伺服器："
                                         "請寫 服務=（pg_service.conf 的名稱）或 主機=、連接埠=、資料庫名稱=、使用者="));
        c.connection = info.text();
    }
    QString problem;
    if (!pg::parse(c.connection, nullptr, &problem))
        throw DbError(problem);
    return c;
}

bool prepareServerDatabase(const Database &db)
{
    bool created = false;
    db.transaction([&] {
        // Workstations starting together: the first sets up, the others wait and find it done.
        lockSchema(db);
        if (!db.tableExists(QStringLiteral("交寄郵件歷史檔"))) {
            populateMainDatabase(db);
            createBuiltInUsers(db, initialPasswordsFromSettings());
            created = true;
        }
    });
    return created;
}

Database connectServer(const QString &connection, const QString &productFolder, bool readOnly)
{
    PgOptions options;
    options.productFolder = productFolder;
    options.readOnly = readOnly;
    return Database::connect(connection, options);
}

Database connectServerDatabase(const QString &connection, const QString &productFolder, bool readOnly)
{
    Database db = connectServer(connection, productFolder, readOnly);
    if (!readOnly)
        prepareServerDatabase(db);
    return db;
}

Database anotherConnection(const Database &db, const QString &productFolder, bool readOnly)
{
    if (db.isPostgres())
        return connectServer(db.path(), productFolder, readOnly);
    return Database::open(db.path(), readOnly ? Database::Mode::ReadOnly : Database::Mode::ReadWrite);
}

} // namespace veldrin
