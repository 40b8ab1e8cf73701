// The main database on a PostgreSQL server: the choice in Config.ini, the
// schema and delivered data from the one description, datasets, the refused
// conflicting save, and number draws of several processes at once. The
// server tests run under `ctest -L postgres` and skip without a server.
#include "support/pg_test_server.h"
#include "support/test_main.h"

#include "cli/cli_run.h"

#include "core/common/config_keys.h"
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/database.h"
#include "core/data/database_files.h"
#include "core/data/dataset.h"
#include "core/data/engine_config.h"
#include "core/data/number_pools.h"
#include "core/data/upgrade.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;

namespace {

// Counts of every table, by name.
QMap<QString, qint64> tableCounts(const Database &db)
{
    QMap<QString, qint64> out;
    for (const QString &t : db.tables()) {
        // the server's record of the schema version; the built-in users,
        // which only a new installation gets
        if (t == QStringLiteral("資料庫版本") || t == QStringLiteral("密碼檔"))
            continue;
        out.insert(t, db.scalar(QStringLiteral("select count(*) from \"%1\"").arg(t)).toLongLong());
    }
    return out;
}

const char *kConflictTable = "CREATE TABLE 衝突測試 (Rec INTEGER PRIMARY KEY AUTOINCREMENT, 名稱 TEXT(20), 數量 INTEGER, 備註 TEXT(20))";

// `processes` copies of `number draw --count draws` started at once on the
// server database, each for office 100001; every line they printed, or
// why one failed in *failure.
QStringList drawAtOnce(const QString &conn, const QString &code, int processes, int draws, QString *failure)
{
    const QStringList args{QStringLiteral("number"), QStringLiteral("draw"), QStringLiteral("--code"), code,
                           QStringLiteral("--office"), QStringLiteral("100001"), QStringLiteral("--count"),
                           QString::number(draws), QStringLiteral("--connection"), conn};
    QTemporaryDir home;
    const auto procs = test::startCliAtOnce(processes, args, home.path());
    QStringList all;
    for (auto &p : procs) {
        if (!p->waitForFinished(300000) || p->exitCode() != 0)
            *failure += QString::fromUtf8(p->readAllStandardError()) + u'\n';
        const QStringList lines = QString::fromUtf8(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        if (lines.size() != draws)
            *failure += QStringLiteral("%1 serials printed instead of %2\n").arg(lines.size()).arg(draws);
        all += lines;
    }
    return all;
}

} // namespace

class TestPostgres : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- the choice in Config.ini (no server needed)
    void engineChoice_data()
    {
        QTest::addColumn<QStringList>("lines"); // key=value lines of [資料庫]
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("connection"); // expected; "!" + text: refused with a message holding text
        QTest::newRow("default") << QStringList() << false << QString();
        QTest::newRow("sqlite") << QStringList{QStringLiteral("引擎=SQLite")} << false << QString();
        QTest::newRow("service") << QStringList{QStringLiteral("引擎=PostgreSQL"), QStringLiteral("服務=veldrin")} << true
                                 << QStringLiteral("service='veldrin'");
        QTest::newRow("parts") << QStringList{QStringLiteral("引擎=postgresql"), QStringLiteral("主機=db.local"),
                                              QStringLiteral("連接埠=5433"), QStringLiteral("資料庫名稱=郵件"),
                                              QStringLiteral("使用者=clerk")}
                               << true << QStringLiteral("host='db.local' port='5433' dbname='郵件' user='clerk'");
        QTest::newRow("whole text") << QStringList{QStringLiteral("引擎=PostgreSQL"),
                                                   QStringLiteral("連線=host=10.0.0.5 dbname=veldrin")}
                                    << true << QStringLiteral("host=10.0.0.5 dbname=veldrin");
        QTest::newRow("unknown engine") << QStringList{QStringLiteral("引擎=Access")} << false << QStringLiteral("!無法辨識");
        QTest::newRow("no server") << QStringList{QStringLiteral("引擎=PostgreSQL")} << false << QStringLiteral("!沒有指定伺服器");
        QTest::newRow("password key") << QStringList{QStringLiteral("引擎=PostgreSQL"), QStringLiteral("服務=v"),
                                                     QStringLiteral("密碼=secret")}
                                      << false << QStringLiteral("!不能存放密碼");
        QTest::newRow("password in text") << QStringList{QStringLiteral("引擎=PostgreSQL"),
                                                         QStringLiteral("連線=host=h password=secret")}
                                          << false << QStringLiteral("!不能含有密碼");
    }
    void engineChoice()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, server);
        QFETCH(QString, connection);
        QTemporaryDir dir;
        IniFile ini(dir.filePath(QStringLiteral("Config.ini")));
        for (const QString &l : lines)
            ini.writeString(QStringLiteral("資料庫"), l.section(u'=', 0, 0), l.section(u'=', 1));
        if (connection.startsWith(u'!')) {
            try {
                readEngineChoice(ini);
                QFAIL("accepted");
            } catch (const DbError &e) {
                QVERIFY2(e.message().contains(connection.mid(1)), qPrintable(e.message()));
                QVERIFY(!e.message().contains(QLatin1String("secret")));
            }
            return;
        }
        const EngineChoice c = readEngineChoice(ini);
        QCOMPARE(c.engine == Engine::PostgreSQL, server);
        QCOMPARE(c.connection, connection);
    }

    // A server that does not answer: a message naming host, port and what
    // libpq said, at start-up as from a direct connection; never a crash.
    void unreachableServerIsExplained()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
            QSKIP("Qt's PostgreSQL driver (libqt6sql6-psql) is not installed");
        const QString conn = QStringLiteral("host=127.0.0.1 port=1 dbname=veldrin user=clerk connect_timeout=5");
        try {
            Database::connect(conn);
            QFAIL("connected");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QLatin1String("127.0.0.1:1")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("無法連線到 PostgreSQL")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QLatin1String("refused"), Qt::CaseInsensitive), qPrintable(e.message()));
        }
        QTemporaryDir home;
        ScriptedPrompt prompt;
        Dm dm(prompt, home.path());
        config::DatabasePath.write(dm.MainConfig, home.filePath(QStringLiteral("DB/Veldrin.db")));
        config::DatabaseEngine.write(dm.MainConfig, QStringLiteral("PostgreSQL"));
        config::DatabaseConnection.write(dm.MainConfig, conn);
        try {
            dm.SetUpDatabase();
            QFAIL("set up");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QLatin1String("127.0.0.1:1")), qPrintable(e.message()));
        }
        // the local files are there; no main database file was made
        QVERIFY(QFileInfo::exists(QDir(dm.DatabaseFolder).filePath(kZipDatabaseFile)));
        QVERIFY(!QFileInfo::exists(QDir(dm.DatabaseFolder).filePath(kMainDatabaseFile)));
    }

    // ---- on the server
    // The schema and the delivered rows come out as on SQLite; the upgrade
    // steps run again change nothing.
    void schemaAndDeliveredDataMatchSqlite()
    {
        VELDRIN_NEED_PG(conn);
        const Database pg = connectServerDatabase(conn, QString());
        const Database lite = openDeliveredMemoryDatabase();
        const QMap<QString, qint64> expected = tableCounts(lite);
        QVERIFY(expected.size() > 15);
        QCOMPARE(tableCounts(pg), expected);
        for (const QString &t : expected.keys())
            QCOMPARE(pg.columns(t), lite.columns(t));
        const UpgradeResult again = upgradeDatabase(pg, nullptr);
        QVERIFY2(again.ok(), qPrintable(again.failures.join(u'\n')));
        QCOMPARE(again.schemaVersion, schemaVersion(lite));
        QCOMPARE(tableCounts(pg), expected);
        // a second workstation finds it set up
        QVERIFY(!prepareServerDatabase(Database::connect(conn)));
    }

    // A posting with every kind of value goes in through a dataset and
    // comes back the same; the AutoNumber key is filled in.
    void datasetRoundTrip()
    {
        VELDRIN_NEED_PG(conn);
        const Database db = connectServerDatabase(conn, QString());
        Dataset ds;
        ds.setTable(QStringLiteral("交寄郵件歷史檔"), QStringLiteral("Rec"));
        ds.setSql(QStringLiteral("select * from 交寄郵件歷史檔 where 交寄日期 = :d"), {{QStringLiteral("d"), QDate(2024, 3, 5)}});
        ds.open(db);
        QCOMPARE(ds.recordCount(), 0);
        for (int i = 0; i < 2; ++i) {
            ds.append();
            ds.setValue(QStringLiteral("客戶名稱"), QStringLiteral("王小明 O'Neil %1").arg(i));
            ds.setValue(QStringLiteral("交寄日期"), QDate(2024, 3, 5));
            ds.setValue(QStringLiteral("重量"), 1.25);
            ds.setValue(QStringLiteral("郵件種類大"), 2);
            ds.setValue(QStringLiteral("是否列印"), true);
            ds.post();
        }
        ds.applyUpdates(db);
        ds.first();
        const int rec = ds.integer(QStringLiteral("Rec"));
        QVERIFY(rec > 0);
        ds.close();
        ds.open(db);
        QCOMPARE(ds.recordCount(), 2);
        ds.first();
        QCOMPARE(ds.integer(QStringLiteral("Rec")), rec);
        QCOMPARE(ds.text(QStringLiteral("客戶名稱")), QStringLiteral("王小明 O'Neil 0"));
        QCOMPARE(ds.date(QStringLiteral("交寄日期")), QDate(2024, 3, 5));
        QCOMPARE(ds.number(QStringLiteral("重量")), 1.25);
        QCOMPARE(ds.integer(QStringLiteral("郵件種類大")), 2);
        QCOMPARE(ds.boolean(QStringLiteral("是否列印")), true);
        QVERIFY(ds.fields().at(ds.fieldIndex(QStringLiteral("Rec"))).type == FieldType::AutoInc);
        // quoted and case-insensitive names meet the schema's spelling
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from \"交寄郵件歷史檔\" where \"REC\" = :r"), {{QStringLiteral("r"), rec}}).toInt(), 1);
        ds.edit();
        ds.setValue(QStringLiteral("是否列印"), false);
        ds.post();
        ds.remove();
        ds.applyUpdates(db);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔")).toInt(), 1);
    }

    // The data module opens every dataset on the server.
    void dataModuleOpensOnServer()
    {
        VELDRIN_NEED_PG(conn);
        QTemporaryDir home;
        ScriptedPrompt prompt;
        Dm dm(prompt, home.path());
        config::DatabasePath.write(dm.MainConfig, home.filePath(QStringLiteral("DB/Veldrin.db")));
        config::DatabaseEngine.write(dm.MainConfig, QStringLiteral("PostgreSQL"));
        config::DatabaseConnection.write(dm.MainConfig, conn);
        dm.SetUpDatabase();
        QVERIFY(dm.db().isPostgres());
        dm.EditRight = 1;
        dm.OpenAll();
        QVERIFY(dm.cdsPostalClass.recordCount() > 5);
        QCOMPARE(dm.cdsPostalClass.fields().at(dm.cdsPostalClass.fieldIndex(QStringLiteral("退貨"))).type, FieldType::Bool);
        QVERIFY(!QFileInfo::exists(QDir(dm.DatabaseFolder).filePath(kMainDatabaseFile)));
    }

    // Two workstations change one row: the later save, made on values read
    // before the other's change, is refused and the row shows what is
    // stored; a save of another column of the same row goes through.
    void conflictingSaveIsRefused_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("SQLite, two instances") << false;
        QTest::newRow("PostgreSQL") << true;
    }
    void conflictingSaveIsRefused()
    {
        QFETCH(bool, server);
        QTemporaryDir dir;
        QString conn;
        if (server) {
            VELDRIN_NEED_PG(c);
            conn = c;
        }
        const auto connect = [&] {
            return server ? Database::connect(conn)
                          : Database::open(dir.filePath(QStringLiteral("t.db")), Database::Mode::Create);
        };
        const Database a = connect();
        const Database b = connect();
        a.exec(QString::fromUtf8(kConflictTable));
        a.exec(QStringLiteral("insert into 衝突測試 (名稱, 數量, 備註) values ('甲', 1, '')"));
        Dataset first, second;
        for (Dataset *ds : {&first, &second})
            ds->setTable(QStringLiteral("衝突測試"), QStringLiteral("Rec"));
        first.open(a);
        second.open(b);

        second.setValue(QStringLiteral("名稱"), QStringLiteral("乙"));
        second.post();
        second.applyUpdates(b);

        first.setValue(QStringLiteral("名稱"), QStringLiteral("丙"));
        first.post();
        try {
            first.applyUpdates(a);
            QFAIL("the other workstation's change was overwritten");
        } catch (const ConflictError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("已被其他工作站修改")), qPrintable(e.message()));
        }
        QCOMPARE(first.text(QStringLiteral("名稱")), QStringLiteral("乙"));
        QVERIFY(!first.hasPendingChanges());
        QCOMPARE(a.scalar(QStringLiteral("select 名稱 from 衝突測試")).toString(), QStringLiteral("乙"));

        // another column, unchanged by the other: saved
        first.setValue(QStringLiteral("數量"), 7);
        first.post();
        first.applyUpdates(a);
        QCOMPARE(b.scalar(QStringLiteral("select 數量 from 衝突測試")).toInt(), 7);
        QCOMPARE(b.scalar(QStringLiteral("select 名稱 from 衝突測試")).toString(), QStringLiteral("乙"));
    }

    // A statement that fails inside a transaction stays prepared until the
    // transaction has been rolled back: the server refuses to free it while
    // the transaction is abandoned (Qt warns "Unable to free statement").
    // Afterwards the same statement runs as before.
    void failedStatementIsFreedAfterTheRollback()
    {
        VELDRIN_NEED_PG(conn);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Unable to free statement")));
        const Database db = Database::connect(conn);
        db.exec(QString::fromUtf8(kConflictTable));
        db.exec(QStringLiteral("CREATE UNIQUE INDEX 衝突測試_名稱 ON 衝突測試 (名稱)"));
        const QString insert = QStringLiteral("insert into 衝突測試 (名稱, 數量) values (:n, 1)");
        int stored = 0;
        for (const bool kept : {true, false}) { // exec's statement prepared once, or query's own
            const auto add = [&](const QString &name) {
                if (kept)
                    db.exec(insert, {{QStringLiteral("n"), name}});
                else
                    db.query(insert, {{QStringLiteral("n"), name}});
            };
            const QString tag = kept ? QStringLiteral("kept") : QStringLiteral("own");
            add(tag);
            ++stored;
            // the whole transaction rolled back
            QVERIFY_THROWS_EXCEPTION(DbError, db.transaction([&] { add(tag); }));
            // a savepoint rolled back, the transaction goes on and commits
            db.transaction([&] {
                QVERIFY_THROWS_EXCEPTION(DbError, db.transaction([&] { add(tag); }));
                add(tag + QStringLiteral(" 2"));
            });
            ++stored;
            QVERIFY(!db.inTransaction());
            add(tag + QStringLiteral(" 3"));
            ++stored;
        }
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 衝突測試")).toInt(), stored);
    }

    // 4 processes × 2,500 draws from one pool: 10,000 distinct serials.
    void concurrentDrawsNeverRepeat()
    {
        VELDRIN_NEED_PG(conn);
        {
            const Database db = connectServerDatabase(conn, QString());
            createPool(db, QStringLiteral("01"), QStringLiteral("100001"));
        }
        QString failure;
        const QStringList all = drawAtOnce(conn, QStringLiteral("01"), 4, 2500, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 10000);
        const Database db = Database::connect(conn);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 託運單號管理")).toInt(), 1);
    }

    // 8 processes start drawing a code no pool exists for yet: one of them
    // creates the pool, the others wait for it (they used to deadlock on the
    // table lock, 40P01), and every serial is drawn once.
    void parallelFirstDrawsOfANewPool()
    {
        VELDRIN_NEED_PG(conn);
        {
            const Database db = connectServerDatabase(conn, QString());
            QCOMPARE(db.scalar(QStringLiteral("select count(*) from 託運單號管理")).toInt(), 0);
        }
        const int processes = 8, draws = 100;
        QString failure;
        const QStringList all = drawAtOnce(conn, QStringLiteral("58"), processes, draws, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(all.size(), processes * draws);
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), processes * draws);
        const Database db = Database::connect(conn);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 託運單號管理")).toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 託運單號配發主檔")).toInt(), 1);
    }
};
VELDRIN_TEST(TestPostgres)

#include "test_postgres.moc"
