// Two connections of one process to the same file while another process
// reads it: nothing the first connection writes may be lost.
#include "support/test_main.h"

#include "core/data/database.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;

class TestDatabaseTwoConnections : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondConnectionKeepsTheLocks()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("the sqlite3 shell is needed as the other process");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.db"));
        {
            Database a = Database::open(path, Database::Mode::Create);
            a.exec(QStringLiteral("create table t (n integer)"));
            a.exec(QStringLiteral("insert into t values (1)"));
            // A second connection of this process (the print data module has one).
            Database b = Database::open(path, Database::Mode::ReadOnly);
            QCOMPARE(b.scalar(QStringLiteral("select count(*) from t")).toInt(), 1);
            // Another process reads the file and closes.
            QProcess other;
            other.start(QStringLiteral("sqlite3"), {path, QStringLiteral("select count(*) from t;")});
            QVERIFY(other.waitForFinished(30000));
            QCOMPARE(QString::fromUtf8(other.readAllStandardOutput()).trimmed(), QStringLiteral("1"));
            a.exec(QStringLiteral("insert into t values (2)"));
            QVERIFY(QFileInfo::exists(path + QStringLiteral("-wal")));
        }
        Database c = Database::open(path, Database::Mode::ReadOnly);
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from t")).toInt(), 2);
    }
};
VELDRIN_TEST(TestDatabaseTwoConnections)

#include "test_database_two_connections.moc"
