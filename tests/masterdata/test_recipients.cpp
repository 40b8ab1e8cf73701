/*
 * Tests recipients, their categories and the forms that edit them, partly through real widgets and
 * partly through the editor and workspace classes behind them. These parts work on the datasets of
 * one data module, so a filter or edit made by one shows in cdsCustomer for the others. Tests
 * therefore compare the dataset for what is listed and query the database for what is saved, since
 * an edit reaches the table when it is posted. Messages and answers go through the fixture's
 * scripted prompt. Each test, and each row of a table-driven one, builds its own Fixture and
 * starts without recipients.
 */
#include "support/test_main.h"

#include "masterdata/masterdata_fixture.h"

#include "core/data/upgrade.h"
#include "core/masterdata/categories.h"
#include "core/masterdata/recipients.h"
#include "core/workspace/posting_workspace.h"
#include "core/workspace/recipient_search.h"
#include "gui/masterdata/customer_form.h"
#include "gui/masterdata/list_forms.h"
#include "gui/masterdata/masterdata_widgets.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace veldrin;
using namespace veldrin::gui;
using namespace veldrin::masterdata;

namespace {

// Collects the names of the rows the dataset currently lists, so it shows the effect of a filter.
// Sorting makes the result independent of the dataset's order; it goes by character code, so 丙
// (U+4E19) comes before 甲 (U+7532), and expected lists have to be written in that order.
QStringList listedNames(const Dataset &ds)
{
    QStringList names;
    ds.forEachRow([&](const Record &r) { names << r.text(QStringLiteral("客戶名稱")); });
    names.sort();
    return names;
}

} // namespace

class TestRecipients : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Typed text is matched as typed, by the recipient form and by the
    // workspace's search alike.
    void searchIsLiteral_data()
    {
        // The list in found holds names whichever field is searched, sorted as listedNames gives
        // them.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        const int name = RecipientEditor::Name;
        QTest::newRow("quote") << name << QStringLiteral("'") << QStringList{QStringLiteral("O'Neil 商行")};
        // As a wildcard this would list all six recipients; as text it is in one name.
        QTest::newRow("percent") << name << QStringLiteral("%") << QStringList{QStringLiteral("50%折扣")};
        QTest::newRow("underscore") << name << QStringLiteral("_") << QStringList{QStringLiteral("a_b")};
        QTest::newRow("backslash") << name << QStringLiteral("\\") << QStringList{QStringLiteral("C:\\x")};
        // The text may stand anywhere in the name: at the start of 王小明 and at the end of 老王.
        QTest::newRow("CJK") << name << QStringLiteral("王") << QStringList{QStringLiteral("王小明"), QStringLiteral("老王")};
        // Pasted into a quoted SQL text, this would end the quote and make the condition true for
        // all rows. Taken as typed, it is in no name.
        QTest::newRow("quote and percent") << name << QStringLiteral("%' or '1'='1") << QStringList{};
        // With _ as a wildcard, _0 would fit the start of A0001 and the other codes. None of them
        // contains an underscore.
        QTest::newRow("number") << int(RecipientEditor::Number) << QStringLiteral("_0") << QStringList{};
        // a_b is the recipient stored with the address 台南市100%巷.
        QTest::newRow("address") << int(RecipientEditor::Address) << QStringLiteral("100%") << QStringList{QStringLiteral("a_b")};
    }

    // Runs one search through the form's editor and again through the workspace, over the same six
    // recipients.
    void searchIsLiteral()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        mdtest::Fixture f(1);
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"));
        f.addRecipient(QStringLiteral("A0002"), QStringLiteral("老王"));
        f.addRecipient(QStringLiteral("A0003"), QStringLiteral("O'Neil 商行"));
        f.addRecipient(QStringLiteral("A0004"), QStringLiteral("50%折扣"));
        f.addRecipient(QStringLiteral("A0005"), QStringLiteral("a_b"), {}, QStringLiteral("台南市100%巷"));
        f.addRecipient(QStringLiteral("A0006"), QStringLiteral("C:\\x"));
        RecipientEditor editor(*f.dm, f.prompt);
        editor.create();
        // The field is set before the text because changing the field drops the current filter, as
        // the last step of this test checks.
        editor.setSearchField(field);
        editor.search(text);
        QCOMPARE(listedNames(f.dm->cdsCustomer), found);
        // The workspace's search gives the same recipients.
        workspace::RecipientSearch search(*f.dm, f.prompt);
        // The workspace class takes the same field numbers as RecipientEditor, so one value serves
        // both.
        search.setField(field);
        search.search(text);
        QCOMPARE(listedNames(f.dm->cdsCustomer), found);
        // Another search field switches the filter off.
        editor.setSearchField(RecipientEditor::Phone);
        // All six are listed again without a new search, whatever the previous one found.
        QCOMPARE(f.dm->cdsCustomer.recordCount(), 6);
    }

    // One form of 客戶類別: the name. The pick list stores it (ClassNO
    // follows), and the recipient form, the workspace's search and its
    // history page all filter by it; a category name with a quote works.
    void categoryIsStoredAndFilteredByName()
    {
        // Three recipients: one without a category, to be given one through the form, and two with
        // the name already stored. The last part checks that both ways of storing lead to the same
        // filter result.
        mdtest::Fixture f(1);
        f.addCategory(QStringLiteral("批發"));
        f.addCategory(QStringLiteral("O'類"));
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("甲"));
        f.addRecipient(QStringLiteral("A0002"), QStringLiteral("乙"), QStringLiteral("批發"));
        f.addRecipient(QStringLiteral("A0003"), QStringLiteral("丙"), QStringLiteral("O'類"));
        TCustomerForm form(*f.dm);
        // The pick list changes the current record, so the form has to stand on A0001 first.
        QVERIFY(f.dm->cdsCustomer.locate(QStringLiteral("客戶編號"), {QStringLiteral("A0001")}));
        QComboBox *pick = form.categoryBox();
        QCOMPARE(pick->count(), 3); // none, 批發, O'類
        pick->setCurrentIndex(pick->findText(QStringLiteral("O'類")));
        // Setting the index from code does not emit activated, which Qt reserves for a choice made
        // by the user, so the signal is sent by hand.
        emit pick->activated(pick->currentIndex());
        // Kept with the record's other edits until 修改完成.
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select count(*) from 收件人資料 where 客戶類別 is not null and 客戶編號 = 'A0001'")).toInt(), 0);
        form.navigator()->trigger(NavButton::Post);
        // Joining with || gives NULL if either part is NULL, so this also fails when the name was
        // stored without its ClassNO.
        QCOMPARE(f.dm->db()
                     .scalar(QStringLiteral("select 客戶類別 || '/' || ClassNO from 收件人資料 where 客戶編號 = 'A0001'"))
                     .toString(),
                 QStringLiteral("O'類/") + f.classNo(QStringLiteral("O'類")));
        form.accept();

        const QStringList byName = {QStringLiteral("丙"), QStringLiteral("甲")}; // sorted
        RecipientEditor editor(*f.dm, f.prompt);
        editor.create();
        // 甲 got its category through the form and 丙 straight in the table; both must be found.
        editor.chooseCategory(QStringLiteral("O'類"));
        QCOMPARE(listedNames(f.dm->cdsCustomer), byName);
        // Taking the editor's choice back first, so that the list after the next choice is the
        // work of the workspace's search.
        editor.chooseCategory(kAllCategories);
        workspace::RecipientSearch search(*f.dm, f.prompt);
        search.chooseCategory(QStringLiteral("O'類"));
        QCOMPARE(listedNames(f.dm->cdsCustomer), byName);
        workspace::PostingWorkspace ws(*f.dm, f.prompt);
        // 全部 is chosen first for the same reason: the list compared below then comes from a change
        // of category on the history page.
        ws.historyCategory(QStringLiteral("全部"));
        ws.historyCategory(QStringLiteral("O'類"));
        QCOMPARE(listedNames(f.dm->cdsCustomer), byName);
        QCOMPARE(ws.categoryItems(), categoryItems(*f.dm));
        // A category's number is no longer a second way to name it.
        editor.chooseCategory(f.classNo(QStringLiteral("批發")));
        // 乙 has this category, so one recipient would be listed if the number were still
        // understood.
        QCOMPARE(f.dm->cdsCustomer.recordCount(), 0);
    }

    // The form keeps one recipient's edits together: leaving a field saves
    // nothing, 取消修改 gives back every field as stored (the one still being
    // typed in too), 修改完成 saves them.
    void cancelGivesBackTheStoredRecord()
    {
        // Makes three kinds of edit before cancelling: a field already left, a field still being
        // typed in and a choice from the pick list. The expected old values are the address and
        // mobile number that addRecipient writes by default.
        mdtest::Fixture f(1);
        f.addCategory(QStringLiteral("批發"));
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("甲"));
        TCustomerForm form(*f.dm);
        form.show();
        QApplication::setActiveWindow(&form);
        // Focus events reach the fields when the window is active. Without waiting for that,
        // moving the focus would not count as leaving a field, and the checks below would prove
        // little.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(f.dm->cdsCustomer.locate(QStringLiteral("客戶編號"), {QStringLiteral("A0001")}));
        auto *address = qobject_cast<QPlainTextEdit *>(form.fieldWidget(QStringLiteral("地址")));
        auto *mobile = qobject_cast<QLineEdit *>(form.fieldWidget(QStringLiteral("手機")));
        // The casts give null when a field's widget is of another type, so this stops the test
        // before the pointers are used.
        QVERIFY(address && mobile);
        // Reads the table and not the dataset, so an edit that is pending but unsaved does not
        // show. A column name cannot be bound as a parameter, so it is put into the text as a
        // quoted identifier. NULL comes back as an empty string.
        const auto stored = [&f](const char *field) {
            return f.dm->db()
                .scalar(QStringLiteral("select \"%1\" from 收件人資料 where 客戶編號 = 'A0001'").arg(QString::fromUtf8(field)))
                .toString();
        };

        address->setFocus();
        address->selectAll();
        // Chinese text arrives from an input method as a commit, not as key presses, so the event
        // is built directly. The selection made before it is replaced by the committed text.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("高雄市前金區中正四路1號"));
        QApplication::sendEvent(address, &commit);
        mobile->setFocus(); // the address box is left
        // Lets work queued by the change of focus run, so that a late save would be seen by the
        // next check.
        QCoreApplication::processEvents();
        QCOMPARE(stored("地址"), QStringLiteral("台北市中正區重慶南路一段122號"));
        mobile->selectAll();
        // The focus stays in this box until Cancel, so its new text is the one still being typed.
        QTest::keyClicks(mobile, QStringLiteral("0987654321"));
        QComboBox *pick = form.categoryBox();
        pick->setCurrentIndex(pick->findText(QStringLiteral("批發")));
        emit pick->activated(pick->currentIndex());
        QVERIFY(form.navigator()->action(NavButton::Cancel)->isEnabled());

        form.navigator()->trigger(NavButton::Cancel);
        QCOMPARE(stored("地址"), QStringLiteral("台北市中正區重慶南路一段122號"));
        QCOMPARE(stored("手機"), QStringLiteral("0912"));
        QVERIFY(stored("客戶類別").isEmpty());
        QCOMPARE(address->toPlainText(), QStringLiteral("台北市中正區重慶南路一段122號"));
        QCOMPARE(mobile->text(), QStringLiteral("0912"));
        QCOMPARE(pick->currentText(), QString());
        // Cancelling must leave the focus where it was; the next step depends on it, since moving
        // to the address is what makes this field be left.
        QVERIFY(mobile->hasFocus());
        // Leaving the field afterwards writes nothing of what was cancelled.
        address->setFocus();
        QCoreApplication::processEvents();
        // If leaving the box put its old text back into the dataset, a new edit would have been
        // opened.
        QVERIFY(!f.dm->cdsCustomer.isEditing());

        mobile->setFocus();
        mobile->selectAll();
        QTest::keyClicks(mobile, QStringLiteral("0977000111"));
        // Posted with the focus still in the box: the text has to be taken over without the field
        // being left first.
        form.navigator()->trigger(NavButton::Post);
        QCOMPARE(stored("手機"), QStringLiteral("0977000111"));
        form.accept();
    }

    // Older pick lists stored the number: the upgrade step turns it into
    // the name, leaves names (also a name that looks like a number) alone,
    // and changes nothing when run again.
    void upgradeStoresNames()
    {
        // Covers the four cases of a stored category: the number of 批發, the name 7, a number that
        // belongs to no category, and the number of the category named 7.
        mdtest::Fixture f(1);
        f.addCategory(QStringLiteral("批發"));
        f.addCategory(QStringLiteral("7"));
        const QString wholesale = f.classNo(QStringLiteral("批發"));
        const QString seven = f.classNo(QStringLiteral("7"));
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("甲"), wholesale);
        f.addRecipient(QStringLiteral("A0002"), QStringLiteral("乙"), QStringLiteral("7"));
        f.addRecipient(QStringLiteral("A0003"), QStringLiteral("丙"), QStringLiteral("999"));
        f.addRecipient(QStringLiteral("A0004"), QStringLiteral("丁"), seven);
        // The second pass has to give the same four results, although A0001 and A0004 now hold
        // names where the first pass found numbers.
        for (int run = 0; run < 2; ++run) {
            f.dm->db().transaction([&] { storeCategoryNames(f.dm->db()); });
            // 999 gets no ClassNO, and joining NULL would make the whole text NULL, hence
            // coalesce. The cast makes both of its arguments text, which PostgreSQL requires.
            const auto category = [&](const char *code) {
                return f.dm->db()
                    .scalar(QStringLiteral("select 客戶類別 || '/' || coalesce(cast(ClassNO as text), '') from 收件人資料 where 客戶編號 = :c"),
                            {{QStringLiteral("c"), QString::fromUtf8(code)}})
                    .toString();
            };
            QCOMPARE(category("A0001"), QStringLiteral("批發/") + wholesale);
            QCOMPARE(category("A0002"), QStringLiteral("7/") + seven);
            QCOMPARE(category("A0003"), QStringLiteral("999/")); // no such category: kept as it is
            QCOMPARE(category("A0004"), QStringLiteral("7/") + seven);
        }
    }

    void insertWhileACategoryIsChosen()
    {
        // The highest code is A0007, so the inserted recipient has to get A0008.
        mdtest::Fixture f(1);
        f.addCategory(QStringLiteral("零售"));
        f.addRecipient(QStringLiteral("A0007"), QStringLiteral("甲"), QStringLiteral("零售"));
        RecipientEditor editor(*f.dm, f.prompt);
        editor.create();
        editor.chooseCategory(QStringLiteral("零售"));
        // The new record takes over the category the list is filtered by, so it belongs to the
        // rows on show.
        editor.insertRecipient();
        Dataset &c = f.dm->cdsCustomer;
        QCOMPARE(c.text(QStringLiteral("客戶編號")), QStringLiteral("A0008"));
        c.setValue(QStringLiteral("客戶名稱"), QStringLiteral("新客戶"));
        c.post();
        // Name and ClassNO are checked together: the inserted record needs both, just like one
        // whose category was picked in the form.
        QCOMPARE(f.count(QStringLiteral("select count(*) from 收件人資料 where 客戶編號 = 'A0008' and 客戶類別 = '零售' and ClassNO = ")
                         + f.classNo(QStringLiteral("零售"))),
                 1);
        // Another search field: no category is given.
        editor.setSearchField(RecipientEditor::Name);
        editor.insertRecipient();
        QVERIFY(c.isNull(QStringLiteral("客戶類別")));
        // The inserted row was never posted; cancelling drops it, so the dataset is not left in
        // the middle of an insert.
        c.cancel();
    }

    void categoryNamesStayUniqueAndRenamesCarryRecipients()
    {
        mdtest::Fixture f(1);
        f.addCategory(QStringLiteral("批發"));
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("甲"), QStringLiteral("批發"));
        TCustomerClassForm form(*f.dm);
        Dataset &classes = f.dm->cdsCustomerClass;
        classes.append();
        classes.setValue(QStringLiteral("客戶類別"), QStringLiteral("批發"));
        // The refusal tells the user through the prompt and then throws Abort to stop the post, so
        // the text is looked up in the prompt.
        QVERIFY_THROWS_EXCEPTION(Abort, classes.post());
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("客戶類別【批發】已經存在"));
        // Ends the refused insert, so that locate can move to the existing category.
        classes.cancel();
        QVERIFY(classes.locate(QStringLiteral("客戶類別"), {QStringLiteral("批發")}));
        classes.setValue(QStringLiteral("客戶類別"), QStringLiteral("大盤"));
        classes.post();
        QCOMPARE(f.count(QStringLiteral("select count(*) from 收件人資料 where 客戶類別 = '大盤'")), 1);
        // The open dataset must show the new name as well as the table, and the test does not
        // refresh it itself.
        QCOMPARE(f.dm->cdsCustomer.text(QStringLiteral("客戶類別")), QStringLiteral("大盤"));
        // Queued beforehand because the question is asked while the delete is being triggered.
        f.prompt.answer(Answer::Cancel);
        form.navigator()->trigger(NavButton::Delete);
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("您是否要刪除客戶類別【大盤】，選擇《確定:刪除》、《取消:不刪除》"));
        form.accept();
        QCOMPARE(f.count(QStringLiteral("select count(*) from 收件人類別 where 客戶類別 = '大盤'")), 1);
    }

    // The panels follow the mail group and the batch button the edit right, as these stand when
    // the form is built. The first form is therefore gone before the values change.
    void formByGroupAndRight()
    {
        mdtest::Fixture f(1);
        f.dm->MailGroup = 1;
        {
            TCustomerForm form(*f.dm);
            // isHidden tells whether the widget itself was hidden. isVisible would be false for
            // all of them, as the form is never shown.
            QVERIFY(!form.countryPanel()->isHidden());
            QVERIFY(form.payerPanel()->isHidden());
            QVERIFY(form.batchButton()->isHidden()); // supervisor only
        }
        f.dm->MailGroup = 0;
        f.dm->EditRight = 2;
        TCustomerForm form(*f.dm);
        QVERIFY(form.countryPanel()->isHidden());
        QVERIFY(!form.payerPanel()->isHidden());
        QVERIFY(!form.batchButton()->isHidden());
    }

    // What the forms post goes through the same check as the command line:
    // control and escape characters, direction overrides and U+FFFD are
    // refused; a recipient's text may hold line breaks, a sender's not.
    void unshowableTextRefusedWhenPosted_data()
    {
        // The field names are plain literals, which QTest turns into QString to match the column;
        // values need QStringLiteral for their escapes.
        QTest::addColumn<bool>("sender");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("refusal"); // empty: posted
        QTest::newRow("recipient, escape") << false << "客戶名稱" << QStringLiteral("王\x1b[2J") << QStringLiteral("客戶名稱含有無法顯示的字元（U+001B）");
        QTest::newRow("recipient, NUL") << false << "地址" << (QStringLiteral("台北") + QChar(0)) << QStringLiteral("地址含有無法顯示的字元（U+0000）");
        QTest::newRow("recipient, override") << false << "備註" << QStringLiteral("\u202E注意") << QStringLiteral("備註含有無法顯示的字元（U+202E）");
        QTest::newRow("recipient, two lines") << false << "地址" << QStringLiteral("台北市\n重慶南路") << QString();
        QTest::newRow("sender, replacement") << true << "公司名稱" << QStringLiteral("晨光\uFFFD") << QStringLiteral("公司名稱含有無法顯示的字元（U+FFFD）");
        QTest::newRow("sender, line break in a one-line field") << true << "電話" << QStringLiteral("02\n1234") << QStringLiteral("電話含有無法顯示的字元（U+000A）");
        // Whether a line break is allowed depends on the field: 公司地址 takes one, while 電話 in the
        // row above does not.
        QTest::newRow("sender, address over two lines") << true << "公司地址" << QStringLiteral("台北市\n重慶南路") << QString();
        QTest::newRow("sender, plain") << true << "公司名稱" << QStringLiteral("晨光文具行") << QString();
    }
    void unshowableTextRefusedWhenPosted()
    {
        QFETCH(bool, sender);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, refusal);
        mdtest::Fixture f(2);
        Dataset &ds = sender ? f.dm->cdsSender : f.dm->cdsCustomer;
        const int before = ds.recordCount();
        ds.append();
        // Fills in what a record of this kind needs, so that a refusal can come from the tested
        // field alone. That field is set afterwards and may replace one of these values, as with
        // 客戶名稱.
        if (sender) {
            ds.setValue(QStringLiteral("使用單位編號"), QStringLiteral("A01"));
            ds.setValue(QStringLiteral("原寄局號"), QStringLiteral("100001"));
        } else {
            ds.setValue(QStringLiteral("客戶名稱"), QStringLiteral("甲"));
        }
        ds.setValue(field, value);
        if (refusal.isEmpty()) {
            ds.post();
            // Accepted text has to get past the saving step too, not just the post.
            QVERIFY(f.dm->SaveChanges(ds));
            QCOMPARE(ds.recordCount(), before + 1);
            return;
        }
        QVERIFY_THROWS_EXCEPTION(Abort, ds.post());
        // Compares the beginning, so the message may go on after the named character.
        QVERIFY2(f.prompt.lastMessage().startsWith(refusal), qPrintable(f.prompt.lastMessage()));
        // The refused row is still being edited after the exception; once it is cancelled, the
        // count must be back at its old value.
        ds.cancel();
        QCOMPARE(ds.recordCount(), before);
    }

    // Three addresses: one the lookup knows, one it does not, and an empty one that must not be
    // looked up.
    void batchLookupWritesFoundCodes()
    {
        mdtest::Fixture f(2);
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("甲"), {}, QStringLiteral("找得到"));
        f.addRecipient(QStringLiteral("A0002"), QStringLiteral("乙"), {}, QStringLiteral("找不到"));
        f.addRecipient(QStringLiteral("A0003"), QStringLiteral("丙"), {}, QString());
        RecipientEditor editor(*f.dm, f.prompt);
        editor.create();
        QStringList asked;
        // Stands in for the real lookup and notes what it is asked. It gives a code only when not
        // called as interactive, so the batch has to run without questions to the user. An empty
        // answer means not found and is not counted as a change.
        const int changed = editor.lookUpAllZips([&](const QString &a, bool interactive) {
            asked << a;
            return !interactive && a == QStringLiteral("找得到") ? QStringLiteral("100201") : QString();
        });
        QCOMPARE(changed, 1);
        QCOMPARE(asked, (QStringList{QStringLiteral("找得到"), QStringLiteral("找不到")}));
        QCOMPARE(f.count(QStringLiteral("select count(*) from 收件人資料 where 郵遞區號5 = '100201'")), 1);
    }
};
VELDRIN_TEST(TestRecipients)

#include "test_recipients.moc"
