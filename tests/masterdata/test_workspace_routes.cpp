/*
 * Checks which master data form a double-click in the posting workspace opens. A recipient and a
 * posting are prepared first, connectWorkspaceRoutes joins the workspace's grids to the forms, and
 * a helper clicks a cell and reports the object name of the modal form that appears. The forms
 * block while they are open, so the helper relies on a timer to see and close them from inside the
 * double-click.
 */
#include "support/test_main.h"

#include "masterdata/masterdata_fixture.h"

#include "core/data/mail_classes.h"
#include "core/shell/main_menu.h"
#include "gui/masterdata/workspace_routes.h"
#include "gui/workspace/posting_workspace_form.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace veldrin;
using namespace veldrin::gui;

namespace {

// Double-clicks a cell and answers with the object name of the modal form
// that opened (closed again at once), or an empty text.
QString formOpenedByDoubleClick(QTableView *view, int row, int column)
{
    QString opened;
    // A modal window already open before the click must not be taken for the new one.
    QWidget *before = QApplication::activeModalWidget();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (w && w != before) {
            opened = w->objectName();
            w->close();
        }
    });
    // The double-click does not return while a modal form is open, but that form's event loop
    // still runs timers. So the timer is started beforehand, or nothing would close the form and
    // the test would hang.
    poll.start(20);
    // The cell must be scrolled into view, as a click outside the viewport would hit nothing.
    view->scrollTo(view->model()->index(row, column));
    const QRect cell = view->visualRect(view->model()->index(row, column));
    QWidget *target = view->viewport();
    QPoint at = cell.center();
    // A frozen column is drawn by the grid's own part over the viewport.
    for (QTableView *part : view->findChildren<QTableView *>())
        if (part->isVisible() && !part->isColumnHidden(column)) {
            target = part->viewport();
            at = part->visualRect(part->model()->index(row, column)).center();
        }
    // A real double-click starts with a single press, so the grid gets the plain click first.
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    QTest::mouseDClick(target, Qt::LeftButton, {}, at);
    // Leaves the timer time for about five more looks, for a form that opens only after the click
    // has returned.
    QTest::qWait(100);
    return opened;
}

} // namespace

class TestWorkspaceRoutes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void doubleClicksOpenTheMasterDataForms()
    {
        mdtest::Fixture f(1);
        f.dm->db().exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 原寄局號) values ('A01', '甲', '100001')"));
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"));
        // The day, sender and class are selected before the append, so that the posting belongs to
        // the list the workspace shows.
        f.dm->selectDay({f.dm->postingDate(), f.dm->CurrentSenderNo(), MailClass::builtIn(RegisteredParcel)});
        Dataset &p = f.dm->cdsPostalStory;
        p.append();
        p.setValue(QStringLiteral("客戶名稱"), QStringLiteral("王小明"));
        p.setValue(QStringLiteral("客戶編號"), QStringLiteral("A0001"));
        p.post();

        TChillForm workspace(*f.dm);
        connectWorkspaceRoutes(workspace, *f.dm);
        workspace.show();
        QVERIFY(QTest::qWaitForWindowExposed(&workspace));
        workspace.activateWorkspace();

        QCOMPARE(formOpenedByDoubleClick(workspace.recipientGrid(), 0, 1), QStringLiteral("TCustomerForm"));
        // The click that opened the form must not leave the recipient selected in the grid.
        QVERIFY(!workspace.recipientGrid()->selectionModel()->hasSelection());
        QCOMPARE(formOpenedByDoubleClick(workspace.postingsGrid(), 0, workspace::ColName), QStringLiteral("TCustimerSubForm"));
        // Other cells of the grid are edited as before, no form opens.
        QCOMPARE(formOpenedByDoubleClick(workspace.postingsGrid(), 0, workspace::ColCustomerNo), QString());
        workspace.reject();
    }
};
VELDRIN_TEST(TestWorkspaceRoutes)

#include "test_workspace_routes.moc"
