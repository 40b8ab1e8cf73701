/*
 * Runs the data module against a fresh database and checks first start, the loading of postings,
 * the read-only right, failed saves, the batch number question and the move to another database.
 * Tests that need open datasets take them from DmFixture, which sets up the database, sets
 * EditRight and then opens everything; the others build a Dm by hand to control those steps.
 * ScriptedPrompt plays the user: answers are queued before a call, and the messages shown are read
 * after it.
 */
#include "support/test_main.h"

#include "dm_fixture.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/database_files.h"
#include "core/common/config_keys.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;

namespace {

// Writes straight to the table, past the datasets, so a posting is seen only after the next
// LoadPostings. The date is text so that a caller can add a time of day.
void addPosting(const Database &db, const QString &date, int cls, const QString &sender, const QString &name)
{
    db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (交寄日期, 郵件種類大, 使用單位編號, 客戶名稱) values (:d, :c, :s, :n)"),
            {{QStringLiteral("d"), date}, {QStringLiteral("c"), cls}, {QStringLiteral("s"), sender}, {QStringLiteral("n"), name}});
}

using test::DmFixture;

// The default database folder lies in the test's own home, never in the
// machine's (which other runs share).
struct HomeFolder {
    // The variable belongs to the whole process and is unset afterwards, not put back, so later
    // tests must not count on an earlier value.
    explicit HomeFolder(const QString &home) { qputenv("APPDATA", home.toUtf8()); }
    ~HomeFolder() { qunsetenv("APPDATA"); }
};

// The PostgreSQL run (`ctest -L postgres`).
bool onServer()
{
    // A variable that is set but empty counts as the SQLite run.
    return !qEnvironmentVariableIsEmpty("VELDRIN_PG_TEST");
}

} // namespace

class TestDataModule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init before each test function and again for each data row.
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void firstStartWritesTheDefaultPathAndCreatesTheDatabases()
    {
        // (a first start on a server: TestPostgres)
        if (onServer())
            QSKIP("about the Veldrin.db file a first start creates: SQLite only");
        QTemporaryDir home;
        // Declared before dm, so APPDATA already points into the temporary home when the default
        // folder is worked out and is unset only after dm is gone.
        const HomeFolder own(home.path());
        ScriptedPrompt prompt;
        Dm dm(prompt, home.filePath(QStringLiteral("Tessaly/Veldrin103")));
        dm.SetUpDatabase();
        // Read through a new IniFile, so the path must really have reached Config.ini on disk.
        const QString path = config::DatabasePath.read(IniFile(home.filePath(QStringLiteral("Tessaly/Veldrin103/Config.ini"))));
        QVERIFY(!path.isEmpty());
        QVERIFY(QFile::exists(path));
        QVERIFY(path.endsWith(QStringLiteral("/DB/Veldrin.db")));
        QVERIFY(QFile::exists(dm.DatabaseFolder + QStringLiteral("/報表暫存檔.db")));
        QCOMPARE(prompt.shown.size(), size_t(0));
    }

    void loadPostingsSelectsTheDayClassAndSender()
    {
        DmFixture m(1);
        Dm &dm = *m.dm;
        // The first two rows belong to the wanted day, class and sender. Each of the others
        // differs in one respect: class 1, sender A02, or the following day.
        addPosting(dm.db(), QStringLiteral("2024-03-05"), 0, QStringLiteral("A01"), QStringLiteral("當天"));
        addPosting(dm.db(), QStringLiteral("2024-03-05T15:30:00"), 0, QStringLiteral("A01"), QStringLiteral("有時間"));
        addPosting(dm.db(), QStringLiteral("2024-03-05"), 1, QStringLiteral("A01"), QStringLiteral("別類"));
        addPosting(dm.db(), QStringLiteral("2024-03-05"), 0, QStringLiteral("A02"), QStringLiteral("別人"));
        addPosting(dm.db(), QStringLiteral("2024-03-06"), 0, QStringLiteral("A01"), QStringLiteral("隔天"));
        dm.PostingDate = QDate(2024, 3, 5);
        dm.MailClassIndex = 0;
        dm.LoadPostings(0);
        QCOMPARE(dm.cdsPostalStory.recordCount(), 2);
        QStringList names;
        dm.cdsPostalStory.forEachRow([&](const Record &r) { names << r.text(QStringLiteral("客戶名稱")); });
        // Sorted so the check does not depend on the row order; by code unit 有 (6709) comes before
        // 當 (7576).
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("有時間"), QStringLiteral("當天")}));

        dm.QueryFrom = QDate(2024, 3, 5);
        dm.QueryTo = QDate(2024, 3, 6);
        // The range covers the days of all five rows. Mode 1 still drops one of them by its other
        // conditions, while mode 2 below gives all five.
        dm.LoadPostings(1);
        QCOMPARE(dm.cdsPostalStory.recordCount(), 4);
        dm.LoadPostings(2);
        QCOMPARE(dm.cdsPostalStory.recordCount(), 5);
        // Only the posting of 6 March falls out, 5 - 1 = 4. The one at 15:30 stays, so the last
        // day of the range counts to its end.
        dm.QueryTo = QDate(2024, 3, 5);
        dm.LoadPostings(2);
        QCOMPARE(dm.cdsPostalStory.recordCount(), 4);
    }

    void queryOnlyOpensEveryBusinessDatasetReadOnly()
    {
        DmFixture m(0);
        Dm &dm = *m.dm;
        for (Dataset *ds : dm.businessDatasets())
            QVERIFY2(ds->isReadOnly(), qPrintable(ds->name()));
        // A change without the edit right has to throw, not be silently dropped.
        QVERIFY_THROWS_EXCEPTION(DatasetError, dm.cdsCustomer.append());
        QVERIFY(dm.cdsdefaultSet.boolean(QStringLiteral("F1")));
    }

    void aFailedSaveIsReportedAndStaysPending()
    {
        DmFixture m(1);
        Dm &dm = *m.dm;
        // Inserted behind the dataset's back after it was opened, so the clash over P1 comes up
        // only when the appended row is saved.
        dm.db().exec(QStringLiteral("insert into 內裝物品 (產品代號, 產品名稱) values ('P1', '書')"));
        dm.cdsProducts.append();
        dm.cdsProducts.setValue(QStringLiteral("產品代號"), QStringLiteral("P1"));
        dm.cdsProducts.setValue(QStringLiteral("產品名稱"), QStringLiteral("重複"));
        QVERIFY(!dm.SaveChanges(dm.cdsProducts));
        QVERIFY(m.prompt.lastMessage().startsWith(QStringLiteral("儲存發生錯誤")));
        QCOMPARE(m.prompt.shown.back().caption, QStringLiteral("錯誤"));
        QVERIFY(dm.cdsProducts.hasPendingChanges());
        // mended by the user, the same change goes through
        dm.cdsProducts.last();
        // The refused row was appended, so it is the last one; changing its code edits the pending
        // row and adds no second one.
        dm.cdsProducts.setValue(QStringLiteral("產品代號"), QStringLiteral("P2"));
        QVERIFY(dm.SaveChanges(dm.cdsProducts));
        QVERIFY(!dm.cdsProducts.hasPendingChanges());
        // The name entered before the refused save arrives under the new code.
        QCOMPARE(dm.db().scalar(QStringLiteral("select 產品名稱 from 內裝物品 where 產品代號 = 'P2'")).toString(), QStringLiteral("重複"));
    }

    void askBatchNumber_data()
    {
        // For a refused text the value column is not looked at; for an accepted one the empty
        // message checks that no error was reported.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero") << QStringLiteral("0") << true << 0 << QString();
        QTest::newRow("padded") << QStringLiteral(" 7 ") << true << 7 << QString();
        QTest::newRow("negative") << QStringLiteral("-2") << false << 0 << QStringLiteral("託運總表批號必須是 0 或正整數：-2");
        QTest::newRow("padded negative quoted trimmed") << QStringLiteral(" -2 ") << false << 0 << QStringLiteral("託運總表批號必須是 0 或正整數：-2");
        QTest::newRow("text") << QStringLiteral("abc") << false << 0 << QStringLiteral("託運總表批號必須是 0 或正整數：abc");
    }
    void askBatchNumber()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(int, value);
        QFETCH(QString, message);
        QTemporaryDir home;
        ScriptedPrompt prompt;
        Dm dm(prompt, home.path());
        prompt.answerText(typed);
        const std::optional<int> got = dm.batchNumber();
        QCOMPARE(got.has_value(), accepted);
        if (accepted)
            QCOMPARE(*got, value);
        QCOMPARE(prompt.lastMessage(), message);
        // The question itself is the first thing shown; an error message follows it.
        QCOMPARE(prompt.shown.front().caption, QStringLiteral("託運總表批號（僅篩選用）"));
    }
    void askBatchNumberUsesTheCacheAndCancel()
    {
        QTemporaryDir home;
        ScriptedPrompt prompt;
        Dm dm(prompt, home.path());
        prompt.cancel();
        QVERIFY(!dm.batchNumber());
        // With a cached number nothing is asked: the count below stays at the one question that
        // was cancelled.
        dm.BatchCache = 4;
        QCOMPARE(dm.batchNumber(), std::optional<int>(4));
        QCOMPARE(prompt.shown.size(), size_t(1));
    }

    void reconnectClosesEverythingAndUsesTheNewFile()
    {
        if (onServer())
            QSKIP("about moving to another folder's Veldrin.db: SQLite only");
        QTemporaryDir home;
        const HomeFolder own(home.path());
        ScriptedPrompt prompt;
        Dm dm(prompt, home.path());
        dm.SetUpDatabase();
        dm.EditRight = 1;
        dm.OpenAll();
        // Kept now, because databasePath() follows the module to the new file.
        const QString oldFile = dm.databasePath();
        const QString other = home.filePath(QStringLiteral("其他/Veldrin.db"));
        // Only the setting changes here; the module moves when ReconnectDatabase runs.
        config::DatabasePath.write(dm.MainConfig, other);
        dm.ReconnectDatabase();
        // Reopened on the new file, which has no recipients yet.
        QVERIFY(dm.cdsCustomer.isOpen());
        QCOMPARE(dm.cdsCustomer.recordCount(), 0);
        QCOMPARE(dm.db().path(), other);
        QCOMPARE(prompt.lastMessage(), home.filePath(QStringLiteral("其他")) + QStringLiteral(" 找不到資料庫"));
        QVERIFY(QFile::exists(other));
        dm.OpenAll();
        dm.cdsCustomer.append();
        dm.cdsCustomer.setValue(QStringLiteral("客戶名稱"), QStringLiteral("新檔"));
        QVERIFY(dm.SaveChanges(dm.cdsCustomer));
        // Both files are read through connections of their own, so the saved row must be in the
        // new file and not in the old one.
        QCOMPARE(Database::open(other).scalar(QStringLiteral("select count(*) from 收件人資料")).toInt(), 1);
        QCOMPARE(Database::open(oldFile).scalar(QStringLiteral("select count(*) from 收件人資料")).toInt(), 0);
    }
};
VELDRIN_TEST(TestDataModule)

#include "test_data_module.moc"
