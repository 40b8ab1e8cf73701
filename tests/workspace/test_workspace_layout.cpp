// The workspace as it looks on a 1366×768 screen (less a title bar and a
// task bar): every control of the header and of every page wholly shown,
// in every class; class names, sums and the status bar.
#include "support/test_main.h"
#include "workspace_fixture.h"

#include "gui/workspace/edit_panels.h"
#include "gui/workspace/posting_workspace_form.h"
#include "gui/workspace/postings_grid.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>

using namespace veldrin;
using namespace veldrin::gui;
using namespace veldrin::workspace;
using wstest::Fixture;

namespace {

// 768 less a title bar and a task bar.
constexpr int kWidth = 1366;
constexpr int kHeight = 688;

void showSmall(TChillForm &form)
{
    form.resize(kWidth, kHeight);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.size(), QSize(kWidth, kHeight));
}

// Shown whole: visible, not cut by a parent or the window's edge, and
// painted (its picture is not one flat colour).
QString cutOrHidden(QWidget *w, QWidget *window)
{
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    QString text;
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        text = b->text();
    else if (auto *l = qobject_cast<QLabel *>(w))
        text = l->text();
    else if (auto *g = qobject_cast<QGroupBox *>(w))
        text = g->title();
    const QString what = name + QStringLiteral(" \"") + text + u'"';
    if (!w->isVisible())
        return what + QStringLiteral(" is hidden");
    if (w->width() <= 0 || w->height() <= 0)
        return what + QStringLiteral(" has no room");
    if (w->visibleRegion().boundingRect() != w->rect())
        return what + QStringLiteral(" is cut");
    // A button narrower than its text clips the text.
    if (auto *b = qobject_cast<QAbstractButton *>(w); b && !b->text().isEmpty() && b->width() < b->sizeHint().width())
        return what + QStringLiteral(" clips its text");
    const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
    if (!window->rect().contains(inWindow))
        return what + QStringLiteral(" lies outside the window");
    const QImage picture = w->grab().toImage();
    const QRgb first = picture.pixel(0, 0);
    bool painted = false;
    for (int y = 0; y < picture.height() && !painted; y += 2)
        for (int x = 0; x < picture.width() && !painted; x += 2)
            painted = picture.pixel(x, y) != first;
    if (!painted)
        return what + QStringLiteral(" shows nothing");
    return {};
}

// The controls a clerk works with inside `area`, as far as they are meant to show.
QList<QWidget *> controlsOf(QWidget *area)
{
    QList<QWidget *> out;
    for (QWidget *w : area->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(area->window()))
            continue;
        // A grid's own parts (headers, corner) are the grid's business.
        bool insideGrid = false;
        for (QWidget *p = w->parentWidget(); p && p != area; p = p->parentWidget())
            insideGrid = insideGrid || qobject_cast<QAbstractItemView *>(p);
        if (insideGrid)
            continue;
        const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
            || qobject_cast<QComboBox *>(w) || qobject_cast<QDateEdit *>(w) || qobject_cast<QGroupBox *>(w)
            || (qobject_cast<QLabel *>(w) && !qobject_cast<QLabel *>(w)->text().isEmpty());
        // Editors inside other controls (a combo box's line edit, a date edit's) count with their owner.
        if (control && !qobject_cast<QComboBox *>(w->parentWidget()) && !qobject_cast<QDateEdit *>(w->parentWidget())
            && !qobject_cast<QTableView *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
            out << w;
    }
    return out;
}

QStringList problems(QWidget *area, QWidget *window)
{
    QStringList out;
    for (QWidget *w : controlsOf(area))
        if (const QString p = cutOrHidden(w, window); !p.isEmpty())
            out << p;
    return out;
}

} // namespace

class TestWorkspaceLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void everyClass_data()
    {
        QTest::addColumn<int>("klass");
        for (int k = 0; k < BuiltInMailClassCount; ++k)
            QTest::newRow(qPrintable(MailClassNames[k].toString())) << k;
    }

    // The header: every control shows whole (the cross-strait switch of
    // 兩岸速遞 used to push the navigator out of sight).
    void headerShowsEveryControl_data() { everyClass_data(); }
    void headerShowsEveryControl()
    {
        QFETCH(int, klass);
        Fixture f(klass);
        TChillForm form(*f.dm);
        showSmall(form);
        QWidget *header = form.findChild<QWidget *>(QStringLiteral("headerPanel"));
        QVERIFY(header);
        const QStringList cut = problems(header, &form);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
        // All ten navigator buttons, none folded away.
        const auto navigator = form.findChild<QWidget *>(QStringLiteral("navigator"))->findChildren<QAbstractButton *>();
        QCOMPARE(navigator.size(), 10);
        for (QAbstractButton *b : navigator)
            QCOMPARE(cutOrHidden(b, &form), QString());
        QCOMPARE(form.findChild<QWidget *>(QStringLiteral("crossStraitNewForm"))->isVisible(), klass == CrossStraitExpress);
        // The class box is labelled 郵件種類.
        bool labelled = false;
        for (QLabel *l : header->findChildren<QLabel *>())
            labelled = labelled || (l->text() == QStringLiteral("郵件種類：") && l->buddy() == form.classBox());
        QVERIFY(labelled);
        form.close();
    }

    // Every page, and on the edit page every class's panel, fits without
    // scrolling and cuts none of its controls.
    void pagesShowEveryControl_data() { everyClass_data(); }
    void pagesShowEveryControl()
    {
        QFETCH(int, klass);
        Fixture f(klass);
        f.addPosting(QStringLiteral("王小明"));
        TChillForm form(*f.dm);
        showSmall(form);
        for (int page = 0; page < form.pages()->count(); ++page) {
            form.pages()->setCurrentIndex(page);
            QApplication::processEvents();
            QWidget *shown = form.pages()->currentWidget();
            const QStringList cut = problems(shown, &form);
            QVERIFY2(cut.isEmpty(), qPrintable(form.pages()->tabText(page) + QStringLiteral(": ") + cut.join(u'\n')));
            // A tool bar short of room folds its last commands behind "»".
            for (QToolBar *bar : shown->findChildren<QToolBar *>()) {
                auto *more = bar->findChild<QWidget *>(QStringLiteral("qt_toolbar_ext_button"));
                QVERIFY2(!more || !more->isVisible(), qPrintable(bar->objectName() + QStringLiteral(" folds commands away")));
            }
        }
        form.pages()->setCurrentIndex(int(Page::Edit));
        QApplication::processEvents();
        auto *scroll = qobject_cast<QScrollArea *>(form.editPanels()->parentWidget()->parentWidget());
        QVERIFY(scroll);
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        if (klass == InternationalParcel) {
            for (const QString &text : {QStringLiteral("新增明細"), QStringLiteral("刪除明細")}) {
                QAbstractButton *b = nullptr;
                for (QAbstractButton *c : form.editPanels()->findChildren<QAbstractButton *>())
                    if (c->text() == text)
                        b = c;
                QVERIFY(b);
                QCOMPARE(cutOrHidden(b, &form), QString());
            }
        }
        form.close();
    }

    // One name per class: the class table's 郵件名稱 on the title, the class
    // box and the grid.
    void oneNamePerClass_data() { everyClass_data(); }
    void oneNamePerClass()
    {
        QFETCH(int, klass);
        Fixture f(klass);
        f.addPosting(QStringLiteral("甲"));
        const QString tableName = f.dm->db()
                                      .scalar(QStringLiteral("select 郵件名稱 from 郵件種類 where 序號 = :k"),
                                              {{QStringLiteral("k"), klass}})
                                      .toString();
        QCOMPARE(tableName, MailClassNames[klass].toString());
        TChillForm form(*f.dm);
        form.show();
        QCOMPARE(form.windowTitle(), tableName);
        QCOMPARE(form.classBox()->currentText(), tableName);
        QCOMPARE(form.postingsModel()->index(0, ColClass).data().toString(), tableName);
        form.close();
    }

    // The contents rows of every international class at 1366×768: all six
    // columns in view, 數量/重量/價值 wide enough for a value as typed.
    void internationalContentsColumns_data()
    {
        QTest::addColumn<int>("klass");
        for (int k = InternationalParcel; k <= InternationalEPacket; ++k)
            QTest::newRow(qPrintable(MailClassNames[k].toString())) << k;
    }
    void internationalContentsColumns()
    {
        QFETCH(int, klass);
        Fixture f(klass);
        f.addPosting(QStringLiteral("王小明"));
        TChillForm form(*f.dm);
        showSmall(form);
        form.pages()->setCurrentIndex(int(Page::Edit));
        QApplication::processEvents();
        auto *grid = qobject_cast<QTableView *>(form.editPanels()->control(QStringLiteral("contentsGrid")));
        QVERIFY(grid && grid->isVisible());
        const QFontMetrics fm(grid->font());
        const QStringList samples{QString(), QStringLiteral("99999"), QStringLiteral("99.999"), QStringLiteral("9,999,999")};
        int used = grid->verticalHeader()->width();
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
            const int need = qMax(fm.horizontalAdvance(title), fm.horizontalAdvance(samples.value(c))) + 8;
            QVERIFY2(grid->columnWidth(c) >= need, qPrintable(QStringLiteral("%1: %2 px").arg(title).arg(grid->columnWidth(c))));
            used += grid->columnWidth(c);
        }
        // The name has room for the 20 characters it may hold.
        QVERIFY2(grid->columnWidth(0) >= fm.horizontalAdvance(QStringLiteral("Handmade ceramic tea")),
                 qPrintable(QString::number(grid->columnWidth(0))));
        QVERIFY(used <= grid->viewport()->width() + grid->verticalHeader()->width());
        QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
        form.close();
    }

    void statusBarAndSums()
    {
        Fixture f(3);
        f.addPosting(QStringLiteral("甲"));
        f.addPosting(QStringLiteral("乙"));
        TChillForm form(*f.dm);
        showSmall(form);
        QVERIFY(form.statusBar()->isVisible());
        QVERIFY2(form.statusCounts()->text().contains(QStringLiteral("共 2 筆")), qPrintable(form.statusCounts()->text()));
        QVERIFY(form.statusCounts()->text().contains(QStringLiteral("勾選列印 2 筆")));

        // A weight typed for the first letter: priced, saved, and said so.
        form.postingsGrid()->setCurrentIndex(form.postingsModel()->index(0, ColName));
        QLineEdit *weight = form.commandBarWeight();
        weight->setFocus();
        weight->selectAll();
        QTest::keyClicks(weight, QStringLiteral("1500"));
        QTest::keyClick(weight, Qt::Key_Return);
        QTRY_VERIFY(form.statusBar()->currentMessage().startsWith(QStringLiteral("已儲存")));
        QVERIFY2(form.statusCounts()->text().contains(QStringLiteral("資費 180 元")), qPrintable(form.statusCounts()->text()));
        QVERIFY(form.statusCounts()->text().contains(QStringLiteral("資費合計 180 元")));

        // Unticking the print flag of one: the marked count follows.
        Dataset &p = f.dm->cdsPostalStory;
        p.first();
        p.setValue(QStringLiteral("是否列印"), false);
        p.post();
        QTRY_VERIFY(form.statusCounts()->text().contains(QStringLiteral("勾選列印 1 筆")));

        // Each column view has its sums: 資費 on the tab "資費" too.
        for (int tab = 0; tab < form.columnTabs()->count(); ++tab) {
            form.columnTabs()->setCurrentIndex(tab);
            QApplication::processEvents();
            QCOMPARE(form.footer()->text(ColName), QStringLiteral("合計："));
            const int feeColumn = form.postingsGrid()->isColumnHidden(ColFee) ? ColFeeShown : ColFee;
            if (tab != int(ColumnTab::Address)) {
                QVERIFY(!form.postingsGrid()->isColumnHidden(feeColumn));
                QCOMPARE(form.footer()->text(feeColumn), QStringLiteral("180"));
            }
        }
        QCOMPARE(form.footer()->text(ColTotal), QStringLiteral("180"));
        form.close();
    }

    void amountsAreRightAligned()
    {
        Fixture f(0);
        f.addPosting(QStringLiteral("甲"));
        TChillForm form(*f.dm);
        form.show();
        for (int c : {int(ColFee), int(ColWeight), int(ColFeeShown), int(ColTotal), int(ColDeclaredFee), int(ColCodShown)})
            QCOMPARE(form.postingsModel()->index(0, c).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));
        for (const char *name : {"包裹資費", "包裹資費合計", "DBEdit報值費", "DBEdit包裹重量", "快捷資費", "代收服務費", "函件資費",
                                 "insuredValue"}) {
            auto *e = qobject_cast<QLineEdit *>(form.editPanels()->control(QString::fromUtf8(name)));
            QVERIFY2(e, name);
            QVERIFY2(e->alignment() & Qt::AlignRight, name);
        }
        form.close();
    }

    // A sum wider than its column widens the column: 1,600,000 shows whole
    // in every column view.
    void footersFitTheirSums()
    {
        Fixture f(2);
        for (const char *name : {"甲", "乙"}) {
            f.addPosting(QString::fromUtf8(name));
            Dataset &p = f.dm->cdsPostalStory;
            p.setValue(QStringLiteral("資費"), 800000);
            p.setValue(QStringLiteral("代收貨價"), 800000);
            p.setValue(QStringLiteral("代收服務費"), 800000);
            p.post();
        }
        TChillForm form(*f.dm);
        showSmall(form);
        QTableView *grid = form.postingsGrid();
        for (int tab = 0; tab < form.columnTabs()->count(); ++tab) {
            form.columnTabs()->setCurrentIndex(tab);
            QApplication::processEvents();
            int shown = 0;
            for (int c = 0; c < GridColumnCount; ++c) {
                const QString sum = form.footer()->text(c);
                if (sum.isEmpty() || grid->isColumnHidden(c) || c == ColName)
                    continue;
                if (c == ColFee || c == ColFeeShown || c == ColCod || c == ColCodShown)
                    QCOMPARE(sum, QStringLiteral("1,600,000"));
                const int needed = form.footer()->fontMetrics().horizontalAdvance(sum) + 6;
                QVERIFY2(grid->columnWidth(c) >= needed, qPrintable(QStringLiteral("column %1 on tab %2").arg(c).arg(tab)));
                ++shown;
            }
            QVERIFY(shown > 0 || tab == int(ColumnTab::Address));
        }
        form.close();
    }

    // Scrolled sideways, the columns start beside the frozen 客戶名稱,
    // never under it, and always at a column's start.
    void scrolledColumnsStartBesideTheFrozenName()
    {
        Fixture f(0);
        f.addPosting(QStringLiteral("王小明"));
        Dataset &p = f.dm->cdsPostalStory;
        p.setValue(QStringLiteral("地址"), QStringLiteral("臺北市中正區重慶南路一段122號"));
        p.post();
        TChillForm form(*f.dm);
        showSmall(form);
        auto *grid = static_cast<FrozenColumnsView *>(form.postingsGrid());
        QCOMPARE(grid->viewport()->geometry().left(), grid->frozenView()->geometry().left() + grid->frozenWidth());
        QScrollBar *bar = grid->horizontalScrollBar();
        QVERIFY(bar->maximum() > bar->minimum());
        const auto startsAtTheEdge = [grid] {
            const int c = grid->columnAt(0);
            return c >= grid->frozenColumns() && grid->columnViewportPosition(c) == 0;
        };
        QVERIFY2(startsAtTheEdge(), qPrintable(QStringLiteral("%1 %2 %3 %4").arg(bar->value()).arg(grid->columnAt(0)).arg(grid->columnViewportPosition(grid->columnAt(0))).arg(bar->minimum())));
        int steps = 0;
        while (bar->value() < bar->maximum() && steps < GridColumnCount) {
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            QApplication::processEvents();
            QVERIFY2(startsAtTheEdge(), qPrintable(QStringLiteral("%1 %2 %3 %4").arg(bar->value()).arg(grid->columnAt(0)).arg(grid->columnViewportPosition(grid->columnAt(0))).arg(bar->minimum())));
            ++steps;
        }
        QVERIFY(steps > 1);
        // At the end the last column shows whole; a page back starts at a column too.
        int last = -1;
        for (int c = 0; c < GridColumnCount; ++c)
            if (!grid->isColumnHidden(c))
                last = c;
        QVERIFY(grid->columnViewportPosition(last) + grid->columnWidth(last) <= grid->viewport()->width());
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        QApplication::processEvents();
        QVERIFY(startsAtTheEdge());
        // Moving the cursor to the address brings it in whole, beside the name.
        grid->setFocus();
        grid->setCurrentIndex(form.postingsModel()->index(0, ColAddress));
        QApplication::processEvents();
        const QRect address = grid->visualRect(form.postingsModel()->index(0, ColAddress));
        QVERIFY(address.left() >= 0 && address.right() < grid->viewport()->width());
        form.close();
    }

    // The same layout in every class: the cross-strait switch of 兩岸速遞
    // moves nothing.
    void sameLayoutInEveryClass()
    {
        Fixture f(0);
        TChillForm form(*f.dm);
        showSmall(form);
        QRect pages, grid;
        for (int k = 0; k < BuiltInMailClassCount; ++k) {
            f.setClass(k);
            form.activateWorkspace();
            QApplication::processEvents();
            if (k == 0) {
                pages = form.pages()->geometry();
                grid = QRect(form.postingsGrid()->mapTo(&form, QPoint(0, 0)), form.postingsGrid()->size());
            }
            QVERIFY2(form.pages()->geometry() == pages, qPrintable(QString::number(k)));
            QCOMPARE(QRect(form.postingsGrid()->mapTo(&form, QPoint(0, 0)), form.postingsGrid()->size()), grid);
            auto *crossStrait = form.findChild<QWidget *>(QStringLiteral("crossStraitNewForm"));
            QCOMPARE(crossStrait->isVisible(), k == CrossStraitExpress);
            if (k == CrossStraitExpress)
                QCOMPARE(cutOrHidden(crossStrait, &form), QString());
        }
        form.close();
    }
};
VELDRIN_TEST(TestWorkspaceLayout)

#include "test_workspace_layout.moc"
