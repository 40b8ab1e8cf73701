#include "support/test_main.h"

#include "masterdata/masterdata_fixture.h"

#include "core/common/config_keys.h"
#include "core/masterdata/senders.h"
#include "core/workspace/posting_commands.h"
#include "gui/masterdata/masterdata_widgets.h"
#include "gui/masterdata/sender_form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace veldrin;
using namespace veldrin::gui;
using namespace veldrin::masterdata;

namespace {

void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

void typeMemo(QPlainTextEdit *memo, const QString &text)
{
    // keyClicks cannot type CJK text; an input-method commit can.
    memo->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(memo, &commit);
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(memo, &out);
}

} // namespace

class TestSenderForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A fresh database has no sender; the supervisor is led to the form,
    // makes the first one and the workspace's office warning is gone.
    void firstSenderFromAFreshDatabase()
    {
        mdtest::Fixture f(2);
        QVERIFY(noSenderYet(*f.dm));
        TSenderForm form(*f.dm, nullptr, true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        SenderFieldsPanel *panel = form.panel();
        QCOMPARE(f.dm->cdsSender.state(), Dataset::State::Insert);
        QCOMPARE(panel->edit(QStringLiteral("使用單位編號"))->text(), QStringLiteral("A01"));
        typeMemo(panel->memo(QStringLiteral("公司名稱")), QStringLiteral("範例實業"));
        typeInto(panel->edit(QStringLiteral("原寄局號")), QStringLiteral("100001"));
        QCOMPARE(markOf(panel->edit(QStringLiteral("原寄局號"))), Mark::Normal);
        form.accept();
        QCOMPARE(f.count(QStringLiteral("select count(*) from 寄件人資料 where 使用單位編號 = 'A01' and 原寄局號 = '100001' "
                                        "and 公司名稱 = '範例實業'")),
                 1);
        QVERIFY(!noSenderYet(*f.dm));
        // The sender in use of a new database is A01: its office number is found.
        workspace::PostingCommands commands(*f.dm, f.prompt);
        const auto before = f.prompt.shown.size();
        commands.officeNumberWarning();
        QCOMPARE(f.prompt.shown.size(), before);
    }

    // A new sender is stored once it has its six-digit office number:
    // leaving the other fields keeps the typing in the row; closing without
    // one says so, and the clerk goes back to type it or gives the sender up.
    void senderIsStoredOnlyWithItsOffice()
    {
        mdtest::Fixture f(2);
        TSenderForm form(*f.dm, nullptr, true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        SenderFieldsPanel *panel = form.panel();
        typeMemo(panel->memo(QStringLiteral("公司名稱")), QStringLiteral("範例實業"));
        typeInto(panel->edit(QStringLiteral("電話")), QStringLiteral("0223456789"));
        panel->edit(QStringLiteral("主管"))->setFocus();
        QCOMPARE(f.count(QStringLiteral("select count(*) from 寄件人資料")), 0);
        QCOMPARE(f.prompt.shown.size(), size_t(0));

        f.prompt.answer(Answer::Cancel); // after the refusal: go back to the form
        form.accept();
        QVERIFY2(form.isVisible(), qPrintable(f.prompt.messages().join(u'|')));
        QCOMPARE(f.prompt.messages().value(0), kOfficeNumberMissing);
        QCOMPARE(f.count(QStringLiteral("select count(*) from 寄件人資料")), 0);
        QCOMPARE(QApplication::focusWidget(), panel->edit(QStringLiteral("原寄局號")));

        typeInto(panel->edit(QStringLiteral("原寄局號")), QStringLiteral("100001"));
        form.accept();
        QVERIFY(!form.isVisible());
        QCOMPARE(f.count(QStringLiteral("select count(*) from 寄件人資料 where 公司名稱 = '範例實業' and 電話 = '0223456789'"
                                        " and 原寄局號 = '100001'")),
                 1);
    }

    void clearedOfficeIsRefusedAndTheStoredOneKept()
    {
        mdtest::Fixture f(2);
        addSender(*f.dm, {{QStringLiteral("公司名稱"), QStringLiteral("甲")}, {QStringLiteral("原寄局號"), QStringLiteral("100001")}});
        TSenderForm form(*f.dm);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        typeInto(form.panel()->edit(QStringLiteral("原寄局號")), QString());
        // The navigator's post says why, and the row stays in editing.
        form.navigator()->trigger(NavButton::Post);
        QCOMPARE(f.prompt.lastMessage(), kOfficeNumberMissing);
        QVERIFY(f.dm->cdsSender.isEditing());
        f.prompt.answer(Answer::Ok); // after the refusal: give the change up
        form.accept();
        QVERIFY(!form.isVisible());
        QCOMPARE(f.count(QStringLiteral("select count(*) from 寄件人資料 where 原寄局號 = '100001'")), 1);
        QCOMPARE(f.dm->cdsSender.text(QStringLiteral("原寄局號")), QStringLiteral("100001"));
    }

    void noSenderMessageSaysWhereToGo()
    {
        QVERIFY(noSenderMessage(2).contains(QStringLiteral("寄件人資料設定")));
        QVERIFY(noSenderMessage(1).contains(QStringLiteral("1.寄件人資料管理")));
        mdtest::Fixture f(1);
        leadToFirstSender(*f.dm, nullptr); // a user who may edit is told, not taken there
        QVERIFY(f.prompt.lastMessage().contains(QStringLiteral("1.寄件人資料管理")));
        QCOMPARE(f.dm->cdsSender.recordCount(), 0);
    }

    void markingWhileTypingAndLeaving()
    {
        mdtest::Fixture f(2);
        addSender(*f.dm, {{QStringLiteral("公司名稱"), QStringLiteral("甲")}, {QStringLiteral("原寄局號"), QStringLiteral("220001")}});
        TSenderForm form(*f.dm);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        SenderFieldsPanel *panel = form.panel();
        QLineEdit *office = panel->edit(QStringLiteral("原寄局號"));
        typeInto(office, QStringLiteral("10000"));
        QCOMPARE(markOf(office), Mark::Wrong);
        QVERIFY(!panel->leaveCheckedEdit(SenderCheck::OfficeNumber));
        QCOMPARE(f.prompt.lastMessage(), kOfficeNumberError);
        QTest::keyClick(office, Qt::Key_End);
        QTest::keyClicks(office, QStringLiteral("x1")); // letters are kept out
        QCOMPARE(office->text(), QStringLiteral("100001"));
        QCOMPARE(markOf(office), Mark::Normal);

        QLineEdit *id = panel->edit(QStringLiteral("身分識別"));
        typeInto(id, QStringLiteral("a123456789")); // a small letter is taken as a capital
        QCOMPARE(id->text(), QStringLiteral("A123456789"));
        QCOMPARE(markOf(id), Mark::Normal);
        typeInto(id, QStringLiteral("22099132"));
        QCOMPARE(markOf(id), Mark::Wrong);
        QVERIFY(!panel->leaveCheckedEdit(SenderCheck::Identity));
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("統一編號錯誤!"));
        typeInto(id, QString());
        QCOMPARE(markOf(id), Mark::Normal);

        // The checks mark and send the focus back; they do not block the save.
        form.accept();
        QCOMPARE(f.count(QStringLiteral("select count(*) from 寄件人資料 where 原寄局號 = '100001'")), 1);
    }

    void paymentMethodIsSharedAndRemembered()
    {
        mdtest::Fixture f(2);
        addSender(*f.dm, {{QStringLiteral("原寄局號"), QStringLiteral("100001")}});
        {
            TSenderForm form(*f.dm);
            SenderFieldsPanel *panel = form.panel();
            QVERIFY(panel->giroPanel()->isHidden() && panel->savingsPanel()->isHidden() && panel->paymentNote()->isHidden());
            panel->paymentGroup()->button(2)->click();
            QVERIFY(!panel->giroPanel()->isHidden());
            QVERIFY(panel->savingsPanel()->isHidden());
            QCOMPARE(panel->paymentNote()->text(), QStringLiteral("＊ 代收貨款以劃撥存款"));
            QCOMPARE(config::CodPayIn.read(f.dm->MainConfig), 2);
            form.accept();
        }
        IniFile reread(f.dm->MainConfig.path());
        QCOMPARE(config::CodPayIn.read(reread), 2);
        TSenderForm again(*f.dm);
        QVERIFY(again.panel()->paymentGroup()->button(2)->isChecked());
        QVERIFY(!again.panel()->giroPanel()->isHidden());
    }

    void deletingAsksAndCancelKeeps()
    {
        mdtest::Fixture f(2);
        addSender(*f.dm, {{QStringLiteral("公司名稱"), QStringLiteral("留下公司")}, {QStringLiteral("原寄局號"), QStringLiteral("100001")}});
        TSenderForm form(*f.dm);
        f.prompt.answer(Answer::Cancel);
        form.navigator()->trigger(NavButton::Delete);
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("您是否要刪除寄件者【留下公司】，選擇《確定:刪除》、《取消:不刪除》"));
        QCOMPARE(f.dm->cdsSender.recordCount(), 1);
        f.prompt.answer(Answer::Ok);
        form.navigator()->trigger(NavButton::Delete);
        form.accept();
        QCOMPARE(f.count(QStringLiteral("select count(*) from 寄件人資料")), 0);
    }

    void queryOnlyUserCannotEdit()
    {
        mdtest::Fixture f(0);
        TSenderForm form(*f.dm);
        QVERIFY(!form.navigator()->action(NavButton::Insert)->isEnabled());
        QVERIFY(form.panel()->edit(QStringLiteral("原寄局號"))->isReadOnly());
        QVERIFY(!form.panel()->paymentGroup()->button(1)->isEnabled());
    }

    void lookupAndPagesAndExamples()
    {
        mdtest::Fixture f(2);
        addSender(*f.dm, {{QStringLiteral("公司地址"), QStringLiteral("臺北市中正區重慶南路一段122號")},
                          {QStringLiteral("原寄局號"), QStringLiteral("100001")}});
        TSenderForm form(*f.dm);
        QStringList looked;
        form.setAddressLookup([&](const QString &address, bool interactive) {
            looked << address;
            return interactive ? QStringLiteral("100201") : QString();
        });
        QList<QUrl> opened;
        form.setUrlOpener([&](const QUrl &u) { opened << u; });
        form.panel()->zipButton()->click();
        QCOMPARE(looked, QStringList{QStringLiteral("臺北市中正區重慶南路一段122號")});
        QCOMPARE(f.count(QStringLiteral("select count(*) from 寄件人資料 where 郵遞區號 = '100201'")), 1);
        form.panel()->englishButton()->click();
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened.first().scheme() == QStringLiteral("https"));

        form.showExample(1);
        QWidget *first = form.exampleWindow(1);
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->windowTitle(), QStringLiteral("資料設定範例(一)"));
        auto *picture = first->findChild<QLabel *>(QStringLiteral("ExamplePicture"));
        QVERIFY(picture && !picture->pixmap().isNull());
        first->hide();
        form.showExample(1); // shown again, the same window
        QCOMPARE(form.exampleWindow(1), first);
        QVERIFY(first->isVisible());
        form.showExample(2);
        QCOMPARE(form.exampleWindow(2)->windowTitle(), QStringLiteral("資料設定範例(二)"));
        // The examples are drawn from a dataset of their own.
        QCOMPARE(f.dm->cdsSender.recordCount(), 1);
    }
};
VELDRIN_TEST(TestSenderForm)

#include "test_sender_form.moc"
