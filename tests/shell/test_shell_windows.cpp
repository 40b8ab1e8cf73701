/*
 * Exercises the login form, the main window and the start-up sequence with real widgets but
 * scripted answers. The window tests build a MainWindow on the fixture's dm and hand it callbacks
 * for the workspace, the class chooser, the menu forms and web addresses; a command without its
 * callback stays disabled. The start-up tests pass startUp() a login step and a main-window step
 * and judge it by its return value, the steps reached and the messages shown. These tests need a
 * home folder of their own, which init() sets before startUp() creates anything in it.
 */
#include "support/test_main.h"

#include "shell_fixture.h"

#include "core/common/config_keys.h"
#include "core/data/mail_classes.h"
#include "core/shell/login.h"
#include "gui/common/exception_box.h"
#include "gui/shell/application.h"
#include "gui/print/print_module.h"
#include "gui/shell/form_wiring.h"
#include "gui/shell/login_form.h"
#include "gui/shell/main_window.h"
#include "gui/workspace/posting_workspace_form.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

using namespace veldrin;
using namespace veldrin::gui;
using veldrin::test::ShellFixture;

class TestLoginForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The user name is filled in and the focus waits in the password field, so a clerk can type
    // the password and press Enter, which clicks the default button.
    void firstStartLooks()
    {
        ShellFixture f(0, false);
        LoginForm form(*f.dm);
        QCOMPARE(form.userEdit()->text(), QStringLiteral("1"));
        QVERIFY(form.passwordEdit()->text().isEmpty());
        QCOMPARE(form.passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(form.focusWidget(), form.passwordEdit());
        QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(form.okButton()->isDefault());
        QCOMPARE(form.okButton()->text(), QStringLiteral("確認"));
        QCOMPARE(form.cancelButton()->text(), QStringLiteral("取消"));
        // Rounded: the corners are cut, the middle is not.
        QVERIFY(!form.mask().contains(QPoint(2, 2)));
        QVERIFY(form.mask().contains(form.rect().center()));
    }

    // An empty password is accepted, but with right 0. The refused rows also expect 0, so it is
    // the accepted column that tells a query-only login from a failed one. The quote row adds an
    // apostrophe, which would end a text literal in SQL; it must count as just another wrong
    // password.
    void outcomes_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("right");
        QTest::newRow("post") << QStringLiteral("post") << QStringLiteral("post01") << true << 2;
        QTest::newRow("user 1") << QStringLiteral("1") << QStringLiteral("user01") << true << 1;
        QTest::newRow("query only") << QStringLiteral("1") << QString() << true << 0;
        QTest::newRow("wrong") << QStringLiteral("post") << QStringLiteral("post02") << false << 0;
        QTest::newRow("case") << QStringLiteral("post") << QStringLiteral("POST01") << false << 0;
        QTest::newRow("quote") << QStringLiteral("post") << QStringLiteral("post01'") << false << 0;
    }
    void outcomes()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        QFETCH(int, right);
        ShellFixture f(0, false);
        LoginForm form(*f.dm);
        form.userEdit()->setText(user);
        form.passwordEdit()->setText(password);
        // click() runs the connected slots before it returns, so the form needs neither exec() nor
        // show(). The result of a dialog that was not accepted is Rejected, which is what a
        // refused login leaves.
        form.okButton()->click();
        QCOMPARE(form.result() == QDialog::Accepted, accepted);
        QCOMPARE(f.dm->LoginOk, accepted);
        QCOMPARE(f.dm->EditRight, right);
        if (!accepted) {
            QCOMPARE(f.prompt.messages(), QStringList{kLoginRefused});
            QCOMPARE(f.prompt.shown.back().caption, QStringLiteral("錯誤"));
            // Another try on the same form.
            form.passwordEdit()->setText(QStringLiteral("post01"));
            form.userEdit()->setText(QStringLiteral("post"));
            form.okButton()->click();
            QCOMPARE(form.result(), int(QDialog::Accepted));
        } else {
            QVERIFY(f.prompt.messages().isEmpty());
        }
    }

    void cancelEndsWithoutLogin()
    {
        ShellFixture f(0, false);
        LoginForm form(*f.dm);
        // The right password for post is typed in, and Cancel must still not try it.
        form.passwordEdit()->setText(QStringLiteral("post01"));
        form.cancelButton()->click();
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(!f.dm->LoginOk);
    }
};

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Twelve class buttons stand 26 apart with a height of 25, leaving a gap of one: button 0 is
    // at 26, button 11 at 312 and ends at 337. The left edge 89 centres a width of 180 in 358, as
    // 89 + 180 + 89 = 358.
    void classButtons()
    {
        ShellFixture f(1, false);
        MainWindow w(*f.dm);
        QCOMPARE(w.windowTitle(), QStringLiteral("郵政託運單(標籤)列印系統-主畫面"));
        QCOMPARE(w.centralWidget()->size(), QSize(358, 425));
        for (int i = 0; i < 12; ++i) {
            QPushButton *b = w.classButton(i);
            QVERIFY(!b->isHidden());
            QCOMPARE(b->y(), 26 * i + 26);
            QCOMPARE(b->x(), 89);
            QCOMPARE(b->size(), QSize(180, 25));
            QCOMPARE(b->property("Tag").toInt(), i);
            QVERIFY(!b->isEnabled()); // no workspace yet
        }
        // The Word merge ("13.Word套印", on in a new database) stands below the classes.
        QVERIFY(!w.classButton(12)->isHidden());
        QCOMPARE(w.classButton(12)->y(), MainWindow::kWordMergeTop);
        // Below button 11, which ends at 337, and still within the central height of 425, so it
        // neither overlaps the classes nor gets cut off.
        QVERIFY(w.classButton(12)->y() >= w.classButton(11)->y() + w.classButton(11)->height());
        QVERIFY(w.classButton(12)->geometry().bottom() < w.centralWidget()->height());
        // The class names of the class table, Alt+0 … Alt+9, Alt+S and Alt+E.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(w.classButton(i)->text(), QStringLiteral("&%1.").arg(i) + MailClassNames[i].toString());
        QCOMPARE(w.classButton(3)->text(), QStringLiteral("&3.普掛函件"));
        QCOMPARE(w.classButton(10)->text(), QStringLiteral("10.兩岸小包(&S)"));
        QCOMPARE(w.classButton(11)->text(), QStringLiteral("11.國際e小包(&E)"));
        QCOMPARE(w.classButton(12)->text(), QStringLiteral("12.各類郵件Word套印"));

        int opened = 0;
        // Setting an opener is what enables the class buttons. The comparisons sit inside the
        // callback because the class and group must be in place before the workspace opens.
        w.setWorkspaceOpener([&] {
            ++opened;
            QCOMPARE(f.dm->MailClassIndex, 7);
            QCOMPARE(f.dm->MailGroup, 1);
        });
        QVERIFY(w.classButton(7)->isEnabled());
        w.classButton(7)->click();
        QCOMPARE(opened, 1);

        // The Word-merge button leads through the class chooser to the workspace of the chosen class.
        w.setClassChooser([](const std::vector<WordMergeClass> &rows, int) -> std::optional<int> {
            return rows.empty() ? std::nullopt : std::optional<int>(rows.front().seq);
        });
        w.setWorkspaceOpener([&] {
            ++opened;
            QCOMPARE(f.dm->MailGroup, 2);
            QCOMPARE(f.dm->MailClassIndex, 21);
        });
        w.classButton(12)->click();
        QCOMPARE(opened, 2);
    }

    // The opener plays the part of the parameter form: it changes the switches and refreshes
    // cdsdefaultSet. The window has to lay its buttons out again after the opener returns. With
    // all switches at 0, button 0 still remains, at its designed place, so the window is never
    // without a class.
    void relaidAfterTheSystemParameters()
    {
        ShellFixture f(1, false);
        MainWindow w(*f.dm);
        w.setFormOpener(MenuCommand::SystemParameters, [&](QWidget *) {
            f.dm->db().exec(QStringLiteral("update 使用單位 set F1 = 0, F2 = 0, F3 = 0, F4 = 0, F5 = 0, F6 = 0, F7 = 0, F8 = 0, "
                                           "F9 = 0, F10 = 0, F11 = 0, F12 = 0, F13 = 0"));
            f.dm->cdsdefaultSet.refresh();
        });
        QVERIFY(w.action(MenuCommand::SystemParameters)->isEnabled());
        w.action(MenuCommand::SystemParameters)->trigger();
        QVERIFY(!w.classButton(0)->isHidden());
        QCOMPARE(w.classButton(0)->y(), MainWindow::kDesignedTopOfFirst);
        for (int i = 1; i < 13; ++i)
            QVERIFY(w.classButton(i)->isHidden());
    }

    void hoverHighlight()
    {
        ShellFixture f(1, false);
        MainWindow w(*f.dm);
        w.setWorkspaceOpener([] {});
        QCOMPARE(w.highlightedButton(), w.classButton(1));
        // A synthetic Enter event replaces the mouse, so the result does not depend on where the
        // pointer is or on the window being shown. One button is highlighted at the start, button
        // 1, and entering another one moves the highlight.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(w.classButton(5), &enter);
        QCOMPARE(w.highlightedButton(), w.classButton(5));
        QVERIFY(w.classButton(5)->styleSheet().contains(QStringLiteral("blue")));
        // The hovered button keeps its font: a larger one would not fit the button.
        const QFont resting = w.classButton(2)->font();
        QCOMPARE(w.classButton(5)->font(), resting);
        QApplication::sendEvent(w.classButton(2), &enter);
        QCOMPARE(w.classButton(2)->font(), resting);
        QVERIFY(w.classButton(5)->styleSheet().contains(QStringLiteral("black")));
        // The navy classes go back to navy.
        QApplication::sendEvent(w.classButton(3), &enter);
        QApplication::sendEvent(w.classButton(2), &enter);
        QVERIFY(w.classButton(3)->styleSheet().contains(QStringLiteral("navy")));
    }

    void accessKeysOpenTheirClass_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mailClass");
        QTest::newRow("Alt+0") << int(Qt::Key_0) << 0;
        QTest::newRow("Alt+1") << int(Qt::Key_1) << 1;
        QTest::newRow("Alt+9") << int(Qt::Key_9) << 9;
        QTest::newRow("Alt+S") << int(Qt::Key_S) << 10;
        QTest::newRow("Alt+E") << int(Qt::Key_E) << 11;
    }
    void accessKeysOpenTheirClass()
    {
        QFETCH(int, key);
        QFETCH(int, mailClass);
        ShellFixture f(1, false);
        MainWindow w(*f.dm);
        // Starts at -1, because 0 is a real class and would hide an Alt+0 that did nothing.
        int opened = -1;
        w.setWorkspaceOpener([&] { opened = f.dm->MailClassIndex; });
        w.show();
        // Qt delivers shortcuts to the active window, so the key may be sent only after the window
        // has really been activated.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key(key), Qt::AltModifier);
        QTRY_COMPARE(opened, mailClass); // an access key clicks the button after its press shows
        w.close();
    }

    void menus()
    {
        ShellFixture f(1, false);
        MainWindow w(*f.dm);
        const QList<QAction *> top = w.menuBar()->actions();
        QStringList topTexts;
        for (QAction *a : top)
            topTexts << a->text();
        QCOMPARE(topTexts, (QStringList{QStringLiteral("&A.基本資料"), QStringLiteral("&B.外部交寄資料匯入"),
                                        QStringLiteral("&C.支援作業"), QStringLiteral("&D.說明")}));
        // Turns the menu into plain texts, with "-" for a separator and "(hidden)" added to an
        // item that is not visible. One comparison then covers texts, order, grouping and
        // visibility.
        QStringList items;
        for (QAction *a : top.first()->menu()->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text()) + (a->isVisible() ? QString() : QStringLiteral("(hidden)"));
        QCOMPARE(items, (QStringList{QStringLiteral("&1.寄件人資料管理"), QStringLiteral("-"), QStringLiteral("&2.收件人資料管理"),
                                     QStringLiteral("&3.收件人類別設定"), QStringLiteral("-"), QStringLiteral("&4.系統參數設定"),
                                     QStringLiteral("&5.設定資料庫路徑"), QStringLiteral("&6.託運單號管理"), QStringLiteral("-"),
                                     QStringLiteral("&7.紙張邊界設定"), QStringLiteral("&8.印表機設定"), QStringLiteral("-"),
                                     QStringLiteral("&9.內裝物品"), QStringLiteral("&A.收寄局E-Mail設定"),
                                     QStringLiteral("&B.郵寄便(EZPost)上傳設定"), QStringLiteral("-"),
                                     QStringLiteral("&Z.Word套印信封格式設定")}));
        // Commands whose forms are not wired stay disabled and say why, in
        // the tool tip and in the status bar.
        QVERIFY(top.first()->menu()->toolTipsVisible());
        for (MenuCommand c : {MenuCommand::Senders, MenuCommand::Import, MenuCommand::Backup, MenuCommand::Products}) {
            QVERIFY(!w.action(c)->isEnabled());
            QCOMPARE(w.action(c)->toolTip(), kFormNotBuilt);
            QCOMPARE(w.action(c)->statusTip(), kFormNotBuilt);
        }
        QVERIFY(w.statusBar());
        int opened = 0;
        w.setFormOpener(MenuCommand::SystemParameters, [&](QWidget *) { ++opened; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Menus neither hover nor tip a disabled item by themselves: pointing
        // at one shows its tips all the same; pointing elsewhere clears them.
        const auto pointAt = [](QWidget *menuOrBar, const QPoint &at, QEvent::Type type = QEvent::MouseMove) {
            const QPoint global = menuOrBar->mapToGlobal(at);
            if (type == QEvent::ToolTip) {
                QHelpEvent e(type, at, global);
                QApplication::sendEvent(menuOrBar, &e);
            } else {
                QMouseEvent e(type, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(menuOrBar, &e);
            }
        };
        QMenuBar *bar = w.menuBar();
        pointAt(bar, bar->actionGeometry(w.action(MenuCommand::Import)).center());
        QCOMPARE(w.statusBar()->currentMessage(), kFormNotBuilt);
        pointAt(bar, bar->actionGeometry(w.action(MenuCommand::Import)).center(), QEvent::ToolTip);
        QTRY_COMPARE(QToolTip::text(), kFormNotBuilt);
        // The help menu at the end of the bar is enabled, so pointing at it must take the message
        // away again.
        pointAt(bar, bar->actionGeometry(top.last()).center());
        QVERIFY(w.statusBar()->currentMessage().isEmpty());
        QMenu *basic = top.first()->menu();
        // popup() returns at once, where exec() would block the test. The menu has to be on screen
        // before its items are pointed at.
        basic->popup(w.mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(basic));
        pointAt(basic, basic->actionGeometry(w.action(MenuCommand::PaperMargins)).center());
        QCOMPARE(w.statusBar()->currentMessage(), kFormNotBuilt);
        // SystemParameters got an opener above and so has no tip. The pointer goes from a disabled
        // item to this one and on to another disabled one, so the message has to be cleared and
        // set again; hiding the menu then clears it too.
        pointAt(basic, basic->actionGeometry(w.action(MenuCommand::SystemParameters)).center());
        QVERIFY(w.statusBar()->currentMessage().isEmpty());
        pointAt(basic, basic->actionGeometry(w.action(MenuCommand::Printers)).center());
        QCOMPARE(w.statusBar()->currentMessage(), kFormNotBuilt);
        basic->hide();
        QVERIFY(w.statusBar()->currentMessage().isEmpty());
        QToolTip::hideText();
        // Wiring a command takes away the status tip and brings back the tool tip made from its
        // text, without the "&". The opener receives the main window as owner. The
        // SystemParameters opener was never triggered, so opened counts this one call.
        w.setFormOpener(MenuCommand::Senders, [&](QWidget *owner) {
            QCOMPARE(owner, &w);
            ++opened;
        });
        QVERIFY(w.action(MenuCommand::Senders)->statusTip().isEmpty());
        QCOMPARE(w.action(MenuCommand::Senders)->toolTip(), QStringLiteral("1.寄件人資料管理"));
        w.action(MenuCommand::Senders)->trigger();
        QCOMPARE(opened, 1);
    }

    void formsThatExistAreWired()
    {
        ShellFixture f(1, false);
        MainWindow w(*f.dm);
        wireForms(w, *f.dm);
        for (MenuCommand c : {MenuCommand::NumberPools, MenuCommand::MailSettings, MenuCommand::EZPostSettings,
                              MenuCommand::Senders, MenuCommand::Customers, MenuCommand::CustomerClasses,
                              MenuCommand::SystemParameters, MenuCommand::Products, MenuCommand::Backup,
                              MenuCommand::DatabasePath, MenuCommand::Import, MenuCommand::WordEnvelopeSettings})
            QVERIFY(w.action(c)->isEnabled());
        // Without a print module passed to wireForms(), the two printing commands have nothing to
        // open and stay disabled.
        for (MenuCommand c : {MenuCommand::PaperMargins, MenuCommand::Printers})
            QVERIFY(!w.action(c)->isEnabled());
    }

    // With the program's print module, &7 and &8 open their dialogs and the
    // workspace's print buttons work.
    void printingIsWired()
    {
        ShellFixture f(1, false);
        PrintModule printing(*f.dm);
        MainWindow w(*f.dm);
        printing.attach(&w);
        wireForms(w, *f.dm, &printing);
        const QList<std::pair<MenuCommand, QString>> dialogs = {{MenuCommand::PaperMargins, QStringLiteral("紙張邊界設定")},
                                                                {MenuCommand::Printers, QStringLiteral("印表機設定")}};
        for (const auto &[c, title] : dialogs) {
            QVERIFY(w.action(c)->isEnabled());
            QVERIFY(w.action(c)->statusTip().isEmpty()); // no "not built yet" tip

            QString seen;
            // trigger() does not return while the modal dialog is open, so the closing must be
            // queued beforehand. The timer fires in the dialog's own event loop, notes the title
            // and closes it. If no dialog came up, seen would stay empty and the comparison below
            // would fail.
            QTimer::singleShot(0, &w, [&seen] {
                if (QWidget *d = QApplication::activeModalWidget()) {
                    seen = d->windowTitle();
                    d->close();
                }
            });
            w.action(c)->trigger();
            QCOMPARE(seen, title);
        }
        // The workspace is already a child of the window after wireForms(), before any class
        // button is clicked.
        auto *workspace = w.findChild<TChillForm *>();
        QVERIFY(workspace);
        for (const char *name : {"Button單筆列印", "Button全部列印", "receiptsButton", "postageSummaryButton"}) {
            // The names contain Chinese characters, hence fromUtf8(). findChild() returns null for
            // an unknown name, so b is tested before isEnabled(), and the name is printed on
            // failure.
            auto *b = workspace->findChild<QToolButton *>(QString::fromUtf8(name));
            QVERIFY2(b && b->isEnabled(), name);
        }
    }

    void helpOpensPages()
    {
        ShellFixture f(1, false);
        MainWindow w(*f.dm);
        QList<QUrl> opened;
        // Takes the place of the system's opener, so no browser or PDF viewer starts. Returning
        // true reports the address as opened.
        w.setUrlOpener([&](const QUrl &u) {
            opened << u;
            return true;
        });
        // No manual anywhere: the item says so and stays disabled.
        QTemporaryDir nowhere;
        w.setManualFolders({nowhere.path()});
        QVERIFY(!w.manualAction()->isEnabled());
        QVERIFY(w.manualAction()->toolTip().contains(kManualFile));
        QVERIFY(w.manualAction()->statusTip().contains(kManualFile));
        // One in the database folder (beside the program there is none here).
        {
            // The inner block ends the life of the QFile, which closes it and writes its content
            // out before the folders are searched.
            QFile manual(QDir(f.dm->DatabaseFolder).filePath(kManualFile));
            QVERIFY(manual.open(QIODevice::WriteOnly));
            manual.write("%PDF-1.4\n");
        }
        // The first folder has no manual, so the search must go on to the second one instead of
        // giving up.
        w.setManualFolders({nowhere.path(), f.dm->DatabaseFolder});
        QVERIFY(w.manualAction()->isEnabled());
        w.manualAction()->trigger();
        // The tracking page depends on MailGroup at the moment of the click: 0 opens the domestic
        // page, 1 the international one. With the manual and the home page this makes four
        // addresses, compared below in the order of the clicks.
        f.dm->MailGroup = 0;
        w.trackingAction()->trigger();
        f.dm->MailGroup = 1;
        w.trackingAction()->trigger();
        w.homePageAction()->trigger();
        QCOMPARE(opened.size(), 4);
        QVERIFY(opened[0].isLocalFile());
        QCOMPARE(opened[0].toLocalFile(), f.dm->DatabaseFolder + QStringLiteral("/郵政託運單列印管理系統操作手冊.PDF"));
        QCOMPARE(opened[1], kDomesticTracking);
        QCOMPARE(opened[2], kInternationalTracking);
        QCOMPARE(opened[3], QUrl(QStringLiteral("https://www.post.gov.tw")));
        QVERIFY(f.prompt.messages().isEmpty());

        // No program for a PDF or a web page: the clerk is told so, with the path or address.
        w.setUrlOpener([](const QUrl &) { return false; });
        w.manualAction()->trigger();
        QCOMPARE(f.prompt.lastMessage(),
                 QStringLiteral("這台電腦沒有可以開啟 PDF 檔的程式，使用手冊無法顯示。\n檔案在：\n%1\n"
                                "請安裝可以開啟 PDF 檔的程式後再試，或把這個檔案複製到其他電腦開啟。")
                     .arg(QDir(f.dm->DatabaseFolder).filePath(kManualFile)));
        QCOMPARE(f.prompt.shown.back().caption, QStringLiteral("訊息"));
        w.homePageAction()->trigger();
        QVERIFY(f.prompt.lastMessage().startsWith(QStringLiteral("這台電腦沒有可以開啟網頁的程式，中華郵政全球資訊網無法顯示。\n網址：\nhttps://www.post.gov.tw")));
    }

    void queryOnlyNoticeAndPlaceOnClose()
    {
        ShellFixture f(0, false);
        {
            // The notice appears while the window is being built, before show(). The place is
            // written by close(), so the settings file is read only after this block.
            MainWindow w(*f.dm);
            QCOMPARE(f.prompt.messages(), QStringList{QStringLiteral("您只有查詢的權限")});
            w.show();
            w.close();
        }
        const IniFile ini(f.dm->MainConfig.path());
        QVERIFY(ini.valueExists(QStringLiteral("坐標"), QStringLiteral("Main_Left")));
        // 358 by 425 is the size of the central widget; the window around it also holds the menu
        // bar, so the stored size may be larger but not smaller.
        QVERIFY(config::MainWidth.read(ini) >= 358);
        QVERIFY(config::MainHeight.read(ini) >= 425);
    }
};

class TestStartupErrors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Both exceptions are caught and give false, but Abort stays silent while a DbError shows its
    // text. Code that has already told the clerk the reason can thus throw Abort without causing a
    // second box.
    void refusalsOfRecordRulesShowNoBox()
    {
        ScriptedPrompt prompt;
        QVERIFY(!deliverShowingExceptions(prompt, []() -> bool { throw Abort(); }));
        QVERIFY(prompt.shown.empty());
        QVERIFY(!deliverShowingExceptions(prompt, []() -> bool { throw DbError(QStringLiteral("資料庫錯誤")); }));
        QCOMPARE(prompt.messages(), QStringList{QStringLiteral("資料庫錯誤")});
    }
};

class TestStartUp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each test function. The variable has to point to
    // the new, empty folder before startUp() runs, so that each test begins as a first start and
    // leaves the real application data alone.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("APPDATA", m_home->path().toUtf8());
    }
    void cleanup()
    {
        qunsetenv("APPDATA");
        m_home.reset();
    }

    void firstStartCreatesEverythingThenLogsIn()
    {
        ScriptedPrompt prompt;
        bool mainRan = false;
        int right = -1;
        StartupSteps steps;
        // The login step returns nothing; startUp() goes by the state it leaves in dm. A verified
        // login leads on to runMainWindow, whose result, here 7, becomes the result of startUp().
        steps.login = [](Dm &dm) { login(dm, QStringLiteral("post"), QStringLiteral("post01")); };
        steps.runMainWindow = [&](Dm &dm) {
            mainRan = true;
            dm.OpenAll();
            right = dm.EditRight;
            return 7;
        };
        QCOMPARE(startUp(prompt, steps), 7);
        QVERIFY(mainRan);
        QCOMPARE(right, 2);
        const QString product = m_home->filePath(QStringLiteral("Tessaly/Veldrin103"));
        QVERIFY(QFile::exists(product + QStringLiteral("/DB/Veldrin.db")));
        QVERIFY(QFile::exists(product + QStringLiteral("/DB/報表暫存檔.db")));
        QVERIFY(!config::DatabasePath.read(IniFile(product + QStringLiteral("/Config.ini"))).isEmpty());
        QVERIFY(prompt.shown.empty());
    }

    void refusedOrCancelledLoginEnds()
    {
        ScriptedPrompt prompt;
        bool mainRan = false;
        StartupSteps steps;
        steps.login = [](Dm &) {}; // cancelled: LoginOk stays false
        steps.runMainWindow = [&](Dm &) {
            mainRan = true;
            return 0;
        };
        // An abandoned login is a normal end: the result is 0, with no message and no main window.
        // The failures in the tests below give 1.
        QCOMPARE(startUp(prompt, steps), 0);
        QVERIFY(!mainRan);
        QVERIFY(prompt.shown.empty());
    }

    void unusableDatabaseEndsWithTheEnginesMessage()
    {
        const QString db = m_home->filePath(QStringLiteral("Tessaly/Veldrin103/DB/Veldrin.db"));
        QDir().mkpath(QFileInfo(db).path());
        // A file of plain text takes the place of the database before the first start. It is
        // closed before startUp(), so that its bytes are on disk when the engine opens it.
        QFile f(db);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is no database at all");
        f.close();
        ScriptedPrompt prompt;
        bool loginShown = false;
        StartupSteps steps;
        steps.login = [&](Dm &) { loginShown = true; };
        steps.runMainWindow = [](Dm &) { return 0; };
        QCOMPARE(startUp(prompt, steps), 1);
        // The database is opened before the login step, so the clerk gets a single error message
        // and is not asked for a password first.
        QVERIFY(!loginShown);
        QCOMPARE(prompt.messages().size(), 1);
        QVERIFY(prompt.lastMessage().contains(QStringLiteral("不是資料庫檔案")));
        QCOMPARE(prompt.shown.back().caption, QStringLiteral("錯誤"));
    }

    void unexpectedExceptionsShowTheErrorBox()
    {
        ScriptedPrompt prompt;
        StartupSteps steps;
        // An empty name and password make a query-only login, which is enough to reach the
        // main-window step that throws.
        steps.login = [](Dm &dm) { login(dm, QString(), QString()); };
        steps.runMainWindow = [](Dm &) -> int { throw std::runtime_error("window failed"); };
        QCOMPARE(startUp(prompt, steps), 1);
        QCOMPARE(prompt.messages(), QStringList{QStringLiteral("window failed")});
        // An int carries no text, unlike the runtime_error whose what() was shown above. It must
        // still end in an error box and the result 1, so only the caption is compared.
        steps.runMainWindow = [](Dm &) -> int { throw 42; };
        QCOMPARE(startUp(prompt, steps), 1);
        QCOMPARE(prompt.shown.back().caption, QStringLiteral("錯誤"));
    }

private:
    // QTemporaryDir deletes its folder when it is destroyed; the pointer lets cleanup() do that
    // after each test and init() make a fresh one.
    std::unique_ptr<QTemporaryDir> m_home;
};

VELDRIN_TEST(TestStartupErrors)
VELDRIN_TEST(TestStartUp)
VELDRIN_TEST(TestLoginForm)
VELDRIN_TEST(TestMainWindow)

#include "test_shell_windows.moc"
