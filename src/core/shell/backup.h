#pragma once
// The backup and restore form's logic (TBackUpForm), one object per opening
// of the form. The form binds its two path fields and buttons here; every
// question goes through the data module's Prompt.
#include "backup_archive.h"

#include <QString>
#include <functional>

namespace veldrin {

class Dm;

// Backup, restore and a change of database path need an edit right: a
// query-only login gets "您只有查詢的權限" and false.
bool mayChangeDatabase(Dm &dm);

class BackupSession {
public:
    // Fills both fields from 資料備份/備份路徑 and 資料備份/還原路徑.
    explicit BackupSession(Dm &dm);

    QString backupFolder() const { return m_backupFolder; }
    QString restoreArchive() const { return m_restoreArchive; }
    // Each change of a field is written to its key at once.
    void setBackupFolder(const QString &folder);
    void setRestoreArchive(const QString &archive);

    // "瀏覽": the folder picker / the archive chooser; true when one was chosen.
    bool browseBackupFolder();
    bool browseRestoreArchive();

    // "確認" on page 資料備份: the archive of the database folder into the
    // backup folder, "資料備份完成" on success. False when refused, stopped or failed.
    bool backup();
    // "確認" on page 還原: the checked archive swapped in after a confirmation
    // naming what it replaces, the datasets reopened on the restored files,
    // "資料還原成功" on success. False when refused, not confirmed or failed;
    // the folder is then as it was.
    bool restore();

    QString lastArchive() const { return m_lastArchive; }
    const RestoreResult &lastRestore() const { return m_lastRestore; }

    // Called as a restore passes each stage (tests make a stage fail here).
    std::function<void(RestoreStage)> onRestoreStage;

private:
    Dm &m_dm;
    QString m_backupFolder, m_restoreArchive, m_lastArchive;
    RestoreResult m_lastRestore;
};

} // namespace veldrin
