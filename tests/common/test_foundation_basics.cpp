#include "support/test_main.h"

#include "core/common/prompt.h"
#include "core/data/database.h"
#include "core/common/ini_file.h"
#include "core/common/paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;

class TestIniFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chineseKeysRoundTripAsText()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Config.ini"));
        {
            IniFile ini(path);
            QVERIFY(ini.writeString(QStringLiteral("路徑"), QStringLiteral("Veldrin.accdb路徑"), QStringLiteral("/x/DB/Veldrin.db")));
            QVERIFY(ini.writeInteger(QStringLiteral("登入前"), QStringLiteral("i編輯權限"), 2));
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.contains(QStringLiteral("[路徑]")));
        QVERIFY(text.contains(QStringLiteral("Veldrin.accdb路徑=/x/DB/Veldrin.db")));
        IniFile again(path);
        QCOMPARE(again.readInteger(QStringLiteral("登入前"), QStringLiteral("i編輯權限"), 0), 2);
    }

    void defaultsAndDamagedLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Config.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("garbage line\n[Restrict\nx=1\n[Restrict]\nNewPostalEMSType=abc\nNew2X2=0\n=novalue\n");
        f.close();
        IniFile ini(path);
        QCOMPARE(ini.readInteger(QStringLiteral("Restrict"), QStringLiteral("NewPostalEMSType"), 2), 2);
        QCOMPARE(ini.readBool(QStringLiteral("Restrict"), QStringLiteral("New2X2"), true), false);
        QCOMPARE(ini.readString(QStringLiteral("Mail"), QStringLiteral("連接埠"), QStringLiteral("25")), QStringLiteral("25"));
        QVERIFY(!ini.valueExists(QStringLiteral("Restrict"), QStringLiteral("x")));
        QVERIFY(ini.deleteKey(QStringLiteral("Restrict"), QStringLiteral("New2X2")));
        QVERIFY(!IniFile(path).valueExists(QStringLiteral("Restrict"), QStringLiteral("New2X2")));
    }

    void safeFolderNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("abc");
        QTest::newRow("dotdot") << QStringLiteral("..");
        QTest::newRow("traversal") << QStringLiteral("../../etc");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
        QTest::newRow("control") << QStringLiteral("a\nb");
        QTest::newRow("chinese") << QStringLiteral("王小明");
    }
    void safeFolderNames()
    {
        QFETCH(QString, name);
        const QString safe = safeFolderName(name);
        QVERIFY(!safe.contains(u'/'));
        QVERIFY(!safe.contains(u'\\'));
        QVERIFY(!safe.startsWith(u'.'));
        QVERIFY(!safe.isEmpty() || name.isEmpty());
        for (QChar c : safe)
            QVERIFY(c.unicode() >= 0x20);
    }
    void safeFolderNamesAreDistinct()
    {
        QVERIFY(safeFolderName(QStringLiteral("a/b")) != safeFolderName(QStringLiteral("a%2Fb")));
    }
};
VELDRIN_TEST(TestIniFile)

class TestDatabase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void namedParametersWithChineseNames()
    {
        QTemporaryDir dir;
        Database db = Database::open(dir.filePath(QStringLiteral("t.db")), Database::Mode::Create);
        db.exec(QStringLiteral("create table 交寄郵件歷史檔 (Rec integer primary key autoincrement, 交寄日期 DATE, 客戶名稱 TEXT(100))"));
        db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (交寄日期, 客戶名稱) values (:交寄日期, :客戶名稱)"),
                {{QStringLiteral("交寄日期"), QDate(2024, 3, 5)}, {QStringLiteral("客戶名稱"), QStringLiteral("王's :x")}});
        QCOMPARE(db.lastInsertId(), 1);
        const QVariant v = db.scalar(QStringLiteral("select 客戶名稱 from 交寄郵件歷史檔 where 交寄日期 = :交寄日期 and 客戶名稱 <> ':不是參數'"),
                                     {{QStringLiteral("交寄日期"), QDate(2024, 3, 5)}});
        QCOMPARE(v.toString(), QStringLiteral("王's :x"));
        QCOMPARE(db.scalar(QStringLiteral("select 交寄日期 from 交寄郵件歷史檔")).toString(), QStringLiteral("2024-03-05"));
    }

    void errorsCarryEngineText()
    {
        QTemporaryDir dir;
        Database db = Database::open(dir.filePath(QStringLiteral("t.db")), Database::Mode::Create);
        try {
            db.exec(QStringLiteral("select * from 不存在"));
            QFAIL("no exception");
        } catch (const DbError &e) {
            QVERIFY(e.engineText().contains(QStringLiteral("不存在")));
            QVERIFY(e.message().contains(QStringLiteral("t.db")));
        }
    }

    void refusesAFileThatIsNotSqliteAndKeepsIt()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Veldrin.db"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is a text file, not a database");
        f.close();
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(path));
        QFile g(path);
        QVERIFY(g.open(QIODevice::ReadOnly));
        QCOMPARE(g.readAll(), QByteArray("this is a text file, not a database"));
    }

    void innerTransactionsAreSavepoints()
    {
        QTemporaryDir dir;
        Database db = Database::open(dir.filePath(QStringLiteral("t.db")), Database::Mode::Create);
        db.exec(QStringLiteral("create table t (x int)"));
        db.transaction([&] {
            db.exec(QStringLiteral("insert into t values (1)"));
            try {
                db.transaction([&] {
                    db.exec(QStringLiteral("insert into t values (2)"));
                    throw std::runtime_error("inner fails");
                });
            } catch (const std::runtime_error &) {
            }
            db.transaction([&] { db.exec(QStringLiteral("insert into t values (3)")); });
        });
        QCOMPARE(db.scalar(QStringLiteral("select group_concat(x) from t")).toString(), QStringLiteral("1,3"));
        try {
            db.transaction([&] {
                db.exec(QStringLiteral("insert into t values (4)"));
                db.transaction([&] { db.exec(QStringLiteral("insert into t values (5)")); });
                throw std::runtime_error("outer fails");
            });
        } catch (const std::runtime_error &) {
        }
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from t")).toInt(), 2);
    }

    void aLockedFileIsReportedWithItsNameAfterTheTimeOut()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Veldrin.db"));
        Database holder = Database::open(path, Database::Mode::Create);
        holder.exec(QStringLiteral("create table t (x int)"));
        holder.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
        holder.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        holder.exec(QStringLiteral("insert into t values (1)"));
        try {
            Database second = Database::open(path, Database::Mode::ReadWrite, 200);
            second.exec(QStringLiteral("insert into t values (2)"));
            QFAIL("a locked database was written");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("Veldrin.db")), qPrintable(e.message()));
            QVERIFY2(e.engineText().contains(QStringLiteral("locked")), qPrintable(e.engineText()));
        }
        holder.exec(QStringLiteral("COMMIT"));
        QCOMPARE(holder.scalar(QStringLiteral("select count(*) from t")).toInt(), 1);
    }

    void rewriteSkipsQuotedText()
    {
        QStringList names;
        const QString sql = Database::rewriteNamedParams(
            QStringLiteral("select ':a', \":b\" from t where x = :甲 and y = :乙 and z = :甲"), &names);
        QCOMPARE(names, (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("甲")}));
        QCOMPARE(sql, QStringLiteral("select ':a', \":b\" from t where x = ? and y = ? and z = ?"));
        names.clear();
        QCOMPARE(Database::rewriteNamedParams(QStringLiteral("select 1 -- at HH:mm\nwhere x = :x"), &names),
                 QStringLiteral("select 1 -- at HH:mm\nwhere x = ?"));
        QCOMPARE(names, QStringList{QStringLiteral("x")});
    }
};
VELDRIN_TEST(TestDatabase)

class TestScriptedPrompt : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersInOrderAndCountsUnscripted()
    {
        ScriptedPrompt p;
        p.answer(Answer::Ok).answerText(QStringLiteral("3"));
        QVERIFY(p.confirm(QStringLiteral("確定?")));
        QCOMPARE(*p.input(QStringLiteral("t"), QStringLiteral("l"), QStringLiteral("0")), QStringLiteral("3"));
        QVERIFY(!p.confirm(QStringLiteral("again?")));
        QCOMPARE(p.unscripted, 1);
        p.error(QStringLiteral("壞了"));
        QCOMPARE(p.shown.back().caption, QStringLiteral("錯誤"));
        QCOMPARE(p.lastMessage(), QStringLiteral("壞了"));
    }
};
VELDRIN_TEST(TestScriptedPrompt)

#include "test_foundation_basics.moc"
