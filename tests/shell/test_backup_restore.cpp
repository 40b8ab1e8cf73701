#include "support/test_main.h"
#include "support/zip_builder.h"

#include "shell_fixture.h"

#include "core/common/config_keys.h"
#include "core/data/database_files.h"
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
#include <QSqlRecord>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace veldrin;
using veldrin::test::ShellFixture;
using veldrin::test::ZipItem;

Q_DECLARE_METATYPE(veldrin::RestoreStage)

namespace {

void addPosting(const Database &db, const QString &sender, const QString &name)
{
    db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (交寄日期, 郵件種類大, 使用單位編號, 客戶名稱) values (:d, 0, :s, :n)"),
            {{QStringLiteral("d"), QDate::currentDate()}, {QStringLiteral("s"), sender}, {QStringLiteral("n"), name}});
}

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

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a restore must leave alone: every file (databases by their rows, the
// others by their bytes; SQLite's own log files aside).
struct FolderState {
    QMap<QString, QByteArray> files;
    QString postings;

    static FolderState of(Dm &dm)
    {
        FolderState s;
        QDirIterator it(dm.DatabaseFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String("-wal")) || path.endsWith(QLatin1String("-shm")))
                continue;
            s.files.insert(QDir(dm.DatabaseFolder).relativeFilePath(path), isSqliteFile(path) ? QByteArray("db") : readFile(path));
        }
        s.postings = dump(dm.db(), QStringLiteral("交寄郵件歷史檔"));
        return s;
    }
    bool operator==(const FolderState &o) const { return files == o.files && postings == o.postings; }
};

QStringList workFolders(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".veldrin-*"), QStringLiteral("還原前備份_*")},
                                  QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

bool askedToConfirm(const ScriptedPrompt &p)
{
    return std::any_of(p.shown.begin(), p.shown.end(),
                       [](const ScriptedPrompt::Shown &s) { return s.text.startsWith(QStringLiteral("確定要用備份檔還原")); });
}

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
        for (const QString &table : tables(zip))
            zip.exec(QStringLiteral("delete from \"%1\"").arg(table));
        zip.exec(QStringLiteral("VACUUM"));
    }
    static QStringList tables(const Database &db)
    {
        QStringList out;
        QSqlQuery q = db.query(QStringLiteral("select name from sqlite_master where type = 'table' and name not like 'sqlite_%'"));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
};

// A fixture with two postings and a backup of them, then the postings damaged.
struct Backed : SmallFixture {
    QString archive;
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
        dm->LoadPostings(0);
    }
};

} // namespace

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
        QCOMPARE(config::BackupPath.read(dm.MainConfig), backups);
        QVERIFY(s.backup());
        const QString archive = s.lastArchive();
        QVERIFY(QRegularExpression(QStringLiteral("^Veldrin103_\\d{4}(_\\d{2}){5}\\.zip$")).match(QFileInfo(archive).fileName()).hasMatch());
        QCOMPARE(QFileInfo(archive).path(), backups);
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("資料備份完成\n") + QDir::toNativeSeparators(archive));
        QCOMPARE(f.prompt.shown.back().caption, QStringLiteral("完成"));
        QStringList names = test::zipNames(archive);
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Veldrin.db"), QStringLiteral("Zip33.db"), QStringLiteral("報表暫存檔.db"),
                                     QStringLiteral("說明.txt")}));
        QVERIFY(test::centralFlags(archive, QStringLiteral("報表暫存檔.db")) & 0x0800); // UTF-8 name
        QVERIFY(QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size() == 1);

        // The posting is damaged and a file changed; a file made later stays.
        dm.db().exec(QStringLiteral("update 交寄郵件歷史檔 set 客戶名稱 = '損壞'"));
        writeFile(dm.DatabaseFolder + QStringLiteral("/說明.txt"), "changed");
        writeFile(dm.DatabaseFolder + QStringLiteral("/後來.txt"), "later");
        dm.LoadPostings(0);
        QCOMPARE(postingNames(dm.cdsPostalStory), QStringLiteral("損壞,損壞"));

        QFile::setPermissions(dm.databasePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        s.setRestoreArchive(archive);
        QCOMPARE(config::RestorePath.read(dm.MainConfig), archive);
        f.prompt.answer(Answer::Ok);
        QVERIFY(s.restore());
        const auto confirm = std::find_if(f.prompt.shown.begin(), f.prompt.shown.end(), [](const ScriptedPrompt::Shown &x) {
            return x.text.startsWith(QStringLiteral("確定要用備份檔還原"));
        });
        QVERIFY(confirm != f.prompt.shown.end());
        QVERIFY(confirm->text.contains(QStringLiteral("將被取代：Veldrin.db、Zip33.db、報表暫存檔.db、說明.txt")));
        QVERIFY(f.prompt.lastMessage().startsWith(QStringLiteral("資料還原成功")));

        // Same rows, the posting list reloaded from the restored file.
        QCOMPARE(dump(dm.db(), QStringLiteral("交寄郵件歷史檔")), before);
        QCOMPARE(postingNames(dm.cdsPostalStory), QStringLiteral("李大華,王小明"));
        QVERIFY(dm.cdsCustomer.isOpen() && dm.cdsdefaultSet.isOpen());
        QCOMPARE(readFile(dm.DatabaseFolder + QStringLiteral("/說明.txt")), QByteArray("manual"));
        QCOMPARE(readFile(dm.DatabaseFolder + QStringLiteral("/後來.txt")), QByteArray("later"));
        QVERIFY(!(QFileInfo(dm.databasePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther)));

        // The replaced files are kept; the next backup leaves them out.
        const QString safety = s.lastRestore().safetyCopy;
        QCOMPARE(workFolders(dm.DatabaseFolder), QStringList{QFileInfo(safety).fileName()});
        QCOMPARE(readFile(safety + QStringLiteral("/說明.txt")), QByteArray("changed"));
        QCOMPARE(Database::open(safety + QStringLiteral("/Veldrin.db"))
                     .scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 客戶名稱 = '損壞'"))
                     .toInt(),
                 2);
        const auto again = writeBackup(dm.DatabaseFolder, backups, f.prompt, QDateTime::currentDateTime().addSecs(5));
        QVERIFY(again);
        for (const QString &n : test::zipNames(again->archive))
            QVERIFY2(!n.startsWith(QStringLiteral("還原前備份_")), qPrintable(n));
    }

    void unsafeArchivesAreRefusedWithNothingChanged_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("parent") << QStringLiteral("../x") << QStringLiteral("../x（路徑含有「..」）");
        QTest::newRow("nested parent") << QStringLiteral("sub/../../x") << QStringLiteral("路徑含有「..」");
        QTest::newRow("windows parent") << QStringLiteral("..\\x") << QStringLiteral("路徑含有「..」");
        QTest::newRow("absolute") << QStringLiteral("absolute") << QStringLiteral("是絕對路徑");
        QTest::newRow("drive") << QStringLiteral("C:/x") << QStringLiteral("是絕對路徑");
        QTest::newRow("symlink") << QStringLiteral("symlink") << QStringLiteral("link（是連結）");
        QTest::newRow("no main database") << QStringLiteral("no main") << QStringLiteral("沒有主資料庫 Veldrin.db");
        QTest::newRow("main database damaged") << QStringLiteral("garbage") << QStringLiteral("Veldrin.db 無法開啟");
        QTest::newRow("another program's database") << QStringLiteral("foreign") << QStringLiteral("不是本系統的資料庫");
        QTest::newRow("main database truncated") << QStringLiteral("truncated") << QStringLiteral("沒有還原任何資料");
        QTest::newRow("two entries of one name") << QStringLiteral("twice") << QStringLiteral("備份檔中有兩個同名的檔案");
    }

    void unsafeArchivesAreRefusedWithNothingChanged()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Backed f(false);
        Dm &dm = *f.dm;
        QList<ZipItem> items;
        const QString outside = f.dir.filePath(QStringLiteral("x"));
        const QString absolute = f.dir.filePath(QStringLiteral("absolute-target"));
        // A real main database, taken from the backup.
        QByteArray main;
        {
            const QString copy = f.dir.filePath(QStringLiteral("copy.db"));
            Database::open(dm.databasePath(), Database::Mode::ReadOnly).exec(QStringLiteral("VACUUM INTO ?"), {{QString(), copy}});
            main = readFile(copy);
        }
        if (kind == QLatin1String("no main")) {
            items << ZipItem{QStringLiteral("Zip33.db"), main};
        } else if (kind == QLatin1String("garbage")) {
            items << ZipItem{QStringLiteral("Veldrin.db"), "this is not a database"};
        } else if (kind == QLatin1String("truncated")) {
            items << ZipItem{QStringLiteral("Veldrin.db"), main.left(main.size() / 3)};
        } else if (kind == QLatin1String("foreign")) {
            const QString other = f.dir.filePath(QStringLiteral("foreign.db"));
            Database::open(other, Database::Mode::Create).exec(QStringLiteral("create table t (x)"));
            items << ZipItem{QStringLiteral("Veldrin.db"), readFile(other)};
        } else {
            items << ZipItem{QStringLiteral("Veldrin.db"), main};
            if (kind == QLatin1String("absolute"))
                items << ZipItem{absolute, "evil"};
            else if (kind == QLatin1String("symlink"))
                items << ZipItem{QStringLiteral("link"), outside.toUtf8(), S_IFLNK | 0777};
            else if (kind == QLatin1String("twice"))
                items << ZipItem{QStringLiteral("Veldrin.dx"), main}; // renamed to Veldrin.db below
            else
                items << ZipItem{kind, "evil"};
        }
        const QString archive = f.dir.filePath(QStringLiteral("hostile.zip"));
        QVERIFY(test::writeZip(archive, items));
        if (kind == QLatin1String("twice"))
            QVERIFY(test::renameEntries(archive, "Veldrin.dx", "Veldrin.db"));

        const FolderState before = FolderState::of(dm);
        BackupSession s(dm);
        s.setRestoreArchive(archive);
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
        QVERIFY(!f.archive.isEmpty());
        writeFile(dm.DatabaseFolder + QStringLiteral("/說明.txt"), "changed");
        const FolderState before = FolderState::of(dm);
        BackupSession s(dm);
        s.setRestoreArchive(f.archive);
        int seen = 0;
        s.onRestoreStage = [&](RestoreStage reached) {
            if (reached == stage && ++seen == occurrence)
                throw std::runtime_error("模擬的失敗");
        };
        f.prompt.answer(Answer::Ok);
        QVERIFY(!s.restore());
        QCOMPARE(seen, occurrence);
        QVERIFY2(f.prompt.lastMessage().contains(QStringLiteral("模擬的失敗")), qPrintable(f.prompt.lastMessage()));
        if (stage >= RestoreStage::Disconnected)
            QVERIFY(f.prompt.lastMessage().contains(QStringLiteral("資料庫資料夾維持原狀")));
        QVERIFY(FolderState::of(dm) == before);
        QVERIFY(workFolders(dm.DatabaseFolder).isEmpty());
        // Connected again, on the current rows.
        QVERIFY(dm.cdsCustomer.isOpen());
        QCOMPARE(postingNames(dm.cdsPostalStory), QStringLiteral("損壞,損壞"));
    }

    void failedReconnectPutsTheOldFilesBack()
    {
        Backed f;
        Dm &dm = *f.dm;
        const FolderState before = FolderState::of(dm);
        RestoreHooks hooks;
        int reconnects = 0;
        hooks.disconnect = [&] { dm.DisconnectAll(); };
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
            QVERIFY(e.message().contains(QStringLiteral("維持原狀")));
            QVERIFY(e.message().contains(QStringLiteral("模擬無法開啟")));
        }
        QCOMPARE(reconnects, 2);
        QVERIFY(FolderState::of(dm) == before);
        QVERIFY(workFolders(dm.DatabaseFolder).isEmpty());
        QCOMPARE(postingNames(dm.cdsPostalStory), QStringLiteral("損壞,損壞"));
    }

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
        QCOMPARE(QDir(inside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);

        // Stopped by the user: no archive, nothing left behind.
        const QString stopped = f.dir.filePath(QStringLiteral("stopped"));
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
        QVERIFY(!QFileInfo::exists(target));

        s.setRestoreArchive(f.dir.filePath(QStringLiteral("a.zip")));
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
        QVERIFY(config::DatabasePath.read(dm.MainConfig).isEmpty());
        QCOMPARE(dm.databasePath(), f.dir.filePath(QStringLiteral("DB/Veldrin.db")));

        // The menu refuses before any form opens.
        gui::MainWindow w(dm);
        gui::wireForms(w, dm);
        bool formOpened = false;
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
        QCOMPARE(config::BackupPath.read(IniFile(dm.MainConfig.path())), target);
        form.backupButton()->click();
        QVERIFY(QFileInfo::exists(form.session().lastArchive()));
        form.restoreArchiveEdit()->setText(form.session().lastArchive());
        QCOMPARE(config::RestorePath.read(IniFile(dm.MainConfig.path())), form.session().lastArchive());
    }
};

class TestDatabaseLocation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pathChangeReloadsTheDatasets()
    {
        ShellFixture f(1);
        Dm &dm = *f.dm;
        addPosting(dm.db(), dm.CurrentSenderNo(), QStringLiteral("舊檔的郵件"));
        dm.LoadPostings(0);
        QCOMPARE(postingNames(dm.cdsPostalStory), QStringLiteral("舊檔的郵件"));
        const QString oldFile = dm.databasePath();

        const QString other = f.dir.filePath(QStringLiteral("其他資料庫"));
        createMissingDatabaseFiles(other);
        {
            Database db = Database::open(other + QStringLiteral("/Veldrin.db"));
            addPosting(db, dm.CurrentSenderNo(), QStringLiteral("新檔的郵件"));
            addPosting(db, dm.CurrentSenderNo(), QStringLiteral("新檔的第二件"));
            db.exec(QStringLiteral("insert into 收件人資料 (客戶名稱) values ('新檔客戶')"));
        }

        DatabaseLocationSession s(dm);
        QCOMPARE(s.folder(), QDir::toNativeSeparators(dm.DatabaseFolder));
        s.setFolder(other + QStringLiteral("/Veldrin.db")); // the file itself names its folder too
        QVERIFY(s.apply());
        QCOMPARE(config::DatabasePath.read(IniFile(dm.MainConfig.path())), other + QStringLiteral("/Veldrin.db"));
        QCOMPARE(dm.DatabaseFolder, other);
        QCOMPARE(dm.db().path(), other + QStringLiteral("/Veldrin.db"));
        QCOMPARE(postingNames(dm.cdsPostalStory), QStringLiteral("新檔的第二件,新檔的郵件"));
        QCOMPARE(dm.cdsCustomer.recordCount(), 1);
        QCOMPARE(dm.cdsCustomer.text(QStringLiteral("客戶名稱")), QStringLiteral("新檔客戶"));
        QVERIFY(dm.cdsdefaultSet.isOpen() && dm.cdsArea.isOpen());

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

    void unusableDatabaseKeepsTheCurrentOne()
    {
        ShellFixture f(1);
        Dm &dm = *f.dm;
        addPosting(dm.db(), dm.CurrentSenderNo(), QStringLiteral("原來的"));
        dm.LoadPostings(0);
        const QString current = dm.DatabaseFolder;
        const QString foreign = f.dir.filePath(QStringLiteral("別的程式"));
        QDir().mkpath(foreign);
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
        dm.ReconnectDatabase();
        const QString broken = f.dir.filePath(QStringLiteral("壞的"));
        writeFile(broken + QStringLiteral("/Veldrin.db"), "garbage, not a database");
        config::DatabasePath.write(dm.MainConfig, broken + QStringLiteral("/Veldrin.db"));
        QVERIFY_THROWS_EXCEPTION(DbError, dm.ReconnectDatabase());
        QCOMPARE(config::DatabasePath.read(dm.MainConfig), current + QStringLiteral("/Veldrin.db"));
        QCOMPARE(dm.DatabaseFolder, current);
        QCOMPARE(postingNames(dm.cdsPostalStory), QStringLiteral("原來的"));
        QVERIFY(dm.cdsCustomer.isOpen());
    }

    void locationFormCaption()
    {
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
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("APPDATA", m_home->path().toUtf8());
        m_product = m_home->filePath(QStringLiteral("Tessaly/Veldrin103"));
        m_missing = m_home->filePath(QStringLiteral("外接碟/資料"));
        QDir().mkpath(m_product);
        IniFile ini(m_product + QStringLiteral("/Config.ini"));
        config::DatabasePath.write(ini, m_missing + QStringLiteral("/Veldrin.db"));
    }
    void cleanup()
    {
        qunsetenv("APPDATA");
        m_home.reset();
    }

    void cancelledLocationEndsWithoutMakingAnEmptyDatabase()
    {
        ScriptedPrompt prompt;
        bool loginShown = false;
        gui::StartupSteps steps;
        steps.locateDatabase = [](Dm &) { return false; };
        steps.login = [&](Dm &) { loginShown = true; };
        steps.runMainWindow = [](Dm &) { return 0; };
        QCOMPARE(gui::startUp(prompt, steps), 1);
        QVERIFY(!loginShown);
        QCOMPARE(prompt.messages().first(), m_missing + QStringLiteral(" 找不到資料庫"));
        QCOMPARE(prompt.shown.back().caption, QStringLiteral("錯誤"));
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
        steps.login = [&](Dm &dm) { loginDatabase = dm.db().path(); };
        steps.runMainWindow = [](Dm &) { return 0; };
        QCOMPARE(gui::startUp(prompt, steps), 0);
        QCOMPARE(loginDatabase, other + QStringLiteral("/Veldrin.db"));
        QCOMPARE(config::DatabasePath.read(IniFile(m_product + QStringLiteral("/Config.ini"))), other + QStringLiteral("/Veldrin.db"));
        QVERIFY(!QFileInfo::exists(m_missing));
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
    QString m_product, m_missing;
};

VELDRIN_TEST(TestBackupRestore)
VELDRIN_TEST(TestDatabaseLocation)
VELDRIN_TEST(TestMissingDatabaseAtStart)

#include "test_backup_restore.moc"
