/*
 * Creates the database files a folder lacks, and in-memory databases from the same scripts and
 * seed data. Each file is built through buildOnce, which combines a lock, a temporary name and a
 * rename so that programs starting together end up with one complete file. The postal-code
 * database is made by functions registered through installZipDatabaseMaker, which must be called
 * before that file or its reference schema is needed. populateMainDatabase serves both the file
 * and the in-memory forms, so they share schema, seeds and upgrade.
 */
#include "database_files.h"

#include "core/common/csv.h"
#include "core/common/paths.h"
#include "core/common/private_files.h"
#include "core/common/resources.h"
#include "stored_layouts.h"
#include "sql_dialect.h"
#include "upgrade.h"

#include "users.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

namespace veldrin {

// The name must match exactly, without a folder. On false, *file is left as it was.
bool databaseFileOf(const QString &fileName, DatabaseFile *file)
{
    const std::pair<const QString &, DatabaseFile> known[] = {
        {kMainDatabaseFile, DatabaseFile::Main}, {kZipDatabaseFile, DatabaseFile::Zip}, {kScratchDatabaseFile, DatabaseFile::Scratch}};
    for (const auto &[name, kind] : known) {
        if (fileName == name) {
            *file = kind;
            return true;
        }
    }
    return false;
}

// Opens no transaction of its own: if a statement throws, the earlier ones stay unless the caller
// wraps the call, as populateMainDatabase does.
void executeScript(const Database &db, const QString &script)
{
    for (const QString &statement : sqldialect::scriptStatements(script))
        db.exec(statement);
}

// The first row names the columns; the result counts the data rows only. Columns are matched by
// name, so their order in the CSV is free.
int loadCsvIntoTable(const Database &db, const QString &table, const QByteArray &csv)
{
    const auto rows = parseCsvUtf8(csv);
    if (rows.isEmpty())
        return 0;
    const QStringList header = rows.first();
    QStringList quotedCols, marks;
    for (const QString &c : header) {
        QString q = c.trimmed();
        q.replace(u'"', QStringLiteral("\"\""));
        quotedCols << u'"' + q + u'"';
        marks << QStringLiteral("?");
    }
    QString t = table;
    t.replace(u'"', QStringLiteral("\"\""));
    const QString sql = QStringLiteral("insert into \"%1\" (%2) values (%3)")
                            .arg(t, quotedCols.join(u','), marks.join(u','));
    int n = 0;
    for (int r = 1; r < rows.size(); ++r) {
        Params params;
        for (int c = 0; c < header.size(); ++c) {
            // A row shorter than the header is filled up with nulls, and cells beyond the header
            // are ignored. Under three columns, the row A,,TRUE stores "A", null and 1; an empty
            // text therefore cannot be loaded as such.
            const QString v = c < rows[r].size() ? rows[r][c] : QString();
            QVariant value;
            if (v.isEmpty())
                value = QVariant();
            else if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                value = 1;
            else if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                value = 0;
            else
                value = v;
            // The statement has bare "?" marks, so values carry no name and must be pushed in
            // header order.
            params.push_back({QString(), value});
        }
        db.exec(sql, params);
        ++n;
    }
    return n;
}

void populateMainDatabase(const Database &db)
{
    db.transaction([&] {
        executeScript(db, QString::fromUtf8(dataFile(QStringLiteral("schema/veldrin.sql"))));
        // The listing below reads the embedded resource folder directly, not through dataFile, so
        // the resources are initialised first.
        initResources();
        const QDir seeds(QStringLiteral(":/data/seed/veldrin"));
        // The file's base name is the table name, and files load in name order, which matters when
        // one seed refers to rows of another.
        for (const QString &file : seeds.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name)) {
            const QString table = QFileInfo(file).completeBaseName();
            loadCsvIntoTable(db, table, dataFile(QStringLiteral("seed/veldrin/") + file));
        }
        // The valid three-digit postal codes come from the districts table.
        loadCsvIntoTable(db, QStringLiteral("zip3"), dataFile(QStringLiteral("zip/zip3-districts.csv")));
        seedLayouts(db);
    });
    // Runs after the commit, so a failure here does not undo the schema and seeds. For a file on
    // disk, buildOnce then discards the whole temporary file.
    upgradeDatabase(db, nullptr);
}

namespace {

void removeJournals(const QString &path)
{
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// How long a start waits for another program that is building the same
// file (two first starts at once, a second window opened at once).
constexpr int kOtherBuildWaitSeconds = 60;

// Builds path once under a temporary name with write(tmp), then renames it
// into place, so that an interrupted build never leaves a half-made file.
// The temporary file is locked while it is built: a start meanwhile waits
// for that build and uses what it made, and a build a kill interrupted is
// removed. True when this call built the file, false when another program did.
template <class Write>
bool buildOnce(const QString &path, Write write)
{
    const QString tmp = path + QStringLiteral(".building");
    const QString folder = QFileInfo(path).absolutePath();
    const QDeadlineTimer deadline{std::chrono::seconds(kOtherBuildWaitSeconds)};
    for (;;) {
        // Repeated on each pass, so that what a killed build left behind while this one waited is
        // cleared too.
        removeStaleBuildFiles(folder);
        if (QFileInfo::exists(path))
            return false;
        {
            // The enclosing block ends before the sleep below, so a failed attempt's lock object
            // is gone by then and each pass tries afresh.
            const BuildLock lock(tmp); // creates the file, owner only
            if (lock.locked()) {
                // The other build may have ended between the look and the lock.
                if (QFileInfo::exists(path)) {
                    QFile::remove(tmp);
                    return false;
                }
                removeJournals(tmp);
                try {
                    // write must have closed the file when it returns, since the rename follows at
                    // once; buildAtomically sees to that with a Database local to its lambda.
                    write(tmp);
                    // Looks once more after the build, which can take a while: a file that
                    // appeared at path meanwhile is kept, and this build is given up.
                    if (QFileInfo::exists(path))
                        throw DbError(QStringLiteral("資料庫檔案已存在：%1").arg(path));
                    if (!QFile::rename(tmp, path))
                        throw DbError(QStringLiteral("無法建立資料庫檔案：%1").arg(path));
                } catch (...) {
                    QFile::remove(tmp);
                    removeJournals(tmp);
                    throw;
                }
                return true;
            }
        }
        // Checked only after an attempt that did not get the lock, so there is at least one try,
        // and the time this call spends on its own build is not limited.
        if (deadline.hasExpired())
            throw DbError(QStringLiteral("另一個程式正在建立資料庫檔案：%1（已等候 %2 秒仍未完成，請稍後再試）")
                              .arg(path)
                              .arg(kOtherBuildWaitSeconds));
        QThread::msleep(100);
    }
}

// A database file built by fill() on a fresh SQLite database.
template <class Fill>
bool buildAtomically(const QString &path, Fill fill)
{
    return buildOnce(path, [&](const QString &tmp) {
        Database db = Database::open(tmp, Database::Mode::Create);
        fill(db);
        // Only the main file is renamed, so anything still in the "-wal" file would be lost. The
        // checkpoint moves it over, and leaving WAL mode then removes the side files. Neither
        // works inside a transaction, so fill must have ended its own.
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    });
}

ZipDatabaseMaker &installedZipMaker()
{
    // Made at first use, so registering does not depend on the order in which static objects are
    // initialised.
    static ZipDatabaseMaker maker;
    return maker;
}

const ZipDatabaseMaker &zipMaker()
{
    const ZipDatabaseMaker &maker = installedZipMaker();
    // Both functions are required, even for a caller that uses just one.
    if (!maker.createSchema || !maker.buildDelivered)
        throw DbError(QStringLiteral("程式未設定 Zip33.db 的建立方式"));
    return maker;
}

// The postal-code database takes a second or two to build; a process that
// sets up several folders (tests, the CLI) builds it once and copies it.
bool copyDeliveredZipDatabase(const QString &target)
{
    // Lives until the process ends, when QTemporaryDir deletes the folder. It is set only after
    // buildDelivered succeeded, so a failed build is tried again at the next call.
    static std::unique_ptr<QTemporaryDir> cache;
    return buildOnce(target, [](const QString &tmp) {
        if (!cache) {
            auto dir = std::make_unique<QTemporaryDir>();
            if (!dir->isValid())
                throw DbError(QStringLiteral("無法建立暫存資料夾"));
            zipMaker().buildDelivered(dir->path());
            cache = std::move(dir);
        }
        QFile in(QDir(cache->path()).filePath(kZipDatabaseFile));
        QFile out(tmp);
        bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        while (ok && !in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            // An empty chunk before the end of the file means a read error; counting it as failure
            // also keeps the loop from running forever. A 2.5 MiB file takes three rounds.
            ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
        }
        // Flushed explicitly so that a late write error, such as a full disk, shows up here and
        // not unnoticed in close().
        ok = ok && out.flush();
        out.close();
        if (!ok)
            throw DbError(QStringLiteral("無法建立資料庫檔案：%1").arg(tmp));
    });
}

} // namespace

void installZipDatabaseMaker(ZipDatabaseMaker maker)
{
    // Replaces any earlier maker, but a postal-code database this process has already cached goes
    // on being copied.
    installedZipMaker() = std::move(maker);
}

// Existing files are left alone. If a later file fails, those already finished stay, and the next
// call makes only what is still lacking.
QStringList createMissingDatabaseFiles(const QString &folder, bool withMain)
{
    QStringList done;
    if (const QString why = databaseFolderProblem(folder); !why.isEmpty())
        throw DbError(why, QString(), folder);
    if (!createOwnerOnlyFolder(folder))
        throw DbError(QStringLiteral("無法建立資料庫資料夾：%1").arg(folder));
    const QString main = QDir(folder).filePath(kMainDatabaseFile);
    // The look here merely saves the work; buildOnce repeats it under the lock. When another
    // program built the file, the call gives false and no "created" line is added.
    if (withMain && !QFileInfo::exists(main)
        && buildAtomically(main, [](const Database &db) {
               populateMainDatabase(db);
               // Part of the same build, so the main file never appears under its final name
               // without its users.
               createBuiltInUsers(db, initialPasswordsFromSettings());
           }))
        done << QStringLiteral("created %1").arg(main);
    const QString scratch = QDir(folder).filePath(kScratchDatabaseFile);
    if (!QFileInfo::exists(scratch) && buildAtomically(scratch, [](const Database &db) {
            executeScript(db, QString::fromUtf8(dataFile(QStringLiteral("schema/report_scratch.sql"))));
        }))
        done << QStringLiteral("created %1").arg(scratch);
    const QString zip = QDir(folder).filePath(kZipDatabaseFile);
    if (!QFileInfo::exists(zip) && copyDeliveredZipDatabase(zip))
        done << QStringLiteral("created %1").arg(zip);
    return done;
}

Database openReferenceDatabase(DatabaseFile file)
{
    // The database exists only in this connection and vanishes when the returned object is closed.
    // The built-in users are not added, unlike in the file on disk.
    Database db = Database::open(QStringLiteral(":memory:"), Database::Mode::Create);
    switch (file) {
    case DatabaseFile::Main:
        populateMainDatabase(db);
        break;
    case DatabaseFile::Zip:
        // Only the schema is made, without the postal-code data that copyDeliveredZipDatabase puts
        // into a file.
        zipMaker().createSchema(db);
        break;
    case DatabaseFile::Scratch:
        executeScript(db, QString::fromUtf8(dataFile(QStringLiteral("schema/report_scratch.sql"))));
        break;
    }
    return db;
}

Database openDeliveredMemoryDatabase()
{
    Database db = Database::open(QStringLiteral(":memory:"), Database::Mode::Create);
    populateMainDatabase(db);
    return db;
}

} // namespace veldrin
