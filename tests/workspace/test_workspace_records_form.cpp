// The record commands on the workspace window: which buttons work, which
// wait for their own commands, and the paths through the widgets (配號 from
// its button, the find dialog, 查詢郵件 with the clipboard, 匯出 opening
// the written file, the product button of the parcel panel).
#include "support/test_main.h"
#include "workspace_fixture.h"

#include "gui/print/print_module.h"
#include "gui/print/print_wiring.h"
#include "gui/workspace/edit_panels.h"
#include "gui/workspace/find_dialog.h"
#include "gui/workspace/posting_workspace_form.h"
#include "gui/workspace/postings_grid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

using namespace veldrin;
using namespace veldrin::gui;
using namespace veldrin::workspace;
using wstest::Fixture;

// Drives the workspace window as a clerk would and checks what reaches the data, the clipboard,
// the disk and the prompts. Each test builds its own Fixture, which supplies the data module and a
// scripted prompt, puts in the records it needs, and only then creates a TChillForm on that same
// data module. Test and window thus share one cdsPostalStory: a click or a choice in a widget is
// checked by reading the dataset, and the other way round. Dialog texts are read back from
// f.prompt, and opened URLs are caught by a function handed to the form.
class TestWorkspaceRecordsForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls init() before each test function, so the check for a server comes before any
    // Fixture is built.
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void buttonsThatWorkAndButtonsThatWait()
    {
        Fixture f(0);
        TChillForm form(*f.dm);
        form.show();
        // These are object names, some of them Chinese, hence fromUtf8() for the lookup. The raw
        // name doubles as the failure message, so a failed check tells which button it was.
        for (const char *name : {"Button重寄", "BitBtn重抄", "copyOrderOrRemarkButton", "BitBtn修改交寄日期", "findPostingsButton", "Button配號",
                                 "todayTrackingButton", "exportButton", "editTrackingButton", "historyTrackingButton", "importButton"}) {
            auto *b = form.findChild<QToolButton *>(QString::fromUtf8(name));
            QVERIFY2(b && b->isEnabled(), name);
        }
        QCOMPARE(form.findChild<QToolButton *>(QStringLiteral("copyOrderOrRemarkButton"))->toolTip(), QStringLiteral("重鈔銷貨單編號或備註 (Ctrl+Shift+D)"));
        auto *assign = form.findChild<QToolButton *>(QStringLiteral("Button配號"));
        QCOMPARE(assign->menu()->actions().first()->text(), QStringLiteral("清除配號"));
        // Printing and the statement wait for their own commands.
        const QList<std::pair<const char *, const char *>> waiting = {
            {"Button單筆列印", "列印功能尚未提供"}, {"Button全部列印", "列印功能尚未提供"},
            {"receiptsButton", "列印功能尚未提供"},       {"postageSummaryButton", "郵資彙計報表尚未提供"}};
        // Has to run before connectWorkspacePrinting() below, which enables these same four
        // buttons and replaces their tool tips.
        for (const auto &[name, tip] : waiting) {
            auto *b = form.findChild<QToolButton *>(QString::fromUtf8(name));
            QVERIFY2(b && !b->isEnabled(), name);
            QCOMPARE(b->toolTip(), QString::fromUtf8(tip));
        }
        // With the program's print module the print buttons work.
        PrintModule printing(*f.dm);
        // printing is declared after form, so it is destroyed first, while the window it was
        // connected to still exists.
        connectWorkspacePrinting(form, printing);
        const QList<std::pair<const char *, const char *>> working = {{"Button單筆列印", "單筆列印"},
                                                                      {"Button全部列印", "全部列印"},
                                                                      {"receiptsButton", "列印交寄大宗執據"},
                                                                      {"postageSummaryButton", "郵費單"}};
        for (const auto &[name, tip] : working) {
            auto *b = form.findChild<QToolButton *>(QString::fromUtf8(name));
            QVERIFY2(b && b->isEnabled(), name);
            QCOMPARE(b->toolTip(), QString::fromUtf8(tip));
        }
        QVERIFY(form.findChild<QToolButton *>(QStringLiteral("importButton"))->isEnabled());
    }

    void assignFromTheButtonShowsTheNumbers()
    {
        Fixture f(0);
        f.addPosting(QStringLiteral("甲"));
        f.addPosting(QStringLiteral("乙"));
        TChillForm form(*f.dm);
        form.show();
        // From a column view without 郵件編號, the numbers come into view.
        form.columnTabs()->setCurrentIndex(int(ColumnTab::Fees));
        // Precondition: were the column already in view here, the check after the click would
        // prove nothing.
        QVERIFY(form.postingsGrid()->isColumnHidden(ColMailNo));
        form.findChild<QToolButton *>(QStringLiteral("Button配號"))->click();
        // Row 1 is the second posting, so the number found there shows that the command went
        // beyond a single row. It is six characters long.
        const QModelIndex number = form.postingsModel()->index(1, ColMailNo);
        QCOMPARE(form.postingsModel()->data(number).toString().size(), 6);
        QCOMPARE(f.prompt.unscripted, 0);
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("已配號 2 筆"));
        QVERIFY(!form.postingsGrid()->isColumnHidden(ColMailNo));
        // visualRect() is empty for a cell in a hidden column. recNo() serves directly as the
        // model row, so this looks at the current record's cell.
        QVERIFY(!form.postingsGrid()->visualRect(form.postingsModel()->index(f.dm->cdsPostalStory.recNo(), ColMailNo)).isEmpty());
        // The edit panel shows the consignment number of the current row.
        form.pages()->setCurrentIndex(int(Page::Edit));
        auto *shown = qobject_cast<QLineEdit *>(form.editPanels()->control(QStringLiteral("包裹託運單編號")));
        QVERIFY(shown);
        QCOMPARE(shown->text(), f.dm->cdsPostalStory.text(QStringLiteral("託運單編號")));
        // Two empty texts would also pass the comparison above.
        QVERIFY(!shown->text().isEmpty());
    }

    void findDialogMovesTheGrid()
    {
        Fixture f(0);
        for (const char *n : {"王小明", "李大華", "王大同"})
            f.addPosting(QString::fromUtf8(n));
        TChillForm form(*f.dm);
        form.show();
        form.postingsGrid()->setCurrentIndex(form.postingsModel()->index(0, ColName));
        // runFind() hands back the dialog while it is still open, so the test can go on and work
        // its widgets.
        PostingFindDialog *find = form.runFind();
        QVERIFY(find->isVisible());
        QVERIFY(find->textEdit()->text().isEmpty());
        find->textEdit()->setText(QStringLiteral("王"));
        QVERIFY(find->findNext());
        // The search starts after the current row: from row 0 (王小明), which matches too, it passes
        // 李大華 in row 1 and stops at 王大同 in row 2.
        QCOMPARE(form.postingsGrid()->currentIndex().row(), 2);
        QCOMPARE(f.dm->cdsPostalStory.text(QStringLiteral("客戶名稱")), QStringLiteral("王大同"));
        find->wholeCellBox()->setChecked(true);
        // With whole cells only, 王 no longer matches 王大同 or 王小明, since it is just a part of each
        // name. The search fails and says so through the prompt.
        QVERIFY(!find->findNext());
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("找不到「王」"));
        find->close();
    }

    void trackingCopiesAndOpensThePage()
    {
        Fixture f(1);
        f.addPosting(QStringLiteral("甲"));
        Dataset &p = f.dm->cdsPostalStory;
        p.edit();
        p.setValue(QStringLiteral("郵件編號"), QStringLiteral("000123"));
        p.post();
        TChillForm form(*f.dm);
        QList<QUrl> opened;
        // Records the URL and reports success, so the test can count and compare what the form
        // asked to open.
        form.setUrlOpener([&opened](const QUrl &u) {
            opened << u;
            return true;
        });
        form.show();
        form.findChild<QToolButton *>(QStringLiteral("todayTrackingButton"))->click();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().toString(), trackingPage(f.dm->MainConfig, 1));
        // The clipboard gets the 託運單編號, not the 郵件編號 000123 set above.
        QCOMPARE(QGuiApplication::clipboard()->text(), p.text(QStringLiteral("託運單編號")));
    }

    void exportOpensTheWrittenFile()
    {
        Fixture f(0);
        f.addPosting(QStringLiteral("甲"));
        TChillForm form(*f.dm);
        QList<QUrl> opened;
        form.setUrlOpener([&opened](const QUrl &u) {
            opened << u;
            return true;
        });
        form.show();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("day.xlsx"));
        // The file name must be queued before the click, because the export asks for it while
        // click() is still running.
        f.prompt.answerText(path);
        form.findChild<QToolButton *>(QStringLiteral("exportButton"))->click();
        // Comparing whole lists also proves that the file was opened exactly once.
        QCOMPARE(opened, QList<QUrl>({QUrl::fromLocalFile(path)}));
        // QFileInfo::size() is 0 for a missing file as well, so this covers both existence and
        // content.
        QVERIFY(QFileInfo(path).size() > 0);
    }

    void productButtonAddsToTheMemo()
    {
        Fixture f(0);
        f.dm->db().exec(QStringLiteral("insert into 內裝物品 (產品代號, 產品名稱) values ('P1', '茶葉')"));
        // The product went in by plain SQL, past the dataset, so cdsProducts has to be read again
        // before the form shows its product box.
        f.dm->cdsProducts.refresh();
        f.addPosting(QStringLiteral("甲"));
        f.dm->cdsPostalStory.edit();
        f.dm->cdsPostalStory.setValue(QStringLiteral("內裝物品Memo"), QStringLiteral("書"));
        f.dm->cdsPostalStory.post();
        TChillForm form(*f.dm);
        form.show();
        form.pages()->setCurrentIndex(int(Page::Edit));
        auto *products = qobject_cast<QComboBox *>(form.editPanels()->control(QStringLiteral("包裹產品")));
        QVERIFY(products);
        // The test picks nothing: the only product is already the current one.
        QCOMPARE(products->currentText(), QStringLiteral("茶葉"));
        qobject_cast<QSpinBox *>(form.editPanels()->control(QStringLiteral("包裹數量")))->setValue(2);
        qobject_cast<QPushButton *>(form.editPanels()->control(QStringLiteral("包裹加入產品")))->click();
        // The old text stays and the product follows on a new line: 書, then a space and a line
        // break, then name, × and quantity, here 茶葉×2 from the 2 in the spin box.
        QCOMPARE(f.dm->cdsPostalStory.text(QStringLiteral("內裝物品Memo")), QStringLiteral("書 \n茶葉×2"));
    }
};
VELDRIN_TEST(TestWorkspaceRecordsForm)

#include "test_workspace_records_form.moc"
