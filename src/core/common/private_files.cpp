#include "private_files.h"

#include "secret_memory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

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

namespace {
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
const QByteArray kPrefix = QByteArrayLiteral("v1:");
const QByteArray kAad = QByteArrayLiteral("Veldrin103 secret");

struct CtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
} // namespace

bool writePrivateFile(const QString &path, const QByteArray &data, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // Narrowed before a single byte is written, on the temporary file.
    if (!f.setPermissions(kOwnerFile) || f.write(data) != data.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    return true;
}

bool ensurePrivateFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return writePrivateFile(path, {});
    return QFile::setPermissions(path, kOwnerFile);
}

QByteArray loadOrCreateSecretKey(const QString &keyPath, QString *error)
{
    // The key and whatever it opens (the mail password) stay out of core dumps.
    protectSecretsInMemory();
    QFile f(keyPath);
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly)) {
            if (error)
                *error = f.errorString();
            return {};
        }
        const QByteArray key = f.readAll();
        if (key.size() != kKeyBytes) {
            if (error)
                *error = QStringLiteral("金鑰檔損壞：%1").arg(keyPath);
            return {};
        }
        QFile::setPermissions(keyPath, kOwnerFile);
        return key;
    }
    QByteArray key(kKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), kKeyBytes) != 1) {
        if (error)
            *error = QStringLiteral("無法產生金鑰");
        return {};
    }
    if (!writePrivateFile(keyPath, key, error))
        return {};
    return key;
}

QString encryptSecret(const QString &plain, const QByteArray &key)
{
    if (plain.isEmpty() || key.size() != kKeyBytes)
        return {};
    const QByteArray in = plain.toUtf8();
    QByteArray nonce(kNonceBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), kNonceBytes) != 1)
        return {};
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    QByteArray out(in.size(), '\0');
    QByteArray tag(kTagBytes, '\0');
    int len = 0, total = 0;
    auto u = [](QByteArray &b) { return reinterpret_cast<unsigned char *>(b.data()); };
    auto cu = [](const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); };
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, cu(key), cu(nonce)) != 1
        || EVP_EncryptUpdate(ctx.get(), nullptr, &len, cu(kAad), int(kAad.size())) != 1
        || EVP_EncryptUpdate(ctx.get(), u(out), &len, cu(in), int(in.size())) != 1)
        return {};
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), u(out) + total, &len) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1)
        return {};
    total += len;
    out.truncate(total);
    return QString::fromLatin1(kPrefix + (nonce + out + tag).toBase64());
}

std::optional<QString> decryptSecret(const QString &stored, const QByteArray &key)
{
    if (stored.isEmpty())
        return QString();
    const QByteArray text = stored.toLatin1();
    if (!text.startsWith(kPrefix) || key.size() != kKeyBytes)
        return std::nullopt;
    const QByteArray raw = QByteArray::fromBase64(text.mid(kPrefix.size()));
    if (raw.size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    const QByteArray nonce = raw.left(kNonceBytes);
    QByteArray tag = raw.right(kTagBytes);
    const QByteArray cipher = raw.mid(kNonceBytes, raw.size() - kNonceBytes - kTagBytes);
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    QByteArray out(cipher.size(), '\0');
    int len = 0, total = 0;
    auto cu = [](const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); };
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, cu(key), cu(nonce)) != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &len, cu(kAad), int(kAad.size())) != 1
        || EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len, cu(cipher),
                             int(cipher.size())) != 1)
        return std::nullopt;
    total = len;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + total, &len) != 1)
        return std::nullopt;
    total += len;
    out.truncate(total);
    return QString::fromUtf8(out);
}

} // namespace veldrin
