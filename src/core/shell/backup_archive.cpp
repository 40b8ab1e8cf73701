#include "backup_archive.h"

#include "core/common/prompt.h"
#include "core/data/database.h"
#include "core/data/database_files.h"

#include <QDir>
#include <QDirIterator>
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
// Work folders of backup and restore: ".veldrin-backup-…", ".veldrin-restore-…".
const QString kWorkPrefix = QStringLiteral(".veldrin-");
const QStringList kSidecars = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

QString stamp(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

bool isWorkName(const QString &firstPart)
{
    return firstPart.startsWith(kSafetyPrefix) || firstPart.startsWith(kWorkPrefix);
}

// The part of `name` before a SQLite side-file suffix, or empty.
QString sidecarOwner(const QString &name)
{
    for (const QString &s : kSidecars)
        if (name.endsWith(s))
            return name.chopped(s.size());
    return {};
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

class ProgressGuard {
public:
    ProgressGuard(Prompt &prompt, const QString &caption, int maximum) : m_prompt(prompt)
    {
        m_prompt.progressStart(caption, maximum);
    }
    ~ProgressGuard() { m_prompt.progressFinish(); }

private:
    Prompt &m_prompt;
};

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
        // libzip's words for two entries of one name are "File already exists".
        if (!m_zip && error == ZIP_ER_EXISTS)
            throw BackupError(QStringLiteral("備份檔中有兩個同名的檔案，無法判斷要還原哪一個：%1").arg(path));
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

std::vector<ArchiveEntry> readEntries(zip_t *za)
{
    const zip_int64_t count = zip_get_num_entries(za, 0);
    std::vector<ArchiveEntry> entries;
    QSet<QString> files, folders;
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
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, index, 0, &st) != 0)
            throw BackupError(QStringLiteral("備份檔已損壞：%1").arg(QString::fromUtf8(zip_strerror(za))));
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            refuseEntry(raw, QStringLiteral("已加密"));
        e.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        if (e.directory) {
            folders.insert(e.name);
        } else {
            if (files.contains(e.name))
                refuseEntry(raw, QStringLiteral("名稱重複"));
            files.insert(e.name);
        }
        // Every folder a name passes through.
        const QStringList parts = e.name.split(u'/');
        for (int p = 1; p < parts.size(); ++p)
            folders.insert(parts.mid(0, p).join(u'/'));
        entries.push_back(e);
    }
    for (const QString &f : std::as_const(files))
        if (folders.contains(f))
            refuseEntry(f, QStringLiteral("同一個名稱既是檔案又是資料夾"));
    if (!files.contains(kMainDatabaseFile))
        throw BackupError(QStringLiteral("備份檔中沒有主資料庫 %1，沒有還原任何資料。").arg(kMainDatabaseFile));
    return entries;
}

// Opens a database of the work folder and runs the integrity check (the full
// one for the main database).
void checkDatabase(const QString &path, const QString &name, bool main)
{
    QString problem;
    try {
        Database db = Database::open(path, Database::Mode::ReadWrite);
        QSqlQuery q = db.query(main ? QStringLiteral("PRAGMA integrity_check") : QStringLiteral("PRAGMA quick_check"));
        QStringList lines;
        while (q.next() && lines.size() < 5)
            lines << q.value(0).toString();
        if (lines != QStringList{QStringLiteral("ok")})
            problem = lines.join(u'\n');
        else if (main)
            for (const QString &table : {QStringLiteral("密碼檔"), QStringLiteral("交寄郵件歷史檔")})
                if (!db.tableExists(table))
                    throw BackupError(QStringLiteral("備份檔中的 %1 不是本系統的資料庫，沒有還原任何資料。").arg(name));
    } catch (const DbError &e) {
        throw BackupError(QStringLiteral("備份檔中的 %1 無法開啟，沒有還原任何資料：%2").arg(name, e.message()));
    }
    if (!problem.isEmpty())
        throw BackupError(QStringLiteral("備份檔中的 %1 已損壞，沒有還原任何資料：%2").arg(name, problem));
}

void extractEntry(zip_t *za, const ArchiveEntry &e, const QString &target)
{
    zip_file_t *in = zip_fopen_index(za, e.index, 0);
    if (!in)
        throw BackupError(QStringLiteral("備份檔無法讀取 %1：%2").arg(e.name, QString::fromUtf8(zip_strerror(za))));
    QFile out(target);
    // NewOnly: never writes through something that is already there.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        zip_fclose(in);
        throw BackupError(QStringLiteral("無法寫入 %1：%2").arg(target, out.errorString()));
    }
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const zip_int64_t n = zip_fread(in, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0) {
            const QString why = QString::fromUtf8(zip_file_strerror(in));
            zip_fclose(in);
            throw BackupError(QStringLiteral("備份檔中的 %1 已損壞：%2").arg(e.name, why));
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            zip_fclose(in);
            throw BackupError(QStringLiteral("無法寫入 %1：%2").arg(target, out.errorString()));
        }
    }
    zip_fclose(in);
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
    void makePath(const QString &dir)
    {
        // Each missing level is recorded, so that rollback removes exactly those.
        QStringList missing;
        for (QString d = dir; !QFileInfo::exists(d); d = QFileInfo(d).path())
            missing.prepend(d);
        for (const QString &d : missing) {
            if (::mkdir(encoded(d).constData(), 0777) != 0)
                fail(d);
            m_ops.push_back({Op::MakeDir, d, {}});
        }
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
            case Op::MakeDir:
                ::rmdir(encoded(it->a).constData());
                break;
            }
        }
        m_ops.clear();
        return ok;
    }

private:
    struct Op {
        enum Kind { Exchange, Rename, MakeDir } kind;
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
    if (!QFileInfo(backupFolder).isDir() && !QDir().mkdir(backupFolder))
        throw BackupError(QStringLiteral("無法建立備份資料夾：%1").arg(backupFolder));
    const QString archive = QDir(backupFolder).filePath(backupArchiveName(when));
    const bool backupInside = backupFolder == dbFolder || backupFolder.startsWith(dbFolder + u'/');

    struct Item {
        QString name, source, original;
        bool database = false;
    };
    std::vector<Item> items;
    const QDir root(dbFolder);
    QDirIterator it(dbFolder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = root.relativeFilePath(path);
        if (isWorkName(rel.section(u'/', 0, 0)) || rel.endsWith(QLatin1String(".building")))
            continue;
        const QFileInfo fi(path);
        if (backupInside && fi.absolutePath() == backupFolder && fi.fileName().startsWith(kArchivePrefix)
            && fi.fileName().endsWith(QLatin1String(".zip")))
            continue; // the archive being written and the earlier ones
        items.push_back({rel, path, path, isSqliteFile(path)});
    }
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.name < b.name; });

    QTemporaryDir work(QDir(backupFolder).filePath(kWorkPrefix + QStringLiteral("backup-XXXXXX")));
    if (!work.isValid())
        throw BackupError(QStringLiteral("無法在備份資料夾中建立暫存資料夾：%1").arg(work.errorString()));

    ProgressGuard progress(prompt, QStringLiteral("資料備份"), 100);
    // Databases are copied through SQLite: a consistent copy even while
    // another program writes to them, their log files included.
    QSet<QString> copied;
    const int databases = int(std::count_if(items.begin(), items.end(), [](const Item &i) { return i.database; }));
    int done = 0;
    for (Item &item : items) {
        if (!item.database)
            continue;
        if (!prompt.progressStep(30 * done / std::max(1, databases), item.name))
            return std::nullopt;
        const QString copy = QDir(work.path()).filePath(QStringLiteral("%1.db").arg(done++));
        try {
            Database db = Database::open(item.source, Database::Mode::ReadOnly);
            db.exec(QStringLiteral("VACUUM INTO ?"), {{QString(), copy}});
            item.source = copy;
            copied.insert(item.name);
        } catch (const DbError &) {
            // Read-only media cannot open a database with a write-ahead log;
            // nothing can be writing there either, so the files are taken as they are.
            QFile::remove(copy);
        }
    }
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const Item &i) {
                                   const QString owner = sidecarOwner(i.name);
                                   return !owner.isEmpty() && (copied.contains(owner) || i.name.endsWith(QLatin1String("-shm")));
                               }),
                items.end());

    int error = 0;
    zip_t *za = zip_open(encoded(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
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
    // The archive is written under a temporary name and renamed when complete.
    if (zip_close(za) != 0) {
        if (state.stopped) {
            zip_discard(za);
            return std::nullopt;
        }
        abandon(QStringLiteral("備份失敗（%1）").arg(archive));
    }
    syncPath(archive, false);
    syncPath(backupFolder, true);
    return BackupResult{archive, int(items.size())};
}

std::vector<ArchiveEntry> checkArchive(const QString &zipPath)
{
    ZipReader zip(zipPath);
    return readEntries(zip.get());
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
    ZipReader zip(zipPath);
    const std::vector<ArchiveEntry> entries = readEntries(zip.get());

    RestoreResult result;
    qint64 total = 0;
    QSet<QString> names;
    for (const ArchiveEntry &e : entries) {
        if (e.directory)
            continue;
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
    // that every file moves into place by renaming.
    QTemporaryDir work(QDir(dbFolder).filePath(kWorkPrefix + QStringLiteral("restore-XXXXXX")));
    if (!work.isValid())
        throw BackupError(QStringLiteral("無法在資料庫資料夾中建立暫存資料夾：%1").arg(work.errorString()));
    const QString workPath = work.path();
    {
        ProgressGuard progress(prompt, QStringLiteral("資料還原"), int(entries.size()) + 1);
        int step = 0;
        for (const ArchiveEntry &e : entries) {
            if (!prompt.progressStep(step++, e.name))
                return {};
            const QString target = workPath + u'/' + e.name;
            if (e.directory) {
                QDir().mkpath(target);
                continue;
            }
            QDir().mkpath(QFileInfo(target).path());
            extractEntry(zip.get(), e, target);
        }
        reach(RestoreStage::Extracted);
        prompt.progressStep(step, QStringLiteral("檢查資料庫"));
        for (const ArchiveEntry &e : entries) {
            const QString path = workPath + u'/' + e.name;
            if (!e.directory && (e.name == kMainDatabaseFile || (e.name.endsWith(QLatin1String(".db")) && isSqliteFile(path))))
                checkDatabase(path, e.name, e.name == kMainDatabaseFile);
        }
        // Log files the check left behind must not end up beside other files.
        QDirIterator left(workPath, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (left.hasNext()) {
            const QString path = left.next();
            const QString rel = QDir(workPath).relativeFilePath(path);
            if (!names.contains(rel))
                QFile::remove(path);
        }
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
        // From here the work folder holds the files being replaced: it is never removed.
        work.setAutoRemove(false);
        for (const QString &name : std::as_const(result.replaced)) {
            // Log files of a replaced database belong to it, not to the restored one.
            for (const QString &s : kSidecars) {
                const QString live = dbFolder + u'/' + name + s;
                if (QFileInfo::exists(live) && !names.contains(name + s))
                    journal.rename(live, workPath + u'/' + name + s);
            }
        }
        for (const ArchiveEntry &e : entries) {
            if (e.directory)
                continue;
            const QString live = dbFolder + u'/' + e.name;
            const QString staged = workPath + u'/' + e.name;
            journal.makePath(QFileInfo(live).path());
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
        journal.rename(workPath, safety);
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
                                  .arg(QDir::toNativeSeparators(workPath), why));
        QString message = QStringLiteral("還原失敗，資料庫資料夾維持原狀。\n%1").arg(why);
        if (!reconnectError.isEmpty())
            message += QStringLiteral("\n資料庫無法重新開啟，請重新啟動程式：%1").arg(reconnectError);
        throw BackupError(message);
    }
    result.restored = true;
    return result;
}

} // namespace veldrin
