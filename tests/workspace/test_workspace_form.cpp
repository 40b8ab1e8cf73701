#include "support/test_main.h"
#include "workspace_fixture.h"

#include "gui/workspace/edit_panels.h"
#include "gui/workspace/posting_workspace_form.h"
#include "gui/workspace/postings_grid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace veldrin;
using namespace veldrin::gui;
using namespace veldrin::workspace;
using wstest::Fixture;

namespace {
QString header(TChillForm &form, int column)
{
    return form.postingsModel()->headerData(column, Qt::Horizontal).toString();
}

QAbstractButton *radio(TChillForm &form, const QString &group, int id)
{
    auto *box = form.editPanels()->findChild<QGroupBox *>(group);
    if (!box)
        return nullptr;
    auto *buttons = box->findChild<QButtonGroup *>();
    return buttons ? buttons->button(id) : nullptr;
}
} // namespace

class TestWorkspaceForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    // Esc ends a cell's edit; pressed again it does not close the workspace.
    void escapeDoesNotCloseTheDay()
    {
        Fixture f(0);
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"));
        TChillForm form(*f.dm);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.commands().addSelected({f.dm->cdsCustomer.bookmark()});
        QTableView *grid = form.postingsGrid();
        grid->setFocus();
        grid->setCurrentIndex(form.postingsModel()->index(0, ColWeight));
        grid->edit(grid->currentIndex());
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor && editor != grid);
        QTest::keyClick(editor, Qt::Key_Escape);
        QTest::keyClick(grid, Qt::Key_Escape);
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(form.isVisible());
        QCOMPARE(form.postingsModel()->rowCount(), 1);
        form.close(); // the close button still closes it
        QVERIFY(!form.isVisible());
    }

    void domesticClass()
    {
        Fixture f(0);
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"));
        TChillForm form(*f.dm);
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("掛號包裹"));
        QCOMPARE(form.classBox()->currentText(), QStringLiteral("掛號包裹"));
        QVERIFY(!form.classBox()->isEditable());
        QTableView *grid = form.postingsGrid();
        QVERIFY(grid->isColumnHidden(ColRec));
        QVERIFY(grid->isColumnHidden(ColCountry));
        QVERIFY(!grid->isColumnHidden(ColDeclared));
        QCOMPARE(header(form, ColWeight), QStringLiteral("重量(公斤)"));
        QCOMPARE(form.postingsModel()->rowCount(), 0);

        // The first posting brings the print check box.
        form.commands().addSelected({f.dm->cdsCustomer.bookmark()});
        QCOMPARE(form.postingsModel()->rowCount(), 1);
        const QModelIndex print = form.postingsModel()->index(0, ColPrint);
        QVERIFY(form.postingsModel()->flags(print) & Qt::ItemIsUserCheckable);
        QCOMPARE(form.postingsModel()->data(print, Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(form.postingsModel()->data(form.postingsModel()->index(0, ColClass)).toString(), QStringLiteral("掛號包裹"));

        form.columnTabs()->setCurrentIndex(1);
        for (int c = 0; c < GridColumnCount; ++c)
            QCOMPARE(grid->isColumnHidden(c), !(c == ColName || c == ColZip || c == ColAddress));
        form.columnTabs()->setCurrentIndex(0);
        QVERIFY(!grid->isColumnHidden(ColFee));

        form.pages()->setCurrentIndex(int(Page::Edit));
        QCOMPARE(form.editPanels()->currentPanel(), EditPanel::Parcel);
        QVERIFY(form.editPanels()->control(QStringLiteral("Panel包裹"))->isVisible());
        QVERIFY(!form.findChild<QWidget *>(QStringLiteral("crossStraitNewForm"))->isVisible());
        form.close();

        // Opened again for the class the main menu chose: that class shows.
        f.setClass(9);
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("兩岸速遞"));
        QCOMPARE(form.classBox()->currentText(), QStringLiteral("兩岸速遞"));
        QCOMPARE(form.pages()->currentIndex(), int(Page::Today));
        QVERIFY(form.findChild<QWidget *>(QStringLiteral("crossStraitNewForm"))->isVisible());
        form.close();
    }

    void internationalClass()
    {
        Fixture f(7);
        TChillForm form(*f.dm);
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("國際包裹"));
        QTableView *grid = form.postingsGrid();
        QVERIFY(!grid->isColumnHidden(ColCountry));
        QVERIFY(!grid->isColumnHidden(ColInsured));
        QVERIFY(grid->isColumnHidden(ColDeclared));
        QCOMPARE(header(form, ColCountry), QStringLiteral("寄達地國名"));
        form.columnTabs()->setCurrentIndex(1);
        QCOMPARE(header(form, ColCountry), QStringLiteral("商品原寄國"));
        form.columnTabs()->setCurrentIndex(0);
        QCOMPARE(header(form, ColCountry), QStringLiteral("寄達地國名"));
        form.pages()->setCurrentIndex(int(Page::Edit));
        QCOMPARE(form.editPanels()->currentPanel(), EditPanel::International);
        QVERIFY(form.editPanels()->control(QStringLiteral("transportKind"))->isVisible());
        QVERIFY(form.editPanels()->control(QStringLiteral("country"))->isVisible());

        // Another class from the box: 兩岸小包 shows neither country nor insured value.
        form.pages()->setCurrentIndex(0);
        const int i = form.classBox()->findText(QStringLiteral("兩岸小包"));
        QVERIFY(i >= 0);
        form.classBox()->setCurrentIndex(i);
        Q_EMIT form.classBox()->activated(i);
        QCOMPARE(f.dm->MailClassIndex, 10);
        QCOMPARE(form.windowTitle(), QStringLiteral("兩岸小包"));
        QVERIFY(grid->isColumnHidden(ColCountry));
        QVERIFY(grid->isColumnHidden(ColInsured));
        form.close();
    }

    // 代收貨款郵件 lists letters in grams and parcels in kilograms: each
    // weight cell carries its unit, the box above names the current row's.
    void codWeightsShowTheirUnit()
    {
        Fixture f(2);
        f.addPosting(QStringLiteral("信件"));
        f.addPosting(QStringLiteral("包裹"));
        Dataset &p = f.dm->cdsPostalStory;
        const std::pair<int, double> rows[] = {{0, 150}, {3, 1.5}};
        for (int i = 0; i < 2; ++i) {
            p.moveTo(i);
            p.edit();
            p.setValue(QStringLiteral("郵件種類小"), rows[i].first);
            p.setValue(QStringLiteral("重量"), rows[i].second);
            p.post();
        }
        TChillForm form(*f.dm);
        form.show();
        QCOMPARE(header(form, ColWeight), QStringLiteral("重量"));
        const QAbstractItemModel *m = form.postingsModel();
        QCOMPARE(m->index(0, ColWeight).data().toString(), QStringLiteral("150 公克"));
        QCOMPARE(m->index(1, ColWeight).data().toString(), QStringLiteral("1.5 公斤"));
        QCOMPARE(m->index(1, ColWeight).data(Qt::EditRole).toDouble(), 1.5); // typed as a number
        auto *box = form.findChild<QLineEdit *>(QStringLiteral("letterWeight"));
        QLabel *unit = nullptr;
        for (QLabel *l : form.findChildren<QLabel *>())
            if (l->buddy() == box)
                unit = l;
        QVERIFY(unit);
        p.moveTo(0);
        QCOMPARE(unit->text(), QStringLiteral("重量(公克)："));
        p.moveTo(1);
        QCOMPARE(unit->text(), QStringLiteral("重量(公斤)："));

        // Typed over as the number alone.
        QTableView *grid = form.postingsGrid();
        const QModelIndex letter = m->index(0, ColWeight);
        grid->setCurrentIndex(letter);
        grid->edit(letter);
        auto *editor = grid->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("150"));
        editor->setText(QStringLiteral("200"));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        QCOMPARE(p.valueAt(0, QStringLiteral("重量")).toDouble(), 200.0);
        QCOMPARE(m->index(0, ColWeight).data().toString(), QStringLiteral("200 公克"));
        form.close();
    }

    // 新增明細 puts the cursor in the new row's name: what the clerk types
    // goes there. A text column takes at most its 20 characters while it
    // is typed, and the note under the grid says so.
    void contentsRowsTakeTheTyping()
    {
        Fixture f(8);
        f.addPosting(QStringLiteral("王小明"));
        TChillForm form(*f.dm);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.pages()->setCurrentIndex(int(Page::Edit));
        QApplication::processEvents();
        QAbstractButton *add = nullptr;
        for (QAbstractButton *b : form.editPanels()->findChildren<QAbstractButton *>())
            if (b->text() == QStringLiteral("新增明細"))
                add = b;
        QVERIFY(add);
        auto *note = qobject_cast<QLabel *>(form.editPanels()->control(QStringLiteral("Label內裝物品字數")));
        QVERIFY(note && note->isVisible());
        const QString usual = note->text();
        QCOMPARE(usual, QStringLiteral("名稱、原產國、稅則號數各最多 20 個字。"));

        QTest::mouseClick(add, Qt::LeftButton);
        Dataset &rows = f.dm->cdsContent;
        QCOMPARE(rows.recordCount(), 1);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY2(editor, QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
        QTest::keyClicks(editor, QStringLiteral("Tea cups"));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents(); // the editor commits and closes queued
        QCOMPARE(rows.text(QStringLiteral("名稱")), QStringLiteral("Tea cups"));

        // A second row, a name longer than the field: the 21st character is refused and said.
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(rows.recordCount(), 2);
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("Handmade ceramic tea cup set glazed"));
        QCOMPARE(editor->text(), QStringLiteral("Handmade ceramic tea"));
        QCOMPARE(note->text(), QStringLiteral("「名稱」最多 20 個字，已達上限：再打的字不會存入。"));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        QCOMPARE(rows.text(QStringLiteral("名稱")), QStringLiteral("Handmade ceramic tea"));
        QCOMPARE(note->text(), usual);
        form.close();
    }

    void postalCodePagesUseTheLookup()
    {
        Fixture f(0);
        Dataset &p = f.dm->cdsPostalStory;
        p.append();
        p.setValue(QStringLiteral("地址"), QStringLiteral("台北市中正區重慶南路一段122號"));
        p.post();
        TChillForm form(*f.dm);
        form.show();
        QVERIFY(form.postalCodes().available());
        QCOMPARE(form.postalCodes().lookUpAll(), 1);
        QVERIFY(p.text(QStringLiteral("郵遞區號")).startsWith(QStringLiteral("100")));
        QCOMPARE(p.text(QStringLiteral("郵遞區號")).size(), 6);
        form.close();
    }

    // 郵遞區號查詢: a house that no row holds keeps its three digits and the
    // road's nearest rows are listed under a note; a full code lists its own.
    void typedAddressWithoutARowShowsTheNearestRows()
    {
        Fixture f(0);
        TChillForm form(*f.dm);
        form.show();
        auto *address = form.findChild<QLineEdit *>(QStringLiteral("zipQueryAddress"));
        auto *zip = form.findChild<QLineEdit *>(QStringLiteral("zipQueryCode"));
        auto *button = form.findChild<QAbstractButton *>(QStringLiteral("zipQueryButton"));
        auto *note = form.findChild<QLabel *>(QStringLiteral("zipQueryNearestNote"));
        auto *rows = form.findChild<QTableView *>(QStringLiteral("zipQueryScopeGrid"));
        QVERIFY(address && zip && button && note && rows);
        address->setText(QStringLiteral("新北市板橋區中山路一段161號之1"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(zip->text(), QStringLiteral("220"));
        QVERIFY(!note->isHidden());
        QVERIFY(note->text().contains(QStringLiteral("最接近")));
        const int n = rows->model()->rowCount();
        QVERIFY(n >= 2 && n <= 6);
        QStringList scopes;
        for (int r = 0; r < n; ++r)
            scopes << rows->model()->index(r, 4).data().toString().simplified();
        QVERIFY2(scopes.contains(QStringLiteral("161號")), qPrintable(scopes.join(u'|')));

        address->setText(QStringLiteral("新北市板橋區中山路一段161號"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(zip->text(), QStringLiteral("220242"));
        QVERIFY(note->isHidden());
        for (int r = 0; r < rows->model()->rowCount(); ++r)
            QCOMPARE(rows->model()->index(r, 0).data().toString(), QStringLiteral("220242"));
        form.close();
    }

    // Digits of either keyboard part type alike; the weight is priced when
    // confirmed by Return or by the keypad's Enter, never on each key.
    void typingOnEitherKeyboardPartIsPricedWhenConfirmed()
    {
        Fixture f(3);
        f.addPosting(QStringLiteral("甲"));
        TChillForm form(*f.dm);
        form.show();
        QLineEdit *weight = form.commandBarWeight();
        weight->setFocus();
        weight->selectAll();
        const double before = f.dm->cdsPostalStory.number(QStringLiteral("資費"));
        QTest::keyClick(weight, Qt::Key_5); // main keyboard row
        QTest::keyClick(weight, Qt::Key_0, Qt::KeypadModifier);
        QTest::keyClick(weight, Qt::Key_0, Qt::KeypadModifier);
        QCOMPARE(weight->text(), QStringLiteral("500"));
        QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("資費")), before);
        QTest::keyClick(weight, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("重量")), 500.0);
        QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("資費")), 92.0);
        QTest::keyClick(weight, Qt::Key_End);
        QTest::keyClick(weight, Qt::Key_Backspace);
        QTest::keyClick(weight, Qt::Key_Return);
        QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("資費")), 36.0);
        QCOMPARE(f.prompt.shown.size(), size_t(0));
        // No number: refused when confirmed, the stored weight shown again.
        QTest::keyClick(weight, Qt::Key_A);
        QTest::keyClick(weight, Qt::Key_Return);
        QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("重量")), 50.0);
        QCOMPARE(f.prompt.messages(), QStringList{QStringLiteral("「50a」不是有效的數字，請重新輸入!")});
        QCOMPARE(weight->text(), QStringLiteral("50"));
        form.close();
    }

    void typingThenMovingKeepsTheTyping()
    {
        Fixture f(0);
        f.addPosting(QStringLiteral("甲"));
        f.addPosting(QStringLiteral("乙"));
        TChillForm form(*f.dm);
        form.show();
        form.postingsGrid()->setCurrentIndex(form.postingsModel()->index(0, ColName));
        form.pages()->setCurrentIndex(int(Page::Edit));
        auto *remark = qobject_cast<QLineEdit *>(form.editPanels()->control(QStringLiteral("包裹備註")));
        QVERIFY(remark);
        remark->setFocus();
        QTest::keyClicks(remark, QStringLiteral("PO-17"));
        f.dm->cdsPostalStory.next(); // the navigator, which takes no focus
        QCOMPARE(f.dm->cdsPostalStory.valueAt(0, QStringLiteral("備註")).toString(), QStringLiteral("PO-17"));
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 備註 from 交寄郵件歷史檔 where 客戶名稱 = '甲'")).toString(),
                 QStringLiteral("PO-17"));
        QCOMPARE(remark->text(), QString());
        form.close();
    }

    void rangeClickRepricesMovingDoesNot()
    {
        Fixture f(0);
        Dataset &p = f.dm->cdsPostalStory;
        for (int range : {0, 2}) {
            p.append();
            p.setValue(QStringLiteral("資費計算方式"), 1);
            p.setValue(QStringLiteral("運送範圍"), range);
            p.setValue(QStringLiteral("重量"), 3);
            p.setValue(QStringLiteral("資費"), 1);
            p.post();
        }
        TChillForm form(*f.dm);
        form.show();
        form.pages()->setCurrentIndex(int(Page::Edit));
        QTableView *grid = form.postingsGrid();
        grid->setCurrentIndex(form.postingsModel()->index(0, ColName));
        grid->setCurrentIndex(form.postingsModel()->index(1, ColName));
        QAbstractButton *range2 = radio(form, QStringLiteral("DBRadioGroup包裹運送範圍"), 2);
        QVERIFY(range2);
        QVERIFY(range2->isChecked()); // shows the row's range
        QCOMPARE(p.valueAt(0, QStringLiteral("資費")).toDouble(), 1.0);
        QCOMPARE(p.valueAt(1, QStringLiteral("資費")).toDouble(), 1.0);
        grid->setCurrentIndex(form.postingsModel()->index(0, ColName));
        QAbstractButton *range1 = radio(form, QStringLiteral("DBRadioGroup包裹運送範圍"), 1);
        range1->click();
        QCOMPARE(p.valueAt(0, QStringLiteral("資費")).toDouble(), 80.0);
        QCOMPARE(p.valueAt(1, QStringLiteral("資費")).toDouble(), 1.0);
        form.close();
    }
};
VELDRIN_TEST(TestWorkspaceForm)

#include "test_workspace_form.moc"
