#include "database_location.h"

#include "backup.h"

#include "core/common/config_keys.h"
#include "core/common/paths.h"
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/database_check.h"
#include "core/data/database_files.h"

#include <QDir>
#include <QFileInfo>

namespace veldrin {

DatabaseLocationSession::DatabaseLocationSession(Dm &dm, LocationContext context) : m_dm(dm), m_context(context)
{
    const QString path = config::DatabasePath.read(dm.MainConfig);
    m_folder = QDir::toNativeSeparators(path.isEmpty() ? (dm.DatabaseFolder.isEmpty() ? defaultDatabaseFolder() : dm.DatabaseFolder)
                                                       : QFileInfo(path).absolutePath());
}

bool DatabaseLocationSession::browse()
{
    const auto chosen = m_dm.prompt().folder(QStringLiteral("選擇Veldrin.db的路徑"), m_folder);
    if (!chosen || chosen->isEmpty())
        return false;
    m_folder = QDir::toNativeSeparators(*chosen);
    return true;
}

bool DatabaseLocationSession::apply()
{
    if (m_context == LocationContext::Menu && !mayChangeDatabase(m_dm))
        return false;
    Prompt &prompt = m_dm.prompt();
    const QString typed = m_folder.trimmed();
    if (typed.isEmpty())
        return true;
    QString folder = QDir::cleanPath(QDir(QDir::fromNativeSeparators(typed)).absolutePath());
    const QFileInfo given(folder);
    if (given.isFile()) {
        if (given.fileName() != kMainDatabaseFile) {
            prompt.error(QStringLiteral("請選擇 %1 所在的資料夾").arg(kMainDatabaseFile));
            return false;
        }
        folder = given.absolutePath();
    }
    if (const QString why = databaseFolderProblem(folder); !why.isEmpty()) {
        prompt.error(why);
        return false;
    }
    const QString main = QDir(folder).filePath(kMainDatabaseFile);
    if (!QFileInfo::exists(main)) {
        if (!prompt.confirm(QStringLiteral("%1 找不到資料庫，要在這個資料夾建立新的資料庫嗎?").arg(QDir::toNativeSeparators(folder))))
            return false;
        try {
            createMissingDatabaseFiles(folder);
        } catch (const DbError &e) {
            prompt.error(e.message());
            return false;
        }
    } else {
        try {
            const Database db = Database::open(main, Database::Mode::ReadOnly);
            for (const QString &table : {QStringLiteral("密碼檔"), QStringLiteral("交寄郵件歷史檔")})
                if (!db.tableExists(table))
                    throw DbError(QStringLiteral("%1 不是本系統的資料庫").arg(QDir::toNativeSeparators(main)));
            requireKnownSchemaVersion(db);
        } catch (const DbError &e) {
            prompt.error(QStringLiteral("無法使用這個資料庫：%1").arg(e.message()));
            return false;
        }
    }

    if (m_context == LocationContext::StartUp) {
        config::DatabasePath.write(m_dm.MainConfig, main);
        return true;
    }
    // Rows not yet written belong to the old file.
    for (Dataset *ds : m_dm.businessDatasets())
        if (!m_dm.SaveChanges(*ds))
            return false;
    config::DatabasePath.write(m_dm.MainConfig, main);
    try {
        m_dm.ReconnectDatabase();
    } catch (const std::exception &e) {
        const QString why = dynamic_cast<const DbError *>(&e) ? static_cast<const DbError &>(e).message() : QString::fromUtf8(e.what());
        prompt.error(QStringLiteral("無法開啟新的資料庫，仍使用原來的資料庫。\n%1").arg(why));
        return false;
    }
    return true;
}

} // namespace veldrin
