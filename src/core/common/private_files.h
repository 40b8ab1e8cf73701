#pragma once
// Files only their owner may read: the databases, Config.ini, logs and key
// files are 0600, the database folder 0700. And the temporary files a
// database is built in: locked while they are being built, so that a later
// start can tell a leftover of an interrupted build from one in progress.
// And secrets on disk: the e-mail password kept encrypted (AES-256-GCM) with
// a random key held in such a file in ProductFolder. No desktop keyring is
// assumed.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace veldrin {

// chmod 0600 / 0700 when the path exists; false when that failed.
bool makeOwnerOnlyFile(const QString &path);
bool makeOwnerOnlyFolder(const QString &path);

// Creates the folder (with missing levels) as 0700; an existing folder is
// left as it is. False when it cannot be created.
bool createOwnerOnlyFolder(const QString &path);

// Tightens what lies in a database folder: every database file with its
// journal files, and the copies kept of replaced editions, to 0600.
void tightenDatabaseFiles(const QString &folder);
// Tightens Config.ini and the other settings, key and log files of
// ProductFolder and of the user folders inside it to 0600.
void tightenProductFiles(const QString &productFolder);

// Holds an exclusive lock on a temporary build file for as long as it
// lives. The file is created (0600) when missing.
class BuildLock {
public:
    explicit BuildLock(const QString &path);
    ~BuildLock();
    BuildLock(const BuildLock &) = delete;
    BuildLock &operator=(const BuildLock &) = delete;
    // False when another process is building in that file.
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The work folders of backups and restores (".veldrin-backup-XXXXXX",
// ".veldrin-restore-XXXXXX"): locked for as long as they are in use, so that
// a later run can remove those a killed one left (they hold copies of the
// databases, password hashes included).
inline const QString kBackupWorkPrefix = QStringLiteral(".veldrin-backup-");
inline const QString kRestoreWorkPrefix = QStringLiteral(".veldrin-restore-");

// Holds an exclusive lock on a folder for as long as it lives; waits while
// a cleaner looks at it. Not locked when the folder is gone (removed as
// stale before the lock was taken) or is not a folder.
class FolderLock {
public:
    explicit FolderLock(const QString &path);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Removes the work folders in folder that no process holds locked any more.
// Returns the names removed.
QStringList removeStaleWorkFolders(const QString &folder);

// Names of the temporary files databases are built in: "<file>.building"
// and "<file>.<random>.tmp" (with their -wal, -shm and -journal files).
bool isBuildFileName(const QString &fileName);

// Removes the build files in folder that no process is building in any
// more (left by an interrupted init or import). Returns the names removed.
QStringList removeStaleBuildFiles(const QString &folder);

// Writes atomically with permissions 0600 (the folder is created when missing).
bool writePrivateFile(const QString &path, const QByteArray &data, QString *error = nullptr);
// Creates an empty 0600 file when missing, or narrows an existing one to 0600.
bool ensurePrivateFile(const QString &path);

// The 32-byte key in keyPath; a missing file gets a new random key.
// Empty on failure (error set).
QByteArray loadOrCreateSecretKey(const QString &keyPath, QString *error = nullptr);

// "v1:" + Base64(nonce | ciphertext | tag). An empty text stays empty.
QString encryptSecret(const QString &plain, const QByteArray &key);
// nullopt when the text was not made with this key or is damaged.
std::optional<QString> decryptSecret(const QString &stored, const QByteArray &key);

} // namespace veldrin
