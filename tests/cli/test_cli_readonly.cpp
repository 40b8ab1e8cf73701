// The commands that only read work on a database folder nobody may write to
// (a read-only share, a write-protected medium). Running as root, a folder's
// mode does not stop writes: the folder is then mounted read-only in a
// private mount namespace for each run, or the test is skipped.
#include "support/test_main.h"

#include "cli/cli_run.h"

#include "core/data/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace veldrin;

namespace {
using Run = veldrin::test::CliRun;
}

// initTestCase() fills a database folder once and then takes away write access, by mode or by
// mount; the data rows share that folder, so none of them may depend on changing it.
class TestCliReadOnly : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // The database folder that becomes read-only; %F in the rows.
    QString m_folder;
    // Lies beside m_folder, not in it, so commands can still write their PDF or export file here;
    // %O in the rows.
    QString m_out;
    // Stays false while the folder is being filled, so that db init can write to it.
    bool m_mount = false; // runs go through a read-only bind mount

    Run cli(const QStringList &args)
    {
        const QList<std::pair<QString, QString>> env{{QStringLiteral("APPDATA"), m_home.path()}};
        if (!m_mount)
            return test::runCli(args, env);
        // sh -c SCRIPT FOLDER CLI ARGS…: the folder read-only for this one run.
        return runThroughMount(QStringList{QStringLiteral(VELDRIN_CLI)} + args, env);
    }

    // The shell takes the folder as $0 and the command as "$@". The folder is first bound onto
    // itself, since the read-only remount needs a mount point of its own. The steps are joined by
    // &&, so a failed mount gives a non-zero exit and the command never runs. exec hands the
    // command's own exit code back, and unshare -m keeps the mount out of the rest of the system.
    Run runThroughMount(const QStringList &command, const QList<std::pair<QString, QString>> &env)
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : env)
            e.insert(name, value);
        p.setProcessEnvironment(e);
        p.start(QStringLiteral("unshare"),
                QStringList{QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\""),
                            m_folder}
                    + command);
        // Gives the command end of file on stdin, so one that tries to read input does not wait
        // for the timeout.
        p.closeWriteChannel();
        Run r;
        // After 60 seconds without an end, the caller gets a Run with nothing filled in.
        if (!p.waitForFinished(60000))
            return r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Tries a real write instead of reading the mode bits, which say nothing about what root may
    // do. The probe file is removed again so it does not show up among the database files.
    bool folderIsWritable() const
    {
        QFile probe(QDir(m_folder).filePath(QStringLiteral("probe")));
        const bool ok = probe.open(QIODevice::WriteOnly);
        if (ok)
            probe.remove();
        return ok;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_folder = m_home.filePath(QStringLiteral("DB"));
        m_out = m_home.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(m_out));
        Run r = cli({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--folder"), m_folder});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        {
            // The block ends the life of db before the folder's mode changes, so the rows are
            // written while writing is still possible.
            Database db = Database::open(QDir(m_folder).filePath(QStringLiteral("Veldrin.db")));
            db.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱) values ('S1', '甲')"));
            // Sender S1, class 0 and the date 2024-01-05 are what the export row asks for; change
            // them together.
            db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (郵件編號, 原寄局郵務局號, 種類代號, 郵遞區號, 交寄日期, 郵件種類大, 使用單位編號) "
                                   "values ('000001', '100999', '78', '10491', '2024-01-05', 0, 'S1')"));
        }
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        if (!folderIsWritable())
            return;
        // Privileged: the mode is not enforced. A read-only mount is.
        m_mount = true;
        // The inner shell gets the folder as its own $0 and negates touch, so exit code 0 means
        // that the mount worked and the write was refused. Either one failing skips the tests.
        const Run probe = runThroughMount({QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("! touch \"$0/probe\" 2>/dev/null"),
                                           m_folder},
                                          {});
        if (probe.code != 0)
            QSKIP("the folder cannot be made read-only here (running privileged without mount namespaces)");
    }

    void cleanupTestCase()
    {
        // Owner write access must come back, or the temporary home folder could not delete the
        // files in m_folder when it is destroyed.
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void readingCommands_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");
        QTest::newRow("db check") << QStringList{"db", "check", "--folder", "%F"} << "schema version";
        QTest::newRow("postage") << QStringList{"postage", "--class", "4", "--folder", "%F", "101"} << "44";
        QTest::newRow("zip lookup") << QStringList{"zip", "lookup", "台北市中正區重慶南路一段122號", "--folder", "%F"} << "100006";
        QTest::newRow("render") << QStringList{"render", "--class", "35", "--sample", "--pdf", "%O/r.pdf", "--folder", "%F"}
                                << "1 page(s)";
        QTest::newRow("export") << QStringList{"export", "l021", "--date", "2024-01-05", "--class", "0", "--sender", "S1", "--out",
                                               "%O", "--folder", "%F"}
                                << "PTMailNO_20240105";
    }
    void readingCommands()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        for (QString &a : args) {
            a.replace(QStringLiteral("%F"), m_folder);
            a.replace(QStringLiteral("%O"), m_out);
        }
        // Hidden files are listed too, so a journal, lock or scratch file left in the database
        // folder makes the comparison after the run fail. Names are compared, not contents.
        const QStringList before = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
        const Run r = cli(args);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(out), qPrintable(r.out));
        QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), before);
    }
};
VELDRIN_TEST(TestCliReadOnly)

#include "test_cli_readonly.moc"
