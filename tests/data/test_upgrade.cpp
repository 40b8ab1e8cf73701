/*
 * Checks that the upgrade brings an old database to the schema of a newly built one, keeps its
 * rows, and refuses or reports what it cannot do. emptyDatabase and builtDatabase choose SQLite or
 * the test server for the run, and dump turns a whole database into one text, so that equal texts
 * before and after show that nothing changed. The tests call upgradeDatabase, then look at the
 * failures, the version and what compareSchema finds. init goes ahead of each test and skips the
 * SQLite-only ones on a server run. Each test makes its own database or file, so none depends on
 * another having run.
 */
#include "support/test_main.h"

#include "core/common/prompt.h"
#include "core/common/resources.h"
#include "core/data/database_check.h"
#include "core/data/database_files.h"
#include "core/data/engine_config.h"
#include "core/data/schema_objects.h"
#include "core/data/upgrade.h"
#include "support/pg_test_server.h"

#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;

namespace {

QString readFixture(const QString &name)
{
    // The macro has to expand to a string literal: the compiler joins it with the folder name, and
    // only the file name is added at run time.
    QFile f(QStringLiteral(VELDRIN_TEST_DATA "/fixtures/") + name);
    // qFatal ends the whole test program. Returning an empty text instead would run as an empty
    // script and fail later, far from the cause.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture");
    return QString::fromUtf8(f.readAll());
}

// The PostgreSQL run (`ctest -L postgres`).
bool onServer()
{
    // A variable that is set but empty counts as not set, so the run stays on SQLite.
    return !qEnvironmentVariableIsEmpty("VELDRIN_PG_TEST");
}

// An empty database for an upgrade: an SQLite file in dir, or under
// `ctest -L postgres` a fresh database on the test server.
Database emptyDatabase(const QTemporaryDir &dir, const QString &name)
{
    QString why;
    const QString server = test::pgTestServer(&why);
    // No server address means an SQLite run. The file lives in dir, so callers declare dir ahead
    // of the Database: locals are destroyed in reverse order, and the folder must go last.
    if (server.isEmpty())
        return Database::open(dir.filePath(name), Database::Mode::Create);
    const QString connection = test::freshPgDatabase(server);
    // Throws rather than falling back to SQLite, which would let a server run pass without having
    // touched the server.
    if (connection.isEmpty())
        throw DbError(QStringLiteral("the PostgreSQL test server does not answer"));
    return Database::connect(connection);
}

// A database as the program builds it, on the engine of the run.
Database builtDatabase(const QTemporaryDir &dir, const QString &name)
{
    Database db = emptyDatabase(dir, name);
    if (db.isPostgres())
        prepareServerDatabase(db);
    else
        populateMainDatabase(db);
    return db;
}

// dump() of a server database: tables by name, their columns, rows sorted.
QString dumpServer(const Database &db)
{
    QStringList out;
    QStringList tables = db.tables();
    // Sorted here so that the text does not depend on the order in which the tables are listed.
    tables.sort();
    for (const QString &table : tables) {
        QStringList cols;
        for (const Database::Column &c : db.tableInfo(table))
            cols << c.name + u':' + c.declared;
        out << table + u'(' + cols.join(u',') + u')';
        QSqlQuery q = db.query(QStringLiteral("select * from \"%1\"").arg(table));
        QStringList rows;
        while (q.next()) {
            QStringList vals;
            // Values are compared as text, and a NULL comes out as an empty string.
            for (int i = 0; i < q.record().count(); ++i)
                vals << q.value(i).toString();
            rows << table + u':' + vals.join(u'|');
        }
        // PostgreSQL promises no row order without an order by, and an updated row may move.
        // Sorting the finished lines removes that: rows (2, b) and (1, a) of a table t come out as
        // t:1|a and then t:2|b. Duplicate rows stay duplicates, so a row inserted twice still
        // shows.
        rows.sort();
        out += rows;
    }
    return out.join(u'\n');
}

// Every table with its columns (name:type) and all rows, as one text.
QString dump(const Database &db)
{
    if (db.isPostgres())
        return dumpServer(db);
    QStringList out;
    // The name filter leaves out SQLite's own objects, such as sqlite_sequence and automatic
    // indexes. What remains includes indexes, views and triggers, so their definitions are part of
    // the text as well as those of the tables.
    QSqlQuery t = db.query(QStringLiteral("select name, sql from sqlite_master where name not like 'sqlite_%' order by name"));
    QStringList tables;
    while (t.next()) {
        out << t.value(1).toString();
        // Only tables go on to the row pass. SQLite stores the statement with these opening words
        // in capitals however it was typed, so the prefix test is enough; an index or view adds
        // its definition and no rows.
        if (t.value(1).toString().startsWith(QLatin1String("CREATE TABLE")))
            tables << t.value(0).toString();
    }
    for (const QString &table : tables) {
        // rowid gives a fixed order without knowing the table's key. A table made WITHOUT ROWID
        // would make this query fail.
        QSqlQuery q = db.query(QStringLiteral("select * from \"%1\" order by rowid").arg(table));
        while (q.next()) {
            QStringList vals;
            for (int i = 0; i < q.record().count(); ++i)
                vals << q.value(i).toString();
            out << table + u':' + vals.join(u'|');
        }
    }
    return out.join(u'\n');
}

// Column names in sorted order, for comparing an upgraded table with a new one: ALTER TABLE puts
// an added column at the end, wherever a newly built table has it, and that difference does not
// matter.
QStringList columnsOf(const Database &db, const QString &table)
{
    QStringList c = db.columns(table);
    c.sort();
    return c;
}

} // namespace

// The private slots are the tests. Qt Test calls initTestCase once at the start and init ahead of
// each test, and a skip inside init keeps that test from running.
class TestUpgrade : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initResources(); }

    // The old installation and the failed step run on both engines.
    void init()
    {
        VELDRIN_SKIP_WITHOUT_PG_SERVER();
        // The keys are the names of test functions, compared as text. A test that is renamed has
        // to be renamed here too, or it will run on the server.
        static const QHash<QByteArray, const char *> sqliteOnly{
            {"runningTheUpgradeTwiceChangesNothing", "SQLite only (a second upgrade on a server: TestPostgres)"},
            {"aFileThatIsNotADatabaseIsNeitherOpenedNorReplaced", "about a Veldrin.db file that is no database: SQLite only"},
            {"deliveredDataIsLoaded", "the delivered data in an SQLite memory database (on a server: TestPostgres)"}};
        if (onServer() && sqliteOnly.contains(QTest::currentTestFunction()))
            QSKIP(sqliteOnly.value(QTest::currentTestFunction()));
    }

    void runningTheUpgradeTwiceChangesNothing()
    {
        QTemporaryDir dir;
        // The files are created at the current schema, so the single upgrade below already has
        // nothing left to do.
        createMissingDatabaseFiles(dir.path());
        Database db = Database::open(dir.filePath(kMainDatabaseFile));
        const QString before = dump(db);
        ScriptedPrompt prompt;
        const UpgradeResult r = upgradeDatabase(db, &prompt);
        QVERIFY2(r.ok(), qPrintable(r.failures.join(u'\n')));
        // An upgrade with nothing to do must also be silent: no message may reach the user.
        QCOMPARE(prompt.shown.size(), size_t(0));
        QCOMPARE(dump(db), before);
        // Takes the last step as the newest, which relies on the list being in ascending order of
        // number.
        QCOMPARE(r.schemaVersion, upgradeSteps().back().number);
    }

    void anOldInstallationIsBroughtToTheCurrentSchema()
    {
        QTemporaryDir dir;
        // Stays an SQLite file on a server run as well. It serves as the model, and since just
        // table names, column names and row counts are taken from it, it can be held against
        // either engine.
        Database fresh = Database::open(dir.filePath(QStringLiteral("fresh.db")), Database::Mode::Create);
        populateMainDatabase(fresh);

        Database old = emptyDatabase(dir, QStringLiteral("old.db"));
        executeScript(old, readFixture(QStringLiteral("old_veldrin.sql")));
        // Guards the fixture: the table must be absent at first, or finding it later would not
        // prove that a step made it.
        QVERIFY(!old.tableExists(QStringLiteral("內裝物品明細")));
        // A sender whose parts were never chosen, and one that chose two.
        old.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號) values ('A08')"));
        // Each named value is used in several places: A2 and A4 become true, A1, A3 and A5 false.
        old.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, A1, A2, A3, A4, A5) values ('A09', :f, :t, :f, :t, :f)"),
                 {{QStringLiteral("f"), false}, {QStringLiteral("t"), true}});
        ScriptedPrompt prompt;
        const UpgradeResult r = upgradeDatabase(old, &prompt);
        QVERIFY2(r.ok(), qPrintable(r.failures.join(u'\n')));

        // The new database leads the loop, so this finds what the old one lacks. Surplus objects
        // in the old one come to light in compareSchema further down.
        QSqlQuery t = fresh.query(QStringLiteral("select name from sqlite_master where type = 'table' and name not like 'sqlite_%'"));
        while (t.next()) {
            const QString table = t.value(0).toString();
            QVERIFY2(old.tableExists(table), qPrintable(table));
            QCOMPARE(columnsOf(old, table), columnsOf(fresh, table));
        }
        // the rows of the old installation are kept, and corrected where the upgrade says so
        QCOMPARE(old.scalar(QStringLiteral("select 客戶名稱 from 交寄郵件歷史檔")).toString(), QStringLiteral("舊客戶"));
        // This row's name is one the upgrade corrects, while the customer name above and the
        // format name below must come through as they were.
        QCOMPARE(old.scalar(QStringLiteral("select 郵件名稱 from 郵件種類 where 郵件代號 = '74'")).toString(),
                 QStringLiteral("代收貨款郵件"));
        QCOMPARE(old.scalar(QStringLiteral("select 格式名稱 from 資料匯入格式")).toString(), QStringLiteral("舊格式"));
        // Exactly one: 0 would mean that the upgrade did not supply the row, 2 that it was put in
        // twice.
        QCOMPARE(old.scalar(QStringLiteral("select count(*) from 郵件種類 where 類別 = '國際e小包'")).toInt(), 1);
        // Reads the five choices of one sender as a string of 0 and 1. A sender that is gone gives
        // an empty string, which cannot be mistaken for five times no (00000).
        const auto parts = [&old](const char *sender) {
            QSqlQuery q = old.query(QStringLiteral("select A1, A2, A3, A4, A5 from 寄件人資料 where 使用單位編號 = :s"),
                                    {{QStringLiteral("s"), QString::fromLatin1(sender)}});
            QString out;
            if (q.next())
                for (int i = 0; i < 5; ++i)
                    out += q.value(i).toBool() ? u'1' : u'0';
            return out;
        };
        // A08 was inserted without values for the five columns and gets the first four switched
        // on. A09 had chosen, and its choice of A2 and A4 must survive as 01010.
        QCOMPARE(parts("A08"), QStringLiteral("11110"));
        QCOMPARE(parts("A09"), QStringLiteral("01010"));
        // the delivered report classes and layouts are filled in
        QCOMPARE(old.scalar(QStringLiteral("select count(*) from x_ReportBorder")).toInt(),
                 fresh.scalar(QStringLiteral("select count(*) from x_ReportBorder")).toInt());
        QCOMPARE(old.scalar(QStringLiteral("select count(*) from x_ReportString")).toInt(),
                 fresh.scalar(QStringLiteral("select count(*) from x_ReportString")).toInt());
        // and a second run is a no-op there too
        const QString after = dump(old);
        // Starts from the dump taken after the first upgrade, so any row added or rewritten by a
        // repeated step makes the texts differ.
        QVERIFY(upgradeDatabase(old, &prompt).ok());
        QCOMPARE(dump(old), after);
        // the upgraded file has exactly what the program builds
        const SchemaDifferences d = compareSchema(old, DatabaseFile::Main);
        QVERIFY2(d.foreign.isEmpty() && d.missing.isEmpty(), qPrintable((d.foreign + d.missing).join(u'\n')));
    }

    // Objects the program never makes, planted in a database it built: each
    // is named, the database as built is not.
    void plantedObjectsAreNamed()
    {
        QTemporaryDir dir;
        Database db = builtDatabase(dir, QStringLiteral("planted.db"));
        // A null prompt is accepted here, as there is nothing to tell anyone.
        QVERIFY(upgradeDatabase(db, nullptr).ok());
        // What a server's administrator installs in the schema is the server's own.
        if (db.isPostgres())
            QVERIFY(!db.handle().exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm")).lastError().isValid());
        {
            // The baseline: without a clean comparison first, a planted object's name could not be
            // put down to the planting. On a server it also shows that the extension just
            // installed is not reported.
            const SchemaDifferences d = compareSchema(db, DatabaseFile::Main);
            QVERIFY2(d.foreign.isEmpty() && d.missing.isEmpty(), qPrintable((d.foreign + d.missing).join(u'\n')));
        }
        // One entry per planted change: the statements for each engine and a piece of the text
        // that must name it. Statements are separated by line breaks, so the body of a PostgreSQL
        // function has to stay on one line; its semicolons do no harm. SQLite cannot add a CHECK
        // to an existing table or change a column's type, so those entries drop the table and make
        // it again. Dropping a table takes its indexes along, which is why 內裝物品明細_MRec is created
        // anew.
        const struct {
            const char *sqlite, *postgres, *named;
        } planted[] = {
            {"CREATE TRIGGER 固定序號 AFTER UPDATE ON 託運單號管理 BEGIN UPDATE 託運單號管理 SET 起號 = old.起號; END",
             "CREATE FUNCTION 固定() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.起號 := OLD.起號; RETURN NEW; END $$\n"
             "CREATE TRIGGER 固定序號 BEFORE UPDATE ON 託運單號管理 FOR EACH ROW EXECUTE FUNCTION 固定()",
             "觸發程序 固定序號"},
            {"CREATE VIEW 全部密碼 AS SELECT * FROM 密碼檔", "CREATE VIEW 全部密碼 AS SELECT * FROM 密碼檔", "檢視表 全部密碼"},
            {"ALTER TABLE 寄件人資料 ADD COLUMN 暗號 TEXT", "ALTER TABLE 寄件人資料 ADD COLUMN 暗號 TEXT", "資料表 寄件人資料 的欄位 暗號"},
            {"CREATE TABLE 別的 (x)", "CREATE TABLE 別的 (x int)", "資料表 別的 不是"},
            {"CREATE INDEX 別的索引 ON 收件人資料 (電話)", "CREATE INDEX 別的索引 ON 收件人資料 (電話)", "索引 別的索引"},
            {"DROP INDEX 郵件資費_類別\nCREATE INDEX 郵件資費_類別 ON 郵件資費 (ClassTwo)",
             "DROP INDEX 郵件資費_類別\nCREATE INDEX 郵件資費_類別 ON 郵件資費 (ClassTwo)", "索引 郵件資費_類別 的定義"},
            {"DROP TABLE 收件人類別\nCREATE TABLE 收件人類別 (ClassNO INTEGER PRIMARY KEY AUTOINCREMENT, "
             "客戶類別 TEXT(16) CHECK (客戶類別 <> '') DEFAULT '一般')",
             "ALTER TABLE 收件人類別 ADD CONSTRAINT 非空 CHECK (客戶類別 <> '')\nALTER TABLE 收件人類別 ALTER COLUMN 客戶類別 SET DEFAULT '一般'",
             "收件人類別"},
            {"DROP TABLE 內裝物品明細\nCREATE TABLE 內裝物品明細 (Rec INTEGER PRIMARY KEY AUTOINCREMENT, MRec INTEGER, "
             "名稱 BLOB, 數量 INTEGER, 重量 DOUBLE, 價值 INTEGER, 稅則號數 TEXT(20), 原產國 TEXT(20))\n"
             "CREATE INDEX 內裝物品明細_MRec ON 內裝物品明細 (MRec)",
             "ALTER TABLE 內裝物品明細 ALTER COLUMN 名稱 TYPE bytea USING 名稱::bytea", "內裝物品明細 的欄位 名稱 的定義（型態"},
            {"SELECT 1", "CREATE RULE 不刪 AS ON DELETE TO 交寄郵件歷史檔 DO INSTEAD NOTHING", "交寄郵件歷史檔"},
        };
        QStringList expected;
        for (const auto &p : planted) {
            const QString sql = QString::fromUtf8(db.isPostgres() ? p.postgres : p.sqlite);
            for (const QString &statement : sql.split(u'\n')) {
                // in the engine's own words, past the program's SQL layer
                const QSqlError e = db.handle().exec(statement).lastError();
                QVERIFY2(!e.isValid(), qPrintable(statement + QStringLiteral(": ") + e.text()));
            }
            // SELECT 1 marks a change that SQLite has no counterpart for, and no name is expected
            // for it there. Of the nine entries, SQLite therefore looks for eight names and a
            // server for nine. The QByteArray makes this a comparison of text, not of pointers.
            if (db.isPostgres() || QByteArray(p.sqlite) != "SELECT 1")
                expected << QString::fromUtf8(p.named);
        }
        // Compared once, with all the changes in place, so no finding may hide another.
        const SchemaDifferences d = compareSchema(db, DatabaseFile::Main);
        const QString found = d.foreign.join(u'\n');
        for (const QString &name : expected)
            QVERIFY2(found.contains(name), qPrintable(name + QStringLiteral(" not in:\n") + found));
        // A table or index replaced under its own name counts as different, not as missing.
        QVERIFY2(d.missing.isEmpty(), qPrintable(d.missing.join(u'\n')));
    }

    // A database made by a newer program: the upgrade runs no step and the
    // version stays; every opener refuses it through the same check.
    void aNewerDatabaseIsRefusedAndNotStampedDown()
    {
        QTemporaryDir dir;
        Database db = builtDatabase(dir, QStringLiteral("newer.db"));
        // Must stay above the number of the newest step for the database to count as newer.
        db.setUserVersion(99);
        const QString before = dump(db);
        try {
            upgradeDatabase(db, nullptr);
            QFAIL("a newer database was upgraded");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("結構版本 99 新於本程式的 %1").arg(currentSchemaVersion())), qPrintable(e.message()));
        }
        // Checked apart from the dump, because SQLite keeps this number outside its tables, where
        // dump does not see it.
        QCOMPARE(schemaVersion(db), 99);
        QCOMPARE(dump(db), before);
        QVERIFY_THROWS_EXCEPTION(DbError, requireKnownSchemaVersion(db));
        db.setUserVersion(currentSchemaVersion());
        // The counterpart to the refusal: at the current version the same check must let the
        // database pass. It has no result to compare; a thrown DbError would fail the test.
        requireKnownSchemaVersion(db);
    }

    void aFailedStepIsReportedAndTheOthersStillRun()
    {
        QTemporaryDir dir;
        Database db = emptyDatabase(dir, QStringLiteral("broken.db"));
        executeScript(db, readFixture(QStringLiteral("old_veldrin.sql")));
        // Takes away the table that step 3 works on, so that this one step fails and the others
        // have what they need.
        db.exec(QStringLiteral("drop table 寄件人資料"));
        ScriptedPrompt prompt;
        const UpgradeResult r = upgradeDatabase(db, &prompt);
        QCOMPARE(r.failures.size(), 1);
        QVERIFY(r.failures.first().contains(QStringLiteral("步驟 3")));
        QVERIFY(r.failures.first().contains(QStringLiteral("寄件人資料")));
        // The user is shown the same texts that the result carries, in the same order and once
        // each.
        QCOMPARE(prompt.messages(), r.failures);
        // later steps ran
        QVERIFY(db.tableExists(QStringLiteral("內裝物品明細")));
        QVERIFY(db.hasColumn(QStringLiteral("託運單號管理"), QStringLiteral("循環索引")));
        // an incomplete upgrade does not claim the current version
        QVERIFY(r.schemaVersion < upgradeSteps().back().number);
    }

    void aFileThatIsNotADatabaseIsNeitherOpenedNorReplaced()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(kMainDatabaseFile));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a database at all");
        // Closing writes out what is still buffered, so the code under test sees the full content.
        f.close();
        createMissingDatabaseFiles(dir.path()); // leaves the existing file alone
        QFile g(dir.filePath(kMainDatabaseFile));
        QVERIFY(g.open(QIODevice::ReadOnly));
        QCOMPARE(g.readAll(), QByteArray("not a database at all"));
        try {
            // Opened without Mode::Create. The error has to name the file, so that the user knows
            // which one is meant.
            Database::open(dir.filePath(kMainDatabaseFile));
            QFAIL("opened a text file");
        } catch (const DbError &e) {
            QVERIFY(e.message().contains(kMainDatabaseFile));
        }
    }

    void deliveredDataIsLoaded()
    {
        Database db = openDeliveredMemoryDatabase();
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from zip3")).toInt(), 371);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 使用單位")).toInt(), 1);
        // Checks F1 to F12 of the single row counted above.
        for (int i = 1; i <= 12; ++i)
            QCOMPARE(db.scalar(QStringLiteral("select F%1 from 使用單位").arg(i)).toInt(), 1);
        // long names and addresses are kept whole
        const QString address = QString(255, QChar(u'路'));
        const QString name = QString(100, QChar(u'名'));
        // The lengths count characters, not bytes: in UTF-8 each of these takes three, so the
        // address is 765 bytes and the name 300. A limit applied to bytes would cut them.
        db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (地址, 客戶名稱) values (:a, :n)"),
                {{QStringLiteral("a"), address}, {QStringLiteral("n"), name}});
        // Reads without a condition, which works because the row just inserted is the only one in
        // the table.
        QCOMPARE(db.scalar(QStringLiteral("select 地址 from 交寄郵件歷史檔")).toString(), address);
        QCOMPARE(db.scalar(QStringLiteral("select 客戶名稱 from 交寄郵件歷史檔")).toString(), name);
    }
};
VELDRIN_TEST(TestUpgrade)

#include "test_upgrade.moc"
