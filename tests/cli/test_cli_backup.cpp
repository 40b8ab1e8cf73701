#include "support/test_main.h"
#include "support/zip_builder.h"

#include "cli/cli_run.h"

#include "core/data/database.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;

namespace {

using Run = veldrin::test::CliRun;

Run cli(const QStringList &args, const QString &appData)
{
    return veldrin::test::runCli(args, {{QStringLiteral("APPDATA"), appData}});
}

QString names(const QString &databaseFile)
{
    Database db = Database::open(databaseFile, Database::Mode::ReadOnly);
    QSqlQuery q = db.query(QStringLiteral("select 客戶名稱 from 交寄郵件歷史檔 order by Rec"));
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out.join(u',');
}

} // namespace

class TestCliBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void backupDamageRestore()
    {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("DB"));
        const QString out = home.filePath(QStringLiteral("備份"));
        QCOMPARE(cli({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--folder"), folder}, home.path()).code, 0);
        const QString main = folder + QStringLiteral("/Veldrin.db");
        Database::open(main).exec(QStringLiteral("insert into 交寄郵件歷史檔 (交寄日期, 客戶名稱) values ('2026-01-05', '王小明')"));

        Run r = cli({QStringLiteral("db"), QStringLiteral("backup"), QStringLiteral("--out"), out, QStringLiteral("--folder"), folder},
                    home.path());
        QCOMPARE(r.code, 0);
        const QString archive = r.out.trimmed();
        QVERIFY2(QFileInfo(archive).isFile(), qPrintable(r.out + r.err));
        QCOMPARE(QFileInfo(archive).path(), out);
        QVERIFY(r.err.isEmpty());

        Database::open(main).exec(QStringLiteral("update 交寄郵件歷史檔 set 客戶名稱 = '損壞'"));

        // Without --yes: says what would be replaced, changes nothing.
        r = cli({QStringLiteral("db"), QStringLiteral("restore"), archive, QStringLiteral("--folder"), folder}, home.path());
        QVERIFY(r.code != 0);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(QStringLiteral("將被取代：Veldrin.db")), qPrintable(r.err));
        QVERIFY(r.err.contains(QStringLiteral("--yes")));
        QCOMPARE(names(main), QStringLiteral("損壞"));
        QVERIFY(QDir(folder).entryList({QStringLiteral(".veldrin-*"), QStringLiteral("還原前備份_*")},
                                       QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());

        r = cli({QStringLiteral("db"), QStringLiteral("restore"), archive, QStringLiteral("--yes"), QStringLiteral("--folder"), folder},
                home.path());
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("replaced\tVeldrin.db")));
        QCOMPARE(names(main), QStringLiteral("王小明"));
        const QString kept = r.out.section(QStringLiteral("kept\t"), 1).trimmed();
        QCOMPARE(names(kept + QStringLiteral("/Veldrin.db")), QStringLiteral("損壞"));
    }

    void refusalsAndHelp()
    {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("DB"));
        QCOMPARE(cli({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--folder"), folder}, home.path()).code, 0);
        for (const char *sub : {"backup", "restore"}) {
            const Run r = cli({QStringLiteral("db"), QString::fromLatin1(sub), QStringLiteral("--help")}, home.path());
            QCOMPARE(r.code, 0);
            QVERIFY(r.out.startsWith(QStringLiteral("Usage: veldrin-cli db %1").arg(QString::fromLatin1(sub))));
        }
        const QStringList refused[] = {
            {QStringLiteral("db"), QStringLiteral("backup"), QStringLiteral("--folder"), folder},
            {QStringLiteral("db"), QStringLiteral("backup"), QStringLiteral("--out"), home.path(), QStringLiteral("--bogus")},
            {QStringLiteral("db"), QStringLiteral("backup"), QStringLiteral("--out")},
            {QStringLiteral("db"), QStringLiteral("backup"), QStringLiteral("--out"), home.path(), QStringLiteral("--folder"),
             home.filePath(QStringLiteral("nothing"))},
            {QStringLiteral("db"), QStringLiteral("restore"), QStringLiteral("--yes"), QStringLiteral("--folder"), folder},
            {QStringLiteral("db"), QStringLiteral("restore"), QStringLiteral("a.zip"), QStringLiteral("b.zip"), QStringLiteral("--yes")},
            {QStringLiteral("db"), QStringLiteral("restore"), home.filePath(QStringLiteral("none.zip")), QStringLiteral("--yes"),
             QStringLiteral("--folder"), folder},
        };
        for (const QStringList &args : refused) {
            const Run r = cli(args, home.path());
            QVERIFY2(r.code > 0, qPrintable(args.join(u' ')));
            QVERIFY(r.out.isEmpty());
            QVERIFY(!r.err.isEmpty());
        }

        // An archive that would write outside the folder.
        const QString hostile = home.filePath(QStringLiteral("hostile.zip"));
        QVERIFY(test::writeZip(hostile, {{QStringLiteral("Veldrin.db"), "x"}, {QStringLiteral("../escaped"), "evil"}}));
        const Run r = cli({QStringLiteral("db"), QStringLiteral("restore"), hostile, QStringLiteral("--yes"), QStringLiteral("--folder"), folder},
                          home.path());
        QVERIFY(r.code > 0);
        QVERIFY(r.err.contains(QStringLiteral("../escaped")));
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("escaped"))));
    }
};
VELDRIN_TEST(TestCliBackup)

#include "test_cli_backup.moc"
