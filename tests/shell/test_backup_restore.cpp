/*
 * Exercises backup and restore, the change of database folder, and program starts on a database
 * that is absent or unusable, all with real files in temporary folders. Tests set up a folder,
 * damage or replace something in it, run the operation and compare the outcome with what they
 * recorded before. Restores go either through BackupSession, which reports to a ScriptedPrompt, or
 * straight through restoreBackup, which throws BackupError and takes hooks. Answers are queued
 * before the call that will ask for them. Some runs take place in a forked process that is killed
 * midway, so POSIX calls are needed.
 */
#include "support/test_main.h"
#include "support/zip_builder.h"

#include "shell_fixture.h"

#include "core/common/config_keys.h"
#include "core/address/zip_database.h"
#include "core/data/database_check.h"
#include "core/data/database_files.h"
#include "core/data/upgrade.h"
#include "core/shell/backup.h"
#include "core/shell/database_location.h"

#include "gui/shell/application.h"
#include "gui/shell/backup_form.h"
#include "gui/shell/database_location_form.h"
#include "gui/shell/form_wiring.h"
#include "gui/shell/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace veldrin;
using veldrin::test::ShellFixture;
using veldrin::test::ZipItem;

// QTest columns hold their values in QVariant, which needs the enum as a meta-type. The macro has
// to stand outside the namespaces and ahead of its first use in a column.
Q_DECLARE_METATYPE(veldrin::RestoreStage)

namespace {

// Writes to the table behind the back of any open dataset, so a test that wants to see the row in
// cdsPostalStory calls loadDay() afterwards. The sender should be the current one and the date is
// today, as the list shows one day of one sender.
void addPosting(const Database &db, const QString &sender, const QString &name)
{
    db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (交寄日期, 郵件種類大, 使用單位編號, 客戶名稱) values (:d, 0, :s, :n)"),
            {{QStringLiteral("d"), QDate::currentDate()}, {QStringLiteral("s"), sender}, {QStringLiteral("n"), name}});
}

// Rows come in rowid order, so equal tables give equal text. One string instead of a list lets
// FolderState keep and compare it as a single value.
QString dump(const Database &db, const QString &table)
{
    QStringList rows;
    QSqlQuery q = db.query(QStringLiteral("select * from \"%1\" order by rowid").arg(table));
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        rows << cells.join(u'|');
    }
    return rows.join(u'\n');
}

// Makes the folder on the way, so a test can name a file in a folder that does not exist yet. A
// failing QVERIFY in here leaves this helper alone: the test is marked as failed but runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, just like an empty one. Where it matters whether a
// file exists, the tests ask QFileInfo.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a restore must leave alone: every file (databases by their rows, the
// others by their bytes; SQLite's own log files aside).
struct FolderState {
    // Keyed by the path relative to the database folder, so a file that was added, removed or
    // renamed changes the map even if its content is not recorded.
    QMap<QString, QByteArray> files;
    // Stands for the content of the databases: the rows of the table that the tests damage and
    // restore.
    QString postings;

    static FolderState of(Dm &dm)
    {
        FolderState s;
        // Hidden files and subfolders are included, so a file left in a hidden work folder shows
        // up as a difference. Folders themselves are not listed; an empty one is found by
        // workFolders() instead.
        QDirIterator it(dm.DatabaseFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // These two come and go with the connections, without any row changing.
            if (path.endsWith(QLatin1String("-wal")) || path.endsWith(QLatin1String("-shm")))
                continue;
            // The bytes of a database can change while its rows stay the same, for instance when
            // the log is written back into the file. Its presence is therefore all that the map
            // records.
            s.files.insert(QDir(dm.DatabaseFolder).relativeFilePath(path), isSqliteFile(path) ? QByteArray("db") : readFile(path));
        }
        s.postings = dump(dm.db(), QStringLiteral("交寄郵件歷史檔"));
        return s;
    }
    bool operator==(const FolderState &o) const { return files == o.files && postings == o.postings; }
};

// Finds both the hidden folders a restore works in and the safety copies it keeps. The names
// starting with a dot need QDir::Hidden to be listed.
QStringList workFolders(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".veldrin-*"), QStringLiteral("還原前備份_*")},
                                  QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Searches all messages shown, because a result or an error may follow the question. The beginning
// of the text is enough, as the rest depends on the archive.
bool askedToConfirm(const ScriptedPrompt &p)
{
    return std::any_of(p.shown.begin(), p.shown.end(),
                       [](const ScriptedPrompt::Shown &s) { return s.text.startsWith(QStringLiteral("確定要用備份檔還原")); });
}

// Sorted, so the order in the dataset does not matter: 王小明 is added first in these tests, yet the
// expected text is "李大華,王小明".
QString postingNames(Dataset &ds)
{
    QStringList names;
    ds.forEachRow([&](const Record &r) { names << r.text(QStringLiteral("客戶名稱")); });
    names.sort();
    return names.join(u',');
}

// The postal-code tables are not needed here; emptied, every archive is small and quick.
struct SmallFixture : ShellFixture {
    explicit SmallFixture(int editRight = 1) : ShellFixture(editRight)
    {
        const Database &zip = dm->zipDb();
        // The names are gathered into a list first, so no select is still open on the database
        // while its tables are being emptied.
        for (const QString &table : tables(zip))
            zip.exec(QStringLiteral("delete from \"%1\"").arg(table));
        // Deleting rows leaves the pages in the file as free space. VACUUM rewrites the file
        // without them, and that is what makes the copies small.
        zip.exec(QStringLiteral("VACUUM"));
    }
    static QStringList tables(const Database &db)
    {
        QStringList out;
        // Leaves out the tables SQLite keeps for itself, such as sqlite_sequence.
        QSqlQuery q = db.query(QStringLiteral("select name from sqlite_master where type = 'table' and name not like 'sqlite_%'"));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
};

// A fixture with two postings and a backup of them, then the postings damaged.
struct Backed : SmallFixture {
    // Stays empty when no backup was asked for or the backup failed, so isEmpty() tells a test
    // that there is nothing to restore.
    QString archive;
    // The order matters: postings and text file first, then the backup, then the damage. The
    // archive thus holds 王小明 and 李大華 while the folder holds 損壞 twice, and the names alone tell
    // whether a restore took place.
    explicit Backed(bool backUp = true)
    {
        addPosting(dm->db(), dm->CurrentSenderNo(), QStringLiteral("王小明"));
        addPosting(dm->db(), dm->CurrentSenderNo(), QStringLiteral("李大華"));
        writeFile(dm->DatabaseFolder + QStringLiteral("/說明.txt"), "manual");
        BackupSession s(*dm);
        s.setBackupFolder(dir.filePath(QStringLiteral("備份")));
        if (backUp && s.backup())
            archive = s.lastArchive();
        dm->db().exec(QStringLiteral("update 交寄郵件歷史檔 set 客戶名稱 = '損壞'"));
        // Brings the open dataset in line with the damaged rows. Without it the list would still
        // show the old names, and a check that nothing changed would compare stale rows.
        dm->loadDay();
    }
};

} // namespace

// Where a restore has to be refused or to fail on a running data module, the tests follow one
// pattern: record a FolderState, queue the answer, run the restore, then require the same state,
// no work folder and a dataset that still lists its rows.
class TestBackupRestore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void backupThenRestoreGivesTheSameRows()
    {
        SmallFixture f(1);
        Dm &dm = *f.dm;
        addPosting(dm.db(), dm.CurrentSenderNo(), QStringLiteral("王小明"));
        addPosting(dm.db(), dm.CurrentSenderNo(), QStringLiteral("李大華"));
        writeFile(dm.DatabaseFolder + QStringLiteral("/說明.txt"), "manual");
        const QString before = dump(dm.db(), QStringLiteral("交寄郵件歷史檔"));

        BackupSession s(dm);
        const QString backups = f.dir.filePath(QStringLiteral("備份"));
        s.setBackupFolder(backups);
        // The path is stored in the configuration by the setter itself, before any backup has run.
        QCOMPARE(config::BackupPath.read(dm.MainConfig), backups);
        QVERIFY(s.backup());
        const QString archive = s.lastArchive();
        // After the year come five groups of two digits: month, day, hour, minute and second, as
        // in Veldrin103_2026_01_05_09_07_03.zip.
        QVERIFY(QRegularExpression(QStringLiteral("^Veldrin103_\\d{4}(_\\d{2}){5}\\.zip$")).match(QFileInfo(archive).fileName()).hasMatch());
        QCOMPARE(QFileInfo(archive).path(), backups);
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("資料備份完成\n") + QDir::toNativeSeparators(archive));
        QCOMPARE(f.prompt.shown.back().caption, QStringLiteral("完成"));
        // The databases only, and readable by their owner only: the archive holds the password hashes.
        QStringList names = test::zipNames(archive);
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Veldrin.db"), QStringLiteral("Zip33.db"), QStringLiteral("報表暫存檔.db")}));
        QVERIFY(test::centralFlags(archive, QStringLiteral("報表暫存檔.db")) & 0x0800); // UTF-8 name
        // Hidden entries are listed too, so a work folder left beside the archive would make this
        // fail.
        QVERIFY(QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size() == 1);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(archive).constData(), &st), 0);
        // The mask drops the file type and keeps the permission, set-id and sticky bits, so the
        // comparison demands that none of the latter are set either.
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        QCOMPARE(::stat(QFile::encodeName(backups).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));

        // The posting is damaged and a file changed; a file made later stays.
        dm.db().exec(QStringLiteral("update 交寄郵件歷史檔 set 客戶名稱 = '損壞'"));
        writeFile(dm.DatabaseFolder + QStringLiteral("/說明.txt"), "changed");
        writeFile(dm.DatabaseFolder + QStringLiteral("/後來.txt"), "later");
        dm.loadDay();
        QCOMPARE(postingNames(dm.cdsPostalStory), QStringLiteral("損壞,損壞"));

        // The file is made private before the restore. The one that takes its place must not be
        // open to the group or to others, which is checked further down.
        QFile::setPermissions(dm.databasePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        s.setRestoreArchive(archive);
        QCOMPARE(config::RestorePath.read(dm.MainConfig), archive);
        f.prompt.answer(Answer::Ok);
        QVERIFY(s.restore());
        // The question has to be looked up among the messages, because the success message comes
        // after it.
        const auto confirm = std::find_if(f.prompt.shown.begin(), f.prompt.shown.end(), [](const ScriptedPrompt::Shown &x) {
            return x.text.startsWith(QStringLiteral("確定要用備份檔還原"));
        });
        QVERIFY(confirm != f.prompt.shown.end());
        QVERIFY(confirm->text.contains(QStringLiteral("將被取代：Veldrin.db、Zip33.db、報表暫存檔.db\n")));
        QVERIFY(f.prompt.lastMessage().startsWith(QStringLiteral("資料還原成功")));

        // Same rows, the posting list reloaded from the restored file.
        QCOMPARE(dump(dm.db(), QStringLiteral("交寄郵件歷史檔")), before);
        QCOMPARE(postingNames(dm.cdsPostalStory), QStringLiteral("李大華,王小明"));
        QVERIFY(dm.cdsCustomer.isOpen() && dm.cdsdefaultSet.isOpen());
        // Files beside the databases are neither in the archive nor touched.
        QCOMPARE(readFile(dm.DatabaseFolder + QStringLiteral("/說明.txt")), QByteArray("changed"));
        QCOMPARE(readFile(dm.DatabaseFolder + QStringLiteral("/後來.txt")), QByteArray("later"));
        QVERIFY(!(QFileInfo(dm.databasePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther)));

        // The replaced files are kept; the next backup leaves them out.
        const QString safety = s.lastRestore().safetyCopy;
        // Exactly one folder may remain, the safety copy that the result names; the hidden work
        // folder must be gone.
        QCOMPARE(workFolders(dm.DatabaseFolder), QStringList{QFileInfo(safety).fileName()});
        // The safety copy holds the rows as they were just before the restore, both of them
        // damaged.
        QCOMPARE(Database::open(safety + QStringLiteral("/Veldrin.db"))
                     .scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 客戶名稱 = '損壞'"))
                     .toInt(),
                 2);
        // Five seconds are added because the name of an archive goes by the second: a backup in
        // the same second as the first would have taken the first one's name.
        const auto again = writeBackup(dm.DatabaseFolder, backups, f.prompt, QDateTime::currentDateTime().addSecs(5));
        QVERIFY(again);
        for (const QString &n : test::zipNames(again->archive))
            QVERIFY2(!n.startsWith(QStringLiteral("還原前備份_")), qPrintable(n));
    }

    // "kind" selects how the archive is built, "message" is a part of the expected error, and
    // "sql" is the statement that alters a real database. A kind that none of the special branches
    // knows, such as "../x", is itself the name of the odd entry.
    void unsafeArchivesAreRefusedWithNothingChanged_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("sql");
        QTest::newRow("parent") << QStringLiteral("../x") << QStringLiteral("../x（路徑含有「..」）") << QString();
        QTest::newRow("nested parent") << QStringLiteral("sub/../../x") << QStringLiteral("路徑含有「..」") << QString();
        QTest::newRow("windows parent") << QStringLiteral("..\\x") << QStringLiteral("路徑含有「..」") << QString();
        QTest::newRow("absolute") << QStringLiteral("absolute") << QStringLiteral("是絕對路徑") << QString();
        QTest::newRow("drive") << QStringLiteral("C:/x") << QStringLiteral("是絕對路徑") << QString();
        QTest::newRow("symlink") << QStringLiteral("symlink") << QStringLiteral("link（是連結）") << QString();
        QTest::newRow("no main database") << QStringLiteral("no main") << QStringLiteral("沒有主資料庫 Veldrin.db") << QString();
        QTest::newRow("main database damaged") << QStringLiteral("garbage") << QStringLiteral("Veldrin.db 無法開啟") << QString();
        QTest::newRow("another program's database") << QStringLiteral("foreign") << QStringLiteral("不是本系統的資料庫") << QString();
        QTest::newRow("main database truncated") << QStringLiteral("truncated") << QStringLiteral("沒有還原任何資料") << QString();
        // Databases the program did not make ("sql: FILE": statements run on a real copy of FILE).
        QTest::newRow("trigger on the number pools")
            << QStringLiteral("sql:Veldrin.db") << QStringLiteral("Veldrin.db：觸發程序 同號 不是本程式建立的")
            << QStringLiteral("CREATE TRIGGER 同號 AFTER UPDATE ON 託運單號管理 BEGIN UPDATE 託運單號管理 SET 起號 = old.起號 WHERE Rec = new.Rec; END");
        QTest::newRow("extra view") << QStringLiteral("sql:Veldrin.db") << QStringLiteral("檢視表 全部密碼 不是本程式建立的")
                                    << QStringLiteral("CREATE VIEW 全部密碼 AS SELECT * FROM 密碼檔");
        QTest::newRow("extra column") << QStringLiteral("sql:Veldrin.db") << QStringLiteral("資料表 使用單位 的欄位 後門 不是本程式建立的")
                                      << QStringLiteral("ALTER TABLE 使用單位 ADD COLUMN 後門 TEXT");
        QTest::newRow("missing table") << QStringLiteral("sql:Veldrin.db") << QStringLiteral("缺少資料表 託運單號管理")
                                       << QStringLiteral("DROP TABLE 託運單號管理");
        QTest::newRow("newer user_version") << QStringLiteral("sql:Veldrin.db") << QStringLiteral("結構版本 99 新於本程式")
                                            << QStringLiteral("PRAGMA user_version = 99");
        QTest::newRow("trigger in Zip33.db") << QStringLiteral("sql:Zip33.db") << QStringLiteral("Zip33.db：觸發程序 改號 不是本程式建立的")
                                             << QStringLiteral("CREATE TRIGGER 改號 AFTER INSERT ON Area BEGIN DELETE FROM RALL1; END");
        QTest::newRow("table in 報表暫存檔.db") << QStringLiteral("sql:報表暫存檔.db") << QStringLiteral("報表暫存檔.db：資料表 多的 不是本程式建立的")
                                               << QStringLiteral("CREATE TABLE 多的 (x)");
        // Entries a restore does not take, and sizes it does not unpack.
        QTest::newRow("name given twice") << QStringLiteral("twice") << QStringLiteral("兩個名為 Veldrin.db 的項目") << QString();
        // The archive unpacks to 4,000,000,000 bytes. Divided by 1,048,576 that is 3814.7, which
        // the message gives as 3814 MB.
        QTest::newRow("4 GB of zeros") << QStringLiteral("bomb") << QStringLiteral("報表暫存檔.db 解壓後有 3814 MB，超過還原的上限 256 MB")
                                       << QString();
        // The directory declares 1 << 20 = 1,048,576 bytes, within the limit. The refusal has to
        // come from the amount that is really unpacked.
        QTest::newRow("4 GB declared as 1 MB") << QStringLiteral("lying") << QStringLiteral("Zip33.db 已損壞，沒有還原任何資料：解壓後比記載的 1048576 位元組大")
                                               << QString();
        QTest::newRow("zeros declared small") << QStringLiteral("zeros") << QStringLiteral("報表暫存檔.db 無法開啟：它不是資料庫檔案")
                                              << QString();
    }

    // Builds one archive, tries to restore it and requires the refusal to come before the
    // question. Besides the unchanged folder, the test checks that nothing was written at the
    // places outside it which the entry names point to.
    void unsafeArchivesAreRefusedWithNothingChanged()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(QString, sql);
        // No backup is made, but the postings are damaged all the same; the two 損壞 rows then serve
        // as the mark that the current database is still in use.
        Backed f(false);
        Dm &dm = *f.dm;
        QList<ZipItem> items;
        // The database folder is DB within this directory, so "../x" taken literally would land
        // here. The link entry points to the same path.
        const QString outside = f.dir.filePath(QStringLiteral("x"));
        const QString absolute = f.dir.filePath(QStringLiteral("absolute-target"));
        // Real databases of the folder, each changed by `change` when given.
        const auto copyOf = [&](const QString &name, const QString &change = {}) {
            const QString copy = f.dir.filePath(QStringLiteral("copy-") + name);
            // VACUUM INTO refuses a target that already has content, and the name repeats when
            // copyOf is called twice for the same database.
            QFile::remove(copy);
            Database::open(dm.DatabaseFolder + u'/' + name, Database::Mode::ReadOnly).exec(QStringLiteral("VACUUM INTO ?"), {{QString(), copy}});
            if (!change.isEmpty()) {
                Database db = Database::open(copy);
                // A statement that failed would leave an ordinary database in the archive and the
                // test would prove nothing, so the run ends at once.
                const QSqlError e = db.handle().exec(change).lastError();
                if (e.isValid())
                    qFatal("%s: %s", qPrintable(change), qPrintable(e.text()));
                // Leaving WAL mode writes the log back into the database file. readFile takes that
                // one file, so a change still in the log would be lost.
                db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
            }
            return readFile(copy);
        };
        const QByteArray main = copyOf(QStringLiteral("Veldrin.db"));
        const QString archive = f.dir.filePath(QStringLiteral("hostile.zip"));
        bool written = false;
        if (kind.startsWith(QLatin1String("sql:"))) {
            const QString file = kind.mid(4);
            // The archive needs a good Veldrin.db even when another file is the altered one.
            // Otherwise it would be refused for having no main database, and the change would go
            // untested.
            items << ZipItem{QStringLiteral("Veldrin.db"), file == QLatin1String("Veldrin.db") ? copyOf(file, sql) : main};
            if (file != QLatin1String("Veldrin.db"))
                items << ZipItem{file, copyOf(file, sql)};
        } else if (kind == QLatin1String("twice")) {
            // The two entries share a name but not their content: the second has an empty 密碼檔, so
            // it would matter which one was taken.
            written = test::writeRawZip(archive, {test::storedEntry(QStringLiteral("Veldrin.db"), main),
                                                  test::storedEntry(QStringLiteral("Veldrin.db"), copyOf(QStringLiteral("Veldrin.db"),
                                                                                                        QStringLiteral("DELETE FROM 密碼檔")))});
        } else if (kind == QLatin1String("bomb") || kind == QLatin1String("lying") || kind == QLatin1String("zeros")) {
            constexpr quint64 fourGigabytes = 4000000000ULL;
            const bool zip = kind == QLatin1String("lying");
            // The "lying" entry starts with the first 4096 bytes of a real Zip33.db, so its
            // beginning looks like a database. The other two consist of zeros throughout.
            test::RawZipEntry big = test::zeroBombEntry(zip ? QStringLiteral("Zip33.db") : QStringLiteral("報表暫存檔.db"),
                                                        zip ? copyOf(QStringLiteral("Zip33.db")).left(4096) : QByteArray(), fourGigabytes);
            // "bomb" keeps its true size and is refused for what it declares. The other two
            // declare 1 MB and get past that test.
            if (kind != QLatin1String("bomb"))
                big.size = 1 << 20; // the directory says 1 MB
            written = test::writeRawZip(archive, {test::storedEntry(QStringLiteral("Veldrin.db"), main), big});
        } else if (kind == QLatin1String("no main")) {
            // The content is that of the main database, but under another name. It is the name
            // that counts, so the archive has no main database.
            items << ZipItem{QStringLiteral("Zip33.db"), main};
        } else if (kind == QLatin1String("garbage")) {
            items << ZipItem{QStringLiteral("Veldrin.db"), "this is not a database"};
        } else if (kind == QLatin1String("truncated")) {
            // The first third keeps the file header, so this is a database by its beginning whose
            // later pages are gone.
            items << ZipItem{QStringLiteral("Veldrin.db"), main.left(main.size() / 3)};
        } else if (kind == QLatin1String("foreign")) {
            const QString other = f.dir.filePath(QStringLiteral("foreign.db"));
            // A sound SQLite file, but with none of the program's tables.
            Database::open(other, Database::Mode::Create).exec(QStringLiteral("create table t (x)"));
            items << ZipItem{QStringLiteral("Veldrin.db"), readFile(other)};
        } else {
            // A good main database goes in first, so the odd entry is the one reason left for a
            // refusal. A link is stored with its target as content and the link bit in its mode.
            items << ZipItem{QStringLiteral("Veldrin.db"), main};
            if (kind == QLatin1String("absolute"))
                items << ZipItem{absolute, "evil"};
            else if (kind == QLatin1String("symlink"))
                items << ZipItem{QStringLiteral("link"), outside.toUtf8(), S_IFLNK | 0777};
            else
                items << ZipItem{kind, "evil"};
        }
        // written is set in the branches that build a raw archive; the others have filled items,
        // which is packed here.
        QVERIFY(written || test::writeZip(archive, items));

        const FolderState before = FolderState::of(dm);
        BackupSession s(dm);
        s.setRestoreArchive(archive);
        // Ok is queued on purpose: a restore that got as far as the question would go ahead and
        // fail the test, instead of being stopped by the answer.
        f.prompt.answer(Answer::Ok);
        QVERIFY(!s.restore());
        QVERIFY2(f.prompt.lastMessage().contains(message), qPrintable(f.prompt.lastMessage()));
        QCOMPARE(f.prompt.shown.back().caption, QStringLiteral("錯誤"));
        QVERIFY(!askedToConfirm(f.prompt));
        QVERIFY(FolderState::of(dm) == before);
        QVERIFY(workFolders(dm.DatabaseFolder).isEmpty());
        QVERIFY(!QFileInfo::exists(outside));
        QVERIFY(!QFileInfo::exists(absolute));
        QVERIFY(!QFileInfo::exists(QFileInfo(dm.DatabaseFolder).path() + QStringLiteral("/x")));
        QCOMPARE(postingNames(dm.cdsPostalStory), QStringLiteral("損壞,損壞"));
    }

    // Backups of older versions held the whole folder (templates, the
    // manual); an archive may hold a Config.ini or a script. A restore
    // takes the databases and nothing else, and says what it left out.
    void otherFilesOfAnArchiveAreNotRestored()
    {
        Backed f(false);
        Dm &dm = *f.dm;
        const QString copy = f.dir.filePath(QStringLiteral("copy.db"));
        // The copy is taken before the next update, so the archive holds 損壞 while the folder goes
        // on to 之後. Finding 損壞 again at the end therefore proves that the restore happened.
        Database::open(dm.databasePath(), Database::Mode::ReadOnly).exec(QStringLiteral("VACUUM INTO ?"), {{QString(), copy}});
        dm.db().exec(QStringLiteral("update 交寄郵件歷史檔 set 客戶名稱 = '之後'"));
        const QStringList others = {QStringLiteral("Config.ini"), QStringLiteral("還原後執行.sh"), QStringLiteral("DOC/範本.docx")};
        // "DOC/" is an entry for a folder, with no content. It must neither be created nor be
        // named among the skipped files.
        QList<ZipItem> items{{QStringLiteral("Veldrin.db"), readFile(copy)}, {QStringLiteral("DOC/"), {}}};
        for (const QString &name : others)
            items << ZipItem{name, "[資料庫]\n"};
        const QString archive = f.dir.filePath(QStringLiteral("older.zip"));
        QVERIFY(test::writeZip(archive, items));

        BackupSession s(dm);
        s.setRestoreArchive(archive);
        f.prompt.answer(Answer::Ok);
        QVERIFY(s.restore());
        // Compared as a list, so the skipped files have to be reported in the order of the
        // archive.
        QCOMPARE(s.lastRestore().skipped, others);
        QVERIFY(askedToConfirm(f.prompt));
        QVERIFY2(f.prompt.lastMessage().contains(QStringLiteral("沒有還原：Config.ini、還原後執行.sh、DOC/範本.docx")),
                 qPrintable(f.prompt.lastMessage()));
        QCOMPARE(postingNames(dm.cdsPostalStory), QStringLiteral("損壞,損壞"));
        for (const QString &name : others) {
            QVERIFY2(!QFileInfo::exists(dm.DatabaseFolder + u'/' + name), qPrintable(name));
            QVERIFY2(!QFileInfo::exists(s.lastRestore().safetyCopy + u'/' + name), qPrintable(name));
        }
        QVERIFY(!QFileInfo::exists(dm.DatabaseFolder + QStringLiteral("/DOC")));
    }

    // An archive of an older installation is restored upgraded, and checked
    // before the upgrade for what the upgrade would not mend.
    void olderInstallationIsUpgradedWhileRestored()
    {
        // Works without a data module: restoreBackup runs on a plain folder, and the hooks stay
        // empty because no connection has to be closed or reopened.
        QTemporaryDir dir;
        QFile fixture(QStringLiteral(VELDRIN_TEST_DATA "/fixtures/old_veldrin.sql"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        const QString old = dir.filePath(QStringLiteral("old.db"));
        {
            // The block closes the connection, and the journal mode is set back first, so that the
            // single file holds everything when it is copied and packed below.
            Database db = Database::open(old, Database::Mode::Create);
            executeScript(db, QString::fromUtf8(fixture.readAll()));
            db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        const QString folder = dir.filePath(QStringLiteral("DB"));
        // Gives the restore a folder of current databases to replace.
        createMissingDatabaseFiles(folder);
        ScriptedPrompt prompt;
        // One answer is queued for two restores, since the first is to be refused before it asks.
        prompt.answer(Answer::Ok);

        const QString planted = dir.filePath(QStringLiteral("planted.zip"));
        {
            QFile::copy(old, old + QStringLiteral(".planted"));
            Database db = Database::open(old + QStringLiteral(".planted"));
            // The trigger has no effect at all. It is refused for being there, not for what it
            // does.
            db.exec(QStringLiteral("CREATE TRIGGER 同號 AFTER UPDATE ON 託運單號管理 BEGIN SELECT 1; END"));
            db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        QVERIFY(test::writeZip(planted, {{QStringLiteral("Veldrin.db"), readFile(old + QStringLiteral(".planted"))}}));
        try {
            restoreBackup(planted, folder, prompt, {});
            QFAIL("restored a planted trigger");
        } catch (const BackupError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("觸發程序 同號 不是本程式建立的")), qPrintable(e.message()));
        }

        const QString archive = dir.filePath(QStringLiteral("old.zip"));
        QVERIFY(test::writeZip(archive, {{QStringLiteral("Veldrin.db"), readFile(old)}}));
        QVERIFY(restoreBackup(archive, folder, prompt, {}).restored);
        Database db = Database::open(folder + QStringLiteral("/Veldrin.db"), Database::Mode::ReadOnly);
        // The old file has been brought to the current version on its way in. The next two checks
        // show that the structure passes without a complaint and that the old customer is still
        // there.
        QCOMPARE(schemaVersion(db), currentSchemaVersion());
        QCOMPARE(checkDatabase(db, DatabaseFile::Main), QStringList());
        QCOMPARE(db.scalar(QStringLiteral("select 客戶名稱 from 交寄郵件歷史檔")).toString(), QStringLiteral("舊客戶"));
    }

    // The Swapping stage is reported once for each file swapped, so the occurrence selects how
    // many files have already been replaced when the failure strikes: 3 means that three are in
    // place and must all be taken back.
    void failureAfterExtractionLeavesTheFolderIntact_data()
    {
        QTest::addColumn<RestoreStage>("stage");
        QTest::addColumn<int>("occurrence");
        QTest::newRow("extracted") << RestoreStage::Extracted << 1;
        QTest::newRow("checked") << RestoreStage::Checked << 1;
        QTest::newRow("disconnected") << RestoreStage::Disconnected << 1;
        QTest::newRow("first file swapped") << RestoreStage::Swapping << 1;
        QTest::newRow("third file swapped") << RestoreStage::Swapping << 3;
        QTest::newRow("all swapped") << RestoreStage::Swapped << 1;
    }

    void failureAfterExtractionLeavesTheFolderIntact()
    {
        QFETCH(RestoreStage, stage);
        QFETCH(int, occurrence);
        Backed f;
        Dm &dm = *f.dm;
        // Without an archive the restore would fail for another reason and the test would look as
        // if it had passed its first check.
        QVERIFY(!f.archive.isEmpty());
        writeFile(dm.DatabaseFolder + QStringLiteral("/說明.txt"), "changed");
        const FolderState before = FolderState::of(dm);
        BackupSession s(dm);
        s.setRestoreArchive(f.archive);
        int seen = 0;
        // The counter moves on the chosen stage alone, because && stops at the first false part.
        // For the third swap it passes 1 and 2 and throws at 3. restore() has to catch the
        // exception and return false.
        s.onRestoreStage = [&](RestoreStage reached) {
            if (reached == stage && ++seen == occurrence)
                throw std::runtime_error("模擬的失敗");
        };
        f.prompt.answer(Answer::Ok);
        QVERIFY(!s.restore());
        // Shows that the chosen moment was reached, and that the stage was not reported again
        // after the failure.
        QCOMPARE(seen, occurrence);
        QVERIFY2(f.prompt.lastMessage().contains(QStringLiteral("模擬的失敗")), qPrintable(f.prompt.lastMessage()));
        // Relies on the RestoreStage values rising in the order in which the stages are reached.
        // From Disconnected on the files may have been touched, so the message has to say that the
        // folder is as it was.
        if (stage >= RestoreStage::Disconnected)
            QVERIFY(f.prompt.lastMessage().contains(QStringLiteral("資料庫資料夾維持原狀")));
        QVERIFY(FolderState::of(dm) == before);
        QVERIFY(workFolders(dm.DatabaseFolder).isEmpty());
        // Connected again, on the current rows.
        QVERIFY(dm.cdsCustomer.isOpen());
        QCOMPARE(postingNames(dm.cdsPostalStory), QStringLiteral("損壞,損壞"));
    }

    // Fails the step after the swap, when the new files are in place but cannot be opened. The
    // restore has to put the old files back and connect once more.
    void failedReconnectPutsTheOldFilesBack()
    {
        Backed f;
        Dm &dm = *f.dm;
        const FolderState before = FolderState::of(dm);
        RestoreHooks hooks;
        int reconnects = 0;
        // The connections must be closed before the files are swapped beneath them.
        hooks.disconnect = [&] { dm.DisconnectAll(); };
        // The first call, on the restored files, throws; the second, on the old files, really
        // connects. The count of 2 below proves both attempts.
        hooks.reconnect = [&] {
            if (++reconnects == 1)
                throw DbError(QStringLiteral("模擬無法開啟"));
            dm.ReconnectAll();
        };
        f.prompt.answer(Answer::Ok);
        try {
            restoreBackup(f.archive, dm.DatabaseFolder, f.prompt, hooks);
            QFAIL("the restore went through");
        } catch (const BackupError &e) {
            // The message needs both parts: that the folder is unchanged, and the cause that the
            // hook threw.
            QVERIFY(e.message().contains(QStringLiteral("維持原狀")));
            QVERIFY(e.message().contains(QStringLiteral("模擬無法開啟")));
        }
        QCOMPARE(reconnects, 2);
        QVERIFY(FolderState::of(dm) == before);
        QVERIFY(workFolders(dm.DatabaseFolder).isEmpty());
        QCOMPARE(postingNames(dm.cdsPostalStory), QStringLiteral("損壞,損壞"));
    }

    // The archive is a good one and the question is asked, so the answer alone stops the restore.
    // The dataset must still be open afterwards.
    void notConfirmedChangesNothing()
    {
        Backed f;
        Dm &dm = *f.dm;
        const FolderState before = FolderState::of(dm);
        BackupSession s(dm);
        s.setRestoreArchive(f.archive);
        f.prompt.answer(Answer::Cancel);
        QVERIFY(!s.restore());
        QVERIFY(askedToConfirm(f.prompt));
        QVERIFY(FolderState::of(dm) == before);
        QVERIFY(workFolders(dm.DatabaseFolder).isEmpty());
        QVERIFY(dm.cdsPostalStory.isOpen());
    }

    void backupFolderRules()
    {
        SmallFixture f(1);
        Dm &dm = *f.dm;
        BackupSession s(dm);
        s.setBackupFolder(QString());
        QVERIFY(!s.backup());
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("您沒有選擇資料庫備份檔欲儲存的路徑!"));

        // Only the last level of a missing folder is made.
        s.setBackupFolder(f.dir.filePath(QStringLiteral("a/b")));
        QVERIFY(!s.backup());
        QVERIFY(f.prompt.lastMessage().startsWith(QStringLiteral("無法建立備份資料夾")));
        QVERIFY(!QFileInfo::exists(f.dir.filePath(QStringLiteral("a"))));

        // A backup folder inside the database folder: no archive holds itself
        // or the ones before; two in the same second share the name.
        const QString inside = dm.DatabaseFolder + QStringLiteral("/backups");
        // A fixed time makes the name predictable, with the parts padded to two digits: 9:07:03
        // becomes 09_07_03.
        const QDateTime t1(QDate(2026, 1, 5), QTime(9, 7, 3));
        const auto first = writeBackup(dm.DatabaseFolder, inside, f.prompt, t1);
        QVERIFY(first);
        QCOMPARE(QFileInfo(first->archive).fileName(), QStringLiteral("Veldrin103_2026_01_05_09_07_03.zip"));
        const auto second = writeBackup(dm.DatabaseFolder, inside, f.prompt, t1.addSecs(1));
        QVERIFY(second);
        const auto third = writeBackup(dm.DatabaseFolder, inside, f.prompt, t1.addSecs(1));
        QVERIFY(third && third->archive == second->archive);
        for (const QString &n : test::zipNames(second->archive))
            QVERIFY2(!n.startsWith(QStringLiteral("backups/")), qPrintable(n));
        // Three backups, but two files: the third took the place of the second. Nothing else may
        // lie there, hidden entries included.
        QCOMPARE(QDir(inside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);

        // Stopped by the user: no archive, nothing left behind.
        const QString stopped = f.dir.filePath(QStringLiteral("stopped"));
        // The prompt cancels at step 2. writeBackup then returns an empty result instead of
        // throwing, and the progress display has to be closed again.
        f.prompt.cancelProgressAt = 2;
        QVERIFY(!writeBackup(dm.DatabaseFolder, stopped, f.prompt, t1));
        QVERIFY(QDir(stopped).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(!f.prompt.progressOpen);
    }

    void queryOnlyLoginIsRefused()
    {
        ShellFixture f(0);
        Dm &dm = *f.dm;
        const QString target = f.dir.filePath(QStringLiteral("備份"));
        BackupSession s(dm);
        s.setBackupFolder(target);
        QVERIFY(!s.backup());
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("您只有查詢的權限"));
        // The right is checked before the folder is made, so the refusal leaves no trace on the
        // disk.
        QVERIFY(!QFileInfo::exists(target));

        // The archive named here does not exist. The one message must still be about the right,
        // which has to be checked first.
        s.setRestoreArchive(f.dir.filePath(QStringLiteral("a.zip")));
        // messages() gathers whatever has been shown, so it is emptied before a step whose full
        // list is compared.
        f.prompt.shown.clear();
        QVERIFY(!s.restore());
        QCOMPARE(f.prompt.messages(), QStringList{QStringLiteral("您只有查詢的權限")});

        const QString other = f.dir.filePath(QStringLiteral("其他"));
        createMissingDatabaseFiles(other);
        DatabaseLocationSession location(dm);
        location.setFolder(other);
        f.prompt.shown.clear();
        QVERIFY(!location.apply());
        QCOMPARE(f.prompt.messages(), QStringList{QStringLiteral("您只有查詢的權限")});
        // The setting has stayed empty and the data module is still on its first file, so the
        // refused folder was not even remembered.
        QVERIFY(config::DatabasePath.read(dm.MainConfig).isEmpty());
        QCOMPARE(dm.databasePath(), f.dir.filePath(QStringLiteral("DB/Veldrin.db")));

        // The menu refuses before any form opens.
        gui::MainWindow w(dm);
        gui::wireForms(w, dm);
        bool formOpened = false;
        // A modal form would hold trigger() until it is closed, and the test would hang. The timer
        // closes it after 1.5 seconds, so that a form opened by mistake becomes a failed check.
        QTimer guard; // closes a form that should not have opened
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [&] {
            if (QWidget *m = QApplication::activeModalWidget()) {
                formOpened = true;
                m->close();
            }
        });
        guard.start(1500);
        for (gui::MenuCommand c : {gui::MenuCommand::Backup, gui::MenuCommand::DatabasePath}) {
            f.prompt.shown.clear();
            w.action(c)->trigger();
            QCOMPARE(f.prompt.messages(), QStringList{QStringLiteral("您只有查詢的權限")});
        }
        QVERIFY(!formOpened);
    }

    void backupForm()
    {
        SmallFixture f(1);
        Dm &dm = *f.dm;
        const QString target = f.dir.filePath(QStringLiteral("表單備份"));
        // Both paths are written before the form is built, because the form fills its fields when
        // it is constructed.
        config::BackupPath.write(dm.MainConfig, QStringLiteral("起始"));
        config::RestorePath.write(dm.MainConfig, QStringLiteral("舊.zip"));
        gui::TBackUpForm form(dm);
        QCOMPARE(form.windowTitle(), QStringLiteral("資料備份、還原"));
        QCOMPARE(form.pages()->tabText(0), QStringLiteral("資料備份"));
        QCOMPARE(form.pages()->tabText(1), QStringLiteral("還原"));
        QCOMPARE(form.pages()->currentIndex(), 0);
        QCOMPARE(form.backupFolderEdit()->text(), QStringLiteral("起始"));
        QCOMPARE(form.restoreArchiveEdit()->text(), QStringLiteral("舊.zip"));
        form.backupFolderEdit()->setText(target);
        // Read through a new IniFile on the same path, which shows that the change of text has
        // already reached the disk without the form being closed.
        QCOMPARE(config::BackupPath.read(IniFile(dm.MainConfig.path())), target);
        form.backupButton()->click();
        QVERIFY(QFileInfo::exists(form.session().lastArchive()));
        form.restoreArchiveEdit()->setText(form.session().lastArchive());
        QCOMPARE(config::RestorePath.read(IniFile(dm.MainConfig.path())), form.session().lastArchive());
    }
};

// The tests here move a running data module to another folder. They look at the folder, the
// setting and the rows in the datasets, which have to change together or not at all.
class TestDatabaseLocation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pathChangeReloadsTheDatasets()
    {
        ShellFixture f(1);
        Dm &dm = *f.dm;
        // One posting in the old file and two others in the new one, so the list shows which
        // database it was loaded from.
        addPosting(dm.db(), dm.CurrentSenderNo(), QStringLiteral("舊檔的郵件"));
        dm.loadDay();
        QCOMPARE(postingNames(dm.cdsPostalStory), QStringLiteral("舊檔的郵件"));
        const QString oldFile = dm.databasePath();

        const QString other = f.dir.filePath(QStringLiteral("其他資料庫"));
        createMissingDatabaseFiles(other);
        {
            // The block closes this connection before the data module opens the same file. The
            // postings carry the current sender's number, otherwise the list would not show them
            // after the change.
            Database db = Database::open(other + QStringLiteral("/Veldrin.db"));
            addPosting(db, dm.CurrentSenderNo(), QStringLiteral("新檔的郵件"));
            addPosting(db, dm.CurrentSenderNo(), QStringLiteral("新檔的第二件"));
            db.exec(QStringLiteral("insert into 收件人資料 (客戶名稱) values ('新檔客戶')"));
        }

        DatabaseLocationSession s(dm);
        QCOMPARE(s.folder(), QDir::toNativeSeparators(dm.DatabaseFolder));
        s.setFolder(other + QStringLiteral("/Veldrin.db")); // the file itself names its folder too
        QVERIFY(s.apply());
        // The setting names the database file, while DatabaseFolder holds the folder. It is read
        // from the disk, not from memory.
        QCOMPARE(config::DatabasePath.read(IniFile(dm.MainConfig.path())), other + QStringLiteral("/Veldrin.db"));
        QCOMPARE(dm.DatabaseFolder, other);
        QCOMPARE(dm.db().path(), other + QStringLiteral("/Veldrin.db"));
        QCOMPARE(postingNames(dm.cdsPostalStory), QStringLiteral("新檔的第二件,新檔的郵件"));
        QCOMPARE(dm.cdsCustomer.recordCount(), 1);
        QCOMPARE(dm.cdsCustomer.text(QStringLiteral("客戶名稱")), QStringLiteral("新檔客戶"));
        QVERIFY(dm.cdsdefaultSet.isOpen() && dm.cdsArea.isOpen());

        // A record saved after the change must go to the new file: it had one customer and now has
        // two, while the old file still has none.
        dm.cdsCustomer.append();
        dm.cdsCustomer.setValue(QStringLiteral("客戶名稱"), QStringLiteral("之後"));
        QVERIFY(dm.SaveChanges(dm.cdsCustomer));
        QCOMPARE(Database::open(other + QStringLiteral("/Veldrin.db")).scalar(QStringLiteral("select count(*) from 收件人資料")).toInt(), 2);
        QCOMPARE(Database::open(oldFile).scalar(QStringLiteral("select count(*) from 收件人資料")).toInt(), 0);
    }

    void folderWithoutDatabaseIsCreatedOnlyOnRequest()
    {
        ShellFixture f(1);
        Dm &dm = *f.dm;
        const QString empty = f.dir.filePath(QStringLiteral("空的"));
        QDir().mkpath(empty);
        DatabaseLocationSession s(dm);
        s.setFolder(empty);
        // The question is refused first and accepted afterwards on the same session, which keeps
        // its folder between the two calls.
        f.prompt.answer(Answer::Cancel);
        QVERIFY(!s.apply());
        QVERIFY(f.prompt.lastMessage().contains(QStringLiteral("找不到資料庫，要在這個資料夾建立新的資料庫嗎?")));
        QVERIFY(!QFileInfo::exists(empty + QStringLiteral("/Veldrin.db")));
        QVERIFY(config::DatabasePath.read(dm.MainConfig).isEmpty());

        f.prompt.answer(Answer::Ok);
        QVERIFY(s.apply());
        QVERIFY(QFileInfo::exists(empty + QStringLiteral("/Veldrin.db")));
        QCOMPARE(dm.DatabaseFolder, empty);
        QVERIFY(dm.cdsCustomer.isOpen());
    }

    // A folder everyone may add to is refused before the question whether to
    // make databases there, a database of a newer program before it is used.
    void unusableFoldersAreRefusedBeforeAnyChange()
    {
        ShellFixture f(1);
        Dm &dm = *f.dm;
        const QString shared = f.dir.filePath(QStringLiteral("共用"));
        QVERIFY(QDir().mkdir(shared));
        // Write permission for all plus the sticky bit, as temporary folders have it. chmod is
        // used because the mode given when a folder is made is cut down by the umask.
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const QString current = dm.DatabaseFolder;
        DatabaseLocationSession s(dm);
        s.setFolder(shared);
        f.prompt.shown.clear();
        QVERIFY(!s.apply());
        // A single message means that the refusal came without the question whether to make a
        // database there.
        QCOMPARE(f.prompt.messages().size(), 1);
        QVERIFY2(f.prompt.lastMessage().contains(QStringLiteral("多人共用的暫存資料夾")), qPrintable(f.prompt.lastMessage()));
        QVERIFY(QDir(shared).isEmpty());
        QCOMPARE(dm.DatabaseFolder, current);

        const QString newer = f.dir.filePath(QStringLiteral("新版"));
        createMissingDatabaseFiles(newer);
        // The version is the one thing changed in otherwise current databases, so it alone is the
        // reason for the refusal.
        Database::open(newer + QStringLiteral("/Veldrin.db")).exec(QStringLiteral("PRAGMA user_version = 99"));
        s.setFolder(newer);
        QVERIFY(!s.apply());
        QVERIFY2(f.prompt.lastMessage().contains(QStringLiteral("結構版本 99 新於本程式")), qPrintable(f.prompt.lastMessage()));
        QCOMPARE(dm.DatabaseFolder, current);
        QVERIFY(config::DatabasePath.read(dm.MainConfig).isEmpty());
    }

    void unusableDatabaseKeepsTheCurrentOne()
    {
        ShellFixture f(1);
        Dm &dm = *f.dm;
        addPosting(dm.db(), dm.CurrentSenderNo(), QStringLiteral("原來的"));
        dm.loadDay();
        const QString current = dm.DatabaseFolder;
        const QString foreign = f.dir.filePath(QStringLiteral("別的程式"));
        QDir().mkpath(foreign);
        // A valid database without the program's tables: it can be opened, but has to be turned
        // down by its content.
        Database::open(foreign + QStringLiteral("/Veldrin.db"), Database::Mode::Create).exec(QStringLiteral("create table t (x)"));
        DatabaseLocationSession s(dm);
        s.setFolder(foreign);
        QVERIFY(!s.apply());
        QVERIFY(f.prompt.lastMessage().contains(QStringLiteral("不是本系統的資料庫")));
        QCOMPARE(dm.DatabaseFolder, current);
        QCOMPARE(postingNames(dm.cdsPostalStory), QStringLiteral("原來的"));

        // Should the new file fail only when connecting, the data module goes
        // back to the folder it had.
        config::DatabasePath.write(dm.MainConfig, current + QStringLiteral("/Veldrin.db"));
        // Connects once through a setting that works, so that there is a good path to go back to
        // when the next attempt fails.
        dm.ReconnectDatabase();
        const QString broken = f.dir.filePath(QStringLiteral("壞的"));
        writeFile(broken + QStringLiteral("/Veldrin.db"), "garbage, not a database");
        // The setting is written directly, past the checks in apply(), so the fault appears when
        // connecting.
        config::DatabasePath.write(dm.MainConfig, broken + QStringLiteral("/Veldrin.db"));
        QVERIFY_THROWS_EXCEPTION(DbError, dm.ReconnectDatabase());
        // The setting must be put back too. Otherwise the next start would try the broken file
        // again.
        QCOMPARE(config::DatabasePath.read(dm.MainConfig), current + QStringLiteral("/Veldrin.db"));
        QCOMPARE(dm.DatabaseFolder, current);
        QCOMPARE(postingNames(dm.cdsPostalStory), QStringLiteral("原來的"));
        QVERIFY(dm.cdsCustomer.isOpen());
    }

    void locationFormCaption()
    {
        // The datasets stay closed, as the form needs nothing but the folder.
        ShellFixture f(1, false);
        gui::T設定MDB路徑Form form(*f.dm, LocationContext::Menu);
        QCOMPARE(form.windowTitle(), QStringLiteral("設定資料庫路徑"));
        QCOMPARE(form.folderEdit()->text(), QDir::toNativeSeparators(f.dm->DatabaseFolder));
        form.folderEdit()->setText(QString());
        form.okButton()->click(); // an empty field changes nothing and closes
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(config::DatabasePath.read(f.dm->MainConfig).isEmpty());
    }
};

class TestMissingDatabaseAtStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function. startUp() finds its configuration through APPDATA, so
    // pointing that at a temporary folder keeps the test away from the real settings.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("APPDATA", m_home->path().toUtf8());
        m_product = m_home->filePath(QStringLiteral("Tessaly/Veldrin103"));
        // This folder is named in the configuration but not created, as with a drive that is not
        // plugged in.
        m_missing = m_home->filePath(QStringLiteral("外接碟/資料"));
        QDir().mkpath(m_product);
        IniFile ini(m_product + QStringLiteral("/Config.ini"));
        config::DatabasePath.write(ini, m_missing + QStringLiteral("/Veldrin.db"));
    }
    // Runs after each test function, even a failed one, so the variable does not leak into the
    // next.
    void cleanup()
    {
        qunsetenv("APPDATA");
        m_home.reset();
    }

    void cancelledLocationEndsWithoutMakingAnEmptyDatabase()
    {
        ScriptedPrompt prompt;
        bool loginShown = false;
        // The steps stand in for the dialogs and the main window. False from locateDatabase means
        // that the user gave up looking for the database.
        gui::StartupSteps steps;
        steps.locateDatabase = [](Dm &) { return false; };
        steps.login = [&](Dm &) { loginShown = true; };
        steps.runMainWindow = [](Dm &) { return 0; };
        // The result 1 means that the program ended without starting.
        QCOMPARE(gui::startUp(prompt, steps), 1);
        QVERIFY(!loginShown);
        QCOMPARE(prompt.messages().first(), m_missing + QStringLiteral(" 找不到資料庫"));
        QCOMPARE(prompt.shown.back().caption, QStringLiteral("錯誤"));
        // The folder from the configuration must not have been made along the way.
        QVERIFY(!QFileInfo::exists(m_missing));
    }

    void chosenFolderIsUsed()
    {
        const QString other = m_home->filePath(QStringLiteral("搬過的資料"));
        createMissingDatabaseFiles(other);
        ScriptedPrompt prompt;
        QString loginDatabase;
        gui::StartupSteps steps;
        steps.locateDatabase = [&](Dm &dm) {
            // Before the login the right of the last user (here query only) does not apply.
            DatabaseLocationSession s(dm, LocationContext::StartUp);
            s.setFolder(other);
            return s.apply();
        };
        // Keeps the path the data module is on when the login begins, which shows that the chosen
        // database was already in use by then.
        steps.login = [&](Dm &dm) { loginDatabase = dm.db().path(); };
        steps.runMainWindow = [](Dm &) { return 0; };
        QCOMPARE(gui::startUp(prompt, steps), 0);
        QCOMPARE(loginDatabase, other + QStringLiteral("/Veldrin.db"));
        QCOMPARE(config::DatabasePath.read(IniFile(m_product + QStringLiteral("/Config.ini"))), other + QStringLiteral("/Veldrin.db"));
        QVERIFY(!QFileInfo::exists(m_missing));
    }

private:
    // Held by pointer so that init() can give each test a new folder and cleanup() can delete it
    // with reset().
    std::unique_ptr<QTemporaryDir> m_home;
    QString m_product, m_missing;
};

// A backup, restore or scope import killed (SIGKILL) at a moment of its work,
// in a process of its own: what it left is gone at the next run, and no
// file it was replacing is lost.
class TestKilledRuns : public QObject {
    Q_OBJECT

    // Stops the run at the step `stallAt` picks: signals the test and waits to be killed.
    struct StallingPrompt : ScriptedPrompt {
        // Picks the step to stop at from the progress value. Left empty, the prompt behaves like
        // an ordinary ScriptedPrompt.
        std::function<bool(int)> stallAt;
        // Does not return once the signal has been sent: the process waits there until it is
        // killed.
        std::function<void()> stall;
        // The work reports its progress between its steps, which makes this a place where it can
        // be held at a known point with its files half done.
        bool progressStep(int value, const QString &text = {}) override
        {
            if (stallAt && stallAt(value))
                stall();
            return ScriptedPrompt::progressStep(value, text);
        }
    };

    // Runs `work` in a child process until it calls the stall it is given,
    // then kills it. False when it ended without getting there.
    static bool killedWhile(const std::function<void(const std::function<void()> &stall)> &work)
    {
        // The child writes one byte into this pipe once it has reached the chosen moment.
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const int signal = fds[1];
            // No exception may leave the child, or it would go on as a second copy of the test
            // run. _exit() ends it without running destructors, so the temporary folders that the
            // parent still uses are not deleted.
            try {
                work([signal] {
                    const char c = 'x';
                    if (::write(signal, &c, 1) == 1)
                        for (;;)
                            ::pause();
                });
            } catch (...) {
            }
            ::_exit(1);
        }
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        // The parent has closed its own write end. A child that ends early therefore closes the
        // pipe, read() returns 0 and the result is false at once; the 60 seconds are needed only
        // when the child hangs.
        const bool reached = pid > 0 && ::poll(&p, 1, 60000) == 1 && ::read(fds[0], &c, 1) == 1;
        // The test on pid matters: after a failed fork it is -1, and kill(-1) would signal every
        // process the user may signal. waitpid makes sure that the child is gone before its files
        // are looked at.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(fds[0]);
        return reached;
    }

    // Unlike workFolders(), this takes in files and leaves out the safety copies, which are meant
    // to stay.
    static QStringList leftovers(const QString &folder)
    {
        return QDir(folder).entryList({QStringLiteral(".veldrin-*"), QStringLiteral("*.tmp")},
                                      QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void leftoversAreRemovedAtTheNextRun_data()
    {
        QTest::addColumn<QString>("run");
        QTest::newRow("backup copying the databases") << "backup copying";
        QTest::newRow("backup writing the archive") << "backup writing";
        QTest::newRow("restore unpacking") << "restore unpacking";
        QTest::newRow("restore swapping the files") << "restore swapping";
        QTest::newRow("scope import building Zip33.db") << "scope import";
    }
    void leftoversAreRemovedAtTheNextRun()
    {
        QFETCH(QString, run);
        Backed f;
        Dm &dm = *f.dm;
        QVERIFY(!f.archive.isEmpty());
        const QString folder = dm.DatabaseFolder;
        const QString backups = QFileInfo(f.archive).path();
        const FolderState before = FolderState::of(dm);
        // An open SQLite connection must not be carried across a fork, so all of them are closed
        // first.
        dm.DisconnectAll(); // the child works on the files alone
        // Read after the disconnect, when the data module is no longer writing to the file. The
        // bytes can then be compared at the end.
        const QByteArray zipBefore = readFile(folder + QStringLiteral("/Zip33.db"));

        // Changes the child makes to variables stay in the child. What comes back is the one byte
        // in the pipe and the files on the disk.
        const bool killed = killedWhile([&](const std::function<void()> &stall) {
            StallingPrompt prompt;
            prompt.stall = stall;
            prompt.answer(Answer::Ok);
            if (run.startsWith(QLatin1String("backup"))) {
                // Step 0 comes before the first copy; from 30 on the archive is written.
                prompt.stallAt = [&](int value) { return run == QLatin1String("backup copying") ? value > 0 && value < 30 : value >= 30; };
                // A minute is added so that the archive cannot share the name of the fixture's
                // own; the later run adds two for the same reason.
                writeBackup(folder, backups, prompt, QDateTime::currentDateTime().addSecs(60));
            } else if (run == QLatin1String("restore unpacking")) {
                prompt.stallAt = [](int step) { return step == 1; }; // Veldrin.db unpacked
                restoreBackup(f.archive, folder, prompt, {});
            } else if (run == QLatin1String("restore swapping")) {
                RestoreHooks hooks;
                hooks.stage = [&](RestoreStage s) {
                    if (s == RestoreStage::Swapping)
                        stall(); // Veldrin.db swapped, the others not yet
                };
                restoreBackup(f.archive, folder, prompt, hooks);
            } else {
                // A header and one record are enough to reach the callback. It is called before
                // the new file takes the place of the old one, as the unchanged bytes at the end
                // confirm.
                const QByteArray csv = "ZIPCODE,CITY,AREA,ROAD,SCOOP\n100001,臺北市,中正區,八德路１段,全\n";
                address::buildZipDatabase(folder + QStringLiteral("/Zip33.db"), csv, nullptr,
                                          [&](const address::ZipBuildStats &, const std::vector<address::ScopeRecord> &) { stall(); });
            }
        });
        QVERIFY2(killed, "the run ended before the moment it was to be killed at");
        // Swapping, the work folder already is the safety copy: there is nothing to remove, only to keep.
        const QString where = run.startsWith(QLatin1String("backup")) ? backups : folder;
        // The killed run must have left something, or the check that it is gone later would pass
        // for nothing.
        if (run != QLatin1String("restore swapping"))
            QVERIFY2(!leftovers(where).isEmpty(), "the killed run left nothing to remove");

        if (run.startsWith(QLatin1String("backup"))) {
            ScriptedPrompt prompt;
            const auto next = writeBackup(folder, backups, prompt, QDateTime::currentDateTime().addSecs(120));
            QVERIFY(next);
            QCOMPARE(leftovers(backups), QStringList());
            // Names carry the time, so sorting by name puts the fixture's archive first. No third
            // file may be there: the killed run must not leave an archive.
            QCOMPARE(QDir(backups).entryList(QDir::Files), (QStringList{QFileInfo(f.archive).fileName(), QFileInfo(next->archive).fileName()}));
            return;
        }
        // The next start of the program on the folder.
        ScriptedPrompt prompt;
        // A second data module on the same folders stands for the next start of the program;
        // setting up the database is what removes the leftovers.
        Dm next(prompt, f.dir.filePath(QStringLiteral("Product")));
        next.SetUpDatabaseIn(folder);
        QCOMPARE(leftovers(folder), QStringList());
        if (run == QLatin1String("restore swapping")) {
            // The first file is the archive's, and the one it replaced is kept.
            const QStringList kept = QDir(folder).entryList({QStringLiteral("還原前備份_*")}, QDir::Dirs);
            QCOMPARE(kept.size(), 1);
            QCOMPARE(Database::open(folder + u'/' + kept.first() + QStringLiteral("/Veldrin.db"), Database::Mode::ReadOnly)
                         .scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 客戶名稱 = '損壞'"))
                         .toInt(),
                     2);
            // The archive was made before the damage, so no damaged row may remain once its file
            // is in place.
            QCOMPARE(dump(next.db(), QStringLiteral("交寄郵件歷史檔")).count(QStringLiteral("損壞")), 0);
        } else {
            // In the other runs the old databases were not replaced yet, so rows and bytes are
            // those from before.
            QCOMPARE(dump(next.db(), QStringLiteral("交寄郵件歷史檔")), before.postings);
            QCOMPARE(readFile(folder + QStringLiteral("/Zip33.db")), zipBefore);
        }
    }
};

// The start of the desktop on what Config.ini names: a database of a newer
// program, or a folder that cannot hold the databases, ends with the reason
// before the login, and nothing is made or changed.
class TestUnusableDatabaseAtStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void endsBeforeTheLogin_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("newer schema version") << "newer" << "結構版本 99 新於本程式";
        QTest::newRow("a file") << "file" << "不是資料夾";
        QTest::newRow("shared temporary folder") << "shared" << "多人共用的暫存資料夾";
    }
    void endsBeforeTheLogin()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir home;
        qputenv("APPDATA", home.path().toUtf8());
        // A failed check returns from the middle of the function; the guard removes the variable
        // on that way out as well.
        const auto restore = qScopeGuard([] { qunsetenv("APPDATA"); });
        const QString product = home.filePath(QStringLiteral("Tessaly/Veldrin103"));
        QString folder = home.filePath(QStringLiteral("資料"));
        QByteArray before;
        if (kind == QLatin1String("newer")) {
            createMissingDatabaseFiles(folder);
            Database::open(folder + QStringLiteral("/Veldrin.db")).exec(QStringLiteral("PRAGMA user_version = 99"));
            // The connection above lasts for that one statement, so the file is already closed
            // when its bytes are taken.
            before = readFile(folder + QStringLiteral("/Veldrin.db"));
        } else if (kind == QLatin1String("file")) {
            // A plain file now has the name that the configuration gives for the folder.
            writeFile(folder, "not a folder");
        } else {
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
        }
        QDir().mkpath(product);
        {
            // The block ends the IniFile before startUp() reads the same file.
            IniFile ini(product + QStringLiteral("/Config.ini"));
            config::DatabasePath.write(ini, folder + QStringLiteral("/Veldrin.db"));
        }

        ScriptedPrompt prompt;
        bool loginShown = false;
        // locateDatabase is left at its default here, since the start is to end with the reason
        // and not with the choice of another folder.
        gui::StartupSteps steps;
        steps.login = [&](Dm &) { loginShown = true; };
        steps.runMainWindow = [](Dm &) { return 0; };
        QCOMPARE(gui::startUp(prompt, steps), 1);
        QVERIFY(!loginShown);
        QVERIFY2(prompt.lastMessage().contains(message), qPrintable(prompt.lastMessage()));
        QCOMPARE(prompt.shown.back().caption, QStringLiteral("錯誤"));
        if (kind == QLatin1String("newer")) {
            // Compared byte by byte: the newer database must not be written to at all, not even by
            // an upgrade that changes no rows.
            QCOMPARE(readFile(folder + QStringLiteral("/Veldrin.db")), before);
            QCOMPARE(Database::open(folder + QStringLiteral("/Veldrin.db"), Database::Mode::ReadOnly).scalar(QStringLiteral("PRAGMA user_version")).toInt(), 99);
        } else {
            QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Veldrin.db")));
        }
    }
};

VELDRIN_TEST(TestBackupRestore)
VELDRIN_TEST(TestKilledRuns)
VELDRIN_TEST(TestUnusableDatabaseAtStart)
VELDRIN_TEST(TestDatabaseLocation)
VELDRIN_TEST(TestMissingDatabaseAtStart)

#include "test_backup_restore.moc"
