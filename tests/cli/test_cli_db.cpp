/*
 * Runs the db commands of the command-line program and judges them by exit code, by what went to
 * stdout and stderr, and by the files left on disk. Each test builds its own temporary home and
 * passes it as APPDATA, so no state passes from one test to the next. Tests that need a damaged or
 * unusual database make it first, through the Database class or plain file writes, and close it
 * before the command starts. The expected messages are compared as text, because an exit code
 * alone does not tell one refusal from another.
 */
#include "support/test_main.h"

#include "cli/cli_run.h"
#include "support/database_template.h"

#include "core/data/database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Run = veldrin::test::CliRun;

// With APPDATA set to the test's temporary home, the default database folder, Config.ini and the
// password file land there and vanish with it. The password test calls runCli itself, since it
// also has to feed standard input.
Run cli(const QStringList &args, const QString &appData)
{
    return veldrin::test::runCli(args, {{QStringLiteral("APPDATA"), appData}});
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the table for
// the slot of the same name, which then runs once per row.
class TestCliDb : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The three runs build on each other: the first finds no folder, the second finds the files of
    // the first, and the third reads what both left.
    void initCreatesThenUpgradesAndCheckCounts()
    {
        QTemporaryDir home;
        // Nothing creates this folder here, so db init has to make it as well as the files in it.
        const QString folder = home.filePath(QStringLiteral("DB"));
        Run r = cli({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--folder"), folder}, home.path());
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("created")));
        QVERIFY(QFile::exists(folder + QStringLiteral("/Veldrin.db")));
        QVERIFY(QFile::exists(folder + QStringLiteral("/報表暫存檔.db")));

        r = cli({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--folder"), folder}, home.path());
        QCOMPARE(r.code, 0);
        // Exit code 0 without the word "created" shows that the second run took the existing files
        // and did not build them again.
        QVERIFY(!r.out.contains(QStringLiteral("created")));

        r = cli({QStringLiteral("db"), QStringLiteral("check"), QStringLiteral("--folder"), folder}, home.path());
        QCOMPARE(r.code, 0);
        // Each line is a name, a tab and a value. Skipping empty parts drops the piece after the
        // final newline.
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(lines.first().startsWith(QStringLiteral("schema version\t")));
        // Searching the list compares whole lines, so a count of 3710 would not pass for 371 as it
        // would in a search of the raw text.
        QVERIFY(lines.contains(QStringLiteral("zip3\t371")));
        QVERIFY(lines.contains(QStringLiteral("使用單位\t1")));
    }

    // Programs started at once on a new folder: one builds each file, the
    // others wait for it and use what it built.
    void parallelFirstStartsWaitForEachOther()
    {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("DB"));
        // The four processes are started before the first is waited for; starting and waiting in
        // turn would let them run one after another and test nothing.
        const auto procs = veldrin::test::startCliAtOnce(
            4, {QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--folder"), folder}, home.path());
        QString out;
        for (auto &p : procs) {
            // The time is generous because a process may spend it waiting for another one to
            // finish building.
            QVERIFY(p->waitForFinished(120000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
            out += QString::fromUtf8(p->readAllStandardOutput());
        }
        // The count runs over the output of the four processes together: 0 would mean that nobody
        // reported building the file, 2 that it was built twice.
        for (const char *file : {"Veldrin.db", "Zip33.db", "報表暫存檔.db"})
            QCOMPARE(out.count(QStringLiteral("created %1/%2\n").arg(folder, QString::fromUtf8(file))), 1);
        // Exactly three files also means that no visible journal or half-built copy stays behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);
        QCOMPARE(cli({QStringLiteral("db"), QStringLiteral("check"), QStringLiteral("--folder"), folder}, home.path()).code, 0);
    }

    // The command the refusal of a password in a connection text points to:
    // it keeps the password in the program's own file (0600, libpq's
    // format), one line per server and user, replaced when stored again.
    void passwordGoesIntoTheProgramsOwnFile()
    {
        QTemporaryDir home;
        // The test starts no server at this address. Storing a password has to work from the
        // connection text alone.
        const QString conn = QStringLiteral("host=127.0.0.1 port=5999 dbname=vd user=clerk");
        Run r = cli({QStringLiteral("db"), QStringLiteral("check"), QStringLiteral("--connection"), conn + QStringLiteral(" password=x")}, home.path());
        QVERIFY(r.code != 0);
        // The exit code would also be non-zero if the connection merely failed, so the text is
        // what proves that the password was refused and the right command named.
        QVERIFY2(r.err.contains(QStringLiteral("veldrin-cli db password")), qPrintable(r.err));
        const QString file = home.filePath(QStringLiteral("Tessaly/Veldrin103/pgpass"));
        // Both rounds use the same server and user. The first password holds a colon, which is the
        // field separator of the file and has to be escaped; the second must still find and
        // replace that line.
        for (const QByteArray &password : {QByteArray("first:one"), QByteArray("second")}) {
            r = veldrin::test::runCli({QStringLiteral("db"), QStringLiteral("password"), QStringLiteral("--connection"), conn},
                                      {{QStringLiteral("APPDATA"), home.path()}}, password + "\n");
            QVERIFY2(r.code == 0, qPrintable(r.err));
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The fields are host, port, database, user and password. Comparing the whole file shows
        // that the first password is gone and that a single line remains.
        QCOMPARE(f.readAll(), QByteArray("127.0.0.1:5999:vd:clerk:second\n"));
        // On Unix libpq ignores a password file that group or others can access, so wrong
        // permissions would make the stored password useless.
        QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        // A folder database has no server to keep a password for, so this is a usage error with
        // code 2 and not a failed operation.
        r = cli({QStringLiteral("db"), QStringLiteral("password"), QStringLiteral("--folder"), home.path()}, home.path());
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("no PostgreSQL server")));
    }

    // Without --folder the command works out the place from APPDATA and has to create the folders
    // down to it.
    void defaultFolderHonoursAppData()
    {
        QTemporaryDir home;
        Run r = cli({QStringLiteral("db"), QStringLiteral("init")}, home.path());
        QCOMPARE(r.code, 0);
        QVERIFY(QFile::exists(home.filePath(QStringLiteral("Tessaly/Veldrin103/DB/Veldrin.db"))));
    }

    void errorsGoToStderrWithNonZeroStatus()
    {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("DB"));
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/Veldrin.db"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("garbage garbage garbage");
        // QFile buffers what is written. Closing it puts the bytes on disk before the command
        // reads them.
        f.close();
        Run r = cli({QStringLiteral("db"), QStringLiteral("check"), QStringLiteral("--folder"), folder}, home.path());
        QVERIFY(r.code != 0);
        // An empty stdout matters to scripts that read the results: an error must not arrive there
        // as if it were data.
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.contains(QStringLiteral("Veldrin.db")));

        r = cli({QStringLiteral("no-such-command")}, home.path());
        QVERIFY(r.code != 0);
        r = cli({QStringLiteral("--version")}, home.path());
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith(QStringLiteral("veldrin-cli ")));
    }

    // db check runs SQLite's own checks and the schema checks: each damage
    // is named on stderr with a non-zero exit, never passed as a row count.
    // Hostile databases ("sql": statements run on the file named): every
    // object this program did not make is named.
    void checkNamesWhatIsWrong_data()
    {
        // The first column picks the way the test damages the files. The last two are read in the
        // "sql" branch, so the other rows leave them empty.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sql");
        QTest::newRow("0 bytes") << "empty" << "0 位元組" << QString() << QString();
        QTest::newRow("damaged index page") << "index" << "完整性" << QString() << QString();
        QTest::newRow("older schema version") << "version" << "結構版本 3" << QString() << QString();
        QTest::newRow("missing table") << "table" << "缺少資料表" << QString() << QString();
        QTest::newRow("newer schema version") << "sql" << "結構版本 99 新於本程式" << "Veldrin.db" << "PRAGMA user_version = 99";
        // This trigger writes the old 起號 back after an update, so a change to the number pool
        // would not last. The expected message names the file, the kind of object and the object.
        QTest::newRow("trigger on the number pools")
            << "sql" << "Veldrin.db：觸發程序 同號 不是本程式建立的" << "Veldrin.db"
            << "CREATE TRIGGER 同號 AFTER UPDATE ON 託運單號管理 BEGIN UPDATE 託運單號管理 SET 起號 = old.起號 WHERE Rec = new.Rec; END";
        QTest::newRow("extra view") << "sql" << "檢視表 密碼 不是本程式建立的" << "Veldrin.db" << "CREATE VIEW 密碼 AS SELECT * FROM 密碼檔";
        QTest::newRow("extra column") << "sql" << "資料表 使用單位 的欄位 後門 不是本程式建立的" << "Veldrin.db"
                                      << "ALTER TABLE 使用單位 ADD COLUMN 後門 TEXT";
        // The opposite of the row before: here the schema lacks something, and the message must
        // name both the table and the column.
        QTest::newRow("missing column") << "sql" << "資料表 收件人類別 缺少欄位 客戶類別" << "Veldrin.db"
                                        << "ALTER TABLE 收件人類別 DROP COLUMN 客戶類別";
        QTest::newRow("missing index") << "sql" << "缺少索引 交寄郵件歷史檔_客戶" << "Veldrin.db" << "DROP INDEX 交寄郵件歷史檔_客戶";
        // The last two rows damage the other two files, which shows that the check looks beyond
        // Veldrin.db.
        QTest::newRow("trigger in Zip33.db") << "sql" << "Zip33.db：觸發程序 改號 不是本程式建立的" << "Zip33.db"
                                             << "CREATE TRIGGER 改號 AFTER INSERT ON Area BEGIN DELETE FROM RALL1; END";
        QTest::newRow("extra table in 報表暫存檔.db") << "sql" << "報表暫存檔.db：資料表 多的 不是本程式建立的" << "報表暫存檔.db"
                                                     << "CREATE TABLE 多的 (x)";
    }
    void checkNamesWhatIsWrong()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        QFETCH(QString, file);
        QFETCH(QString, sql);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("DB"));
        // The template gives a complete database to start from, so the damage made below is the
        // one thing the check can object to.
        veldrin::test::copyDatabaseTemplate(folder);
        const QString path = folder + QStringLiteral("/Veldrin.db");
        if (damage == QLatin1String("empty")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        } else if (damage == QLatin1String("index")) {
            // The page number and size are read through SQLite first, in a scope of their own, so
            // that the database is closed before its bytes are overwritten.
            qint64 page = 0, size = 0;
            {
                veldrin::Database db = veldrin::Database::open(path);
                // rootpage is the page where the b-tree of the index starts, so overwriting it
                // damages the index and leaves the schema readable.
                page = db.scalar(QStringLiteral("select rootpage from sqlite_master where name = '交寄郵件歷史檔_日期'")).toLongLong();
                size = db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
            }
            // A failed lookup gives 0, and page 1 holds the file header and the schema.
            // Overwriting that would test another kind of damage.
            QVERIFY(page > 1);
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // SQLite counts pages from 1, so page 5 with a page size of 4096 starts at byte 16384.
            QVERIFY(f.seek((page - 1) * size));
            f.write(QByteArray(int(size), '\x5a')); // not a b-tree page any more
        } else if (damage == QLatin1String("sql")) {
            veldrin::Database db = veldrin::Database::open(folder + u'/' + file);
            // A statement that SQLite rejects fails here, and not later as a missing message that
            // is harder to explain.
            QVERIFY(!db.handle().exec(sql).lastError().isValid());
        } else {
            // The two remaining kinds, "version" and "table", are made here. The database closes
            // at the end of the block, before the command runs.
            veldrin::Database db = veldrin::Database::open(path);
            if (damage == QLatin1String("version"))
                db.exec(QStringLiteral("PRAGMA user_version = 3"));
            else
                db.exec(QStringLiteral("drop table 信封套表"));
        }
        const Run r = cli({QStringLiteral("db"), QStringLiteral("check"), QStringLiteral("--folder"), folder}, home.path());
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!r.out.contains(message));
    }

    // A Veldrin.db of a newer program is used by no command, and nothing
    // lowers its version or writes to it.
    void newerDatabaseIsRefusedByEveryCommand()
    {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("DB"));
        veldrin::test::copyDatabaseTemplate(folder);
        const QString path = folder + QStringLiteral("/Veldrin.db");
        {
            veldrin::Database db = veldrin::Database::open(path);
            // The sender exists so that the sender set command below has a row it could change if
            // the version did not stop it.
            db.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 原寄局號) values ('A01', '寄件公司', '100999')"));
            db.exec(QStringLiteral("PRAGMA user_version = 99"));
            // The checkpoint moves the content of the write-ahead log into Veldrin.db. The
            // comparison below reads that file alone, so changes left in the log would escape it.
            db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        // With Zip33.db gone, db init has something to create, and its absence at the end shows
        // that init stopped before that step.
        QFile::remove(folder + QStringLiteral("/Zip33.db"));
        const auto bytes = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray before = bytes();
        // The list mixes creating, reading and writing commands. sender set carries --yes so that
        // its refusal cannot come from an unconfirmed question.
        const QStringList commands[] = {
            {QStringLiteral("db"), QStringLiteral("init")},
            {QStringLiteral("sender"), QStringLiteral("list")},
            {QStringLiteral("sender"), QStringLiteral("set"), QStringLiteral("A01"), QStringLiteral("--field"), QStringLiteral("公司名稱=新名"),
             QStringLiteral("--yes")},
            {QStringLiteral("user"), QStringLiteral("list")},
            {QStringLiteral("recipient"), QStringLiteral("list")},
        };
        for (const QStringList &args : commands) {
            const Run r = cli(args + QStringList{QStringLiteral("--folder"), folder}, home.path());
            QVERIFY2(r.code != 0, qPrintable(args.join(u' ')));
            QVERIFY2(r.err.contains(QStringLiteral("結構版本 99 新於本程式")), qPrintable(args.join(u' ') + u'\n' + r.err));
        }
        QCOMPARE(bytes(), before);
        QVERIFY(!QFile::exists(folder + QStringLiteral("/Zip33.db"))); // db init made nothing beside it
        // Opened read-only, so that looking at the version cannot itself change the file.
        QCOMPARE(veldrin::Database::open(path, veldrin::Database::Mode::ReadOnly).scalar(QStringLiteral("PRAGMA user_version")).toInt(), 99);
    }

    // Config.ini naming a folder that cannot hold the databases: db init
    // says why and makes nothing (the system folders: TestDatabaseFolder).
    void initRefusesAFolderNotTheUsersOwn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("a file") << "file" << "不是資料夾";
        QTest::newRow("shared temporary folder") << "shared" << "多人共用的暫存資料夾";
        QTest::newRow("another user's folder") << "other" << "屬於使用者";
    }
    void initRefusesAFolderNotTheUsersOwn()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        // Giving a folder to another user needs root, so an ordinary user skips this one row and
        // still runs the other two.
        if (kind == QLatin1String("other") && ::geteuid() != 0)
            QSKIP("a folder of another user can be made by root only");
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("資料"));
        if (kind == QLatin1String("file")) {
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkdir(folder));
            // Mode 01777 is the usual one of /tmp: writable by everybody, with the sticky bit.
            // chmod sets it exactly, while the mode of a new folder depends on the umask.
            if (kind == QLatin1String("shared"))
                QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
            else
                QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        }
        const QString config = home.filePath(QStringLiteral("Tessaly/Veldrin103"));
        QVERIFY(QDir().mkpath(config));
        QFile ini(config + QStringLiteral("/Config.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The entry names the database file, and the folder under test is the one that holds it.
        ini.write(QStringLiteral("[路徑]\nVeldrin.accdb路徑=%1/Veldrin.db\n").arg(folder).toUtf8());
        ini.close();
        // No --folder here, since it is Config.ini that must lead the command to the folder.
        const Run r = cli({QStringLiteral("db"), QStringLiteral("init")}, home.path());
        QCOMPARE(r.code, 1);
        // The space after the path makes sure that the message names the folder itself and not a
        // longer path below it.
        QVERIFY2(r.err.contains(folder + QStringLiteral(" ")) && r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/Veldrin.db")));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/Zip33.db")));
    }

    // A 0-byte or half-made Veldrin.db is named as such; db init builds it
    // anew only when it holds no data, and never reports upgrade steps on stdout.
    void initRebuildsOnlyWhatHoldsNoData_data()
    {
        // The message is expected on stderr even where the code is 0: the command then says what
        // it found and goes on to rebuild.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("0 bytes") << "empty" << 0 << "0 位元組";
        QTest::newRow("half made, no rows") << "half" << 0 << "不完整";
        QTest::newRow("half made, with rows") << "rows" << 1 << "含有資料";
    }
    void initRebuildsOnlyWhatHoldsNoData()
    {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("DB"));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/Veldrin.db");
        if (kind == QLatin1String("empty")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            veldrin::Database db = veldrin::Database::open(path, veldrin::Database::Mode::Create);
            // One table with two columns stands for a database whose creation broke off. The name
            // belongs to the real schema, so the file looks like the program's own.
            db.exec(QStringLiteral("create table 交寄郵件歷史檔 (Rec integer primary key, 客戶名稱 text)"));
            // This single row is the whole difference between "half" and "rows", and it turns the
            // expected code from 0 into 1.
            if (kind == QLatin1String("rows"))
                db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (客戶名稱) values ('王小明')"));
        }
        const Run r = cli({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--folder"), folder}, home.path());
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY2(!r.out.contains(QStringLiteral("升級步驟")), qPrintable(r.out));
        if (code == 0) {
            // Exit code 0 from init is not enough. The check proves that the rebuilt database is
            // complete.
            const Run check = cli({QStringLiteral("db"), QStringLiteral("check"), QStringLiteral("--folder"), folder}, home.path());
            QVERIFY2(check.code == 0, qPrintable(check.err));
        } else {
            veldrin::Database db = veldrin::Database::open(path, veldrin::Database::Mode::ReadOnly);
            // After a refusal the customer's row has to be there still, which shows that nothing
            // was rebuilt over it.
            QCOMPARE(db.scalar(QStringLiteral("select 客戶名稱 from 交寄郵件歷史檔")).toString(), QStringLiteral("王小明"));
        }
    }
};
VELDRIN_TEST(TestCliDb)

#include "test_cli_db.moc"
