// Two copies of the program on one database add postings for the same day
// and class and number them at the same time: every posting is kept and
// gets exactly one consignment number, and no number is handed out twice.
// A copy killed while it numbers leaves no serial drawn without its posting.
// The copies are this test program run again as workers; on PostgreSQL
// (under `ctest -L postgres`) and on a shared SQLite folder.
#include "support/pg_test_server.h"
#include "support/test_main.h"
#include "workspace_fixture.h"

#include "core/data/number_pools.h"
#include "core/workspace/number_assignment.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTest>

using namespace veldrin;
using namespace veldrin::workspace;

namespace {

constexpr int kRounds = 10;
constexpr int kPerRound = 20; // postings added before each numbering

// The worker's database: "pg:" + connection or "dir:" + folder.
void setUpWorkstation(Dm &dm, const QString &where, const QString &localFolder)
{
    if (where.startsWith(QStringLiteral("pg:")))
        dm.SetUpDatabaseOn(where.mid(3), localFolder);
    else
        dm.SetUpDatabaseIn(where.mid(4));
}

// One workstation with the fixture's sender, class 0 and day.
void openWorkstation(Dm &dm)
{
    installRecordRules(dm);
    dm.EditRight = 1;
    dm.OpenAll();
    ensurePostingCalcFields(dm);
    dm.cdsPostalClass.applyFilter(QStringLiteral("序號 = 0"));
    QVERIFY(dm.selectDay({QDate(2024, 3, 5), dm.CurrentSenderNo(), MailClass::builtIn(RegisteredParcel)}));
}

// A copy run as a worker: its own local folder, the shared database.
struct Workstation {
    QTemporaryDir home;
    ScriptedPrompt prompt;
    Dm dm{prompt, home.filePath(QStringLiteral("product"))};

    explicit Workstation(const QString &where)
    {
        test::copyDatabaseTemplate(home.filePath(QStringLiteral("db")));
        setUpWorkstation(dm, where, home.filePath(QStringLiteral("db")));
        openWorkstation(dm);
    }
};

} // namespace

class TestTwoWorkstations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Run only as a worker (VELDRIN_WORKSTATION set): adds postings in
    // rounds, and after each round reads the day's list again (the other
    // copy's postings included) and numbers it.
    void worker()
    {
        const QString where = qEnvironmentVariable("VELDRIN_WORKSTATION");
        if (where.isEmpty())
            QSKIP("run by sameDayNumberingOnOneDatabase only");
        const QString tag = qEnvironmentVariable("VELDRIN_WORKSTATION_TAG");
        Workstation w(where);
        Dm &dm = w.dm;
        ScriptedPrompt &prompt = w.prompt;
        NumberAssignment numbers(dm, prompt);
        for (int round = 0; round < kRounds; ++round) {
            Dataset &p = dm.cdsPostalStory;
            for (int i = 0; i < kPerRound; ++i) {
                p.append();
                p.setValue(QStringLiteral("客戶名稱"), QStringLiteral("%1-%2-%3").arg(tag).arg(round).arg(i));
                p.post();
            }
            QVERIFY2(dm.SaveChanges(p), qPrintable(prompt.lastMessage()));
            dm.loadDay();
            QVERIFY2(numbers.assign().has_value(), qPrintable(prompt.lastMessage()));
        }
    }

    // Run only as a worker (VELDRIN_NUMBERING_WORKER set): numbers the day.
    void numberingWorker()
    {
        const QString where = qEnvironmentVariable("VELDRIN_WORKSTATION");
        if (where.isEmpty() || qEnvironmentVariableIsEmpty("VELDRIN_NUMBERING_WORKER"))
            QSKIP("run by numberingKilledHalfwayLeavesNoSerialWithoutItsPosting only");
        Workstation w(where);
        NumberAssignment numbers(w.dm, w.prompt);
        QVERIFY2(numbers.assign().has_value(), qPrintable(w.prompt.lastMessage()));
    }

    // A copy numbering a day of 20,000 postings (6,000 on the server, where
    // each draw is a few round trips) is killed (SIGKILL) as soon as its first
    // numbers are stored: the pool has moved on by exactly the numbers the
    // postings hold, none twice; numbering again finishes the day.
    void numberingKilledHalfwayLeavesNoSerialWithoutItsPosting()
    {
        if (!qEnvironmentVariableIsEmpty("VELDRIN_WORKSTATION"))
            QSKIP("a worker runs only the worker");
        VELDRIN_SKIP_WITHOUT_PG_SERVER();
        constexpr qint64 kFirst = 1000;
        wstest::Fixture f(0);
        const int kDay = f.connection.isEmpty() ? 20000 : 6000;
        const Database &db = f.dm->db();
        db.exec(QStringLiteral("insert into 託運單號管理 (Rec, 郵件代號, 收寄局號, 起號, 迄號, 循環次數, 循環索引, 可用)"
                               " values ('P', '78', '100999', :first, 999999, 4, 4, :yes)"),
                {{QStringLiteral("first"), kFirst}, {QStringLiteral("yes"), true}});
        db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (交寄日期, 郵件種類大, 使用單位編號, 原寄局郵務局號, 種類代號, 客戶名稱, 是否列印)"
                               " with recursive n(i) as (select 1 union all select i + 1 from n where i < :count)"
                               " select :d, 0, 'A01', '100999', '78', 'r' || i, :yes from n"),
                {{QStringLiteral("count"), kDay}, {QStringLiteral("d"), f.dm->postingDate()}, {QStringLiteral("yes"), true}});
        const QString where = f.connection.isEmpty() ? QStringLiteral("dir:") + f.dir.filePath(QStringLiteral("db"))
                                                     : QStringLiteral("pg:") + f.connection;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELDRIN_WORKSTATION"), where);
        env.insert(QStringLiteral("VELDRIN_NUMBERING_WORKER"), QStringLiteral("1"));
        env.insert(QStringLiteral("VELDRIN_TEST_ONLY"), QStringLiteral("TestTwoWorkstations"));
        QProcess copy;
        copy.setProcessEnvironment(env);
        copy.setProcessChannelMode(QProcess::MergedChannels);
        copy.start(QCoreApplication::applicationFilePath(), {QStringLiteral("numberingWorker")});
        QVERIFY(copy.waitForStarted());
        const auto numbered = [&] {
            return db.scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 郵件編號 <> ''")).toInt();
        };
        QElapsedTimer waited;
        waited.start();
        bool killed = false;
        while (copy.state() != QProcess::NotRunning && waited.elapsed() < 120000) {
            if (numbered() > 0) {
                copy.kill();
                killed = true;
                break;
            }
            copy.waitForFinished(2);
        }
        QVERIFY(copy.waitForFinished(30000));
        const int left = numbered();
        if (!killed || left == kDay)
            qWarning("the copy finished before it was killed: %s", copy.readAll().constData());
        const auto checkPool = [&](int count) {
            QCOMPARE(db.scalar(QStringLiteral("select 起號 from 託運單號管理")).toLongLong(), kFirst + count);
            QCOMPARE(db.scalar(QStringLiteral("select count(distinct 郵件編號) from 交寄郵件歷史檔 where 郵件編號 <> ''")).toInt(), count);
            QCOMPARE(db.scalar(QStringLiteral("select min(郵件編號) from 交寄郵件歷史檔 where 郵件編號 <> ''")).toString(),
                     sixDigitSerial(kFirst));
            QCOMPARE(db.scalar(QStringLiteral("select max(郵件編號) from 交寄郵件歷史檔 where 郵件編號 <> ''")).toString(),
                     sixDigitSerial(kFirst + count - 1));
        };
        checkPool(left);
        if (QTest::currentTestFailed())
            return;

        f.dm->loadDay();
        NumberAssignment numbers(*f.dm, f.prompt);
        const auto r = numbers.assign();
        QVERIFY2(r, qPrintable(f.prompt.lastMessage()));
        QCOMPARE(r->numbered, kDay - left);
        checkPool(kDay);
        qInfo("%s: killed with %d of %d postings numbered", f.connection.isEmpty() ? "SQLite" : "PostgreSQL", left, kDay);
    }

    void sameDayNumberingOnOneDatabase_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("SQLite folder") << false;
        QTest::newRow("PostgreSQL") << true;
    }
    void sameDayNumberingOnOneDatabase()
    {
        QFETCH(bool, server);
        if (!qEnvironmentVariableIsEmpty("VELDRIN_WORKSTATION"))
            QSKIP("a worker runs only the worker");
        VELDRIN_SKIP_WITHOUT_PG_SERVER();
        QString where;
        std::unique_ptr<wstest::Fixture> folder; // the shared SQLite folder with its sender
        if (server) {
            VELDRIN_NEED_PG(conn);
            where = QStringLiteral("pg:") + conn;
            QTemporaryDir local;
            ScriptedPrompt prompt;
            Dm dm(prompt, local.filePath(QStringLiteral("product")));
            test::copyDatabaseTemplate(local.filePath(QStringLiteral("db")));
            dm.SetUpDatabaseOn(conn, local.filePath(QStringLiteral("db")));
            dm.db().exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 原寄局號) values ('A01', '寄件公司', '100999')"));
        } else {
            if (!qEnvironmentVariableIsEmpty("VELDRIN_PG_TEST"))
                QSKIP("the SQLite case runs in the SQLite suite");
            folder = std::make_unique<wstest::Fixture>(0);
            where = QStringLiteral("dir:") + folder->dir.filePath(QStringLiteral("db"));
            folder->dm.reset();
        }

        QElapsedTimer timer;
        timer.start();
        std::vector<std::unique_ptr<QProcess>> copies;
        for (const char *tag : {"A", "B"}) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VELDRIN_WORKSTATION"), where);
            env.insert(QStringLiteral("VELDRIN_WORKSTATION_TAG"), QString::fromLatin1(tag));
            env.insert(QStringLiteral("VELDRIN_TEST_ONLY"), QStringLiteral("TestTwoWorkstations"));
            copies.push_back(std::make_unique<QProcess>());
            copies.back()->setProcessEnvironment(env);
            copies.back()->setProcessChannelMode(QProcess::MergedChannels);
            copies.back()->start(QCoreApplication::applicationFilePath(), {QStringLiteral("worker")});
        }
        for (auto &c : copies) {
            QVERIFY(c->waitForFinished(300000));
            QVERIFY2(c->exitCode() == 0, c->readAll().constData());
        }
        const qint64 ms = timer.elapsed();

        ScriptedPrompt prompt;
        QTemporaryDir home;
        Dm dm(prompt, home.filePath(QStringLiteral("product")));
        test::copyDatabaseTemplate(home.filePath(QStringLiteral("db")));
        setUpWorkstation(dm, where, home.filePath(QStringLiteral("db")));
        openWorkstation(dm); // the day's list, with its consignment numbers worked out
        const Dataset &p = dm.cdsPostalStory;
        QSet<QString> names, serials, numbers;
        const int rows = p.recordCount();
        for (int r = 0; r < rows; ++r) {
            const QString number = p.valueAt(r, QStringLiteral("託運單編號")).toString();
            QVERIFY2(!p.valueAt(r, QStringLiteral("郵件編號")).toString().isEmpty() && !number.isEmpty(),
                     qPrintable(p.valueAt(r, QStringLiteral("客戶名稱")).toString()));
            names << p.valueAt(r, QStringLiteral("客戶名稱")).toString();
            serials << p.valueAt(r, QStringLiteral("郵件編號")).toString();
            numbers << number;
        }
        QCOMPARE(dm.db().scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔")).toInt(), rows);
        const int expected = 2 * kRounds * kPerRound;
        QCOMPARE(rows, expected);
        QCOMPARE(names.size(), expected);
        QCOMPARE(serials.size(), expected);
        QCOMPARE(numbers.size(), expected);
        qInfo("%s: 2 copies numbered %d postings in %.1f s", server ? "PostgreSQL" : "SQLite", expected, ms / 1000.0);
    }
};
VELDRIN_TEST(TestTwoWorkstations)

#include "test_two_workstations.moc"
