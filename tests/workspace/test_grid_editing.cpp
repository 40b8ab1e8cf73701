// Editing in the postings grid and the fee entries as a clerk does it:
// real key and mouse events on the grid, its frozen name column and the
// weight edits of the panels.
#include "support/test_main.h"
#include "workspace_fixture.h"

#include "gui/workspace/edit_panels.h"
#include "gui/workspace/posting_workspace_form.h"
#include "gui/workspace/postings_grid.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QRegularExpression>
#include <QLabel>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

using namespace veldrin;
using namespace veldrin::gui;
using namespace veldrin::workspace;
using wstest::Fixture;

namespace {

// Brings the form to a fixed size and makes it the active window. typeText, key and
// doubleClickCell depend on this having run, because they work through the application's focus
// widget.
void showAt1366(TChillForm &form)
{
    form.resize(1366, 728);
    form.show();
    QApplication::setActiveWindow(&form);
    // Without an active window QApplication::focusWidget() stays null, so the wait must end before
    // the first key or text is sent.
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

// Types text into whatever has the focus, as an input method commits it
// (QTest::keyClicks cannot type Chinese).
void typeText(const QString &text)
{
    // The target is the focus widget, not an editor named by the test. Text sent after a Tab
    // therefore also shows which cell the focus went to.
    QWidget *w = QApplication::focusWidget();
    QVERIFY(w);
    QInputMethodEvent commit;
    // A commit without preedit text counts as finished input: a line edit inserts it at once, in
    // place of any selected text.
    commit.setCommitString(text);
    QApplication::sendEvent(w, &commit);
}

// Sends one key to the focus widget and then drains the event queue, so that the next call already
// meets the editor that the key opened or the value that it stored.
void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget *w = QApplication::focusWidget();
    QVERIFY(w);
    QTest::keyClick(w, k, mods);
    // An item editor commits and closes in a queued call.
    QCoreApplication::processEvents();
}

// Double-clicks a cell where the clerk sees it: the frozen columns on the
// overlay, the others on the grid, scrolled into view.
void doubleClickCell(TChillForm &form, int row, int column)
{
    // The cast has no run-time check. It relies on the form building its postings grid as a
    // FrozenColumnsView.
    auto *grid = static_cast<FrozenColumnsView *>(form.postingsGrid());
    const QModelIndex index = form.postingsModel()->index(row, column);
    // The view has to be chosen before the point is worked out, since visualRect answers in the
    // coordinates of that view's own viewport. With two frozen columns, 0 and 1 would go to the
    // overlay and 2 to the grid.
    QTableView *view = column < grid->frozenColumns() ? grid->frozenView() : grid;
    // Scrolling moves the cell inside the viewport, so it must come before visualRect.
    grid->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    // The plain click comes first, as from a real mouse. An item view takes a double click on an
    // index that was not pressed before as a mere press and opens no editor.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    // An editor is a child of the viewport it was opened in, so the ancestor test also catches one
    // that opened in the other of the two views.
    QWidget *editor = QApplication::focusWidget();
    QVERIFY2(editor && view->viewport()->isAncestorOf(editor), "no editor opened where the cell shows");
}

// A modal box over the form for a moment, as the warning of the desktop
// takes the focus from the entry it refuses.
void stealFocusLikeABox(QWidget &form)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("訊息"), QStringLiteral("…"), QMessageBox::Ok, &form);
    QTimer poll;
    int waited = 0;
    QObject::connect(&poll, &QTimer::timeout, &box, [&] {
        // Closed once it holds the focus (or after a second).
        if ((QApplication::focusWidget() && box.isAncestorOf(QApplication::focusWidget())) || ++waited > 100)
            box.accept();
    });
    poll.start(10);
    box.exec();
    QVERIFY(waited <= 100);
    // The window manager gives the form back its activation.
    QApplication::setActiveWindow(&form);
}

// A parcel priced by weight, range 0, of the given weight.
Dataset &parcelByWeight(Fixture &f, double weight)
{
    Dataset &p = f.dm->cdsPostalStory;
    p.append();
    p.setValue(QStringLiteral("客戶名稱"), QStringLiteral("甲"));
    p.setValue(QStringLiteral("資費計算方式"), 1);
    p.setValue(QStringLiteral("運送範圍"), 0);
    p.setValue(QStringLiteral("重量"), weight);
    p.post();
    return p;
}

// Reads the dataset, not what the grid paints. Row numbers count from 0 and are used for the grid
// and the dataset alike, so row 1 is the second posting in both.
QString cell(Fixture &f, int row, const QString &field)
{
    return f.dm->cdsPostalStory.valueAt(row, field).toString();
}

} // namespace

class TestGridEditing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before every test function and every data row, and a skip here keeps
    // that function or row from running.
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    // Follows Tab, Shift+Tab and Tab on the last editable column. After each, the neighbouring
    // rows are checked as well, because a move that wrapped to another row would put the typed
    // text there.
    void tabMovesAlongTheRowOnly()
    {
        Fixture f(0);
        for (const char *name : {"甲", "乙", "丙"})
            f.addPosting(QString::fromUtf8(name));
        TChillForm form(*f.dm);
        showAt1366(form);
        // Qt prints a closeEditor warning when a view is asked to close an editor that belongs to
        // another view. Grid and overlay are two views that share the cells, so this turns such a
        // mix-up into a failure.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("closeEditor")));

        // Row 2's name, on the frozen column; Tab; "ZZ"; Enter.
        doubleClickCell(form, 1, ColName);
        // The cell held 乙 and ends as 乙二, not 乙乙二: the editor opens with the old text selected,
        // and the commit replaces it.
        typeText(QStringLiteral("乙二"));
        key(Qt::Key_Tab);
        typeText(QStringLiteral("ZZ"));
        key(Qt::Key_Return);
        QCOMPARE(cell(f, 1, QStringLiteral("客戶名稱")), QStringLiteral("乙二"));
        QCOMPARE(cell(f, 1, QStringLiteral("客戶編號")), QStringLiteral("ZZ")); // the next editable column of row 2
        QCOMPARE(cell(f, 2, QStringLiteral("客戶名稱")), QStringLiteral("丙"));
        QVERIFY(cell(f, 2, QStringLiteral("客戶編號")).isEmpty());
        // Asks the database too, since the dataset alone could hold a value that was never posted.
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 客戶編號 from 交寄郵件歷史檔 where 客戶名稱 = '乙二'")).toString(),
                 QStringLiteral("ZZ"));

        // Shift+Tab from 客戶編號 goes back to the name of the same row.
        doubleClickCell(form, 0, ColCustomerNo);
        // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        typeText(QStringLiteral("甲一"));
        key(Qt::Key_Return);
        QCOMPARE(cell(f, 0, QStringLiteral("客戶名稱")), QStringLiteral("甲一"));
        QCOMPARE(cell(f, 1, QStringLiteral("客戶名稱")), QStringLiteral("乙二"));

        // Tab off the last editable column leaves the row alone and stays there.
        doubleClickCell(form, 2, ColArrival);
        key(Qt::Key_Tab);
        // Tab had no further column to go to, so the current row is still row 2. A wrap would have
        // moved it.
        QCOMPARE(form.postingsGrid()->currentIndex().row(), 2);
        // The X goes to whatever has the focus after the Tab and Escape drops it again. The loop
        // then proves that it reached no name cell.
        typeText(QStringLiteral("X"));
        key(Qt::Key_Escape);
        for (int r = 0; r < 3; ++r)
            QVERIFY(cell(f, r, QStringLiteral("客戶名稱")) != QStringLiteral("X"));
        form.close();
    }

    void typingOnAFrozenCellEditsWhereItShows()
    {
        Fixture f(0);
        f.addPosting(QStringLiteral("甲"));
        f.addPosting(QStringLiteral("乙"));
        TChillForm form(*f.dm);
        showAt1366(form);
        auto *grid = static_cast<FrozenColumnsView *>(form.postingsGrid());
        // Scrolled sideways, a key on the name cell opens its editor on the overlay.
        grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
        grid->setFocus();
        // The name column is current while the grid is scrolled fully to the right, so its place
        // in the grid itself is not where the clerk sees the name.
        grid->setCurrentIndex(form.postingsModel()->index(1, ColName));
        key(Qt::Key_B);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit *>(editor));
        // The parent tells which view opened the editor, and the visible region, empty for a
        // widget that is fully clipped, tells that it can be seen there.
        QCOMPARE(editor->parentWidget(), grid->frozenView()->viewport());
        QVERIFY(!editor->visibleRegion().isEmpty());
        key(Qt::Key_Return);
        // Key_B without Shift types a small b, and it replaces 乙 instead of being added to it.
        QCOMPARE(cell(f, 1, QStringLiteral("客戶名稱")), QStringLiteral("b"));
        QCOMPARE(cell(f, 0, QStringLiteral("客戶名稱")), QStringLiteral("甲"));
        form.close();
    }

    // Each row types one value into one column of a posting that starts with weight 3 and fee 55.
    // Refused weights therefore expect 3 and 55 again, while refused amounts expect 0, as the
    // posting never had one.
    void gridEntriesArePricedAndLimited_data()
    {
        QTest::addColumn<int>("klass");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");     // what the entry stores
        QTest::addColumn<double>("stored");     // its value afterwards
        QTest::addColumn<QString>("feeField");
        QTest::addColumn<double>("fee");        // -1: the tariff of the stored value
        QTest::addColumn<QString>("warning");   // empty: accepted without a word
        QTest::newRow("parcel 6 kg") << 0 << int(ColWeight) << "6" << "重量" << 6.0 << "資費" << -1.0 << "";
        QTest::newRow("parcel 25 kg refused") << 0 << int(ColWeight) << "25" << "重量" << 3.0 << "資費" << 55.0
                                              << "重量不能超過 20公斤!";
        QTest::newRow("express 25 kg refused") << 1 << int(ColWeight) << "25" << "重量" << 3.0 << "資費" << 55.0
                                               << "重量不能超過20公斤!";
        // The typed comma is a thousands separator: 1,500 must be stored as 1500, not as 1.5 or 1.
        QTest::newRow("letter 1500 g") << 3 << int(ColWeight) << "1,500" << "重量" << 1500.0 << "資費" << 180.0 << "";
        QTest::newRow("packet 1200 g refused") << 4 << int(ColWeight) << "1200" << "重量" << 3.0 << "資費" << 55.0
                                               << "重量不能超過1公斤，請重新輸入!";
        QTest::newRow("declared value") << 1 << int(ColDeclared) << "1001" << "報值金額" << 1001.0 << "報值費" << 8.0 << "";
        QTest::newRow("declared value refused") << 1 << int(ColDeclared) << "60000" << "報值金額" << 0.0 << "報值費" << 0.0
                                                << "報值金額不能超過50,000元!";
        QTest::newRow("amount to collect") << 2 << int(ColCodShown) << "1500" << "代收貨價" << 1500.0 << "代收服務費" << 30.0 << "";
        QTest::newRow("amount to collect refused") << 2 << int(ColCodShown) << "50000" << "代收貨價" << 0.0 << "代收服務費"
                                                   << 0.0 << "代收金額不能超過 50,000!";
    }
    void gridEntriesArePricedAndLimited()
    {
        QFETCH(int, klass);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(double, stored);
        QFETCH(QString, feeField);
        QFETCH(double, fee);
        QFETCH(QString, warning);
        Fixture f(klass);
        Dataset &p = f.dm->cdsPostalStory;
        p.append();
        p.setValue(QStringLiteral("客戶名稱"), QStringLiteral("甲"));
        p.setValue(QStringLiteral("資費計算方式"), klass == 4 ? 0 : 1);
        p.setValue(QStringLiteral("運送範圍"), 0);
        p.setValue(QStringLiteral("郵件種類小"), klass == 2 ? 3 : 0);
        // Weight and fee are posted before the form opens, so that a refused entry has stored
        // values to fall back to.
        p.setValue(QStringLiteral("重量"), 3);
        p.setValue(QStringLiteral("資費"), 55);
        p.post();
        TChillForm form(*f.dm);
        showAt1366(form);
        // The amount columns are reached through the Fees tab. The check below makes sure that the
        // column is really shown before it is clicked.
        if (column == ColDeclared || column == ColCodShown)
            form.columnTabs()->setCurrentIndex(int(ColumnTab::Fees));
        QVERIFY(!form.postingsGrid()->isColumnHidden(column));

        doubleClickCell(form, 0, column);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(editor->alignment() & Qt::AlignRight, Qt::AlignRight);
        editor->selectAll();
        typeText(typed);
        key(Qt::Key_Return);

        QCOMPARE(p.number(field), stored);
        // A fee of -1 asks the tariff for the stored weight: "parcel 6 kg" expects lookUpTariff
        // for class 0 and weight 6. Other rows bring their fee as a number.
        const double expected = fee >= 0 ? fee : double(lookUpTariff(f.dm->db(), klass, ParcelByWeight, 0, stored));
        // A tariff lookup that found nothing could equal a posting that was never priced, so zero
        // passes only where the row itself expects 0.
        QVERIFY(expected > 0 || fee == 0);
        QCOMPARE(p.number(feeField), expected);
        QVERIFY(!p.hasPendingChanges());
        if (warning.isEmpty()) {
            QVERIFY(f.prompt.shown.empty());
        } else {
            QCOMPARE(f.prompt.messages(), QStringList{warning});
            QCOMPARE(f.prompt.shown.back().icon, Icon::Warning);
            QCOMPARE(f.prompt.shown.back().caption, QStringLiteral("訊息"));
        }
        // The grid shows what the posting kept.
        const QString shown = form.postingsModel()->index(0, column).data().toString();
        // The C locale is given the number without its separators, so a cell showing 1,500
        // compares as 1500.
        QCOMPARE(QLocale::c().toDouble(QString(shown).remove(u',')), stored);
        form.close();
    }

    // A value refused in a cell keeps the cell's editor open (Return and
    // Tab alike) with the value the posting kept, so the value meant is
    // typed straight over it.
    void aRefusedCellKeepsItsEditor_data()
    {
        QTest::addColumn<int>("confirmKey");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Tab") << int(Qt::Key_Tab);
    }
    void aRefusedCellKeepsItsEditor()
    {
        QFETCH(int, confirmKey);
        Fixture f(0);
        Dataset &p = parcelByWeight(f, 0);
        TChillForm form(*f.dm);
        showAt1366(form);
        form.fees().beforeRefusalShown = [&, inner = form.fees().beforeRefusalShown] {
            inner();
            stealFocusLikeABox(form);
        };
        doubleClickCell(form, 0, ColWeight);
        const QPointer<QLineEdit> editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        typeText(QStringLiteral("20"));
        key(Qt::Key(confirmKey));
        QCOMPARE(f.prompt.messages(), QStringList{QStringLiteral("重量不能超過 20公斤!")});
        QCOMPARE(p.number(QStringLiteral("重量")), 0.0);
        // Still on the refused cell, its editor open with the kept weight selected.
        QTRY_VERIFY(editor && QApplication::focusWidget() == editor.data());
        QCOMPARE(form.postingsGrid()->currentIndex().column(), int(ColWeight));
        QCOMPARE(editor->text(), QStringLiteral("0"));
        QCOMPARE(editor->selectedText(), QStringLiteral("0"));
        typeText(QStringLiteral("19.9"));
        key(Qt::Key_Return);
        QCOMPARE(p.number(QStringLiteral("重量")), 19.9);
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 重量 from 交寄郵件歷史檔")).toDouble(), 19.9);
        QCOMPARE(p.number(QStringLiteral("資費")), double(lookUpTariff(f.dm->db(), 0, ParcelByWeight, 0, 19.9)));
        QCOMPARE(f.prompt.shown.size(), size_t(1));
        form.close();
    }

    void aRefusedWeightIsTakenBack_data()
    {
        QTest::addColumn<QString>("edit"); // a panel's weight edit, or empty for the command bar
        QTest::newRow("parcel panel") << "DBEdit包裹重量";
        QTest::newRow("command bar") << "";
    }
    void aRefusedWeightIsTakenBack()
    {
        QFETCH(QString, edit);
        Fixture f(0);
        Dataset &p = parcelByWeight(f, 2);
        TChillForm form(*f.dm);
        showAt1366(form);
        QLineEdit *weight = form.commandBarWeight();
        if (!edit.isEmpty()) {
            form.pages()->setCurrentIndex(int(Page::Edit));
            weight = qobject_cast<QLineEdit *>(form.editPanels()->control(edit));
        }
        QVERIFY(weight && weight->isVisible());
        weight->setFocus();
        QCoreApplication::processEvents();
        weight->selectAll();

        // What the clerk sees while the warning is up: the kept weight. The
        // box takes the focus as the real one does.
        QString shownBehindTheBox;
        form.fees().beforeRefusalShown = [&, inner = form.fees().beforeRefusalShown] {
            inner();
            shownBehindTheBox = weight->text();
            stealFocusLikeABox(form);
        };
        // Keys store nothing: 21 kg is not 2, then 21.
        QTest::keyClick(weight, Qt::Key_2);
        QTest::keyClick(weight, Qt::Key_1);
        QCOMPARE(weight->text(), QStringLiteral("21"));
        QCOMPARE(p.number(QStringLiteral("重量")), 2.0);
        QVERIFY(f.prompt.shown.empty());
        key(Qt::Key_Return);
        QCOMPARE(f.prompt.messages(), QStringList{QStringLiteral("重量不能超過 20公斤!")});
        QCOMPARE(f.prompt.shown.back().icon, Icon::Warning);
        QCOMPARE(shownBehindTheBox, QStringLiteral("2"));
        QCOMPARE(p.number(QStringLiteral("重量")), 2.0);
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 重量 from 交寄郵件歷史檔")).toDouble(), 2.0);
        // The focus is back on the refused entry with the kept value
        // selected: the value meant replaces it.
        QTRY_VERIFY(weight->hasFocus());
        QCOMPARE(weight->text(), QStringLiteral("2"));
        QCOMPARE(weight->selectedText(), QStringLiteral("2"));
        typeText(QStringLiteral("19.9"));
        key(Qt::Key_Return);
        QCOMPARE(p.number(QStringLiteral("重量")), 19.9);
        QCOMPARE(p.number(QStringLiteral("資費")), double(lookUpTariff(f.dm->db(), 0, ParcelByWeight, 0, 19.9)));
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 重量 from 交寄郵件歷史檔")).toDouble(), 19.9);
        QCOMPARE(f.prompt.shown.size(), size_t(1));
        QCOMPARE(weight->text(), QStringLiteral("19.9"));
        form.close();
    }

    // An address typed into the grid gets its code again; one the lookup
    // places only in its district is flagged in colour and on the status bar.
    void aTypedAddressGetsItsCode()
    {
        Fixture f(0);
        Dataset &p = f.dm->cdsPostalStory;
        for (const char *name : {"甲", "乙"}) {
            p.append();
            p.setValue(QStringLiteral("客戶名稱"), QString::fromUtf8(name));
            p.setValue(QStringLiteral("地址"), QStringLiteral("高雄市鳳山區光復路二段132號"));
            p.setValue(QStringLiteral("郵遞區號"), QStringLiteral("806611"));
            p.post();
        }
        TChillForm form(*f.dm);
        showAt1366(form);
        form.columnTabs()->setCurrentIndex(int(ColumnTab::Address));
        doubleClickCell(form, 0, ColAddress);
        qobject_cast<QLineEdit *>(QApplication::focusWidget())->selectAll();
        typeText(QStringLiteral("台北市信義區市府路1號"));
        key(Qt::Key_Return);
        QCOMPARE(cell(f, 0, QStringLiteral("郵遞區號")), QStringLiteral("110204"));
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 郵遞區號 from 交寄郵件歷史檔 where 客戶名稱 = '甲'")).toString(),
                 QStringLiteral("110204"));
        QVERIFY(!form.postingsModel()->index(0, ColZip).data(Qt::BackgroundRole).isValid());

        doubleClickCell(form, 1, ColAddress);
        qobject_cast<QLineEdit *>(QApplication::focusWidget())->selectAll();
        typeText(QStringLiteral("台北市信義區"));
        key(Qt::Key_Return);
        QCOMPARE(cell(f, 1, QStringLiteral("郵遞區號")), QStringLiteral("110"));
        QVERIFY(form.postingsModel()->index(1, ColName).data(Qt::BackgroundRole).isValid());
        QCoreApplication::processEvents();
        QVERIFY(form.statusBar()->currentMessage().contains(QStringLiteral("3 碼郵遞區號 110")));
        QVERIFY(form.statusCounts()->text().contains(QStringLiteral("郵遞區號待確認 1 筆")));

        // A full code typed into the cell clears the flag; a wrong one is refused.
        doubleClickCell(form, 1, ColZip);
        qobject_cast<QLineEdit *>(QApplication::focusWidget())->selectAll();
        typeText(QStringLiteral("ZZ"));
        key(Qt::Key_Return);
        QCOMPARE(cell(f, 1, QStringLiteral("郵遞區號")), QStringLiteral("110"));
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("郵遞區號「ZZ」不正確：郵遞區號是 3、5 或 6 碼數字"));
        doubleClickCell(form, 1, ColZip);
        qobject_cast<QLineEdit *>(QApplication::focusWidget())->selectAll();
        typeText(QStringLiteral("110208"));
        key(Qt::Key_Return);
        QCOMPARE(cell(f, 1, QStringLiteral("郵遞區號")), QStringLiteral("110208"));
        QVERIFY(!form.postingsModel()->index(1, ColName).data(Qt::BackgroundRole).isValid());
        form.close();
    }

    // The edit panel's address: written when the clerk leaves it, with its code.
    void aPanelAddressGetsItsCode()
    {
        Fixture f(0);
        Dataset &p = f.dm->cdsPostalStory;
        p.append();
        p.setValue(QStringLiteral("地址"), QStringLiteral("高雄市鳳山區光復路二段132號"));
        p.setValue(QStringLiteral("郵遞區號"), QStringLiteral("806611"));
        p.post();
        TChillForm form(*f.dm);
        showAt1366(form);
        form.pages()->setCurrentIndex(int(Page::Edit));
        auto *address = qobject_cast<QLineEdit *>(form.editPanels()->control(QStringLiteral("包裹地址")));
        auto *zip = qobject_cast<QLineEdit *>(form.editPanels()->control(QStringLiteral("包裹郵遞區號")));
        QVERIFY(address && address->isVisible() && zip);
        address->setFocus();
        QCoreApplication::processEvents();
        address->selectAll();
        typeText(QStringLiteral("台北市信義區市府路1號"));
        QCOMPARE(p.text(QStringLiteral("郵遞區號")), QStringLiteral("806611")); // nothing while typing
        key(Qt::Key_Tab);
        QCOMPARE(zip->text(), QStringLiteral("110204"));
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 地址 || '/' || 郵遞區號 from 交寄郵件歷史檔")).toString(),
                 QStringLiteral("台北市信義區市府路1號/110204"));
        form.close();
    }
};
VELDRIN_TEST(TestGridEditing)

#include "test_grid_editing.moc"
