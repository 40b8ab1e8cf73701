#include "backup.h"

#include "core/common/config_keys.h"
#include "core/common/prompt.h"
#include "core/data/data_module.h"

#include <QDir>
#include <QFileInfo>

namespace veldrin {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Rows posted but not yet written go to the database before it is copied or replaced.
bool savePending(Dm &dm)
{
    for (Dataset *ds : dm.businessDatasets())
        if (!dm.SaveChanges(*ds))
            return false;
    return true;
}

QString errorText(const std::exception &e)
{
    if (const auto *b = dynamic_cast<const BackupError *>(&e))
        return b->message();
    if (const auto *d = dynamic_cast<const DbError *>(&e))
        return d->message();
    return QString::fromUtf8(e.what());
}

} // namespace

bool mayChangeDatabase(Dm &dm)
{
    if (dm.EditRight != 0)
        return true;
    dm.prompt().warn(QStringLiteral("您只有查詢的權限"));
    return false;
}

BackupSession::BackupSession(Dm &dm)
    : m_dm(dm), m_backupFolder(config::BackupPath.read(dm.MainConfig)),
      m_restoreArchive(config::RestorePath.read(dm.MainConfig))
{
}

void BackupSession::setBackupFolder(const QString &folder)
{
    if (folder == m_backupFolder)
        return;
    m_backupFolder = folder;
    config::BackupPath.write(m_dm.MainConfig, folder);
}

void BackupSession::setRestoreArchive(const QString &archive)
{
    if (archive == m_restoreArchive)
        return;
    m_restoreArchive = archive;
    config::RestorePath.write(m_dm.MainConfig, archive);
}

bool BackupSession::browseBackupFolder()
{
    const auto folder = m_dm.prompt().folder(QStringLiteral("請選擇資料庫備份檔欲儲存的路徑!"), m_backupFolder);
    if (!folder || folder->isEmpty())
        return false;
    setBackupFolder(native(*folder));
    return true;
}

bool BackupSession::browseRestoreArchive()
{
    QString dir = m_restoreArchive.isEmpty() ? m_backupFolder : QFileInfo(m_restoreArchive).path();
    const auto file = m_dm.prompt().openFile(QStringLiteral("選擇備份檔"), dir, QStringLiteral("備份檔 (*.zip)"));
    if (!file || file->isEmpty())
        return false;
    setRestoreArchive(native(*file));
    return true;
}

bool BackupSession::backup()
{
    if (!mayChangeDatabase(m_dm))
        return false;
    Prompt &prompt = m_dm.prompt();
    if (m_backupFolder.trimmed().isEmpty()) {
        prompt.error(QStringLiteral("您沒有選擇資料庫備份檔欲儲存的路徑!"));
        return false;
    }
    if (!savePending(m_dm))
        return false;
    try {
        const auto done = writeBackup(m_dm.DatabaseFolder, m_backupFolder.trimmed(), prompt);
        if (!done)
            return false;
        m_lastArchive = done->archive;
        prompt.box(QStringLiteral("資料備份完成\n%1").arg(native(done->archive)), QStringLiteral("完成"), Buttons::Ok,
                   Icon::Information);
        return true;
    } catch (const std::exception &e) {
        prompt.error(errorText(e));
    }
    return false;
}

bool BackupSession::restore()
{
    if (!mayChangeDatabase(m_dm))
        return false;
    Prompt &prompt = m_dm.prompt();
    if (m_restoreArchive.trimmed().isEmpty()) {
        prompt.error(QStringLiteral("您沒有選擇要還原的備份檔!"));
        return false;
    }
    if (!savePending(m_dm))
        return false;
    RestoreHooks hooks;
    hooks.disconnect = [this] { m_dm.DisconnectAll(); };
    hooks.reconnect = [this] { m_dm.ReconnectAll(); };
    hooks.stage = onRestoreStage;
    try {
        m_lastRestore = restoreBackup(m_restoreArchive.trimmed(), m_dm.DatabaseFolder, prompt, hooks);
        if (!m_lastRestore.restored)
            return false;
        QString done = QStringLiteral("資料還原成功\n原有的檔案保留在 %1").arg(native(m_lastRestore.safetyCopy));
        if (!m_lastRestore.skipped.isEmpty())
            done += QStringLiteral("\n備份檔中的其他檔案沒有還原：%1").arg(m_lastRestore.skipped.join(QStringLiteral("、")));
        prompt.box(done, QStringLiteral("完成"), Buttons::Ok, Icon::Information);
        return true;
    } catch (const std::exception &e) {
        prompt.error(errorText(e));
    }
    return false;
}

} // namespace veldrin
