#include "backup_archive.h"

#include "core/common/paths.h"
#include "core/common/prompt.h"
#include "core/common/private_files.h"
#include "core/data/database.h"
#include "core/data/database_check.h"
#include "core/data/database_files.h"
#include "core/data/schema_objects.h"
#include "core/data/upgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldrin {

BackupError::BackupError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

namespace {

const QString kArchivePrefix = QStringLiteral("Veldrin103_");
const QString kSafetyPrefix = QStringLiteral("還原前備份_");
const QStringList kSidecars = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
// What an archive holds and a restore takes: the three databases, nothing else.
const QStringList kDatabaseFiles = {kMainDatabaseFile, kZipDatabaseFile, kScratchDatabaseFile};
const QString kOnlyDatabases = QStringLiteral("只還原 Veldrin.db、Zip33.db、報表暫存檔.db");

// The largest file a restore unpacks: far above what years of postings make
// (100,000 postings take some tens of megabytes; Zip33.db is about 12 MB),
// far below what fills a disk.
qint64 sizeLimit(DatabaseFile file)
{
    return file == DatabaseFile::Main ? (qint64(2) << 30) : (qint64(256) << 20);
}

constexpr qint64 kMegabyte = 1 << 20;

QString stamp(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString zipOpenError(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

// Writes what the file system holds for `path` to the disk before a rename
// makes it count.
void syncPath(const QString &path, bool directory)
{
    const int fd = ::open(encoded(path).constData(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

class ZipReader {
public:
    explicit ZipReader(const QString &path)
    {
        if (path.trimmed().isEmpty())
            throw BackupError(QStringLiteral("您沒有選擇要還原的備份檔!"));
        if (!QFileInfo(path).isFile())
            throw BackupError(QStringLiteral("找不到備份檔：%1").arg(path));
        int error = 0;
        m_zip = zip_open(encoded(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!m_zip && error == ZIP_ER_EXISTS)
            throw BackupError(QStringLiteral("備份檔中有兩個名為 %1 的項目，無法確定該還原哪一個，沒有還原任何資料。")
                                  .arg(nameGivenTwice(path)));
        if (!m_zip)
            throw BackupError(QStringLiteral("備份檔無法讀取（%1）：%2").arg(zipOpenError(error), path));
    }
    ~ZipReader()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;
    zip_t *get() const { return m_zip; }

private:
    zip_t *m_zip = nullptr;

    // The archive's directory read without its consistency check, which
    // stops at the first name given twice without saying which.
    static QString nameGivenTwice(const QString &path)
    {
        int error = 0;
        zip_t *za = zip_open(encoded(path).constData(), ZIP_RDONLY, &error);
        QString twice = QStringLiteral("（不明）");
        if (!za)
            return twice;
        QSet<QString> seen;
        for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
            const char *name = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
            const QString n = name ? QString::fromUtf8(name) : QString();
            if (seen.contains(n)) {
                twice = n;
                break;
            }
            seen.insert(n);
        }
        zip_discard(za);
        return twice;
    }
};

// Closes an entry of the archive however its reading ends.
struct EntryReader {
    zip_file_t *file;
    ~EntryReader()
    {
        if (file)
            zip_fclose(file);
    }
};

// Why an entry name cannot be restored, or empty; `name` comes back with "/"
// between its parts and without a trailing "/".
QString nameProblem(QString &name, bool *directory)
{
    if (name.isEmpty())
        return QStringLiteral("名稱是空的");
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("名稱含有控制字元");
    QString n = name;
    n.replace(u'\\', u'/'); // archives made on Windows may separate with "\"
    if (n.startsWith(u'/') || (n.size() >= 2 && n.at(1) == u':' && n.at(0).isLetter()))
        return QStringLiteral("是絕對路徑");
    *directory = n.endsWith(u'/');
    if (*directory)
        n.chop(1);
    for (const QString &part : n.split(u'/')) {
        if (part == QLatin1String(".."))
            return QStringLiteral("路徑含有「..」");
        if (part.isEmpty() || part == QLatin1String("."))
            return QStringLiteral("路徑不正確");
    }
    name = n;
    return {};
}

[[noreturn]] void refuseEntry(const QString &raw, const QString &why)
{
    throw BackupError(QStringLiteral("備份檔含有不能還原的項目：%1（%2），沒有還原任何資料。").arg(raw, why));
}

struct ArchiveEntry {
    QString name; // relative path, "/" between parts, no trailing "/"
    qint64 size = 0;
    bool directory = false;
    quint64 index = 0;
};

// The databases the archive holds, at its top. Refuses (BackupError naming
// the entry) an absolute path, a ".." part, a link or other special file,
// an encrypted entry, a name given twice, an entry larger than a restore
// unpacks (2 GB for Veldrin.db, 256 MB for the others), and an archive
// without Veldrin.db. Other plain files and folders (the templates, the
// manual and copies that backups of older versions held, a Config.ini) are
// never unpacked: their names go to `skipped`.
std::vector<ArchiveEntry> readEntries(zip_t *za, QStringList *skipped = nullptr)
{
    const zip_int64_t count = zip_get_num_entries(za, 0);
    std::vector<ArchiveEntry> entries;
    QSet<QString> files;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = zip_uint64_t(i);
        const char *rawName = zip_get_name(za, index, ZIP_FL_ENC_GUESS);
        if (!rawName)
            throw BackupError(QStringLiteral("備份檔已損壞：%1").arg(QString::fromUtf8(zip_strerror(za))));
        const QString raw = QString::fromUtf8(rawName);
        ArchiveEntry e;
        e.name = raw;
        e.index = index;
        const QString why = nameProblem(e.name, &e.directory);
        if (!why.isEmpty())
            refuseEntry(raw, why);
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
            const mode_t type = mode_t(attributes >> 16) & S_IFMT;
            if (type == S_IFLNK)
                refuseEntry(raw, QStringLiteral("是連結"));
            if (type != 0 && type != S_IFREG && type != S_IFDIR)
                refuseEntry(raw, QStringLiteral("是特殊檔案"));
            if (type == S_IFDIR)
                e.directory = true;
        }
        DatabaseFile kind = DatabaseFile::Main;
        if (e.directory || e.name.contains(u'/') || !databaseFileOf(e.name, &kind)) {
            if (skipped && !e.directory)
                skipped->append(e.name);
            continue;
        }
        if (files.contains(e.name))
            refuseEntry(raw, QStringLiteral("名稱重複"));
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, index, 0, &st) != 0)
            throw BackupError(QStringLiteral("備份檔已損壞：%1").arg(QString::fromUtf8(zip_strerror(za))));
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            refuseEntry(raw, QStringLiteral("已加密"));
        if (!(st.valid & ZIP_STAT_SIZE))
            refuseEntry(raw, QStringLiteral("沒有記載大小"));
        // Refused from the directory alone: nothing of it is unpacked.
        if (st.size > zip_uint64_t(sizeLimit(kind)))
            throw BackupError(QStringLiteral("備份檔中的 %1 解壓後有 %2 MB，超過還原的上限 %3 MB，沒有還原任何資料。")
                                  .arg(e.name)
                                  .arg(qint64(st.size / kMegabyte))
                                  .arg(sizeLimit(kind) / kMegabyte));
        e.size = qint64(st.size);
        files.insert(e.name);
        entries.push_back(e);
    }
    if (!files.contains(kMainDatabaseFile))
        throw BackupError(QStringLiteral("備份檔中沒有主資料庫 %1，沒有還原任何資料。").arg(kMainDatabaseFile));
    return entries;
}

[[noreturn]] void refuseDatabase(const QString &name, const QStringList &problems)
{
    throw BackupError(QStringLiteral("備份檔中的 %1 不能還原，沒有還原任何資料：\n%2").arg(name, problems.join(u'\n')));
}

// db check's checks, on a database in the work folder. One of an older
// installation is first looked at for what the upgrade cannot mend, then
// upgraded there: what is swapped in is what the program makes of it.
void checkRestoredDatabase(const QString &path, const QString &name, DatabaseFile kind)
{
    try {
        Database db = Database::open(path, Database::Mode::ReadWrite);
        if (kind == DatabaseFile::Main) {
            for (const QString &table : {QStringLiteral("密碼檔"), QStringLiteral("交寄郵件歷史檔")})
                if (!db.tableExists(table))
                    throw BackupError(QStringLiteral("備份檔中的 %1 不是本系統的資料庫，沒有還原任何資料。").arg(name));
            const int version = schemaVersion(db);
            if (version > currentSchemaVersion())
                refuseDatabase(name, {newerSchemaMessage(name, version)});
            if (version < currentSchemaVersion()) {
                QStringList problems = integrityProblems(db);
                for (const QString &f : compareSchema(db, kind).foreign)
                    problems << QStringLiteral("%1：%2").arg(name, f);
                if (const QStringList missing = missingRequiredTables(db); !missing.isEmpty())
                    problems << QStringLiteral("%1 缺少資料表：%2").arg(name, missing.join(QStringLiteral("、")));
                if (!problems.isEmpty())
                    refuseDatabase(name, problems);
                const UpgradeResult upgraded = upgradeDatabase(db, nullptr);
                if (!upgraded.ok())
                    refuseDatabase(name, upgraded.failures);
            }
        }
        const QStringList problems = checkDatabase(db, kind);
        if (!problems.isEmpty())
            refuseDatabase(name, problems);
    } catch (const DbError &e) {
        throw BackupError(QStringLiteral("備份檔中的 %1 無法開啟，沒有還原任何資料：%2").arg(name, e.message()));
    }
}

// Unpacks an entry, never more than its directory says: an entry that holds
// more than it declares is refused as soon as it does, and one that is no
// SQLite file after its first 16 bytes.
void extractEntry(zip_t *za, const ArchiveEntry &e, const QString &target)
{
    const EntryReader in{zip_fopen_index(za, e.index, 0)};
    if (!in.file)
        throw BackupError(QStringLiteral("備份檔無法讀取 %1：%2").arg(e.name, QString::fromUtf8(zip_strerror(za))));
    const auto damaged = [&](const QString &why) {
        return BackupError(QStringLiteral("備份檔中的 %1 已損壞，沒有還原任何資料：%2").arg(e.name, why));
    };
    QByteArray head;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    zip_int64_t n = 0;
    // The head first, before anything is written.
    while (head.size() < 16 && (n = zip_fread(in.file, buffer.data(), zip_uint64_t(buffer.size()))) > 0)
        head.append(buffer.constData(), int(n));
    if (n < 0)
        throw damaged(QString::fromUtf8(zip_file_strerror(in.file)));
    if (!head.startsWith(QByteArray("SQLite format 3\0", 16)))
        throw BackupError(QStringLiteral("備份檔中的 %1 無法開啟：它不是資料庫檔案，沒有還原任何資料。").arg(e.name));
    QFile out(target);
    // NewOnly: never writes through something that is already there.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw BackupError(QStringLiteral("無法寫入 %1：%2").arg(target, out.errorString()));
    qint64 written = 0;
    for (QByteArray chunk = head;;) {
        written += chunk.size();
        if (written > e.size)
            throw damaged(QStringLiteral("解壓後比記載的 %1 位元組大").arg(e.size));
        if (out.write(chunk) != chunk.size())
            throw BackupError(QStringLiteral("無法寫入 %1：%2").arg(target, out.errorString()));
        n = zip_fread(in.file, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0)
            throw damaged(QString::fromUtf8(zip_file_strerror(in.file)));
        if (n == 0)
            break;
        chunk = QByteArray::fromRawData(buffer.constData(), int(n));
    }
    if (written != e.size)
        throw damaged(QStringLiteral("解壓後有 %1 位元組，記載的是 %2").arg(written).arg(e.size));
    if (!out.flush())
        throw BackupError(QStringLiteral("無法寫入 %1：%2").arg(target, out.errorString()));
    ::fsync(out.handle());
    out.close();
}

// Swaps two paths in one step where the file system can; elsewhere through a
// third name, undoing the first rename if the second fails.
bool exchangePaths(const QString &a, const QString &b)
{
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, encoded(a).constData(), AT_FDCWD, encoded(b).constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
#endif
    const QString aside = b + QStringLiteral(".veldrin-swap");
    if (::rename(encoded(b).constData(), encoded(aside).constData()) != 0)
        return false;
    if (::rename(encoded(a).constData(), encoded(b).constData()) != 0) {
        ::rename(encoded(aside).constData(), encoded(b).constData());
        return false;
    }
    if (::rename(encoded(aside).constData(), encoded(a).constData()) != 0) {
        ::rename(encoded(b).constData(), encoded(a).constData());
        ::rename(encoded(aside).constData(), encoded(b).constData());
        return false;
    }
    return true;
}

// The file moves of one restore, undone in reverse order on failure.
class SwapJournal {
public:
    void exchange(const QString &a, const QString &b)
    {
        if (!exchangePaths(a, b))
            fail(b);
        m_ops.push_back({Op::Exchange, a, b});
    }
    void rename(const QString &from, const QString &to)
    {
        if (::rename(encoded(from).constData(), encoded(to).constData()) != 0)
            fail(to);
        m_ops.push_back({Op::Rename, from, to});
    }
    // Undoes every move; false when something could not be put back.
    bool rollback()
    {
        bool ok = true;
        for (auto it = m_ops.rbegin(); it != m_ops.rend(); ++it) {
            switch (it->kind) {
            case Op::Exchange:
                ok = exchangePaths(it->a, it->b) && ok;
                break;
            case Op::Rename:
                ok = ::rename(encoded(it->b).constData(), encoded(it->a).constData()) == 0 && ok;
                break;
            }
        }
        m_ops.clear();
        return ok;
    }

private:
    struct Op {
        enum Kind { Exchange, Rename } kind;
        QString a, b;
    };
    std::vector<Op> m_ops;

    [[noreturn]] static void fail(const QString &path)
    {
        throw BackupError(QStringLiteral("無法替換 %1：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
};

// Every level between the folder and `relative` must be a real folder (or
// not exist yet): a link there would lead the restore outside the folder.
void requirePlainPath(const QString &folder, const QString &relative)
{
    const QStringList parts = relative.split(u'/');
    QString path = folder;
    for (int i = 0; i < parts.size(); ++i) {
        path += u'/' + parts[i];
        const QFileInfo fi(path);
        if (fi.isSymLink())
            throw BackupError(QStringLiteral("資料庫資料夾中的 %1 是連結，沒有還原任何資料。").arg(path));
        if (!fi.exists())
            return;
        const bool last = i == parts.size() - 1;
        if (!last && !fi.isDir())
            throw BackupError(QStringLiteral("資料庫資料夾中的 %1 不是資料夾，沒有還原任何資料。").arg(path));
        if (last && !fi.isFile())
            throw BackupError(QStringLiteral("資料庫資料夾中的 %1 不是一般檔案，沒有還原任何資料。").arg(path));
    }
}

// After every connection of this program is closed: a database that still
// has its log files, or whose log cannot be emptied, is open in another program.
void requireNotInUse(const QString &path)
{
    bool busy = false;
    try {
        Database db = Database::open(path, Database::Mode::ReadWrite, 1000);
        QSqlQuery q = db.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        busy = q.next() && q.value(0).toInt() != 0;
    } catch (const DbError &) {
        busy = true;
    }
    for (const QString &s : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(path + s))
            busy = true;
    if (busy)
        throw BackupError(QStringLiteral("資料庫有其他使用者在使用，請先關閉其他應用程式（%1）").arg(QFileInfo(path).fileName()));
}

} // namespace

QString backupArchiveName(const QDateTime &when)
{
    return kArchivePrefix + stamp(when) + QStringLiteral(".zip");
}

QString safetyCopyName(const QDateTime &when)
{
    return kSafetyPrefix + stamp(when);
}

bool isSqliteFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

std::optional<BackupResult> writeBackup(const QString &databaseFolderIn, const QString &backupFolderIn, Prompt &prompt,
                                        const QDateTime &when)
{
    const QString dbFolder = QDir::cleanPath(QDir(databaseFolderIn).absolutePath());
    if (!QFileInfo(QDir(dbFolder).filePath(kMainDatabaseFile)).isFile())
        throw BackupError(QStringLiteral("資料庫資料夾中沒有 %1：%2").arg(kMainDatabaseFile, dbFolder));
    if (backupFolderIn.trimmed().isEmpty())
        throw BackupError(QStringLiteral("您沒有選擇資料庫備份檔欲儲存的路徑!"));
    const QString backupFolder = QDir::cleanPath(QDir(backupFolderIn).absolutePath());
    if (!QFileInfo(backupFolder).isDir()
        && !QDir().mkdir(backupFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw BackupError(QStringLiteral("無法建立備份資料夾：%1").arg(backupFolder));
    const QString archive = QDir(backupFolder).filePath(backupArchiveName(when));
    // What a killed backup left there: copies of the databases, password hashes included.
    removeStaleWorkFolders(backupFolder);

    struct Item {
        QString name, source, original;
    };
    std::vector<Item> items;
    for (const QString &name : kDatabaseFiles) {
        const QString path = QDir(dbFolder).filePath(name);
        const QFileInfo fi(path);
        if (fi.isFile() && !fi.isSymLink())
            items.push_back({name, path, path});
    }

    QTemporaryDir work(QDir(backupFolder).filePath(kBackupWorkPrefix + QStringLiteral("XXXXXX")));
    if (!work.isValid())
        throw BackupError(QStringLiteral("無法在備份資料夾中建立暫存資料夾：%1").arg(work.errorString()));
    const FolderLock inUse(work.path());
    if (!inUse.locked())
        throw BackupError(QStringLiteral("無法在備份資料夾中建立暫存資料夾：%1").arg(work.path()));

    ProgressScope progress(prompt, QStringLiteral("資料備份"), 100);
    // Databases are copied through SQLite: a consistent copy even while
    // another program writes to them, their log files included.
    int done = 0;
    for (Item &item : items) {
        if (!prompt.progressStep(30 * done / int(items.size()), item.name))
            return std::nullopt;
        const QString copy = QDir(work.path()).filePath(QStringLiteral("%1.db").arg(done++));
        try {
            Database db = Database::open(item.source, Database::Mode::ReadOnly);
            db.exec(QStringLiteral("VACUUM INTO ?"), {{QString(), copy}});
            item.source = copy;
        } catch (const DbError &e) {
            // Read-only media cannot open a database with a write-ahead log;
            // nothing can be writing there either, so a file without one is
            // taken as it is. One whose log holds changes cannot be copied whole.
            QFile::remove(copy);
            if (QFileInfo(item.original + QStringLiteral("-wal")).size() > 0)
                throw BackupError(QStringLiteral("無法讀取 %1：%2").arg(item.original, e.message()));
        }
    }

    // Written in the work folder (libzip's own temporary file beside it) and
    // made private before it is renamed into place: it holds the password hashes.
    const QString building = QDir(work.path()).filePath(QFileInfo(archive).fileName());
    int error = 0;
    zip_t *za = zip_open(encoded(building).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!za)
        throw BackupError(QStringLiteral("無法建立備份檔 %1：%2").arg(archive, zipOpenError(error)));
    const auto abandon = [&](const QString &what) {
        const QString why = QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        throw BackupError(QStringLiteral("%1：%2").arg(what, why));
    };
    for (const Item &item : items) {
        zip_source_t *src = zip_source_file(za, encoded(item.source).constData(), 0, -1);
        if (!src)
            abandon(QStringLiteral("無法讀取 %1").arg(item.original));
        const zip_int64_t index = zip_file_add(za, item.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(src);
            abandon(QStringLiteral("無法加入 %1").arg(item.name));
        }
        zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
        zip_file_set_mtime(za, zip_uint64_t(index), time_t(QFileInfo(item.original).lastModified().toSecsSinceEpoch()), 0);
    }
    struct Progress {
        Prompt *prompt;
        bool stopped = false;
    } state{&prompt};
    zip_register_progress_callback_with_state(
        za, 0.01,
        [](zip_t *, double part, void *data) {
            auto *s = static_cast<Progress *>(data);
            if (!s->stopped && !s->prompt->progressStep(30 + int(part * 70)))
                s->stopped = true;
        },
        nullptr, &state);
    zip_register_cancel_callback_with_state(
        za, [](zip_t *, void *data) { return static_cast<Progress *>(data)->stopped ? 1 : 0; }, nullptr, &state);
    if (zip_close(za) != 0) {
        if (state.stopped) {
            zip_discard(za);
            return std::nullopt;
        }
        abandon(QStringLiteral("備份失敗（%1）").arg(archive));
    }
    if (!QFile::setPermissions(building, QFile::ReadOwner | QFile::WriteOwner))
        throw BackupError(QStringLiteral("無法設定備份檔的權限：%1").arg(building));
    syncPath(building, false);
    if (::rename(encoded(building).constData(), encoded(archive).constData()) != 0)
        throw BackupError(QStringLiteral("無法建立備份檔 %1：%2").arg(archive, QString::fromLocal8Bit(std::strerror(errno))));
    syncPath(backupFolder, true);
    return BackupResult{archive, int(items.size())};
}

RestoreResult restoreBackup(const QString &zipPath, const QString &databaseFolderIn, Prompt &prompt,
                            const RestoreHooks &hooks, const QDateTime &when)
{
    const auto reach = [&](RestoreStage s) {
        if (hooks.stage)
            hooks.stage(s);
    };
    const QString dbFolder = QDir::cleanPath(QDir(databaseFolderIn).absolutePath());
    if (!QFileInfo(dbFolder).isDir())
        throw BackupError(QStringLiteral("找不到資料庫資料夾：%1").arg(dbFolder));
    if (const QString why = databaseFolderProblem(dbFolder); !why.isEmpty())
        throw BackupError(why);
    ZipReader zip(zipPath);
    RestoreResult result;
    const std::vector<ArchiveEntry> entries = readEntries(zip.get(), &result.skipped);

    qint64 total = 0;
    QSet<QString> names;
    for (const ArchiveEntry &e : entries) {
        names.insert(e.name);
        total += e.size;
        if (!QDir::cleanPath(dbFolder + u'/' + e.name).startsWith(dbFolder + u'/'))
            refuseEntry(e.name, QStringLiteral("在資料夾之外"));
        requirePlainPath(dbFolder, e.name);
        (QFileInfo::exists(dbFolder + u'/' + e.name) ? result.replaced : result.added) << e.name;
    }
    const QStorageInfo storage(dbFolder);
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < total + (1 << 20))
        throw BackupError(QStringLiteral("磁碟空間不足，無法還原（需要 %1 MB）。").arg(total / (1 << 20) + 1));

    // The work folder lies in the database folder: the same file system, so
    // that every file moves into place by renaming. One a killed restore
    // left holds only what it had unpacked.
    removeStaleWorkFolders(dbFolder);
    QTemporaryDir work(QDir(dbFolder).filePath(kRestoreWorkPrefix + QStringLiteral("XXXXXX")));
    if (!work.isValid())
        throw BackupError(QStringLiteral("無法在資料庫資料夾中建立暫存資料夾：%1").arg(work.errorString()));
    const QString workPath = work.path();
    const FolderLock inUse(workPath);
    if (!inUse.locked())
        throw BackupError(QStringLiteral("無法在資料庫資料夾中建立暫存資料夾：%1").arg(workPath));
    {
        ProgressScope progress(prompt, QStringLiteral("資料還原"), int(entries.size()) + 1);
        int step = 0;
        for (const ArchiveEntry &e : entries) {
            if (!prompt.progressStep(step++, e.name))
                return {};
            extractEntry(zip.get(), e, workPath + u'/' + e.name);
        }
        reach(RestoreStage::Extracted);
        prompt.progressStep(step, QStringLiteral("檢查資料庫"));
        for (const ArchiveEntry &e : entries) {
            DatabaseFile kind = DatabaseFile::Main;
            databaseFileOf(e.name, &kind);
            checkRestoredDatabase(workPath + u'/' + e.name, e.name, kind);
        }
        // Log files the check left behind must not end up beside other files.
        for (const QString &name : QDir(workPath).entryList(QDir::Files | QDir::Hidden))
            if (!names.contains(name))
                QFile::remove(workPath + u'/' + name);
    }
    reach(RestoreStage::Checked);

    QString safety = QDir(dbFolder).filePath(safetyCopyName(when));
    for (int n = 2; QFileInfo::exists(safety); ++n)
        safety = QDir(dbFolder).filePath(safetyCopyName(when) + QStringLiteral("_%1").arg(n));
    result.safetyCopy = safety;
    QString text = QStringLiteral("確定要用備份檔還原資料庫嗎?\n備份檔：%1\n資料庫資料夾：%2\n")
                       .arg(QDir::toNativeSeparators(zipPath), QDir::toNativeSeparators(dbFolder));
    if (!result.replaced.isEmpty())
        text += QStringLiteral("將被取代：%1\n").arg(result.replaced.join(QStringLiteral("、")));
    if (!result.added.isEmpty())
        text += QStringLiteral("將新增：%1\n").arg(result.added.join(QStringLiteral("、")));
    if (!result.skipped.isEmpty())
        text += QStringLiteral("不會還原（%1）：%2\n").arg(kOnlyDatabases, result.skipped.join(QStringLiteral("、")));
    text += QStringLiteral("被取代的檔案會移到 %1 保留。").arg(QDir::toNativeSeparators(safety));
    if (!prompt.confirm(text))
        return {};

    const auto reconnectQuietly = [&] {
        try {
            if (hooks.reconnect)
                hooks.reconnect();
            return QString();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
    };
    SwapJournal journal;
    try {
        if (hooks.disconnect)
            hooks.disconnect();
        reach(RestoreStage::Disconnected);
        for (const QString &name : std::as_const(result.replaced))
            if (isSqliteFile(dbFolder + u'/' + name))
                requireNotInUse(dbFolder + u'/' + name);
        // From here the work folder is the safety copy: each file replaced
        // moves into it, so that a restore stopped at any point (a crash, a
        // kill) loses none of them, and nothing removes it later.
        work.setAutoRemove(false);
        journal.rename(workPath, safety);
        for (const QString &name : std::as_const(result.replaced)) {
            // Log files of a replaced database belong to it, not to the restored one.
            for (const QString &s : kSidecars) {
                const QString live = dbFolder + u'/' + name + s;
                if (QFileInfo::exists(live))
                    journal.rename(live, safety + u'/' + name + s);
            }
        }
        for (const ArchiveEntry &e : entries) {
            const QString live = dbFolder + u'/' + e.name;
            const QString staged = safety + u'/' + e.name;
            if (result.replaced.contains(e.name)) {
                // The restored file is as private as the one it replaces.
                QFile::setPermissions(staged, QFileInfo(live).permissions());
                journal.exchange(staged, live);
            } else {
                journal.rename(staged, live);
            }
            reach(RestoreStage::Swapping);
        }
        syncPath(dbFolder, true);
        reach(RestoreStage::Swapped);
        if (hooks.reconnect)
            hooks.reconnect();
    } catch (const std::exception &e) {
        const QString why = QString::fromUtf8(e.what());
        if (hooks.disconnect) {
            try {
                hooks.disconnect();
            } catch (const std::exception &) {
            }
        }
        const bool back = journal.rollback();
        if (back)
            QDir(workPath).removeRecursively();
        syncPath(dbFolder, true);
        const QString reconnectError = reconnectQuietly();
        if (!back)
            throw BackupError(QStringLiteral("還原失敗，且有檔案無法放回原處；原有的檔案在 %1。\n%2")
                                  .arg(QDir::toNativeSeparators(QFileInfo::exists(safety) ? safety : workPath), why));
        QString message = QStringLiteral("還原失敗，資料庫資料夾維持原狀。\n%1").arg(why);
        if (!reconnectError.isEmpty())
            message += QStringLiteral("\n資料庫無法重新開啟，請重新啟動程式：%1").arg(reconnectError);
        throw BackupError(message);
    }
    result.restored = true;
    return result;
}

} // namespace veldrin
