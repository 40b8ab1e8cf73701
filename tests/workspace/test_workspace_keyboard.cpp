// The workspace by keyboard alone, as a fast clerk works it: Tab into and
// out of the grids, a key for every command button, the current cell in
// sight, Return on the edit page, one Tab stop per field, and a whole day
// added, priced, numbered and printed without the mouse.
#include "support/test_main.h"
#include "workspace_fixture.h"

#include "gui/workspace/edit_panels.h"
#include "gui/workspace/find_dialog.h"
#include "gui/workspace/posting_workspace_form.h"
#include "gui/workspace/postings_grid.h"
#include "gui/workspace/print_buttons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace veldrin;
using namespace veldrin::gui;
using namespace veldrin::workspace;
using wstest::Fixture;

namespace {

void showActive(TChillForm &form)
{
    form.resize(1366, 728);
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

QWidget *focused()
{
    return QApplication::focusWidget();
}

void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget *w = focused();
    QVERIFY(w);
    QTest::keyClick(w, k, mods);
    QCoreApplication::processEvents();
}

// Types text into whatever has the focus, as an input method commits it.
void typeText(const QString &text)
{
    QWidget *w = focused();
    QVERIFY(w);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(w, &commit);
}

// Presses Tab until `target` has the focus (Ctrl+Tab out of a grid, as a
// clerk passes one); the presses it took, or -1.
int tabTo(QWidget *target, int most = 80)
{
    for (int i = 0; i <= most; ++i) {
        if (target->hasFocus())
            return i;
        QWidget *w = focused();
        if (!w)
            return -1;
        QTest::keyClick(w, Qt::Key_Tab, qobject_cast<GridView *>(w) ? Qt::ControlModifier : Qt::NoModifier);
        QCoreApplication::processEvents();
    }
    return -1;
}

template <class W = QWidget>
W *named(QWidget &form, const char *name)
{
    return form.findChild<W *>(QString::fromUtf8(name));
}

QAbstractButton *groupButton(TChillForm &form, const char *group, int id)
{
    auto *box = form.editPanels()->findChild<QGroupBox *>(QString::fromUtf8(group));
    auto *buttons = box ? box->findChild<QButtonGroup *>() : nullptr;
    return buttons ? buttons->button(id) : nullptr;
}

} // namespace

class TestWorkspaceKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    // Tab on a grid's last cell and Shift+Tab on its first go on to the
    // next and previous control; Ctrl+Tab and Ctrl+Shift+Tab from any cell,
    // also from a cell being edited (its value is kept).
    void tabLeavesTheGrids()
    {
        Fixture f(0);
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"));
        f.addRecipient(QStringLiteral("A0002"), QStringLiteral("陳美玲"));
        f.addPosting(QStringLiteral("甲"));
        f.addPosting(QStringLiteral("乙"));
        TChillForm form(*f.dm);
        showActive(form);

        QTableView *recipients = form.recipientGrid();
        auto *addByNumber = named(form, "ImgBtn編號新增");
        auto *find = named(form, "recipientSearchButton");
        const auto at = [](QTableView *grid, int row, int column) {
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(row, column));
            QCoreApplication::processEvents();
        };
        at(recipients, 0, 0);
        key(Qt::Key_Tab); // inside: the next cell
        QVERIFY(recipients->hasFocus());
        QCOMPARE(recipients->currentIndex().column(), 1);
        at(recipients, 1, 1);
        key(Qt::Key_Tab);
        QCOMPARE(focused(), addByNumber);
        at(recipients, 0, 0);
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused(), find);
        at(recipients, 0, 1);
        key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(focused(), addByNumber);

        QTableView *grid = form.postingsGrid();
        auto *columnViews = form.columnTabs();
        auto *assign = named(form, "Button配號");
        int last = -1;
        for (int c = 0; c < form.postingsModel()->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                last = c;
        at(grid, 1, last);
        key(Qt::Key_Tab);
        QCOMPARE(focused(), columnViews);
        at(grid, 0, ColName);
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused(), assign);
        at(grid, 0, ColCustomerNo);
        key(Qt::Key_Backtab, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(focused(), assign);

        // Out of a cell being edited: the value typed is kept.
        at(grid, 0, ColCustomerNo);
        key(Qt::Key_F2);
        QVERIFY(focused() != grid && grid->isAncestorOf(focused()));
        typeText(QStringLiteral("K77"));
        key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(focused(), columnViews);
        QCOMPARE(f.dm->cdsPostalStory.valueAt(0, QStringLiteral("客戶編號")).toString(), QStringLiteral("K77"));
        form.close();
    }

    // Every command button is a Tab stop, and the row commands, the find,
    // the navigator and the column views have keys of their own.
    void everyButtonByKeyboard()
    {
        Fixture f(0);
        for (const char *name : {"甲", "乙", "丙"})
            f.addPosting(QString::fromUtf8(name));
        TChillForm form(*f.dm);
        showActive(form);
        for (const char *name : {"Button重寄", "BitBtn重抄", "copyOrderOrRemarkButton", "BitBtn修改交寄日期", "findPostingsButton", "Button配號",
                                 "navigator_第一筆", "navigator_上一筆", "navigator_下一筆", "navigator_最後一筆",
                                 "ImgBtn編號新增", "Button單筆列印", "receiptsButton", "postageSummaryButton", "columnTabs"}) {
            QWidget *w = named(form, name);
            QVERIFY2(w && (w->focusPolicy() & Qt::TabFocus), name);
        }
        QTableView *grid = form.postingsGrid();
        grid->setFocus();
        grid->setCurrentIndex(form.postingsModel()->index(0, ColName));
        Dataset &p = f.dm->cdsPostalStory;

        // The navigator: the grid keeps the focus.
        key(Qt::Key_End, Qt::AltModifier);
        QCOMPARE(p.recNo(), 2);
        key(Qt::Key_PageUp, Qt::AltModifier);
        QCOMPARE(p.recNo(), 1);
        key(Qt::Key_Home, Qt::AltModifier);
        QCOMPARE(p.recNo(), 0);
        key(Qt::Key_PageDown, Qt::AltModifier);
        QCOMPARE(p.recNo(), 1);
        QVERIFY(grid->hasFocus());

        // The column views.
        key(Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(form.columnTabs()->currentIndex(), int(ColumnTab::Address));
        key(Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(form.columnTabs()->currentIndex(), int(ColumnTab::Fees));
        key(Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(form.columnTabs()->currentIndex(), int(ColumnTab::All));

        // The row commands ask what they ask on a click (the script cancels).
        const QList<std::pair<const char *, QKeySequence>> commands = {
            {"Button重寄", QKeySequence(Qt::CTRL | Qt::Key_R)},
            {"BitBtn重抄", QKeySequence(Qt::CTRL | Qt::Key_D)},
            {"copyOrderOrRemarkButton", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)},
            {"BitBtn修改交寄日期", QKeySequence(Qt::CTRL | Qt::Key_T)}};
        for (const auto &[name, sequence] : commands) {
            grid->setFocus();
            const size_t before = f.prompt.shown.size();
            named<QToolButton>(form, name)->click();
            const size_t byClick = f.prompt.shown.size() - before;
            QVERIFY2(byClick > 0, name);
            grid->setFocus();
            QTest::keySequence(focused(), sequence);
            QCoreApplication::processEvents();
            QCOMPARE(f.prompt.shown.size() - before, 2 * byClick);
            QVERIFY2(named<QToolButton>(form, name)->toolTip().endsWith(sequence.toString(QKeySequence::NativeText) + u')'), name);
        }
        grid->setFocus();
        key(Qt::Key_F, Qt::ControlModifier);
        auto *findDialog = form.findChild<PostingFindDialog *>();
        QVERIFY(findDialog && findDialog->isVisible());
        findDialog->close();
        form.close();
    }

    // PgDn and PgUp on the edit page: the next and the previous posting;
    // a weight being typed belongs to the posting it was typed for.
    void pageKeysOnTheEditPage()
    {
        Fixture f(0);
        for (const char *name : {"甲", "乙", "丙"})
            f.addPosting(QString::fromUtf8(name));
        Dataset &p = f.dm->cdsPostalStory;
        for (int r = 0; r < 3; ++r) {
            p.moveTo(r);
            p.setValue(QStringLiteral("資費計算方式"), 1);
            p.setValue(QStringLiteral("運送範圍"), 0);
            p.post();
        }
        p.first();
        TChillForm form(*f.dm);
        showActive(form);
        form.pages()->setCurrentIndex(int(Page::Edit));
        auto *weight = qobject_cast<QLineEdit *>(form.editPanels()->control(QStringLiteral("DBEdit包裹重量")));
        auto *name = qobject_cast<QLineEdit *>(form.editPanels()->control(QStringLiteral("包裹客戶名稱")));
        QVERIFY(weight && name);
        weight->setFocus();
        QTRY_VERIFY(weight->hasFocus());
        typeText(QStringLiteral("4"));
        key(Qt::Key_PageDown);
        QCOMPARE(p.recNo(), 1);
        QCOMPARE(p.valueAt(0, QStringLiteral("重量")).toDouble(), 4.0);
        QVERIFY(p.valueAt(0, QStringLiteral("資費")).toDouble() > 0);
        QCOMPARE(name->text(), QStringLiteral("乙"));
        QVERIFY(weight->hasFocus()); // the next posting's weight is typed at once
        key(Qt::Key_PageDown);
        QCOMPARE(p.recNo(), 2);
        key(Qt::Key_PageUp);
        QCOMPARE(p.recNo(), 1);
        // A refused weight stays on its posting.
        weight->selectAll();
        typeText(QStringLiteral("25"));
        key(Qt::Key_PageDown);
        QCOMPARE(p.recNo(), 1);
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("重量不能超過 20公斤!"));
        QTRY_VERIFY(weight->hasFocus());
        form.close();
    }

    // The current cell shows inside the highlighted row: plain colours and
    // a frame, also while the grid has not the focus.
    void currentCellShows()
    {
        Fixture f(0);
        f.addPosting(QStringLiteral("甲"));
        f.addPosting(QStringLiteral("乙"));
        TChillForm form(*f.dm);
        showActive(form);
        QTableView *grid = form.postingsGrid();
        grid->setFocus();
        const QModelIndex current = form.postingsModel()->index(1, ColPieces);
        grid->setCurrentIndex(current);
        grid->selectRow(1);
        grid->setCurrentIndex(current); // selectRow moved it to the first column
        form.commandBarWeight()->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(grid->currentIndex(), current);
        const QImage picture = grid->viewport()->grab().toImage();
        const QRect cell = grid->visualRect(current);
        const QRect other = grid->visualRect(form.postingsModel()->index(1, ColContents));
        QVERIFY(!cell.isEmpty() && !other.isEmpty());
        const QPalette pal = grid->palette();
        const qreal dpr = picture.devicePixelRatio();
        const auto pixel = [&](QPoint at) { return picture.pixelColor(int(at.x() * dpr), int(at.y() * dpr)); };
        // (A row whose postal code needs checking keeps its own colour.)
        const QVariant flag = current.data(Qt::BackgroundRole);
        const QColor plain = flag.isValid() ? flag.value<QBrush>().color() : pal.color(QPalette::Active, QPalette::Base);
        QCOMPARE(pixel(cell.center()).rgb(), plain.rgb());
        QVERIFY(pixel(cell.topLeft() + QPoint(1, cell.height() / 2)) != pal.color(QPalette::Base)); // the frame
        const QColor row = pixel(other.center());
        QVERIFY2(row == pal.color(QPalette::Active, QPalette::Highlight) || row == pal.color(QPalette::Inactive, QPalette::Highlight),
                 qPrintable(row.name()));
        form.close();
    }

    // Return on the edit page confirms the field and goes on, as Tab does;
    // 加入 runs only when it is the button pressed.
    void returnGoesOnAndAddsOnlyWhenAsked()
    {
        Fixture f(0);
        f.addPosting(QStringLiteral("甲"));
        TChillForm form(*f.dm);
        showActive(form);
        form.pages()->setCurrentIndex(int(Page::Edit));
        QWidget *zip = form.editPanels()->control(QStringLiteral("包裹郵遞區號"));
        zip->setFocus();
        QTRY_VERIFY(zip->hasFocus());
        key(Qt::Key_Tab);
        QWidget *afterZip = focused();
        QVERIFY(afterZip && afterZip != zip);
        zip->setFocus();
        typeText(QStringLiteral("10045"));
        key(Qt::Key_Return);
        QCOMPARE(focused(), afterZip);
        QCOMPARE(f.dm->cdsPostalStory.text(QStringLiteral("郵遞區號")), QStringLiteral("10045"));
        key(Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(focused() != afterZip);
        QVERIFY(f.prompt.shown.empty());
        // The add button itself: Return is asking for it.
        QWidget *add = form.editPanels()->control(QStringLiteral("包裹加入產品"));
        add->setFocus();
        key(Qt::Key_Return);
        QTRY_COMPARE(f.prompt.messages(), QStringList{QStringLiteral("請先選擇產品名稱")});
        // Ctrl+Shift+Tab from a field (not a grid's): back to the previous page.
        zip->setFocus();
        key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(form.pages()->currentIndex(), int(Page::Today));
        form.close();
    }

    // The field Return moves on to shows what the confirmed value made of
    // the posting (the service fee of an amount to collect).
    void theNextFieldShowsTheNewValues()
    {
        Fixture f(2);
        f.addPosting(QStringLiteral("甲"));
        TChillForm form(*f.dm);
        showActive(form);
        form.pages()->setCurrentIndex(int(Page::Edit));
        QWidget *amount = form.editPanels()->control(QStringLiteral("DBEdit代收貨價"));
        auto *serviceFee = qobject_cast<QLineEdit *>(form.editPanels()->control(QStringLiteral("代收服務費")));
        QVERIFY(amount && serviceFee);
        amount->setFocus();
        QTRY_VERIFY(amount->hasFocus());
        typeText(QStringLiteral("5000"));
        key(Qt::Key_Return);
        QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("代收服務費")), 80.0);
        QCOMPARE(focused(), serviceFee);
        QCOMPARE(serviceFee->text(), QStringLiteral("80"));
        form.close();
    }

    // One Tab for the date box; one Tab stop per radio group, on its
    // chosen button, the arrow keys choosing within it.
    void oneTabPerField()
    {
        Fixture f(0);
        f.addPosting(QStringLiteral("甲"));
        Dataset &p = f.dm->cdsPostalStory;
        p.setValue(QStringLiteral("資費計算方式"), 1);
        p.setValue(QStringLiteral("運送範圍"), 1);
        p.setValue(QStringLiteral("重量"), 3);
        p.post();
        TChillForm form(*f.dm);
        showActive(form);
        form.dateEdit()->setFocus();
        QTRY_VERIFY(form.dateEdit()->hasFocus());
        key(Qt::Key_Tab);
        QCOMPARE(focused(), named(form, "sortOrderBox"));
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused(), form.dateEdit());

        form.pages()->setCurrentIndex(int(Page::Edit));
        const QList<const char *> groups = {"DBRadioGroup包裹種類", "DBRadioGroup_包裹資費計算方式", "DBRadioGroup包裹運送範圍"};
        const QList<int> chosen = {p.integer(QStringLiteral("郵件種類小")), 1, 1};
        QAbstractButton *first = groupButton(form, groups[0], chosen[0]);
        QVERIFY(first);
        QWidget *before = form.editPanels()->control(QStringLiteral("包裹備註"));
        before->setFocus();
        QTRY_VERIFY(before->hasFocus());
        QVERIFY(tabTo(first) > 0);
        for (int g = 0; g < groups.size(); ++g) {
            QCOMPARE(focused(), groupButton(form, groups[g], chosen[g]));
            key(Qt::Key_Tab);
        }
        QVERIFY(!groupButton(form, groups[2], 0)->group()->buttons().contains(qobject_cast<QAbstractButton *>(focused())));
        // An arrow key chooses within the group and reprices.
        QAbstractButton *range = groupButton(form, groups[2], 1);
        range->setFocus();
        const double fee1 = p.number(QStringLiteral("資費"));
        key(Qt::Key_Down);
        QCOMPARE(p.integer(QStringLiteral("運送範圍")), 2);
        QVERIFY(p.number(QStringLiteral("資費")) != fee1 || fee1 == 0);
        QCOMPARE(focused(), groupButton(form, groups[2], 2));
        form.close();
    }

    // A day in each class group by keyboard alone: recipients added,
    // weights priced, numbers assigned, the day printed.
    void aDayByKeyboard_data()
    {
        QTest::addColumn<int>("klass");
        QTest::addColumn<QString>("weightEdit"); // the edit page's weight, or empty: the grid's
        QTest::newRow("掛號包裹") << 0 << "DBEdit包裹重量";
        QTest::newRow("代收貨款郵件") << 2 << "codWeight";
        QTest::newRow("普掛函件") << 3 << "";
        QTest::newRow("國際包裹") << 7 << "";
    }
    void aDayByKeyboard()
    {
        QFETCH(int, klass);
        QFETCH(QString, weightEdit);
        Fixture f(klass);
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"));
        f.addRecipient(QStringLiteral("A0002"), QStringLiteral("陳美玲"));
        TChillForm form(*f.dm);
        QList<std::pair<int, bool>> printed;
        WorkspacePrintCommands print;
        print.print = [&](int tag, bool preview) { printed.append({tag, preview}); };
        form.setPrintCommands(print);
        showActive(form);
        Dataset &p = f.dm->cdsPostalStory;

        // Add: the recipients' grid, all of them, 單件新增.
        named(form, "recipientSearchText")->setFocus();
        QVERIFY(tabTo(form.recipientGrid()) > 0);
        key(Qt::Key_A, Qt::ControlModifier);
        QVERIFY(tabTo(named(form, "ImgBtn單件新增")) > 0);
        key(Qt::Key_Space);
        QCOMPARE(p.recordCount(), 2);

        // Price: the weight of each posting.
        const bool priced = klass < InternationalParcel;
        if (!weightEdit.isEmpty()) {
            for (int r = 0; r < 2; ++r) {
                p.moveTo(r);
                p.setValue(QStringLiteral("資費計算方式"), 1);
                p.post();
            }
            p.first();
            QTabBar *pageTabs = form.pages()->tabBar();
            QVERIFY(tabTo(pageTabs) > 0);
            key(Qt::Key_Right);
            QCOMPARE(form.pages()->currentIndex(), int(Page::Edit));
            QWidget *weight = form.editPanels()->control(weightEdit);
            QVERIFY(tabTo(weight) > 0);
            for (int r = 0; r < 2; ++r) {
                QCOMPARE(p.recNo(), r);
                typeText(QStringLiteral("3"));
                key(Qt::Key_PageDown);
            }
            QVERIFY(tabTo(pageTabs) > 0);
            key(Qt::Key_Left);
            QCOMPARE(form.pages()->currentIndex(), int(Page::Today));
        } else if (priced) {
            QTableView *grid = form.postingsGrid();
            QVERIFY(tabTo(grid) > 0);
            for (int r = 0; r < 2; ++r) {
                grid->setCurrentIndex(form.postingsModel()->index(r, ColWeight)); // the arrow keys' work
                QTest::keyClicks(grid, QStringLiteral("150")); // typing on a cell edits it
                key(Qt::Key_Return);
            }
        }
        for (int r = 0; r < 2 && priced; ++r)
            QVERIFY2(p.valueAt(r, QStringLiteral("資費")).toDouble() > 0, qPrintable(QString::number(r)));
        QVERIFY(f.prompt.messages().isEmpty() || !priced);

        // Number, then print everything marked.
        if (klass >= InternationalParcel) {
            // Serials typed from the current posting on: the first one.
            QVERIFY(tabTo(form.postingsGrid()) > 0);
            key(Qt::Key_Home, Qt::ControlModifier);
            QCOMPARE(p.recNo(), 0);
            f.prompt.answerText(QStringLiteral("01069029")).answerText(QStringLiteral("2"));
        }
        QVERIFY(tabTo(named(form, "Button配號")) > 0);
        key(Qt::Key_Space);
        for (int r = 0; r < 2; ++r)
            QVERIFY2(!p.valueAt(r, QStringLiteral("郵件編號")).toString().isEmpty(),
                     qPrintable(f.prompt.messages().join(u'|') + QString::number(f.prompt.unscripted)));
        QVERIFY(tabTo(named(form, "Button全部列印")) > 0);
        key(Qt::Key_Space);
        QCOMPARE(printed, (QList<std::pair<int, bool>>{{1, false}}));
        form.close();
    }
};
VELDRIN_TEST(TestWorkspaceKeyboard)

#include "test_workspace_keyboard.moc"
