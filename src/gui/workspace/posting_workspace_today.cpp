// The workspace form: the page 本日交寄資料 (recipient search, command bar, postings grid).
#include "posting_workspace_form.h"

#include "edit_panels.h"
#include "field_binder.h"
#include "postings_grid.h"
#include "print_buttons.h"
#include "workspace_widgets.h"

#include "core/address/zip_lookup.h"
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/dataset_model.h"
#include "core/data/mail_classes.h"
#include "core/data/postage.h"

#include "gui/common/exception_box.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace veldrin::gui {

using namespace veldrin::workspace;
using namespace workspace_widgets;

QWidget *TChillForm::buildTodayPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet本日交寄"));
    auto *split = new QSplitter(Qt::Horizontal);

    // recipient search
    auto *left = new QWidget;
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    m_searchField = new QComboBox;
    m_searchField->setObjectName(QStringLiteral("ComboBox查詢欄位"));
    m_searchField->addItems(RecipientSearch::fieldNames());
    m_searchText = new QLineEdit;
    m_searchText->setObjectName(QStringLiteral("recipientSearchText"));
    m_searchText->setPlaceholderText(QStringLiteral("查詢文字"));
    m_searchCategory = new QComboBox;
    m_searchCategory->setObjectName(QStringLiteral("recipientSearchCategory"));
    m_searchInput = new QStackedWidget;
    m_searchInput->addWidget(m_searchText);
    m_searchInput->addWidget(m_searchCategory);
    m_searchInput->setFixedHeight(m_searchText->sizeHint().height());
    QToolButton *find = toolButton(QStringLiteral("查詢"), QStringLiteral("查詢收件人"));
    find->setObjectName(QStringLiteral("recipientSearchButton"));
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(m_searchField);
    searchRow->addWidget(m_searchInput, 1);
    searchRow->addWidget(find);
    lv->addLayout(searchRow);

    m_recipients = gridView();
    m_recipients->setObjectName(QStringLiteral("recipientGrid"));
    m_recipientModel = new DatasetModel(&m_dm.cdsCustomer, this);
    m_recipientModel->setColumns({{QStringLiteral("客戶編號"), QStringLiteral("客戶編號"), 8},
                                  {QStringLiteral("客戶名稱"), QStringLiteral("客戶名稱"), 16}});
    linkView(m_recipients, m_recipientModel);
    m_recipients->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_recipients->horizontalHeader()->setStretchLastSection(true);
    m_recipients->setColumnWidth(0, charWidth(this, 9));
    m_recipients->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_recipients, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu;
        QAction *all = menu.addAction(QStringLiteral("全選"));
        if (menu.exec(m_recipients->viewport()->mapToGlobal(pos)) == all && m_search.confirmSelectAll())
            m_recipients->selectAll();
    });
    lv->addWidget(m_recipients, 1);

    connect(m_searchField, &QComboBox::activated, this, [this](int i) {
        guard([this, i] { m_search.setField(i); });
        if (m_search.categoryBoxShown())
            refreshCategories();
        m_searchInput->setCurrentIndex(m_search.categoryBoxShown() ? 1 : 0);
    });
    auto runSearch = [this] { guard([this] { m_search.search(m_searchText->text()); }); };
    connect(find, &QToolButton::clicked, this, runSearch);
    connect(m_searchText, &QLineEdit::returnPressed, this, runSearch);
    connect(m_searchCategory, &QComboBox::activated, this,
            [this](int i) { guard([this, i] { m_search.chooseCategory(m_searchCategory->itemText(i)); }); });

    // add and delete buttons
    auto *buttons = new QWidget;
    auto *bv = new QVBoxLayout(buttons);
    bv->setContentsMargins(2, 0, 2, 0);
    struct Cmd {
        QString name, text, tip;
        std::function<void()> run;
    };
    const QList<Cmd> cmds = {
        {QStringLiteral("ImgBtn編號新增"), QStringLiteral("編號新增"), QStringLiteral("依客戶編號新增交寄資料"),
         [this] { m_commands.addByNumber(); }},
        {QStringLiteral("ImgBtn單件新增"), QStringLiteral("單件新增"), QStringLiteral("選取的收件人各新增一筆"),
         [this] {
             const auto selected = selectedBookmarks(m_recipients, m_recipientModel);
             m_sort->setCurrentIndex(0); // the box only; the order stays
             m_commands.addSelected(selected);
         }},
        {QStringLiteral("ImgBtn多件新增"), QStringLiteral("多件新增"), QStringLiteral("目前的收件人新增多件"),
         [this] { m_commands.addPieces(m_recipients->selectionModel()->hasSelection()); }},
        {QStringLiteral("ImgBtn郵件新增"), QStringLiteral("郵件新增"), QStringLiteral("目前的交寄資料增加件數"),
         [this] { m_commands.addToPosting(); }},
        {QStringLiteral("ImgBtn刪除"), QStringLiteral("刪除"), QStringLiteral("刪除選取的交寄資料"),
         [this] { m_commands.deleteRows(selectedBookmarks(m_grid, m_gridModel)); }},
    };
    for (const Cmd &c : cmds) {
        QToolButton *b = toolButton(c.text, c.tip);
        b->setObjectName(c.name);
        b->setMinimumWidth(charWidth(this, 9));
        auto run = c.run;
        connect(b, &QToolButton::clicked, this, [this, run] { guard(run); });
        bv->addWidget(b);
    }
    QToolButton *tracking = toolButton(QStringLiteral("查詢郵件"), QStringLiteral("複製託運單編號並開啟郵件查詢網頁"));
    tracking->setObjectName(QStringLiteral("todayTrackingButton"));
    connect(tracking, &QToolButton::clicked, this, [this] { runTracking(m_dm.cdsPostalStory); });
    tracking->setMinimumWidth(charWidth(this, 9));
    bv->addWidget(tracking);
    // Printing, the bulk receipt and the postage statement sit in this
    // column, where a narrow screen still shows them.
    bv->addSpacing(12);
    QToolButton *receipts = toolButton(QString());
    receipts->setDefaultAction(m_print->receiptsAction());
    receipts->setObjectName(QStringLiteral("receiptsButton"));
    receipts->setMinimumWidth(std::max(charWidth(this, 9), receipts->sizeHint().width()));
    for (int tag : {0, 1}) {
        QToolButton *b = m_print->printButton(tag);
        b->setObjectName(tag == 0 ? QStringLiteral("Button單筆列印") : QStringLiteral("Button全部列印"));
        b->setMinimumWidth(std::max(charWidth(this, 9), b->sizeHint().width()));
        bv->addWidget(b);
    }
    bv->addWidget(receipts);
    QToolButton *postage = toolButton(QString());
    postage->setDefaultAction(m_print->postageAction());
    postage->setObjectName(QStringLiteral("postageSummaryButton"));
    postage->setMinimumWidth(charWidth(this, 9));
    bv->addWidget(postage);
    bv->addStretch(1);

    // command bar, postings grid, footer, column views
    auto *right = new QWidget;
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar;
    bar->setObjectName(QStringLiteral("commandBar"));
    m_weightLabel = new QLabel(QStringLiteral("重量(公斤)："));
    m_weight = new QLineEdit;
    m_weight->setObjectName(QStringLiteral("letterWeight"));
    m_weight->setToolTip(QStringLiteral("輸入函件重量，連動計算函件郵資。"));
    m_weight->setAlignment(Qt::AlignRight);
    m_weight->setFixedWidth(charWidth(this, 9));
    m_weightLabel->setBuddy(m_weight);
    m_barBinder = new FieldBinder(&m_dm.cdsPostalStory, this);
    m_barBinder->run = [this](const std::function<void()> &fn) { guard(fn); };
    m_barWeight = std::make_unique<TypedFeeEntry>(m_fees, TypedFee::Weight);
    m_barBinder->bindTyped(m_weight, m_barWeight.get());
    bar->addWidget(m_weightLabel);
    bar->addWidget(m_weight);
    bar->addSeparator();
    // The record commands on the current row or the selected column.
    struct RowCmd {
        QString name, text, tip;
        void (TChillForm::*run)();
        QKeySequence key;
    };
    const QList<RowCmd> rowCmds = {
        {QStringLiteral("Button重寄"), QStringLiteral("重寄"), QStringLiteral("以新的交寄日期重寄目前這一筆"), &TChillForm::runResend,
         QKeySequence(Qt::CTRL | Qt::Key_R)},
        {QStringLiteral("BitBtn重抄"), QStringLiteral("重抄"), QStringLiteral("將目前欄位的值抄到以下各筆"), &TChillForm::runCopyDown,
         QKeySequence(Qt::CTRL | Qt::Key_D)},
        {QStringLiteral("copyOrderOrRemarkButton"), QStringLiteral("重抄銷貨單編號或備註"), QStringLiteral("重鈔銷貨單編號或備註"),
         &TChillForm::runCopyOrderOrRemark, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)},
        {QStringLiteral("BitBtn修改交寄日期"), QStringLiteral("修改交寄日期"), QStringLiteral("修改目前這一筆的交寄日期"),
         &TChillForm::runChangeDate, QKeySequence(Qt::CTRL | Qt::Key_T)},
    };
    // Reached by Tab, or by their keys from anywhere on the page; a click
    // leaves the focus where it is (the grid keeps its current column).
    QList<QWidget *> barOrder{m_weight};
    for (const RowCmd &c : rowCmds) {
        QToolButton *b = toolButton(c.text, c.tip);
        b->setObjectName(c.name);
        giveKey(b, c.key);
        connect(b, &QToolButton::clicked, this, c.run);
        bar->addWidget(b);
        barOrder << b;
    }
    QToolButton *findPostings = toolButton(QStringLiteral("交寄資料查詢"), QStringLiteral("在交寄資料中尋找文字"));
    findPostings->setObjectName(QStringLiteral("findPostingsButton"));
    giveKey(findPostings, QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(findPostings, &QToolButton::clicked, this, [this] { runFind(); });
    bar->addWidget(findPostings);
    barOrder << findPostings;
    QToolButton *assign = toolButton(QStringLiteral("配號"), QStringLiteral("為尚無郵件編號的交寄資料配號"));
    assign->setObjectName(QStringLiteral("Button配號"));
    assign->setPopupMode(QToolButton::MenuButtonPopup);
    auto *assignMenu = new QMenu(assign);
    assignMenu->setObjectName(QStringLiteral("PopupMenu配號"));
    QAction *clearNumbers = assignMenu->addAction(QStringLiteral("清除配號"));
    clearNumbers->setObjectName(QStringLiteral("N清除配號"));
    assign->setMenu(assignMenu);
    connect(assign, &QToolButton::clicked, this, [this] { runAssignNumbers(); });
    connect(clearNumbers, &QAction::triggered, this, [this] { runClearNumbers(); });
    bar->addWidget(assign);
    barOrder << assign;

    // 編號 (hidden) and 客戶名稱 stay in place while the grid scrolls sideways.
    m_grid = gridView(new FrozenColumnsView(2));
    m_grid->setObjectName(QStringLiteral("postingsGrid"));
    m_gridModel = new PostingGridModel(&m_dm.cdsPostalStory, this);
    linkView(m_grid, m_gridModel);
    bindPostingCells(m_gridModel);
    // Weights and amounts typed into the grid are priced and limited like
    // those of the edit panels.
    m_gridModel->feeEdit = [this](int column, const QString &text) {
        bool accepted = true;
        guard([&] { accepted = m_fees.gridValueTyped(column, text); });
        return accepted;
    };
    m_gridModel->afterClassPicked = [this](int cls) {
        if (cls == RegisteredPacket || cls == PromptPacket)
            guard([this, cls] { applySmallPacketClass(m_dm, cls); });
    };
    static_cast<FrozenColumnsView *>(m_grid)->setItemDelegates(new PickListDelegate(m_grid), new PickListDelegate(m_grid));
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu;
        QAction *all = menu.addAction(QStringLiteral("全部刪除"));
        if (menu.exec(m_grid->viewport()->mapToGlobal(pos)) == all)
            guard([this] { m_commands.deleteAll(); });
    });
    rv->addWidget(m_grid, 1);
    m_footer = new GridFooter(m_grid);
    m_footer->setObjectName(QStringLiteral("postingsGridFooter"));
    rv->addWidget(m_footer);
    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("columnTabs"));
    m_tabs->setShape(QTabBar::RoundedSouth);
    for (const QString &t : columnTabNames())
        m_tabs->addTab(t);
    // A Tab stop (the arrow keys change the view), and Ctrl+1 … Ctrl+3.
    m_tabs->setFocusPolicy(Qt::TabFocus);
    for (int i = 0; i < m_tabs->count(); ++i) {
        auto *key = new QShortcut(QKeySequence(Qt::CTRL | (Qt::Key_1 + i)), m_tabs);
        connect(key, &QShortcut::activated, m_tabs, [this, i] { m_tabs->setCurrentIndex(i); });
        m_tabs->setTabToolTip(i, m_tabs->tabText(i) + QStringLiteral(" (") + key->key().toString(QKeySequence::NativeText) + u')');
    }
    rv->addWidget(m_tabs);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
        if (m_updating)
            return;
        m_ws.selectTab(static_cast<ColumnTab>(i));
        refreshColumns();
    });

    split->addWidget(left);
    split->addWidget(buttons);
    split->addWidget(right);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 0);
    split->setStretchFactor(2, 1);
    split->setSizes({charWidth(this, 30), charWidth(this, 10), 900});
    auto *pv = new QVBoxLayout(page);
    pv->setContentsMargins(2, 2, 2, 2);
    // The command bar spans the page: its commands need the room of a
    // 1366-pixel screen.
    pv->addWidget(bar);
    pv->addWidget(split, 1);

    // Tab goes down the recipients' column, the buttons, the command bar,
    // the postings and their column views.
    QList<QWidget *> order{m_searchField, m_searchText, m_searchCategory, find, m_recipients};
    for (QToolButton *b : buttons->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        order << b;
    order << barOrder << m_grid << m_tabs;
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    return page;
}

} // namespace veldrin::gui
