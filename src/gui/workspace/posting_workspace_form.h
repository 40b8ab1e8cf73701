#pragma once
// The posting workspace window (TChillForm): one window for every mail
// class, shown modally by the main menu after it has set the class in the
// data module. All logic is in core/workspace; this form binds widgets.
#include "core/workspace/fee_entry.h"
#include "core/workspace/number_assignment.h"
#include "core/workspace/postal_code_page.h"
#include "core/workspace/posting_fields.h"
#include "core/workspace/posting_commands.h"
#include "core/workspace/posting_workspace.h"
#include "core/workspace/recipient_search.h"
#include "core/workspace/record_operations.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QStatusBar;
class QTabBar;
class QTabWidget;
class QTableView;
class QToolButton;
class QUrl;

namespace veldrin {
class Dm;
class DatasetModel;
} // namespace veldrin

namespace veldrin::gui {

class EditPanels;
class FieldBinder;
class PrintButtons;
struct WorkspacePrintCommands;
class GridFooter;
class PostingGridModel;
class PostingFindDialog;

class TChillForm : public QDialog {
    Q_OBJECT
public:
    explicit TChillForm(Dm &dm, QWidget *parent = nullptr);
    ~TChillForm() override;

    workspace::PostingWorkspace &workspace() { return m_ws; }
    workspace::PostingCommands &commands() { return m_commands; }
    workspace::FeeEntry &fees() { return m_fees; }
    workspace::PostalCodePage &postalCodes() { return m_zip; }
    workspace::RecordOperations &records() { return m_records; }
    workspace::NumberAssignment &numbers() { return m_numbers; }
    workspace::PostingFields &fields() { return m_fields; }

    // The address lookup of the postal-code pages; without one their
    // buttons stay disabled.
    void setPostalCodeLookup(workspace::PostalCodeLookupFn lookup);
    // The check of the password asked before everything is deleted.
    void setPasswordCheck(workspace::PasswordCheckFn check);
    // The print commands of both bars (單筆列印, 全部列印, 預覽列印, 郵費單).
    void setPrintCommands(WorkspacePrintCommands commands);
    PrintButtons *printButtons() const { return m_print; }
    // Opens a web page or a written file with the desktop's program
    // (QDesktopServices unless replaced, e.g. by the tests).
    void setUrlOpener(std::function<bool(const QUrl &)> open);

    // The record commands as the buttons run them.
    void runResend();
    void runCopyDown();
    void runCopyOrderOrRemark();
    void runChangeDate();
    PostingFindDialog *runFind();
    void runAssignNumbers();
    void runClearNumbers();
    void runExport();
    void runTracking(const Dataset &rows);
    // Confirms the value being typed (a fee entry, a grid cell) before a
    // command acts; false when it was refused.
    bool confirmEntry();

    // Re-reads the class and state of the data module (also done each time
    // the window is shown).
    void activateWorkspace();

    // Widgets by name, for tests and the main window.
    QTableView *postingsGrid() const { return m_grid; }
    PostingGridModel *postingsModel() const { return m_gridModel; }
    QTableView *recipientGrid() const { return m_recipients; }
    QComboBox *classBox() const { return m_classBox; }
    QTabBar *columnTabs() const { return m_tabs; }
    QTabWidget *pages() const { return m_pages; }
    EditPanels *editPanels() const { return m_panels; }
    QLineEdit *commandBarWeight() const { return m_weight; }
    QDateEdit *dateEdit() const { return m_date; }
    GridFooter *footer() const { return m_footer; }
    QStatusBar *statusBar() const { return m_status; }
    QLabel *statusCounts() const { return m_statusCounts; }

    // Bookmarks of the rows selected in a grid (the dataset's current row is
    // restored afterwards).
    static QList<Bookmark> selectedBookmarks(QTableView *view, DatasetModel *model);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    Dm &m_dm;
    workspace::PostingWorkspace m_ws;
    workspace::RecipientSearch m_search;
    workspace::PostingCommands m_commands;
    workspace::FeeEntry m_fees;
    workspace::PostalCodePage m_zip;
    workspace::RecordOperations m_records;
    workspace::NumberAssignment m_numbers;
    workspace::PostingFields m_fields;
    std::function<bool(const QUrl &)> m_openUrl;
    QPointer<PostingFindDialog> m_find;

    PrintButtons *m_print = nullptr;
    bool m_updating = false;
    bool m_closed = false;
    bool m_sumsPending = false;
    bool m_changeSeen = false; // a posting changed since the status bar last said so
    bool m_savedSeen = false;  // the postings were saved since then
    QString m_note;            // what the last address entry left as its code

    // header
    QLineEdit *m_senderNo = nullptr;
    QComboBox *m_sender = nullptr;
    QDateEdit *m_date = nullptr;
    QComboBox *m_sort = nullptr;
    QComboBox *m_classBox = nullptr;
    QCheckBox *m_crossStrait = nullptr;
    // pages
    QTabWidget *m_pages = nullptr;
    // today
    QComboBox *m_searchField = nullptr;
    QStackedWidget *m_searchInput = nullptr;
    QLineEdit *m_searchText = nullptr;
    QComboBox *m_searchCategory = nullptr;
    QTableView *m_recipients = nullptr;
    DatasetModel *m_recipientModel = nullptr;
    QLabel *m_weightLabel = nullptr;
    QLineEdit *m_weight = nullptr;
    FieldBinder *m_barBinder = nullptr;
    std::unique_ptr<workspace::TypedFeeEntry> m_barWeight;
    QTableView *m_grid = nullptr;
    PostingGridModel *m_gridModel = nullptr;
    GridFooter *m_footer = nullptr;
    QTabBar *m_tabs = nullptr;
    // edit
    EditPanels *m_panels = nullptr;
    // history
    QComboBox *m_historyCategory = nullptr;
    QLineEdit *m_historyName = nullptr;
    QTableView *m_historyRecipients = nullptr;
    DatasetModel *m_historyRecipientModel = nullptr;
    QTableView *m_history = nullptr;
    DatasetModel *m_historyModel = nullptr;
    // postal codes
    QTableView *m_zipGrid = nullptr;
    DatasetModel *m_zipModel = nullptr;
    QToolButton *m_zipOne = nullptr;
    QToolButton *m_zipAll = nullptr;
    QLineEdit *m_queryZip = nullptr;
    QLineEdit *m_queryAddress = nullptr;
    QToolButton *m_queryButton = nullptr;
    Dataset *m_rall = nullptr;
    QLabel *m_rallNote = nullptr;
    QTableView *m_rallGrid = nullptr;
    // status bar
    QStatusBar *m_status = nullptr;
    QLabel *m_statusCounts = nullptr;
    // all postings
    QTableView *m_allGrid = nullptr;
    DatasetModel *m_allModel = nullptr;

    QWidget *buildHeader();
    QWidget *buildNavigator();
    QWidget *buildTodayPage();
    QWidget *buildEditPage();
    QWidget *buildHistoryPage();
    QWidget *buildZipGeneratorPage();
    QWidget *buildZipQueryPage();
    QWidget *buildAllPostingsPage();

    void guard(const std::function<void()> &fn);
    void linkView(QTableView *view, DatasetModel *model);
    void refreshHeader();
    void showWeightUnit();
    void refreshColumns();
    void refreshCategories();
    void refreshEditRight();
    void scheduleSums();
    void updateSums();
    void setColumnWidths();
    QString currentGridField() const;
    void afterRowCommand();
    // The address and postal-code cells of a grid over the postings go
    // through the field entry, a date typed there moves the posting as
    // 修改交寄日期 does, and a row without a full code is coloured.
    void bindPostingCells(DatasetModel *model);
};

// Shows the one workspace window of the program modally over parent.
void showWorkspace(Dm &dm, QWidget *parent);

} // namespace veldrin::gui
