// The print-mode dialog of a Word-merge class (its envelope templates in
// place of the paper modes) and the template form it opens.
#include "support/test_main.h"

#include "data/dm_fixture.h"
#include "print_db_fixture.h"

#include "core/data/data_module.h"
#include "core/data/mail_classes.h"
#include "core/print/dispatch/print_modes.h"
#include "gui/masterdata/masterdata_widgets.h"
#include "gui/print/dispatch/print_mode_dialog.h"
#include "gui/print/dispatch/word_template_form.h"
#include "gui/print/print_module.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using namespace veldrin;
using namespace veldrin::print::testing;

namespace {
constexpr int kWordClass = 21;
// Numbers below BuiltInMailClassCount belong to built-in classes. Should that range grow to take
// in 21, the build stops here instead of the tests failing in odd ways.
static_assert(kWordClass >= BuiltInMailClassCount);

int storedMode(const Dm &dm)
{
    // There is no where clause, so this reads the first row the query yields and suits a database
    // with a single unit.
    return dm.db().scalar(QStringLiteral("select 列印方式 from 使用單位")).toInt();
}
} // namespace

class TestWordMergeDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A Word-merge class picks a template, not a paper mode; OK stores the
    // picked row for the merge and mode 10. A domestic class afterwards
    // gets its radio group back.
    void modeDialogShowsTemplates()
    {
        test::DmFixture f(1, [](Dm &dm) { addPrintRows(dm.db(), 1); });
        f.dm->cdsSender.refresh();
        // Mode 2 is stored first, so that the Word-merge mode found at the end can have come from
        // accept() alone.
        QVERIFY(print::storePrintMode(*f.dm, 2));
        gui::TPrnSelectForm form(*f.dm);
        form.prepare(kWordClass);
        // The form is not shown in this test, and isVisible() would be false for all its groups.
        // isVisibleTo(&form) tells whether a group would appear once the form does.
        QVERIFY(form.templateGroup()->isVisibleTo(&form));
        QVERIFY(!form.modeGroup()->isVisibleTo(&form));
        QVERIFY(!form.partsGroup()->isVisibleTo(&form));
        QVERIFY(!form.sizeGroup()->isVisibleTo(&form));
        QCOMPARE(form.senderName()->text(), QStringLiteral("晨光文具行"));
        QCOMPARE(form.templateSettingsButton()->text(), QStringLiteral("套表設定…"));

        // The shipped templates are listed, 報表格式 as its text.
        const QAbstractItemModel *grid = form.templateGrid()->model();
        QCOMPARE(grid->columnCount(), 2);
        QCOMPARE(grid->headerData(0, Qt::Horizontal).toString(), QStringLiteral("報表名稱"));
        QCOMPARE(grid->rowCount(), 3);
        int tenRow = -1;
        for (int r = 0; r < grid->rowCount(); ++r) {
            if (grid->index(r, 0).data().toString() == QStringLiteral("A4標籤1頁10筆.docx"))
                tenRow = r;
            QVERIFY(grid->index(r, 1).data().toString().startsWith(QStringLiteral("1頁")));
        }
        // Greater than 0 says two things: the template was found, and it is not the first row,
        // which is current from the start. Selecting it below is therefore a real change.
        QVERIFY(tenRow > 0);
        QCOMPARE(form.templateGrid()->currentIndex().row(), 0); // listing them moved no row
        QCOMPARE(grid->index(tenRow, 1).data().toString(), QStringLiteral("1頁10筆"));

        form.templateGrid()->selectionModel()->setCurrentIndex(grid->index(tenRow, 0), QItemSelectionModel::ClearAndSelect
                                                                                          | QItemSelectionModel::Rows);
        QVERIFY(form.accept(kWordClass));
        QVERIFY(form.mergeChoice());
        QCOMPARE(form.mergeChoice()->templateName, QStringLiteral("A4標籤1頁10筆.docx"));
        QCOMPARE(form.mergeChoice()->labelsPerPage, 10);
        QCOMPARE(storedMode(*f.dm), print::WordMergeMode);

        // The same form is prepared again for another class, so anything kept from the merge would
        // show: the choice must be empty and the groups swapped back.
        form.prepare(0);
        QVERIFY(!form.mergeChoice());
        QVERIFY(!form.templateGroup()->isVisibleTo(&form));
        QVERIFY(form.modeGroup()->isVisibleTo(&form));
        QCOMPARE(form.modeButtons().size(), 12);
    }

    // Printing a Word-merge class goes through the dialog; cancelling it
    // prints nothing and asks nothing more.
    void printingAsksTheDialog()
    {
        test::DmFixture f(1, [](Dm &dm) { addPrintRows(dm.db(), 2, kWordClass); });
        Dm &dm = *f.dm;
        dm.cdsSender.refresh();
        QVERIFY(dm.selectDay({kPrintDay, dm.CurrentSenderNo(), mailClassOf(dm.cdsPostalClass, kWordClass).value()}));
        // Two postings are loaded, so there is something to print and "not printed" below is a
        // result of the cancelling.
        QCOMPARE(dm.cdsPostalStory.recordCount(), 2);
        QWidget window;
        gui::PrintModule printing(dm);
        printing.attach(&window);
        bool sawTemplates = false;
        // printPostings returns after its modal dialog has closed, so the look at the dialog is
        // queued beforehand and runs in the dialog's own event loop. QVERIFY leaves just the
        // lambda, hence sawTemplates to carry the result out.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<gui::TPrnSelectForm *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // isVisible() works here because the dialog really is on screen.
            sawTemplates = dialog->templateGroup()->isVisible() && !dialog->modeGroup()->isVisible();
            dialog->reject();
        });
        const print::PrintOutcome o = printing.printPostings(true, false);
        QVERIFY(sawTemplates);
        QVERIFY(!o.printed);
        QVERIFY(f.prompt.shown.empty());
        // Cancelling leaves both postings marked, so they can still be printed later.
        QCOMPARE(markedCount(dm.db(), kWordClass), 2);
    }

    // The template form: its tools, the navigator's ten buttons and the
    // four columns; read-only without the editing right.
    void templateForm_data()
    {
        // The number goes straight into the fixture as the editing right: 1 may edit, 0 may look.
        QTest::addColumn<int>("editRight");
        QTest::newRow("editing") << 1;
        QTest::newRow("query only") << 0;
    }
    void templateForm()
    {
        QFETCH(int, editRight);
        test::DmFixture f(editRight);
        gui::TWordPrintPaperSetForm form(*f.dm);
        QCOMPARE(form.windowTitle(), QStringLiteral("Word套印報表名稱設定"));
        const QList<QAction *> tools = {form.loadAction(), form.refreshAction(), form.editAction(), form.saveAction()};
        QStringList captions;
        for (QAction *a : tools) {
            captions << a->text();
            QCOMPARE(a->isEnabled(), editRight != 0);
        }
        QCOMPARE(captions, (QStringList{QStringLiteral("載入"), QStringLiteral("重新整理"), QStringLiteral("修改套表"),
                                        QStringLiteral("儲存套表")}));
        // A bool adds 0 or 1, so this counts the visible actions that are not separators. The Edit
        // button is not merely hidden: looking it up gives null.
        int buttons = 0;
        for (QAction *a : form.navigator()->actions())
            buttons += a->isVisible() && !a->isSeparator();
        QCOMPARE(buttons, 10);
        QVERIFY(!form.navigator()->action(gui::NavButton::Edit));
        QCOMPARE(form.navigator()->action(gui::NavButton::Insert)->isEnabled(), editRight != 0);
        const QAbstractItemModel *grid = form.grid()->model();
        QStringList headers;
        for (int c = 0; c < grid->columnCount(); ++c)
            headers << grid->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{QStringLiteral("排列順序"), QStringLiteral("報表名稱"), QStringLiteral("報表格式"),
                                       QStringLiteral("是否已更新")}));
        // Two conditions compared with each other: the grid refuses editing exactly when the right
        // is missing, so one line serves both data rows.
        QCOMPARE(form.grid()->editTriggers() == QAbstractItemView::NoEditTriggers, editRight == 0);
        if (editRight) {
            // 重新整理 lists the shipped templates; a new row follows the last.
            form.refreshAction()->trigger();
            QCOMPARE(grid->rowCount(), 3);
            form.navigator()->trigger(gui::NavButton::Insert);
            QCOMPARE(grid->rowCount(), 4);
            // The new row is the fourth, at index 3. Its order number is one above the last, 3 + 1
            // = 4, and its format starts as one record per page.
            QCOMPARE(grid->index(3, 0).data().toInt(), 4);
            QCOMPARE(grid->index(3, 2).data().toString(), QStringLiteral("1頁1筆"));
        }
    }
};
VELDRIN_TEST(TestWordMergeDialog)

#include "test_word_merge_dialog.moc"
