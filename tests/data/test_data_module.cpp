#include "support/test_main.h"

#include "dm_fixture.h"
#include "support/pg_main_database.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/database_files.h"
#include "core/data/mail_classes.h"
#include "core/common/config_keys.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;

namespace {

void addPosting(const Database &db, const QString &date, int cls, const QString &sender, const QString &name)
{
    db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (交寄日期, 郵件種類大, 使用單位編號, 客戶名稱) values (:d, :c, :s, :n)"),
            {{QStringLiteral("d"), date}, {QStringLiteral("c"), cls}, {QStringLiteral("s"), sender}, {QStringLiteral("n"), name}});
}

using test::DmFixture;

// The default database folder lies in the test's own home, never in the
// machine's (which other runs share).
struct HomeFolder {
    explicit HomeFolder(const QString &home) { qputenv("APPDATA", home.toUtf8()); }
    ~HomeFolder() { qunsetenv("APPDATA"); }
};

// The PostgreSQL run (`ctest -L postgres`).
bool onServer()
{
    return !qEnvironmentVariableIsEmpty("VELDRIN_PG_TEST");
}

} // namespace

class TestDataModule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void firstStartWritesTheDefaultPathAndCreatesTheDatabases()
    {
        // (a first start on a server: TestPostgres)
        if (onServer())
            QSKIP("about the Veldrin.db file a first start creates: SQLite only");
        QTemporaryDir home;
        const HomeFolder own(home.path());
        ScriptedPrompt prompt;
        Dm dm(prompt, home.filePath(QStringLiteral("Tessaly/Veldrin103")));
        dm.SetUpDatabase();
        const QString path = config::DatabasePath.read(IniFile(home.filePath(QStringLiteral("Tessaly/Veldrin103/Config.ini"))));
        QVERIFY(!path.isEmpty());
        QVERIFY(QFile::exists(path));
        QVERIFY(path.endsWith(QStringLiteral("/DB/Veldrin.db")));
        QVERIFY(QFile::exists(dm.DatabaseFolder + QStringLiteral("/報表暫存檔.db")));
        QCOMPARE(prompt.shown.size(), size_t(0));
    }

    // The same rows listed as the day, as a period of one class and as a
    // period of every class.
    void listingsOfTheDayAndOfPeriods_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("mailClass"); // -1: the day; -2: a period of every class
        QTest::addColumn<QStringList>("names");
        const QDate d5(2024, 3, 5), d6(2024, 3, 6);
        QTest::newRow("the day: date, class and sender")
            << d5 << d5 << -1 << QStringList{QStringLiteral("有時間"), QStringLiteral("當天")};
        QTest::newRow("two days of class 0")
            << d5 << d6 << 0
            << QStringList{QStringLiteral("別人"), QStringLiteral("有時間"), QStringLiteral("當天"), QStringLiteral("隔天")};
        QTest::newRow("two days of every class")
            << d5 << d6 << -2
            << QStringList{QStringLiteral("別人"), QStringLiteral("別類"), QStringLiteral("有時間"), QStringLiteral("當天"),
                           QStringLiteral("隔天")};
        QTest::newRow("one day of every class")
            << d5 << d5 << -2
            << QStringList{QStringLiteral("別人"), QStringLiteral("別類"), QStringLiteral("有時間"), QStringLiteral("當天")};
    }
    void listingsOfTheDayAndOfPeriods()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, mailClass);
        QFETCH(QStringList, names);
        DmFixture m(1);
        Dm &dm = *m.dm;
        addPosting(dm.db(), QStringLiteral("2024-03-05"), 0, QStringLiteral("A01"), QStringLiteral("當天"));
        addPosting(dm.db(), QStringLiteral("2024-03-05T15:30:00"), 0, QStringLiteral("A01"), QStringLiteral("有時間"));
        addPosting(dm.db(), QStringLiteral("2024-03-05"), 1, QStringLiteral("A01"), QStringLiteral("別類"));
        addPosting(dm.db(), QStringLiteral("2024-03-05"), 0, QStringLiteral("A02"), QStringLiteral("別人"));
        addPosting(dm.db(), QStringLiteral("2024-03-06"), 0, QStringLiteral("A01"), QStringLiteral("隔天"));
        const PostingDay day{from, QStringLiteral("A01"), MailClass::builtIn(RegisteredParcel)};
        QVERIFY(dm.selectDay(day));
        if (mailClass == -2)
            dm.loadPeriod(from, to, std::nullopt);
        else if (mailClass >= 0)
            dm.loadPeriod(from, to, mailClass);
        QStringList listed;
        dm.cdsPostalStory.forEachRow([&](const Record &r) { listed << r.text(QStringLiteral("客戶名稱")); });
        listed.sort();
        QCOMPARE(listed, names);
        QVERIFY(dm.day() == day); // a period leaves the day as it is
    }

    void selectingADaySavesTheListFirst()
    {
        DmFixture m(1);
        Dm &dm = *m.dm;
        const MailClass express = MailClass::builtIn(Express);
        QVERIFY(dm.selectDay({QDate(2024, 3, 5), QStringLiteral("A01"), express}));
        QCOMPARE(dm.day().mailClass.code, QStringLiteral("58"));
        QCOMPARE(dm.mailGroup(), int(DomesticGroup));
        dm.cdsPostalStory.append();
        dm.cdsPostalStory.setValue(QStringLiteral("客戶名稱"), QStringLiteral("未存"));
        dm.cdsPostalStory.setValue(QStringLiteral("交寄日期"), QDate(2024, 3, 5));
        dm.cdsPostalStory.setValue(QStringLiteral("郵件種類大"), int(Express));
        dm.cdsPostalStory.setValue(QStringLiteral("使用單位編號"), QStringLiteral("A01"));
        QVERIFY(dm.selectDay({QDate(2024, 3, 6), QStringLiteral("A01"), MailClass::builtIn(InternationalParcel)}));
        QCOMPARE(dm.db().scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔")).toInt(), 1);
        QCOMPARE(dm.cdsPostalStory.recordCount(), 0);
        QCOMPARE(dm.mailGroup(), int(InternationalGroup));
        QVERIFY(dm.selectDay({QDate(2024, 3, 5), QStringLiteral("A01"), express}));
        QCOMPARE(dm.cdsPostalStory.recordCount(), 1);
    }

    void aFailedSaveKeepsTheDay()
    {
        DmFixture m(1);
        Dm &dm = *m.dm;
        const PostingDay day{QDate(2024, 3, 5), QStringLiteral("A01"), MailClass::builtIn(RegisteredParcel)};
        QVERIFY(dm.selectDay(day));
        if (dm.db().isPostgres())
            QVERIFY(test::pgExecRaw(dm.db().path(),
                                    QStringLiteral("create function refuse() returns trigger language plpgsql as $$ begin "
                                                   "raise exception 'disk full'; end $$; create trigger refuse before insert "
                                                   "on 交寄郵件歷史檔 for each row execute function refuse()")));
        else
            dm.db().exec(QStringLiteral("create trigger refuse before insert on 交寄郵件歷史檔 begin select raise(abort, 'disk full'); end"));
        dm.cdsPostalStory.append();
        dm.cdsPostalStory.setValue(QStringLiteral("客戶名稱"), QStringLiteral("存不進去"));
        m.prompt.shown.clear();
        QVERIFY(!dm.selectDay({QDate(2024, 3, 6), QStringLiteral("A02"), MailClass::builtIn(Express)}));
        QVERIFY(m.prompt.lastMessage().startsWith(QStringLiteral("儲存發生錯誤")));
        QVERIFY(dm.day() == day);
        QVERIFY(!dm.cdsdefaultSet.hasPendingChanges());
        QVERIFY(dm.cdsPostalStory.hasPendingChanges());
    }

    void aFailedListingPutsThePreviousDayBack()
    {
        DmFixture m(1);
        Dm &dm = *m.dm;
        const PostingDay day{QDate(2024, 3, 5), QStringLiteral("A01"), MailClass::builtIn(RegisteredParcel)};
        QVERIFY(dm.selectDay(day));
        dm.db().exec(QStringLiteral("drop table 交寄郵件歷史檔"));
        QVERIFY_THROWS_EXCEPTION(DbError, dm.selectDay({QDate(2024, 3, 6), QStringLiteral("A02"), MailClass::builtIn(Express)}));
        QVERIFY(dm.day() == day);
        QCOMPARE(dm.cdsdefaultSet.text(QStringLiteral("使用單位編號")), QStringLiteral("A01"));
    }

    // Another sender is written into the sender-parameter record and posted,
    // never saved by the selection; a closed list stays closed with IfOpen.
    void anotherSenderIsPostedOnly()
    {
        DmFixture m(1);
        Dm &dm = *m.dm;
        dm.db().exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱) values ('A01', '甲'), ('A02', '乙')"));
        dm.cdsSender.refresh();
        QVERIFY(!dm.cdsPostalStory.isOpen());
        QVERIFY(dm.selectDay({QDate(2024, 3, 5), QStringLiteral("A02"), MailClass::builtIn(Express)}, Dm::Listing::IfOpen));
        QVERIFY(!dm.cdsPostalStory.isOpen());
        QCOMPARE(dm.day().sender, QStringLiteral("A02"));
        QCOMPARE(dm.cdsSender.text(QStringLiteral("公司名稱")), QStringLiteral("乙"));
        QVERIFY(dm.cdsdefaultSet.hasPendingChanges());
        QCOMPARE(dm.db().scalar(QStringLiteral("select 使用單位編號 from 使用單位")).toString(), QStringLiteral("A01"));
    }

    // A sender record that cannot take another sender refuses the day.
    void aReadOnlySenderRecordKeepsTheDay()
    {
        DmFixture m(0);
        Dm &dm = *m.dm;
        const PostingDay before = dm.day();
        QCOMPARE(before.sender, QStringLiteral("A01"));
        QVERIFY(!dm.selectDay({QDate(2024, 3, 6), QStringLiteral("A02"), MailClass::builtIn(Express)}));
        QVERIFY(dm.day() == before);
        // the same sender needs no write: a query-only user still changes the day
        QVERIFY(dm.selectDay({QDate(2024, 3, 6), QStringLiteral("A01"), MailClass::builtIn(Express)}));
        QCOMPARE(dm.day().date, QDate(2024, 3, 6));
    }

    // Before any day is selected the group comes from Config.ini; a preset
    // (the Word-merge button before its chooser) holds until the next day.
    void theGroupPresetHoldsUntilADayIsSelected()
    {
        QTemporaryDir home;
        IniFile ini(home.filePath(QStringLiteral("Config.ini")));
        config::ApplicationClass.write(ini, 1);
        ScriptedPrompt prompt;
        Dm dm(prompt, home.path());
        QCOMPARE(dm.mailGroup(), 1);
        QCOMPARE(dm.day().mailClass.index, 0);
        dm.presetGroup(WordMergeGroup);
        QCOMPARE(dm.mailGroup(), int(WordMergeGroup));
        QVERIFY(dm.selectDay({QDate(2024, 3, 5), QString(), MailClass::builtIn(RegisteredLetter)}, Dm::Listing::IfOpen));
        QCOMPARE(dm.mailGroup(), int(DomesticGroup));
    }

    void queryOnlyOpensEveryBusinessDatasetReadOnly()
    {
        DmFixture m(0);
        Dm &dm = *m.dm;
        for (Dataset *ds : dm.businessDatasets())
            QVERIFY2(ds->isReadOnly(), qPrintable(ds->name()));
        QVERIFY_THROWS_EXCEPTION(DatasetError, dm.cdsCustomer.append());
        QVERIFY(dm.cdsdefaultSet.boolean(QStringLiteral("F1")));
    }

    void aFailedSaveIsReportedAndStaysPending()
    {
        DmFixture m(1);
        Dm &dm = *m.dm;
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
        dm.cdsProducts.setValue(QStringLiteral("產品代號"), QStringLiteral("P2"));
        QVERIFY(dm.SaveChanges(dm.cdsProducts));
        QVERIFY(!dm.cdsProducts.hasPendingChanges());
        QCOMPARE(dm.db().scalar(QStringLiteral("select 產品名稱 from 內裝物品 where 產品代號 = 'P2'")).toString(), QStringLiteral("重複"));
    }

    void askBatchNumber_data()
    {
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
        QCOMPARE(prompt.shown.front().caption, QStringLiteral("託運總表批號（僅篩選用）"));
    }
    void askBatchNumberUsesTheCacheAndCancel()
    {
        QTemporaryDir home;
        ScriptedPrompt prompt;
        Dm dm(prompt, home.path());
        prompt.cancel();
        QVERIFY(!dm.batchNumber());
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
        const QString oldFile = dm.databasePath();
        const QString other = home.filePath(QStringLiteral("其他/Veldrin.db"));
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
        QCOMPARE(Database::open(other).scalar(QStringLiteral("select count(*) from 收件人資料")).toInt(), 1);
        QCOMPARE(Database::open(oldFile).scalar(QStringLiteral("select count(*) from 收件人資料")).toInt(), 0);
    }
};
VELDRIN_TEST(TestDataModule)

#include "test_data_module.moc"
