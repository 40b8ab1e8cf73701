#pragma once
// The posting workspace: the one working form in which a day's postings of
// a mail class are listed, added, edited and priced. This class is the
// form's logic without widgets: header strip (sender, posting date, sort
// order, class box), pages and edit panels, the grid's column views, the
// navigator, the history page and closing. The form binds widgets to the
// data module's datasets and calls these operations.
#include "grid_columns.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace veldrin {
class Dm;
struct PostingDay;
class Prompt;
class Dataset;
} // namespace veldrin

namespace veldrin::workspace {

// Tests the user's edit right; without it says so and returns false.
bool checkEditRight(Dm &dm, Prompt &prompt);

enum class Page { Today = 0, Edit = 1, History = 2, ZipGenerator = 3, ZipQuery = 4, AllPostings = 5 };
QStringList pageCaptions();

enum class EditPanel { None, Parcel, Express, CashOnDelivery, Letter, International, WordMerge };

// Printing options read from MainConfig [Restrict] when the form shows;
// the print layouts decide what they change.
struct PrintOptions {
    bool payee24code = false;
    bool receivePay = false;
    int receivePayType = 1;
    bool new98001312A = false;
    bool newPostalParcel = false;
    int newPostalEMSType = 2;
    bool new2X2 = true;
    bool new3X2 = true;
};

struct ClassBox {
    QStringList items;
    QVector<int> classes; // the class index of each item
    int current = -1;     // index of the shown class in items
    QString text;
};

struct SenderChoice {
    QString number; // 使用單位編號
    QString name;   // 公司名稱
};

struct FooterSums {
    int count = 0;
    int marked = 0;        // 是否列印 ticked
    double fee = 0;        // 資費
    double cod = 0;        // 代收貨價
    double declaredFee = 0; // 報值費
    double codFee = 0;     // 代收服務費
    qint64 total = 0;      // 資費合計, each row rounded as the row shows it
    int postalCodesToCheck = 0; // rows without a full 3+3 code (postalCodeToCheck)
};

class PostingWorkspace {
public:
    PostingWorkspace(Dm &dm, Prompt &prompt);

    Dm &dm() const { return m_dm; }
    Prompt &prompt() const { return m_prompt; }

    // ---- life of the form
    // Once, when the form is made: index orders, the cash-on-delivery
    // payment kind, the print bookkeeping, the category lists.
    void create();
    // Each time the form becomes active and after a class switch: column
    // views, the sender list refreshed, the class defaults row chosen, the
    // class box and category lists refilled. Loads the day's postings when
    // none are open yet.
    void activate();
    // When the form shows: the printing options.
    void show();
    // Saves postings, pools, the sender-parameter record and contents rows;
    // the next activation shows the class the main menu set.
    void close();

    // ---- grid
    const GridColumnState &columns() const { return m_columns; }
    void selectTab(ColumnTab tab);
    // Column 6 shows check boxes only while postings are listed.
    bool showPrintCheckBoxes() const;
    FooterSums sums() const;

    // ---- header strip
    ClassBox classBox() const;
    // A class picked in the class box, by its index. Any other index than a
    // built-in class's (the Word-merge class the box lists too) keeps the
    // class and still reloads. False when pending edits could not be saved
    // (nothing switched then).
    bool switchClass(int mailClassIndex);
    // The posting date picked: saves pending edits first, then lists that
    // day. False (and the date kept) when the save failed.
    bool changeDate(const QDate &date);
    QDate postingDate() const;
    QVector<SenderChoice> senders() const;
    QString currentSender() const;
    // Another sender picked: the same date and class for that sender.
    bool changeSender(const QString &senderNumber);
    static QStringList sortOrderNames(); // 建立順序, 郵件編號, 郵遞區號
    int sortOrder() const { return m_sortOrder; }
    bool changeSortOrder(int index);
    QString caption() const;
    // The cross-strait form switch shows for 兩岸速遞 only.
    bool showCrossStraitSwitch() const;

    // ---- navigator
    bool insertPosting();
    bool applyUpdates();
    bool refresh();
    bool cancelUpdates();

    // ---- pages
    // Another page chosen; returns the edit panel that shows (None off the edit page).
    EditPanel pageChanged(Page page);
    Page page() const { return m_page; }
    EditPanel editPanel() const;

    // ---- history page
    QStringList categoryItems() const; // "全部" and every category name
    void historyCategory(const QString &text);
    void historyName(const QString &text);
    // Lists the current recipient's postings (also done by the data module
    // when the recipient changes while the history page shows).
    void loadHistory();

    // ---- state other parts read
    PrintOptions printOptions;
    int codPaymentKind = 0;     // MainConfig [代收貨價] 入款方式
    QStringList receiptNumbers; // bulk-receipt bookkeeping: sorted, no duplicates
    QString receiptText;
    int receiptBatch = -1;
    bool crossStraitNewForm = true; // "套用兩岸速遞新版託運單(有保價區塊)"

private:
    Dm &m_dm;
    Prompt &m_prompt;
    GridColumnState m_columns;
    int m_sortOrder = 0;
    Page m_page = Page::Today;

    void reload();
    bool selectDay(const PostingDay &day);
    void applySortOrder();
};

// The recipient-category filter for a category name: recipients hold the
// category's name in 客戶類別 (see core/masterdata/categories.h).
QString categoryFilter(Dm &dm, const QString &categoryName);

} // namespace veldrin::workspace
