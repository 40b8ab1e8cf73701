#include "private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldrin {

namespace {

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

const QStringList kJournalSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

void tightenMatching(const QString &folder, const QStringList &patterns)
{
    const QDir dir(folder);
    for (const QFileInfo &fi : dir.entryInfoList(patterns, QDir::Files | QDir::Hidden))
        if (!fi.isSymLink())
            makeOwnerOnlyFile(fi.absoluteFilePath());
}

// Opens path without creating it and takes the exclusive lock without
// waiting: -1 when the file is gone or someone holds the lock.
int lockExisting(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when fd still is the file at path (not removed or replaced meanwhile).
bool sameFile(int fd, const QString &path)
{
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && ::lstat(QFile::encodeName(path).constData(), &b) == 0 && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino;
}

} // namespace

bool makeOwnerOnlyFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return true;
    return QFile::setPermissions(path, kOwnerFile);
}

bool makeOwnerOnlyFolder(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return true;
    return QFile::setPermissions(path, kOwnerFolder);
}

bool createOwnerOnlyFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    return QDir().mkdir(path, kOwnerFolder) || QFileInfo(path).isDir();
}

void tightenDatabaseFiles(const QString &folder)
{
    QStringList patterns{QStringLiteral("*.db")};
    for (const QString &s : kJournalSuffixes)
        patterns << QStringLiteral("*.db") + s;
    tightenMatching(folder, patterns);
}

void tightenProductFiles(const QString &productFolder)
{
    const QStringList patterns{QStringLiteral("*.ini"), QStringLiteral("*.bin"), QStringLiteral("*.key"),
                               QStringLiteral("*.txt")};
    tightenMatching(productFolder, patterns);
    for (const QFileInfo &sub : QDir(productFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!sub.isSymLink())
            tightenMatching(sub.absoluteFilePath(), patterns);
}

BuildLock::BuildLock(const QString &path)
{
    // A cleaner may remove a stale file between our open and our lock;
    // then the lock is taken again on the file that is there now.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return;
        }
        if (sameFile(fd, path)) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
}

BuildLock::~BuildLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

FolderLock::FolderLock(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX) != 0 || !sameFile(fd, path)) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

FolderLock::~FolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QStringList removeStaleWorkFolders(const QString &folder)
{
    static const QRegularExpression work(QStringLiteral("^(%1|%2)[A-Za-z0-9]{6}$")
                                             .arg(QRegularExpression::escape(kBackupWorkPrefix),
                                                  QRegularExpression::escape(kRestoreWorkPrefix)));
    QStringList removed;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!work.match(name).hasMatch())
            continue;
        const QString path = dir.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Locked: in use right now. The lock is held while the folder goes.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, path) && QDir(path).removeRecursively())
            removed << name;
        ::close(fd);
    }
    return removed;
}

bool isBuildFileName(const QString &fileName)
{
    static const QRegularExpression re(
        QStringLiteral("(\\.building|\\.[A-Za-z0-9]{6}\\.tmp)(-wal|-shm|-journal)?$"));
    return re.match(fileName).hasMatch();
}

QStringList removeStaleBuildFiles(const QString &folder)
{
    QStringList removed;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        if (!isBuildFileName(name))
            continue;
        bool journal = false;
        for (const QString &s : kJournalSuffixes)
            journal = journal || name.endsWith(s);
        if (journal)
            continue; // removed with its build file below
        const QString path = dir.filePath(name);
        const int fd = lockExisting(path);
        if (fd < 0)
            continue; // being built right now
        if (sameFile(fd, path)) {
            for (const QString &s : kJournalSuffixes)
                if (QFile::remove(path + s))
                    removed << name + s;
            if (QFile::remove(path))
                removed << name;
        }
        ::close(fd);
    }
    // Journal files whose build file is gone.
    for (const QString &name : names) {
        if (!isBuildFileName(name))
            continue;
        for (const QString &s : kJournalSuffixes) {
            if (!name.endsWith(s))
                continue;
            const QString base = dir.filePath(name.chopped(s.size()));
            if (!QFileInfo::exists(base) && QFile::remove(dir.filePath(name)))
                removed << name;
        }
    }
    return removed;
}

} // namespace veldrin
