// The files of the program are its user's alone (database folder 0700; the
// databases, Config.ini, logs and key files 0600, existing ones tightened at
// start), and the temporary files of an interrupted build are gone at the
// next start while one being built is left alone.
#include "support/test_main.h"

#include "core/common/ini_file.h"
#include "core/common/paths.h"
#include "core/common/private_files.h"
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/database_files.h"
#include "support/pg_test_server.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace veldrin;

namespace {

int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Under `ctest -L postgres` the main database is on the test server (one
// for the class: these tests are about the local files) and only the local
// files are in the folder; otherwise empty.
QString serverDatabase()
{
    QString why;
    const QString server = test::pgTestServer(&why);
    if (server.isEmpty())
        return {};
    static const QString connection = test::freshPgDatabase(server);
    if (connection.isEmpty())
        throw DbError(QStringLiteral("the PostgreSQL test server does not answer"));
    return connection;
}

// Sets dm up on folder: the main database there, or on the server.
void setUp(Dm &dm, const QString &folder)
{
    const QString server = serverDatabase();
    if (server.isEmpty())
        dm.SetUpDatabaseIn(folder);
    else
        dm.SetUpDatabaseOn(server, folder);
}

} // namespace

class TestPrivateFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With the main database on a server the local files are looked after
    // alike: the new ones and the leftovers of a build.
    void init()
    {
        VELDRIN_SKIP_WITHOUT_PG_SERVER();
        static const QHash<QByteArray, const char *> sqliteOnly{
            {"existingFilesAreTightenedAtStart", "about the modes of an SQLite installation's files: SQLite only"},
            {"aBuildInProgressIsLeftAlone", "no database involved: in the SQLite run"}};
        if (!qEnvironmentVariableIsEmpty("VELDRIN_PG_TEST") && sqliteOnly.contains(QTest::currentTestFunction()))
            QSKIP(sqliteOnly.value(QTest::currentTestFunction()));
    }

    void newFilesAreTheOwnersOnly()
    {
        QTemporaryDir dir;
        const QString product = dir.filePath(QStringLiteral("Product"));
        ScriptedPrompt prompt;
        Dm dm(prompt, product);
        setUp(dm, product + QStringLiteral("/DB"));
        dm.MainConfig.writeString(QStringLiteral("路徑"), QStringLiteral("匯入檔案路徑"), QStringLiteral("x"));
        QCOMPARE(modeOf(product + QStringLiteral("/DB")), 0700);
        const bool server = dm.db().isPostgres();
        for (const QString &name : {kMainDatabaseFile, kZipDatabaseFile, kScratchDatabaseFile})
            QCOMPARE(modeOf(product + QStringLiteral("/DB/") + name), server && name == kMainDatabaseFile ? -1 : 0600);
        QCOMPARE(modeOf(product + QStringLiteral("/Config.ini")), 0600);
    }

    void existingFilesAreTightenedAtStart()
    {
        QTemporaryDir dir;
        const QString product = dir.filePath(QStringLiteral("Product"));
        const QString db = product + QStringLiteral("/DB");
        {
            ScriptedPrompt prompt;
            Dm dm(prompt, product);
            dm.SetUpDatabaseIn(db);
        }
        const QStringList files{product + QStringLiteral("/Config.ini"), product + QStringLiteral("/SecretKey.bin"),
                                product + QStringLiteral("/clerk/Config.ini"), product + QStringLiteral("/clerk/EZPost_上傳紀錄.txt"),
                                db + QStringLiteral("/Veldrin.db"), db + QStringLiteral("/Zip33.db")};
        QVERIFY(QDir().mkpath(product + QStringLiteral("/clerk")));
        for (const QString &f : files) {
            if (!QFileInfo::exists(f))
                QVERIFY(writeFile(f, "x"));
            QVERIFY(::chmod(QFile::encodeName(f).constData(), 0644) == 0);
        }
        QVERIFY(::chmod(QFile::encodeName(db).constData(), 0755) == 0);

        ScriptedPrompt prompt;
        Dm dm(prompt, product);
        dm.SetUpDatabaseIn(db);
        for (const QString &f : files)
            QVERIFY2(modeOf(f) == 0600, qPrintable(f));
        QCOMPARE(modeOf(db), 0700);
    }

    // Left by an init or import that was killed: removed at the next start.
    void leftoversOfAnInterruptedBuildGoAtTheNextStart()
    {
        QTemporaryDir dir;
        const QString product = dir.filePath(QStringLiteral("Product"));
        const QString db = product + QStringLiteral("/DB");
        {
            ScriptedPrompt prompt;
            Dm dm(prompt, product);
            setUp(dm, db);
        }
        const QStringList leftovers{QStringLiteral("Veldrin.db.building"), QStringLiteral("Veldrin.db.building-wal"),
                                    QStringLiteral("Zip33.db.aB3dE9.tmp"), QStringLiteral("Zip33.db.aB3dE9.tmp-journal"),
                                    QStringLiteral("報表暫存檔.db.building-shm")};
        for (const QString &name : leftovers)
            QVERIFY(writeFile(QDir(db).filePath(name), "half a database"));
        QVERIFY(writeFile(QDir(db).filePath(QStringLiteral("notes.tmp")), "the user's own"));

        ScriptedPrompt prompt;
        Dm dm(prompt, product);
        setUp(dm, db);
        for (const QString &name : leftovers)
            QVERIFY2(!QFileInfo::exists(QDir(db).filePath(name)), qPrintable(name));
        QVERIFY(QFileInfo::exists(QDir(db).filePath(QStringLiteral("notes.tmp"))));
        QVERIFY(dm.db().isOpen());
    }

    // One being built by another program right now is left alone.
    void aBuildInProgressIsLeftAlone()
    {
        QTemporaryDir dir;
        const QString busy = dir.filePath(QStringLiteral("Zip33.db.Xy12Zz.tmp"));
        const QString stale = dir.filePath(QStringLiteral("Veldrin.db.building"));
        QVERIFY(writeFile(stale, "x"));
        {
            const BuildLock lock(busy);
            QVERIFY(lock.locked());
            QVERIFY(!BuildLock(busy).locked()); // a second builder is turned away
            QCOMPARE(removeStaleBuildFiles(dir.path()), QStringList{QStringLiteral("Veldrin.db.building")});
            QVERIFY(QFileInfo::exists(busy));
        }
        QCOMPARE(modeOf(busy), 0600);
        QCOMPARE(removeStaleBuildFiles(dir.path()), QStringList{QStringLiteral("Zip33.db.Xy12Zz.tmp")});
    }
};
VELDRIN_TEST(TestPrivateFiles)

// Where Config.ini may point the databases: the check the desktop's start,
// db init and the location form share refuses, before anything is made or
// removed there, what is not a folder its user owns and may write.
class TestDatabaseFolder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlyTheUsersOwnFolder_data()
    {
        QTest::addColumn<QString>("path"); // %T: a fresh temporary folder
        QTest::addColumn<QString>("refused");
        QTest::newRow("root") << "/" << "/ 是系統資料夾";
        QTest::newRow("/dev") << "/dev" << "/dev 是系統資料夾";
        QTest::newRow("not made yet below /dev") << "/dev/veldrin" << "/dev/veldrin 是系統資料夾";
        QTest::newRow("/proc") << "/proc/self" << "是系統資料夾";
        QTest::newRow("/usr") << "/usr/share/veldrin" << "是系統資料夾";
        QTest::newRow("a file") << "%T/file" << "%T/file 不是資料夾";
        QTest::newRow("below a file") << "%T/file/DB" << "%T/file 不是資料夾";
        QTest::newRow("another user's folder") << "%T/other" << "%T/other 屬於使用者";
        QTest::newRow("shared temporary folder") << "%T/shared" << "多人共用的暫存資料夾";
        QTest::newRow("not writable") << "%T/readonly" << "%T/readonly 無法寫入";
        QTest::newRow("not made yet below one not writable") << "%T/readonly/DB" << "%T/readonly 無法寫入";
        QTest::newRow("own folder") << "%T/own" << "";
        QTest::newRow("own folder not made yet") << "%T/own/a/b" << "";
        QTest::newRow("link to the own folder") << "%T/link" << "";
    }
    void onlyTheUsersOwnFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, refused);
        QTemporaryDir dir;
        const QString t = QFileInfo(dir.path()).canonicalFilePath();
        path.replace(QStringLiteral("%T"), t);
        refused.replace(QStringLiteral("%T"), t);
        const bool root = ::geteuid() == 0;
        if (QTest::currentDataTag() == QByteArray("another user's folder") && !root)
            QSKIP("a folder of another user can be made by root only");
        if (QByteArray(QTest::currentDataTag()).contains("not writable") && root)
            QSKIP("root may write to any folder");
        QVERIFY(writeFile(t + QStringLiteral("/file"), "x"));
        for (const char *sub : {"other", "shared", "readonly", "own"})
            QVERIFY(QDir().mkdir(t + u'/' + QLatin1String(sub)));
        QVERIFY(QFile::link(t + QStringLiteral("/own"), t + QStringLiteral("/link")));
        QCOMPARE(::chmod(QFile::encodeName(t + QStringLiteral("/shared")).constData(), 01777), 0);
        QCOMPARE(::chmod(QFile::encodeName(t + QStringLiteral("/readonly")).constData(), 0500), 0);
        if (root)
            QCOMPARE(::chown(QFile::encodeName(t + QStringLiteral("/other")).constData(), 65534, 65534), 0);

        const QString problem = databaseFolderProblem(path);
        if (refused.isEmpty()) {
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        } else {
            QVERIFY2(problem.contains(refused), qPrintable(problem));
        }
        // Nothing is made through the paths the desktop and db init take (the
        // system folders are left to the check alone: nothing is tried there).
        if (!path.startsWith(t) || refused.isEmpty())
            return;
        QVERIFY_THROWS_EXCEPTION(DbError, createMissingDatabaseFiles(path));
        ScriptedPrompt prompt;
        Dm dm(prompt, t + QStringLiteral("/Product"));
        try {
            dm.SetUpDatabaseIn(path);
            QFAIL("set up in a folder that cannot hold the databases");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(refused), qPrintable(e.message()));
        }
        QStringList made;
        QDirIterator it(t, {QStringLiteral("*.db*")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            made << it.next();
        QCOMPARE(made, QStringList());
    }
};
VELDRIN_TEST(TestDatabaseFolder)

#include "test_private_files.moc"
