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

// Writes every file of databaseFolder (sub-folders too; links are not
// followed) into backupFolder/Veldrin103_<stamp>.zip, names flagged as UTF-8,
// compressed with Deflate. The backup folder is created when missing (one
// level only). Database files are read through SQLite into a consistent copy,
// so another program using them cannot spoil the backup. Left out: the
// archive being written and earlier archives when the backup folder lies in
// the database folder, and the safety copies and work folders of restores.
// The archive appears complete or not at all. nullopt when the user stopped
// it. Throws BackupError.
std::optional<BackupResult> writeBackup(const QString &databaseFolder, const QString &backupFolder, Prompt &prompt,
                                        const QDateTime &when = QDateTime::currentDateTime());

struct ArchiveEntry {
    QString name; // relative path, "/" between parts, no trailing "/"
    qint64 size = 0;
    bool directory = false;
    quint64 index = 0;
};

// Reads the archive's directory and refuses (BackupError naming the entry)
// an absolute path, a ".." part, a link or other special file, an encrypted
// entry, a name given twice, and an archive without Veldrin.db at its top.
std::vector<ArchiveEntry> checkArchive(const QString &zipPath);

// The stages a restore passes, in this order.
enum class RestoreStage {
    Extracted,    // every entry is in the work folder
    Checked,      // the databases there open and pass the integrity check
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
    QString safetyCopy;    // folder holding the replaced files
};

// Restores the archive into databaseFolder: checks it (checkArchive),
// extracts it into a work folder inside the database folder, checks that the
// databases open and pass the integrity check, asks to confirm naming what
// will be replaced, then, with everything disconnected, moves each file into
// place and the file it replaces into the safety-copy folder, and
// reconnects. Any failure puts every file back and reconnects, so the folder
// is as before. Files of the folder that the archive does not hold stay.
// Throws BackupError.
RestoreResult restoreBackup(const QString &zipPath, const QString &databaseFolder, Prompt &prompt,
                            const RestoreHooks &hooks, const QDateTime &when = QDateTime::currentDateTime());

// True when the file starts with the SQLite header.
bool isSqliteFile(const QString &path);

} // namespace veldrin
