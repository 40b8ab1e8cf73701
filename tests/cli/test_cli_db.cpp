#include "support/test_main.h"

#include "cli/cli_run.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Run = veldrin::test::CliRun;

Run cli(const QStringList &args, const QString &appData)
{
    return veldrin::test::runCli(args, {{QStringLiteral("APPDATA"), appData}});
}

} // namespace

class TestCliDb : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initCreatesThenUpgradesAndCheckCounts()
    {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("DB"));
        Run r = cli({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--folder"), folder}, home.path());
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("created")));
        QVERIFY(QFile::exists(folder + QStringLiteral("/Veldrin.db")));
        QVERIFY(QFile::exists(folder + QStringLiteral("/報表暫存檔.db")));

        r = cli({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--folder"), folder}, home.path());
        QCOMPARE(r.code, 0);
        QVERIFY(!r.out.contains(QStringLiteral("created")));

        r = cli({QStringLiteral("db"), QStringLiteral("check"), QStringLiteral("--folder"), folder}, home.path());
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(lines.first().startsWith(QStringLiteral("schema version\t")));
        QVERIFY(lines.contains(QStringLiteral("zip3\t371")));
        QVERIFY(lines.contains(QStringLiteral("使用單位\t1")));
    }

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
        f.close();
        Run r = cli({QStringLiteral("db"), QStringLiteral("check"), QStringLiteral("--folder"), folder}, home.path());
        QVERIFY(r.code != 0);
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.contains(QStringLiteral("Veldrin.db")));

        r = cli({QStringLiteral("no-such-command")}, home.path());
        QVERIFY(r.code != 0);
        r = cli({QStringLiteral("--version")}, home.path());
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith(QStringLiteral("veldrin-cli ")));
    }
};
VELDRIN_TEST(TestCliDb)

#include "test_cli_db.moc"
