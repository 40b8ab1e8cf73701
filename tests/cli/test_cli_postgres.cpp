// veldrin-cli on a PostgreSQL server: db init / check with --connection and
// with the engine chosen in Config.ini; a server that is down.
#include "support/pg_test_server.h"
#include "support/test_main.h"

#include "cli/cli_run.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Run = veldrin::test::CliRun;

Run cli(const QStringList &args, const QString &appData)
{
    return veldrin::test::runCli(args, {{QStringLiteral("APPDATA"), appData}});
}

void writeConfig(const QString &appData, const QString &text)
{
    const QString dir = appData + QStringLiteral("/Tessaly/Veldrin103");
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("/Config.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

} // namespace

class TestCliPostgres : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initThenCheckOnServer()
    {
        VELDRIN_NEED_PG(conn);
        QTemporaryDir home;
        Run r = cli({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--engine"), QStringLiteral("postgresql"),
                     QStringLiteral("--connection"), conn},
                    home.path());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("created schema on PostgreSQL 127.0.0.1:")), qPrintable(r.out));
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("Tessaly/Veldrin103/DB/Veldrin.db"))));
        QVERIFY(QFile::exists(home.filePath(QStringLiteral("Tessaly/Veldrin103/DB/Zip33.db"))));

        // Config.ini chooses the server: no option needed
        writeConfig(home.path(), QStringLiteral("[資料庫]\n引擎=PostgreSQL\n連線=%1\n").arg(conn));
        r = cli({QStringLiteral("db"), QStringLiteral("init")}, home.path());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(!r.out.contains(QStringLiteral("created")));
        r = cli({QStringLiteral("db"), QStringLiteral("check")}, home.path());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(lines.first().startsWith(QStringLiteral("schema version\t")));
        QVERIFY(lines.contains(QStringLiteral("使用單位\t1")));
        QVERIFY(lines.contains(QStringLiteral("zip3\t371")));
    }

    void refusedConnections_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("server down") << QStringList{QStringLiteral("--connection"), QStringLiteral("host=127.0.0.1 port=1 dbname=x")}
                                     << QStringLiteral("無法連線到 PostgreSQL 資料庫伺服器 127.0.0.1:1");
        QTest::newRow("password in text") << QStringList{QStringLiteral("--connection"), QStringLiteral("host=h password=pw")}
                                          << QStringLiteral("不能含有密碼");
        QTest::newRow("engine without server") << QStringList{QStringLiteral("--engine"), QStringLiteral("postgresql")}
                                               << QStringLiteral("needs --connection");
        QTest::newRow("both places") << QStringList{QStringLiteral("--connection"), QStringLiteral("service=v"),
                                                    QStringLiteral("--folder"), QStringLiteral("x")}
                                     << QStringLiteral("exclude each other");
        QTest::newRow("unknown engine") << QStringList{QStringLiteral("--engine"), QStringLiteral("access")}
                                        << QStringLiteral("unknown engine");
    }
    void refusedConnections()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QTemporaryDir home;
        const Run r = cli(QStringList{QStringLiteral("db"), QStringLiteral("init")} + args, home.path());
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty() || !r.out.contains(QStringLiteral("schema")));
        QVERIFY(!r.err.contains(QStringLiteral("pw ")));
    }
};
VELDRIN_TEST(TestCliPostgres)

#include "test_cli_postgres.moc"
