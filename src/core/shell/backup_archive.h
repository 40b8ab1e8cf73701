#pragma once
// ZIP archives of the database folder: writing a backup, checking an archive
// before anything is taken from it, and the restore, which swaps the checked
// files in with rollback. Progress and the confirmation go through Prompt.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace veldrin {

class Prompt;

class BackupError : public std::runtime_error {
public:
    explicit BackupError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// "Veldrin103_2026_01_05_09_07_03.zip"
QString backupArchiveName(const QDateTime &when);
// The folder, inside the database folder, that keeps the files a restore
// replaced: "還原前備份_2026_01_05_09_07_03".
QString safetyCopyName(const QDateTime &when);

struct BackupResult {
    QString archive;
    int files = 0;
};

// Writes the databases of databaseFolder (Veldrin.db, Zip33.db,
// 報表暫存檔.db; links are not followed) into
// backupFolder/Veldrin103_<stamp>.zip, names flagged as UTF-8, compressed
// with Deflate. The backup folder is created when missing (one level only,
// owner only). Each is read through SQLite into a consistent copy, so
// another program using it cannot spoil the backup. The archive holds the
// password hashes: it is 0600, and appears complete or not at all. What a
// killed backup left in the backup folder is removed first. nullopt when
// the user stopped it. Throws BackupError.
std::optional<BackupResult> writeBackup(const QString &databaseFolder, const QString &backupFolder, Prompt &prompt,
                                        const QDateTime &when = QDateTime::currentDateTime());

// The stages a restore passes, in this order.
enum class RestoreStage {
    Extracted,    // every entry is in the work folder
    Checked,      // the databases there pass db check (an older one upgraded there first)
    Disconnected, // every dataset and connection is closed
    Swapping,     // after each file moved into place
    Swapped,      // every file is in place, before reconnecting
};

struct RestoreHooks {
    std::function<void()> disconnect;        // close every dataset and connection to the folder
    std::function<void()> reconnect;         // open them again; throws when that fails
    std::function<void(RestoreStage)> stage; // called as each stage is reached
};

struct RestoreResult {
    bool restored = false; // false: the user did not confirm; nothing changed
    QStringList replaced;  // names that existed and were replaced
    QStringList added;     // names that did not exist before
    QStringList skipped;   // files of the archive that are not restored (not databases)
    QString safetyCopy;    // folder holding the replaced files
};

// Restores the archive into databaseFolder: checks its directory,
// extracts it into a work folder inside the database folder (never more
// than an entry declares; a file that is no database is refused at its
// first bytes), checks each database as db check does (integrity, schema
// objects against what this program builds, required tables, a schema
// version not newer than this program's; one of an older installation is
// upgraded there first), asks to confirm naming what will be replaced,
// then, with everything disconnected, makes the work folder the safety copy
// and swaps each file with the one it replaces, and reconnects. Any failure
// puts every file back and reconnects, so the folder is as before. Files of
// the folder that the archive does not hold stay. A work folder a killed
// restore left is removed at the next one. Throws BackupError.
RestoreResult restoreBackup(const QString &zipPath, const QString &databaseFolder, Prompt &prompt,
                            const RestoreHooks &hooks, const QDateTime &when = QDateTime::currentDateTime());

// True when the file starts with the SQLite header.
bool isSqliteFile(const QString &path);

} // namespace veldrin
