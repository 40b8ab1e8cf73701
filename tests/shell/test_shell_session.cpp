#include "support/test_main.h"

#include "shell_fixture.h"

#include "core/common/config_keys.h"
#include "core/shell/login.h"
#include "core/shell/main_menu.h"
#include "core/data/users.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace veldrin;
using veldrin::test::ShellFixture;

class TestLoginSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void verifiedLoginOpensTheUsersFolder()
    {
        ShellFixture f(0, false);
        Dm &dm = *f.dm;
        const LoginOutcome o = login(dm, QStringLiteral("post"), QStringLiteral("post01"));
        QVERIFY(o.accepted && o.verified);
        QVERIFY(dm.LoginOk);
        QCOMPARE(dm.EditRight, 2);
        QCOMPARE(dm.LoginUser, QStringLiteral("post"));
        QCOMPARE(dm.UserFolder, dm.ProductFolder + QStringLiteral("/post"));
        QVERIFY(QFileInfo(dm.UserFolder).isDir());
        QCOMPARE(dm.userConfig().path(), dm.UserFolder + QStringLiteral("/Config.ini"));
        QVERIFY(confirmLoginPassword(dm, QStringLiteral("post01")));
        QVERIFY(!confirmLoginPassword(dm, QStringLiteral("Post01")));
    }

    // The built-in users' initial passwords still log in, and the login
    // then asks for a new one of at least eight characters.
    void initialPasswordIsChangedAfterTheLogin()
    {
        ShellFixture f(0, false);
        Dm &dm = *f.dm;
        LoginOutcome o = login(dm, QStringLiteral("post"), QStringLiteral("post01"));
        QVERIFY(o.accepted && o.verified && o.mustChangePassword);
        // Cancelled: the initial password stays, the next login asks again.
        f.prompt.cancel();
        QVERIFY(!askForNewPassword(dm));
        QVERIFY(login(dm, QStringLiteral("post"), QStringLiteral("post01")).mustChangePassword);

        f.prompt.answerText(QStringLiteral("short7!"))          // refused: 7 characters
            .answerText(QStringLiteral("Postal2024"))
            .answerText(QStringLiteral("Postal2025"))          // refused: not the same
            .answerText(QStringLiteral("Postal2024"))
            .answerText(QStringLiteral("Postal2024"));
        QVERIFY(askForNewPassword(dm));
        QCOMPARE(f.prompt.messages(), QStringList({QStringLiteral("密碼至少要有 8 個字"), QStringLiteral("兩次輸入的密碼不同"),
                                                   QStringLiteral("密碼已變更")}));
        QVERIFY(!login(dm, QStringLiteral("post"), QStringLiteral("post01")).accepted);
        o = login(dm, QStringLiteral("post"), QStringLiteral("Postal2024"));
        QVERIFY(o.verified && !o.mustChangePassword);
        QCOMPARE(o.editRight, 2);
    }

    void queryOnlyLogin_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("empty password") << QStringLiteral("post") << QString();
        QTest::newRow("both empty") << QString() << QString();
    }
    void queryOnlyLogin()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        ShellFixture f(0, false);
        Dm &dm = *f.dm;
        config::LastEditRight.write(dm.MainConfig, 2);
        const LoginOutcome o = login(dm, user, password);
        QVERIFY(o.accepted && !o.verified);
        QVERIFY(dm.LoginOk);
        QCOMPARE(dm.EditRight, 0);
        QVERIFY(dm.LoginUser.isEmpty());
        // No identity was shown, so no user's own settings are opened.
        QCOMPARE(dm.userConfig().path(), dm.MainConfig.path());
        QVERIFY(!QFileInfo::exists(dm.ProductFolder + QStringLiteral("/post")));
        QCOMPARE(config::LastEditRight.read(IniFile(dm.MainConfig.path())), 2);
        QVERIFY(!confirmLoginPassword(dm, QStringLiteral("post01")));
    }

    void refusedLoginLeavesEverything()
    {
        ShellFixture f(0, false);
        Dm &dm = *f.dm;
        const LoginOutcome o = login(dm, QStringLiteral("post"), QStringLiteral("wrong1"));
        QVERIFY(!o.accepted);
        QVERIFY(!dm.LoginOk);
        QVERIFY(dm.UserFolder.isEmpty());
    }

    void userFolderStaysInsideProductFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << QStringLiteral("..");
        QTest::newRow("traversal") << QStringLiteral("../../outside");
        QTest::newRow("absolute") << QStringLiteral("/tmp/abs");
        QTest::newRow("backslashes") << QStringLiteral("..\\..\\x");
        QTest::newRow("chinese") << QStringLiteral("王小明");
    }
    void userFolderStaysInsideProductFolder()
    {
        QFETCH(QString, name);
        ShellFixture f(0, false);
        Dm &dm = *f.dm;
        addUser(dm.db(), name, QStringLiteral("Good1234"), 1);
        QVERIFY(login(dm, name, QStringLiteral("Good1234")).verified);
        const QString product = QDir(dm.ProductFolder).canonicalPath();
        const QString folder = QDir(dm.UserFolder).canonicalPath();
        QCOMPARE(QFileInfo(folder).dir().canonicalPath(), product);
        QVERIFY(folder != product);
    }
};

class TestMainMenuSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void queryOnlyNoticeOnceAndReadOnly()
    {
        ShellFixture f(0, false);
        openMainMenuData(*f.dm);
        QCOMPARE(f.prompt.messages(), QStringList{QStringLiteral("您只有查詢的權限")});
        QCOMPARE(f.prompt.shown.back().caption, QStringLiteral("請注意!"));
        QVERIFY(f.dm->cdsCustomer.isReadOnly());
        QVERIFY_THROWS_EXCEPTION(DatasetError, f.dm->cdsCustomer.append());

        ShellFixture g(1, false);
        openMainMenuData(*g.dm);
        QVERIFY(g.prompt.messages().isEmpty());
        QVERIFY(!g.dm->cdsCustomer.isReadOnly());
    }

    void switchesComeFromTheSenderParameters()
    {
        ShellFixture f(1, false);
        f.dm->db().exec(QStringLiteral("update 使用單位 set F1 = 0, F2 = 1, F3 = 0, F4 = 0, F5 = 1, F6 = 0, F7 = 0, F8 = 0, "
                                       "F9 = 0, F10 = 1, F11 = 0, F12 = 0, F13 = 1"));
        f.dm->OpenAll();
        const auto on = classSwitches(f.dm->cdsdefaultSet);
        std::array<bool, kSwitchedButtons> expected{};
        expected[1] = expected[4] = expected[9] = true;
        QCOMPARE(on, expected);
        const auto places = layoutClassButtons(on, 175);
        QCOMPARE(places[1].top, 87);
        QCOMPARE(places[4].top, 174);
        QCOMPARE(places[9].top, 261);
    }

    void selectingABuiltInClass()
    {
        ShellFixture f;
        Dm &dm = *f.dm;
        dm.db().exec(QStringLiteral("insert into 交寄郵件歷史檔 (郵件種類大, 交寄日期, 使用單位編號, 客戶名稱) values (3, :d, :s, '今天')"),
                     {{QStringLiteral("d"), dm.PostingDate}, {QStringLiteral("s"), dm.CurrentSenderNo()}});
        int shown = 0;
        ClassSelectionHooks hooks;
        hooks.showWorkspace = [&] {
            ++shown;
            QCOMPARE(dm.MailGroup, 0);
            QCOMPARE(dm.MailClassIndex, 3);
            QCOMPARE(dm.MailClassCode, QStringLiteral("18"));
            QCOMPARE(dm.MailClassName, QStringLiteral("普掛函件"));
            QCOMPARE(dm.cdsPostalStory.recordCount(), 1);
            dm.cdsPostalClass.first();
        };
        QVERIFY(selectMailClass(dm, 3, hooks));
        QCOMPARE(shown, 1);
        QCOMPARE(dm.cdsPostalClass.integer(QStringLiteral("序號")), 3);

        hooks.showWorkspace = [&] { QCOMPARE(dm.MailGroup, 1); };
        QVERIFY(selectMailClass(dm, 8, hooks));
        QCOMPARE(dm.MailClassIndex, 8);
        QCOMPARE(dm.cdsPostalClass.integer(QStringLiteral("序號")), 8);
    }

    void wordMergeChooser()
    {
        ShellFixture f;
        Dm &dm = *f.dm;
        dm.MailClassIndex = 3;
        dm.MailClassCode = QStringLiteral("18");
        int shown = 0;
        int offered = -1;
        std::vector<int> rows;
        ClassSelectionHooks hooks;
        hooks.showWorkspace = [&] { ++shown; };
        hooks.chooseWordMergeClass = [&](const std::vector<WordMergeClass> &r, int current) -> std::optional<int> {
            offered = current;
            rows.clear();
            for (const auto &c : r)
                rows.push_back(c.seq);
            return std::nullopt;
        };
        QVERIFY(!selectMailClass(dm, kWordMergeButton, hooks));
        QCOMPARE(offered, 21); // the default
        QCOMPARE(rows, (std::vector<int>{21, 22}));
        QCOMPARE(shown, 0);
        QCOMPARE(dm.MailGroup, 2);
        QCOMPARE(dm.MailClassIndex, 3);
        QCOMPARE(dm.MailClassCode, QStringLiteral("18"));

        hooks.chooseWordMergeClass = [&](const std::vector<WordMergeClass> &, int) -> std::optional<int> { return 22; };
        QVERIFY(selectMailClass(dm, kWordMergeButton, hooks));
        QCOMPARE(shown, 1);
        QCOMPARE(dm.MailClassIndex, 22);
        QCOMPARE(dm.MailClassCode, QStringLiteral("W2"));
        QCOMPARE(dm.MailClassName, QStringLiteral("平信"));
        QCOMPARE(config::WordMergeClass.read(IniFile(dm.MainConfig.path())), QStringLiteral("22"));
    }

    void placeWrittenOnClose()
    {
        ShellFixture f;
        saveMainWindowPlace(*f.dm, 10, 20, 450, 360);
        const IniFile ini(f.dm->MainConfig.path());
        QCOMPARE(config::MainLeft.read(ini), 10);
        QCOMPARE(config::MainTop.read(ini), 20);
        QCOMPARE(config::MainHeight.read(ini), 450);
        QCOMPARE(config::MainWidth.read(ini), 360);
    }
};

VELDRIN_TEST(TestLoginSession)
VELDRIN_TEST(TestMainMenuSession)

#include "test_shell_session.moc"
