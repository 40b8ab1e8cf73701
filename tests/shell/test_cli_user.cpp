#include "support/test_main.h"

#include "cli/cli_run.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Run = veldrin::test::CliRun;

Run cli(const QStringList &args, const QString &appData, const QByteArray &input = {})
{
    return veldrin::test::runCli(args, {{QStringLiteral("APPDATA"), appData}}, input);
}

} // namespace

class TestCliUser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void administersUsersWithoutShowingPasswords()
    {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("DB"));
        const QStringList where = {QStringLiteral("--folder"), folder};
        QCOMPARE(cli(QStringList{QStringLiteral("user"), QStringLiteral("list")} + where, home.path()).code, 2); // no database yet
        QCOMPARE(cli(QStringList{QStringLiteral("db"), QStringLiteral("init")} + where, home.path()).code, 0);

        Run r = cli(QStringList{QStringLiteral("user"), QStringLiteral("list")} + where, home.path());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("1\t1\npost\t2\n"));

        r = cli(QStringList{QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("post")} + where, home.path(),
                "Fresh42\n");
        QCOMPARE(r.code, 0);
        r = cli(QStringList{QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("王小明"), QStringLiteral("--right"),
                            QStringLiteral("0")} + where,
                home.path(), "Ming88\r\n");
        QCOMPARE(r.code, 0);
        r = cli(QStringList{QStringLiteral("user"), QStringLiteral("list")} + where, home.path());
        QCOMPARE(r.out, QStringLiteral("1\t1\npost\t2\n王小明\t0\n"));
        QVERIFY(!r.out.contains(QStringLiteral("Fresh42")) && !r.out.contains(QStringLiteral("pbkdf2")));

        r = cli(QStringList{QStringLiteral("user"), QStringLiteral("del"), QStringLiteral("王小明")} + where, home.path());
        QCOMPARE(r.code, 0);
        r = cli(QStringList{QStringLiteral("user"), QStringLiteral("list")} + where, home.path());
        QCOMPARE(r.out, QStringLiteral("1\t1\npost\t2\n"));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("quote in the password") << QStringList{QStringLiteral("passwd"), QStringLiteral("post")} << QByteArray("a'b12\n");
        QTest::newRow("empty password") << QStringList{QStringLiteral("passwd"), QStringLiteral("post")} << QByteArray("\n");
        QTest::newRow("no input") << QStringList{QStringLiteral("passwd"), QStringLiteral("post")} << QByteArray();
        QTest::newRow("unknown user") << QStringList{QStringLiteral("passwd"), QStringLiteral("nobody")} << QByteArray("Good12\n");
        QTest::newRow("delete unknown") << QStringList{QStringLiteral("del"), QStringLiteral("nobody")} << QByteArray();
        QTest::newRow("add existing") << QStringList{QStringLiteral("add"), QStringLiteral("post"), QStringLiteral("--right"), QStringLiteral("1")}
                                      << QByteArray("Good12\n");
        QTest::newRow("add without right") << QStringList{QStringLiteral("add"), QStringLiteral("x")} << QByteArray("Good12\n");
        QTest::newRow("right out of range") << QStringList{QStringLiteral("add"), QStringLiteral("x"), QStringLiteral("--right"), QStringLiteral("3")}
                                            << QByteArray("Good12\n");
        QTest::newRow("unknown subcommand") << QStringList{QStringLiteral("rename"), QStringLiteral("x")} << QByteArray();
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        static QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("DB"));
        if (!QFile::exists(folder + QStringLiteral("/Veldrin.db")))
            QCOMPARE(cli({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--folder"), folder}, home.path()).code, 0);
        const Run r = cli(QStringList{QStringLiteral("user")} + args + QStringList{QStringLiteral("--folder"), folder},
                          home.path(), input);
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.startsWith(QStringLiteral("veldrin-cli: ")));
        QCOMPARE(r.err.count(u'\n'), 1);
        // The built-in users are untouched by every refusal.
        const Run list = cli({QStringLiteral("user"), QStringLiteral("list"), QStringLiteral("--folder"), folder}, home.path());
        QCOMPARE(list.out, QStringLiteral("1\t1\npost\t2\n"));
    }
};

VELDRIN_TEST(TestCliUser)

#include "test_cli_user.moc"
