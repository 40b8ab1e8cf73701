#include "posting_workspace_form.h"

#include "edit_panels.h"
#include "field_binder.h"
#include "postings_grid.h"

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

namespace veldrin::gui {

using namespace veldrin::workspace;

namespace {

const QString kNotHere = QStringLiteral("此功能尚未提供");

QToolButton *toolButton(const QString &text, const QString &tip = {})
{
    auto *b = new QToolButton;
    b->setText(text);
    b->setToolTip(tip.isEmpty() ? text : tip);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return b;
}

// A button whose command belongs to a part of the program not built yet.
QToolButton *placeholder(const QString &text)
{
    QToolButton *b = toolButton(text, kNotHere);
    b->setEnabled(false);
    return b;
}

QTableView *gridView(QTableView *v = nullptr)
{
    if (!v)
        v = new QTableView;
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setAlternatingRowColors(true);
    v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 8);
    v->horizontalHeader()->setHighlightSections(false);
    return v;
}

int charWidth(const QWidget *w, int chars)
{
    return w->fontMetrics().horizontalAdvance(QStringLiteral("中")) * chars / 2 + 14;
}

} // namespace

TChillForm::TChillForm(Dm &dm, QWidget *parent)
    : QDialog(parent),
      m_dm(dm),
      m_ws(dm, dm.prompt()),
      m_search(dm, dm.prompt()),
      m_commands(dm, dm.prompt()),
      m_fees(dm, dm.prompt()),
      m_zip(dm, dm.prompt())
{
    setObjectName(QStringLiteral("TChillForm"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    // As large as a usual office screen allows.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1280, 800);
    resize(std::min(1280, screen.width()), std::min(800, screen.height() - 40));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(buildHeader());
    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    const QStringList captions = pageCaptions();
    m_pages->addTab(buildTodayPage(), captions[0]);
    m_pages->addTab(buildEditPage(), captions[1]);
    m_pages->addTab(buildHistoryPage(), captions[2]);
    m_pages->addTab(buildZipGeneratorPage(), captions[3]);
    m_pages->addTab(buildZipQueryPage(), captions[4]);
    m_pages->addTab(buildAllPostingsPage(), captions[5]);
    layout->addWidget(m_pages, 1);

    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        guard([this, index] {
            const EditPanel panel = m_ws.pageChanged(static_cast<Page>(index));
            if (static_cast<Page>(index) == Page::Edit)
                m_panels->showPanel(panel, m_dm.MailClassIndex, m_ws.crossStraitNewForm);
        });
    });

    for (Dataset *ds : {&m_dm.cdsPostalStory}) {
        connect(ds, &Dataset::reset, this, &TChillForm::scheduleSums);
        connect(ds, &Dataset::rowChanged, this, &TChillForm::scheduleSums);
        connect(ds, &Dataset::rowInserted, this, &TChillForm::scheduleSums);
        connect(ds, &Dataset::rowRemoved, this, &TChillForm::scheduleSums);
    }

    guard([this] {
        m_ws.create();
        m_search.load();
    });
    m_searchField->setCurrentIndex(m_search.field());
    m_searchInput->setCurrentIndex(m_search.categoryBoxShown() ? 1 : 0);

    // The 3+3 lookup over Zip33.db; without that file the postal-code
    // buttons stay disabled.
    try {
        auto lookup = std::make_shared<address::LookUpZIP33xe4>(m_dm.zipDb());
        setPostalCodeLookup([lookup, &dm](const QString &address, bool interactive) {
            return interactive ? lookup->GetZipCode(address, dm.prompt()) : lookup->GetZipCode(address);
        });
    } catch (const std::exception &) {
        setPostalCodeLookup({});
    }
}

TChillForm::~TChillForm() = default;

void TChillForm::guard(const std::function<void()> &fn)
{
    deliverShowingExceptions(m_dm.prompt(), [&] {
        fn();
        return true;
    });
}

void TChillForm::setPostalCodeLookup(PostalCodeLookupFn lookup)
{
    m_zip.setLookup(std::move(lookup));
    const bool on = m_zip.available();
    for (QToolButton *b : {m_zipOne, m_zipAll, m_queryButton}) {
        b->setEnabled(on);
        b->setToolTip(on ? b->text() : QStringLiteral("郵遞區號查詢資料尚未安裝"));
    }
}

void TChillForm::setPasswordCheck(PasswordCheckFn check)
{
    m_commands.setPasswordCheck(std::move(check));
}

// ---- building

QWidget *TChillForm::buildHeader()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("Panel1"));
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(2, 2, 2, 2);

    m_senderNo = new QLineEdit;
    m_senderNo->setObjectName(QStringLiteral("DBEdit15"));
    m_senderNo->setReadOnly(true);
    m_senderNo->setFocusPolicy(Qt::ClickFocus);
    m_senderNo->setFixedWidth(charWidth(this, 7));
    m_sender = new QComboBox;
    m_sender->setObjectName(QStringLiteral("DBLookupComboBox1"));
    m_sender->setMaxVisibleItems(50);
    m_sender->setMinimumWidth(charWidth(this, 20));
    m_sender->setMaximumWidth(charWidth(this, 32));
    m_date = new QDateEdit;
    m_date->setObjectName(QStringLiteral("DateTimePicker1"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    m_sort = new QComboBox;
    m_sort->setObjectName(QStringLiteral("ComboBox1"));
    m_sort->addItems(PostingWorkspace::sortOrderNames());
    m_classBox = new QComboBox;
    m_classBox->setObjectName(QStringLiteral("ComboBox4"));
    m_classBox->setEditable(false);
    m_classBox->setMinimumWidth(charWidth(this, 14));
    m_classBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_crossStrait = new QCheckBox(QStringLiteral("套用兩岸速遞新版託運單(有保價區塊)"));
    m_crossStrait->setObjectName(QStringLiteral("CheckBox1"));
    m_crossStrait->setStyleSheet(QStringLiteral("QCheckBox { color: red; }"));
    m_crossStrait->setChecked(true);

    auto pair = [h](const QString &text, QWidget *w) {
        auto *l = new QLabel(text);
        l->setBuddy(w);
        h->addWidget(l);
        h->addWidget(w);
        h->addSpacing(4);
    };
    pair(QStringLiteral("寄件人編號"), m_senderNo);
    pair(QStringLiteral("寄件人姓名"), m_sender);
    pair(QStringLiteral("交寄日期"), m_date);
    pair(QStringLiteral("排序欄位："), m_sort);
    pair(QStringLiteral("郵件揰類："), m_classBox);
    h->addWidget(buildNavigator());
    h->addWidget(m_crossStrait);
    h->addStretch(1);

    connect(m_sender, &QComboBox::activated, this, [this](int i) {
        guard([this, i] {
            if (!m_ws.changeSender(m_sender->itemData(i).toString()))
                refreshHeader();
            m_senderNo->setText(m_ws.currentSender());
        });
    });
    connect(m_date, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (m_updating)
            return;
        guard([this, d] {
            if (!m_ws.changeDate(d)) {
                m_updating = true;
                m_date->setDate(m_ws.postingDate());
                m_updating = false;
            }
        });
    });
    connect(m_sort, &QComboBox::activated, this, [this](int i) {
        guard([this, i] {
            if (!m_ws.changeSortOrder(i))
                m_sort->setCurrentIndex(m_ws.sortOrder());
        });
    });
    connect(m_classBox, &QComboBox::activated, this, [this](int i) {
        guard([this, i] {
            m_ws.switchClass(m_classBox->itemText(i));
            activateWorkspace();
        });
    });
    connect(m_crossStrait, &QCheckBox::clicked, this, [this](bool on) {
        m_ws.crossStraitNewForm = on;
        if (m_panels->currentPanel() == EditPanel::International)
            m_panels->showPanel(EditPanel::International, m_dm.MailClassIndex, on);
    });
    return panel;
}

QWidget *TChillForm::buildNavigator()
{
    auto *bar = new QToolBar;
    bar->setObjectName(QStringLiteral("DBNavigator1"));
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    Dataset &ds = m_dm.cdsPostalStory;
    QStyle *st = style();
    struct Item {
        QIcon icon;
        QString text, hint;
        std::function<void()> run;
    };
    const QList<Item> items = {
        {st->standardIcon(QStyle::SP_MediaSkipBackward), QString(), QStringLiteral("第一筆"), [&ds] { if (ds.isOpen()) ds.first(); }},
        {st->standardIcon(QStyle::SP_MediaSeekBackward), QString(), QStringLiteral("上一筆"), [&ds] { if (ds.isOpen()) ds.prior(); }},
        {st->standardIcon(QStyle::SP_MediaSeekForward), QString(), QStringLiteral("下一筆"), [&ds] { if (ds.isOpen()) ds.next(); }},
        {st->standardIcon(QStyle::SP_MediaSkipForward), QString(), QStringLiteral("最後一筆"), [&ds] { if (ds.isOpen()) ds.last(); }},
        {QIcon(), QStringLiteral("＋"), QStringLiteral("新增"), [this] { m_ws.insertPosting(); }},
        {st->standardIcon(QStyle::SP_DialogApplyButton), QString(), QStringLiteral("完成當次所有異動"),
         [&ds] { if (ds.isOpen() && ds.isEditing()) ds.post(); }},
        {st->standardIcon(QStyle::SP_DialogCancelButton), QString(), QStringLiteral("取消當次所有異動"),
         [&ds] { if (ds.isOpen() && ds.isEditing()) ds.cancel(); }},
        {st->standardIcon(QStyle::SP_BrowserReload), QString(), QStringLiteral("重新載入數據"), [this] { m_ws.refresh(); }},
        {st->standardIcon(QStyle::SP_DialogSaveButton), QString(), QStringLiteral("寫入資料"), [this] { m_ws.applyUpdates(); }},
        {st->standardIcon(QStyle::SP_DialogDiscardButton), QString(), QStringLiteral("放棄資料"), [this] { m_ws.cancelUpdates(); }},
    };
    for (const Item &item : items) {
        QAction *a = bar->addAction(item.icon, item.text.isEmpty() ? item.hint : item.text);
        a->setToolTip(item.hint);
        auto run = item.run;
        connect(a, &QAction::triggered, this, [this, run] { guard(run); });
    }
    return bar;
}

void TChillForm::linkView(QTableView *view, DatasetModel *model)
{
    view->setModel(model);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, model](const QModelIndex &current) {
                if (m_updating || !current.isValid() || current.row() == model->currentRow())
                    return;
                guard([model, current] { model->setCurrentRow(current.row()); });
            });
    connect(model, &DatasetModel::currentRowChanged, view, [view, model](int row) {
        if (row < 0 || row >= model->rowCount())
            return;
        const QModelIndex cur = view->currentIndex();
        if (cur.isValid() && cur.row() == row)
            return;
        const int column = cur.isValid() ? cur.column() : 1;
        const QModelIndex target = model->index(row, column);
        view->selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
        view->scrollTo(target);
    });
}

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
    m_searchText->setObjectName(QStringLiteral("Edit2"));
    m_searchText->setPlaceholderText(QStringLiteral("查詢文字"));
    m_searchCategory = new QComboBox;
    m_searchCategory->setObjectName(QStringLiteral("ComboBox2"));
    m_searchInput = new QStackedWidget;
    m_searchInput->addWidget(m_searchText);
    m_searchInput->addWidget(m_searchCategory);
    m_searchInput->setFixedHeight(m_searchText->sizeHint().height());
    QToolButton *find = toolButton(QStringLiteral("查詢"), QStringLiteral("查詢收件人"));
    find->setObjectName(QStringLiteral("ImgBtn2"));
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(m_searchField);
    searchRow->addWidget(m_searchInput, 1);
    searchRow->addWidget(find);
    lv->addLayout(searchRow);

    m_recipients = gridView();
    m_recipients->setObjectName(QStringLiteral("DBGridEh8"));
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
        m_search.setField(i);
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
    QToolButton *tracking = placeholder(QStringLiteral("查詢郵件"));
    tracking->setObjectName(QStringLiteral("ImgBtn1"));
    tracking->setMinimumWidth(charWidth(this, 9));
    bv->addWidget(tracking);
    bv->addStretch(1);

    // command bar, postings grid, footer, column views
    auto *right = new QWidget;
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar;
    bar->setObjectName(QStringLiteral("Panel4"));
    m_weightLabel = new QLabel(QStringLiteral("重量(公斤)："));
    m_weight = new QLineEdit;
    m_weight->setObjectName(QStringLiteral("DBEdit26"));
    m_weight->setToolTip(QStringLiteral("輸入函件重量，連動計算函件郵資。"));
    m_weight->setAlignment(Qt::AlignRight);
    m_weight->setFixedWidth(charWidth(this, 9));
    m_weightLabel->setBuddy(m_weight);
    m_barBinder = new FieldBinder(&m_dm.cdsPostalStory, this);
    m_barBinder->bindTyped(m_weight, QStringLiteral("重量"), [this](const QString &t) { guard([this, t] { m_fees.weightTyped(t); }); });
    bar->addWidget(m_weightLabel);
    bar->addWidget(m_weight);
    bar->addSeparator();
    // The record commands (re-send, copy down, numbering, printing …) are
    // not part of this window yet; their places are kept.
    for (const QString &t : {QStringLiteral("重寄"), QStringLiteral("重抄"), QStringLiteral("重抄銷貨單編號或備註"),
                             QStringLiteral("修改交寄日期"), QStringLiteral("交寄資料查詢"), QStringLiteral("配號"),
                             QStringLiteral("單筆列印"), QStringLiteral("全部列印"), QStringLiteral("列印大宗執據"),
                             QStringLiteral("郵費單")}) {
        QAction *a = bar->addAction(t);
        a->setEnabled(false);
        a->setToolTip(kNotHere);
    }
    rv->addWidget(bar);

    // 編號 (hidden) and 客戶名稱 stay in place while the grid scrolls sideways.
    m_grid = gridView(new FrozenColumnsView(2));
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_gridModel = new PostingGridModel(&m_dm.cdsPostalStory, this);
    linkView(m_grid, m_gridModel);
    m_gridModel->afterClassPicked = [this](int cls) {
        if (cls == RegisteredPacket || cls == PromptPacket)
            guard([this, cls] { SmallPacketClassChange(m_dm, cls); });
    };
    static_cast<FrozenColumnsView *>(m_grid)->setItemDelegate(new PickListDelegate(m_grid));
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
    m_footer->setObjectName(QStringLiteral("DBGridEh1Footer"));
    rv->addWidget(m_footer);
    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("TabSet1"));
    m_tabs->setShape(QTabBar::RoundedSouth);
    for (const QString &t : columnTabNames())
        m_tabs->addTab(t);
    m_tabs->setFocusPolicy(Qt::NoFocus);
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
    pv->addWidget(split);
    return page;
}

QWidget *TChillForm::buildEditPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet編輯郵件內容"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    auto *tools = new QHBoxLayout;
    for (const QString &t : {QStringLiteral("單筆列印"), QStringLiteral("全部列印"), QStringLiteral("匯出"),
                             QStringLiteral("匯入"), QStringLiteral("查詢郵件")})
        tools->addWidget(placeholder(t));
    tools->addStretch(1);
    v->addLayout(tools);
    m_panels = new EditPanels(m_dm, m_fees);
    m_panels->setObjectName(QStringLiteral("EditPanels"));
    // A small screen scrolls the panel rather than growing the window.
    auto *scroll = new QScrollArea;
    scroll->setWidget(m_panels);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    v->addWidget(scroll, 1);
    return page;
}

QWidget *TChillForm::buildHistoryPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet3"));
    auto *split = new QSplitter(Qt::Horizontal);
    auto *left = new QWidget;
    auto *form = new QFormLayout;
    m_historyCategory = new QComboBox;
    m_historyCategory->setObjectName(QStringLiteral("ComboBox3"));
    m_historyName = new QLineEdit;
    m_historyName->setObjectName(QStringLiteral("Edit3"));
    form->addRow(QStringLiteral("客戶類別過濾器"), m_historyCategory);
    form->addRow(QStringLiteral("名稱查詢"), m_historyName);
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addLayout(form);
    m_historyRecipients = gridView();
    m_historyRecipients->setObjectName(QStringLiteral("DBGridEh9"));
    m_historyRecipients->setSelectionMode(QAbstractItemView::SingleSelection);
    m_historyRecipientModel = new DatasetModel(&m_dm.cdsCustomer, this);
    m_historyRecipientModel->setColumns({{QStringLiteral("客戶編號"), QStringLiteral("客戶編號"), 8},
                                         {QStringLiteral("客戶名稱"), QStringLiteral("客戶名稱"), 16}});
    linkView(m_historyRecipients, m_historyRecipientModel);
    m_historyRecipients->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_historyRecipients->horizontalHeader()->setStretchLastSection(true);
    lv->addWidget(m_historyRecipients, 1);

    auto *right = new QWidget;
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    m_history = gridView();
    m_history->setObjectName(QStringLiteral("DBGridEh2"));
    m_historyModel = new DatasetModel(&m_dm.cdsPostalStory1, this);
    m_historyModel->setColumns({{QStringLiteral("交寄日期"), QStringLiteral("交寄日期"), 10},
                                {QStringLiteral("客戶編號"), QStringLiteral("客戶編號"), 8},
                                {QStringLiteral("客戶名稱"), QStringLiteral("客戶名稱"), 14},
                                {QStringLiteral("地址"), QStringLiteral("地址"), 30},
                                {QStringLiteral("託運單編號"), QStringLiteral("託運單編號"), 20},
                                {QStringLiteral("銷貨單編號"), QStringLiteral("銷貨單編號"), 10},
                                {QStringLiteral("使用單位編號"), QStringLiteral("寄件人編號"), 6},
                                {QStringLiteral("件數編號"), QStringLiteral("件數編號"), 6},
                                {QStringLiteral("資費"), QStringLiteral("資費"), 6}});
    linkView(m_history, m_historyModel);
    m_history->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int widths[] = {11, 9, 14, 30, 20, 11, 9, 8, 6};
    for (int c = 0; c < 9; ++c)
        m_history->setColumnWidth(c, charWidth(this, widths[c]));
    rv->addWidget(m_history, 1);
    auto *bh = new QHBoxLayout;
    QToolButton *track = placeholder(QStringLiteral("查詢郵件"));
    track->setObjectName(QStringLiteral("BitBtn8"));
    bh->addWidget(track);
    bh->addStretch(1);
    rv->addLayout(bh);

    split->addWidget(left);
    split->addWidget(right);
    split->setSizes({charWidth(this, 30), 900});
    auto *pv = new QVBoxLayout(page);
    pv->setContentsMargins(2, 2, 2, 2);
    pv->addWidget(split);

    connect(m_historyCategory, &QComboBox::activated, this,
            [this](int i) { guard([this, i] { m_ws.historyCategory(m_historyCategory->itemText(i)); }); });
    connect(m_historyName, &QLineEdit::textEdited, this,
            [this](const QString &t) { guard([this, t] { m_ws.historyName(t); }); });
    return page;
}

QWidget *TChillForm::buildZipGeneratorPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet4"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    auto *bh = new QHBoxLayout;
    m_zipOne = toolButton(QStringLiteral("查詢本行"));
    m_zipOne->setObjectName(QStringLiteral("BitBtn19"));
    m_zipAll = toolButton(QStringLiteral("整批查詢"));
    m_zipAll->setObjectName(QStringLiteral("BitBtn20"));
    bh->addWidget(m_zipOne);
    bh->addWidget(m_zipAll);
    bh->addStretch(1);
    v->addLayout(bh);
    m_zipGrid = gridView();
    m_zipGrid->setObjectName(QStringLiteral("DBGridEh10"));
    m_zipModel = new DatasetModel(&m_dm.cdsPostalStory, this);
    m_zipModel->setColumns({{QStringLiteral("客戶名稱"), QStringLiteral("客戶名稱"), 14},
                            {QStringLiteral("郵遞區號"), QStringLiteral("郵遞區號"), 8},
                            {QStringLiteral("地址"), QStringLiteral("地址"), 40},
                            {QStringLiteral("電話"), QStringLiteral("電話"), 12}});
    linkView(m_zipGrid, m_zipModel);
    const int widths[] = {16, 9, 50, 14};
    for (int c = 0; c < 4; ++c)
        m_zipGrid->setColumnWidth(c, charWidth(this, widths[c]));
    v->addWidget(m_zipGrid, 1);
    connect(m_zipOne, &QToolButton::clicked, this, [this] { guard([this] { m_zip.lookUpCurrent(); }); });
    connect(m_zipAll, &QToolButton::clicked, this, [this] { guard([this] { m_zip.lookUpAll(); }); });
    return page;
}

QWidget *TChillForm::buildZipQueryPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet5"));
    auto *v = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    m_queryZip = new QLineEdit;
    m_queryZip->setObjectName(QStringLiteral("Edit5"));
    m_queryZip->setReadOnly(true);
    m_queryZip->setMaximumWidth(charWidth(this, 10));
    m_queryAddress = new QLineEdit;
    m_queryAddress->setObjectName(QStringLiteral("Edit6"));
    m_queryAddress->setMinimumWidth(charWidth(this, 50));
    m_queryButton = toolButton(QStringLiteral("查詢"));
    m_queryButton->setObjectName(QStringLiteral("Button4"));
    auto *row = new QHBoxLayout;
    row->addWidget(m_queryAddress, 1);
    row->addWidget(m_queryButton);
    form->addRow(QStringLiteral("地址"), row);
    form->addRow(QStringLiteral("郵遞區號"), m_queryZip);
    v->addLayout(form);
    // The delivery-scope rows of the code found.
    m_rall = new Dataset(QStringLiteral("cdsRall1"), this);
    m_rallGrid = gridView();
    m_rallGrid->setObjectName(QStringLiteral("DBGridEh3"));
    auto *rallModel = new DatasetModel(m_rall, this);
    rallModel->setColumns({{QStringLiteral("ZIPCODE"), QStringLiteral("郵遞區號"), 8},
                           {QStringLiteral("CITY"), QStringLiteral("縣市"), 8},
                           {QStringLiteral("AREA"), QStringLiteral("鄉鎮市區"), 8},
                           {QStringLiteral("ROAD"), QStringLiteral("路街"), 16},
                           {QStringLiteral("SCOOP"), QStringLiteral("投遞範圍"), 30}});
    linkView(m_rallGrid, rallModel);
    m_rallGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rallGrid->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {9, 8, 9, 20};
    for (int c = 0; c < 4; ++c)
        m_rallGrid->setColumnWidth(c, charWidth(this, widths[c]));
    v->addWidget(m_rallGrid, 1);
    auto query = [this] {
        guard([this] {
            const auto code = m_zip.query(m_queryAddress->text());
            if (!code)
                return;
            m_queryZip->setText(*code);
            m_zip.listScope(*m_rall, *code);
        });
    };
    connect(m_queryButton, &QToolButton::clicked, this, query);
    connect(m_queryAddress, &QLineEdit::returnPressed, this, [this, query] {
        if (m_queryButton->isEnabled())
            query();
    });
    return page;
}

QWidget *TChillForm::buildAllPostingsPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet6"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    auto *bh = new QHBoxLayout;
    Dataset &ds = m_dm.cdsPostalStory;
    auto *nav = new QWidget;
    nav->setObjectName(QStringLiteral("DBNavigator5"));
    auto *nh = new QHBoxLayout(nav);
    nh->setContentsMargins(0, 0, 0, 0);
    const QList<std::pair<QString, std::function<void()>>> moves = {
        {QStringLiteral("|◀"), [&ds] { if (ds.isOpen()) ds.first(); }},
        {QStringLiteral("◀"), [&ds] { if (ds.isOpen()) ds.prior(); }},
        {QStringLiteral("▶"), [&ds] { if (ds.isOpen()) ds.next(); }},
        {QStringLiteral("▶|"), [&ds] { if (ds.isOpen()) ds.last(); }},
    };
    for (const auto &m : moves) {
        QToolButton *b = toolButton(m.first);
        b->setFocusPolicy(Qt::NoFocus);
        auto run = m.second;
        connect(b, &QToolButton::clicked, this, [this, run] { guard(run); });
        nh->addWidget(b);
    }
    bh->addWidget(nav);

    QToolButton *write = toolButton(QStringLiteral("寫入客戶檔"));
    write->setObjectName(QStringLiteral("Button寫入客戶檔"));
    write->setPopupMode(QToolButton::MenuButtonPopup);
    auto *writeMenu = new QMenu(write);
    QAction *writeSelected = writeMenu->addAction(QStringLiteral("選定者寫入客戶檔"));
    QAction *writeAll = writeMenu->addAction(QStringLiteral("全部寫入客戶檔"));
    write->setMenu(writeMenu);
    auto runWriteSelected = [this] {
        guard([this] { m_commands.writeSelectedToRecipients(selectedBookmarks(m_allGrid, m_allModel)); });
    };
    connect(write, &QToolButton::clicked, this, runWriteSelected);
    connect(writeSelected, &QAction::triggered, this, runWriteSelected);
    connect(writeAll, &QAction::triggered, this, [this] { guard([this] { m_commands.writeAllToRecipients(); }); });

    QToolButton *remove = toolButton(QStringLiteral("刪除資料"));
    remove->setObjectName(QStringLiteral("Button刪除資料"));
    remove->setPopupMode(QToolButton::MenuButtonPopup);
    auto *removeMenu = new QMenu(remove);
    QAction *removeSelected = removeMenu->addAction(QStringLiteral("選定者刪除"));
    QAction *removeAll = removeMenu->addAction(QStringLiteral("全部刪除"));
    remove->setMenu(removeMenu);
    auto runRemoveSelected = [this] {
        guard([this] { m_commands.deleteSelected(selectedBookmarks(m_allGrid, m_allModel)); });
    };
    connect(remove, &QToolButton::clicked, this, runRemoveSelected);
    connect(removeSelected, &QAction::triggered, this, runRemoveSelected);
    connect(removeAll, &QAction::triggered, this, [this] { guard([this] { m_commands.deleteAll(); }); });

    bh->addSpacing(12);
    bh->addWidget(write);
    bh->addWidget(remove);
    bh->addStretch(1);
    v->addLayout(bh);

    m_allGrid = gridView();
    m_allGrid->setObjectName(QStringLiteral("DBGridEh4"));
    m_allModel = new DatasetModel(&m_dm.cdsPostalStory, this);
    // What a clerk checks before keeping postings as recipients, names first.
    const QList<std::pair<QString, int>> columns = {
        {QStringLiteral("客戶名稱"), 14}, {QStringLiteral("客戶編號"), 9},  {QStringLiteral("郵遞區號"), 9},
        {QStringLiteral("地址"), 36},     {QStringLiteral("電話"), 12},     {QStringLiteral("手機"), 12},
        {QStringLiteral("國名"), 10},     {QStringLiteral("件數編號"), 9},  {QStringLiteral("銷貨單編號"), 11},
        {QStringLiteral("備註"), 14},     {QStringLiteral("郵件編號"), 10}, {QStringLiteral("託運單編號"), 20},
        {QStringLiteral("重量"), 8},      {QStringLiteral("資費"), 7},      {QStringLiteral("代收貨價"), 9},
        {QStringLiteral("交寄日期"), 11}};
    QVector<DatasetModel::Column> cols;
    for (const auto &c : columns)
        cols.push_back({c.first, c.first, c.second});
    m_allModel->setColumns(cols);
    linkView(m_allGrid, m_allModel);
    for (int c = 0; c < columns.size(); ++c)
        m_allGrid->setColumnWidth(c, std::max(charWidth(this, columns[c].second),
                                              m_allGrid->fontMetrics().horizontalAdvance(columns[c].first) + 18));
    v->addWidget(m_allGrid, 1);
    return page;
}

// ---- state to widgets

QList<Bookmark> TChillForm::selectedBookmarks(QTableView *view, DatasetModel *model)
{
    QList<Bookmark> marks;
    Dataset *ds = model->dataset();
    if (!ds || !ds->isOpen() || !view->selectionModel())
        return marks;
    QList<int> rows;
    for (const QModelIndex &i : view->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty())
        return marks;
    if (ds->isEditing())
        ds->post();
    const Bookmark here = ds->bookmark();
    for (int r : rows)
        if (ds->moveTo(r))
            marks << ds->bookmark();
    if (here >= 0)
        ds->gotoBookmark(here);
    return marks;
}

void TChillForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_closed = false;
    activateWorkspace();
}

void TChillForm::activateWorkspace()
{
    guard([this] {
        m_ws.activate();
        m_ws.show();
    });
    m_updating = true;
    m_pages->setCurrentIndex(0);
    m_tabs->setCurrentIndex(0);
    m_updating = false;
    refreshHeader();
    refreshColumns();
    refreshCategories();
    refreshEditRight();
    m_barBinder->refresh();
    updateSums();
}

void TChillForm::refreshHeader()
{
    m_updating = true;
    const ClassBox box = m_ws.classBox();
    m_classBox->clear();
    m_classBox->addItems(box.items);
    m_classBox->setCurrentIndex(box.current);
    setWindowTitle(box.text);

    m_sender->clear();
    for (const SenderChoice &s : m_ws.senders())
        m_sender->addItem(s.name.isEmpty() ? s.number : s.name, s.number);
    if (m_sender->findData(m_ws.currentSender()) < 0 && !m_ws.currentSender().isEmpty())
        m_sender->addItem(m_ws.currentSender(), m_ws.currentSender()); // a number without a sender row
    m_sender->setCurrentIndex(m_sender->findData(m_ws.currentSender()));
    m_senderNo->setText(m_ws.currentSender());
    m_date->setDate(m_ws.postingDate());
    m_sort->setCurrentIndex(m_ws.sortOrder());
    const bool crossStrait = m_ws.showCrossStraitSwitch();
    m_crossStrait->setVisible(crossStrait);
    m_crossStrait->setChecked(m_ws.crossStraitNewForm);
    m_updating = false;
}

void TChillForm::refreshColumns()
{
    const GridColumnState &cols = m_ws.columns();
    for (int c = 0; c < GridColumnCount; ++c) {
        m_grid->setColumnHidden(c, !cols.isVisible(c));
        m_gridModel->setTitle(c, cols.titles[c]);
    }
    m_gridModel->setClassPickList(cols.classPickList);
    m_weightLabel->setText(cols.weightLabel);
    m_panels->setCountryEditVisible(cols.countryEditVisible);
    setColumnWidths();
    if (auto *frozen = qobject_cast<FrozenColumnsView *>(m_grid))
        frozen->syncColumns();
    m_footer->update();
}

void TChillForm::setColumnWidths()
{
    static const int widths[GridColumnCount] = {6, 14, 9, 10, 9, 5, 5, 7, 8, 16, 6, 8, 7, 11, 7,
                                                9, 36, 14, 11, 8, 8, 8, 7, 7, 7, 8, 12, 6, 10};
    for (int c = 0; c < GridColumnCount; ++c) {
        const int titleWidth = m_grid->fontMetrics().horizontalAdvance(m_gridModel->headerData(c, Qt::Horizontal).toString()) + 18;
        m_grid->setColumnWidth(c, std::max(charWidth(this, widths[c]), titleWidth));
    }
}

void TChillForm::refreshCategories()
{
    const QStringList items = m_ws.categoryItems();
    for (QComboBox *box : {m_searchCategory, m_historyCategory}) {
        const QString keep = box->currentText();
        box->clear();
        box->addItems(items);
        const int i = box->findText(keep);
        box->setCurrentIndex(box == m_historyCategory || i < 0 ? 0 : i);
    }
}

void TChillForm::refreshEditRight()
{
    const bool editable = m_dm.EditRight != 0;
    const auto triggers = editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                         | QAbstractItemView::AnyKeyPressed
                                   : QAbstractItemView::NoEditTriggers;
    m_grid->setEditTriggers(triggers);
    if (auto *frozen = qobject_cast<FrozenColumnsView *>(m_grid))
        frozen->syncColumns();
    m_allGrid->setEditTriggers(triggers);
    m_zipGrid->setEditTriggers(triggers);
    m_panels->setEditable(editable);
    m_barBinder->setEditable(editable);
}

void TChillForm::scheduleSums()
{
    if (m_sumsPending)
        return;
    m_sumsPending = true;
    QTimer::singleShot(0, this, &TChillForm::updateSums);
}

void TChillForm::updateSums()
{
    m_sumsPending = false;
    const FooterSums s = m_ws.sums();
    std::array<QString, 29> texts;
    texts[ColName] = QStringLiteral("合計：");
    texts[ColFee] = QLocale(QLocale::Chinese, QLocale::Taiwan).toString(qRound64(s.fee));
    texts[ColCod] = QLocale(QLocale::Chinese, QLocale::Taiwan).toString(qRound64(s.cod));
    texts[ColCodShown] = texts[ColCod];
    m_footer->setTexts(texts);
}

void TChillForm::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        guard([this] { m_ws.close(); });
    }
    QDialog::done(result);
}

void showWorkspace(Dm &dm, QWidget *parent)
{
    // One window for the life of the program, like the data module.
    static QPointer<TChillForm> form;
    static Dm *owner = nullptr;
    if (!form || owner != &dm) {
        delete form;
        form = new TChillForm(dm, parent);
        owner = &dm;
    }
    form->exec();
}

} // namespace veldrin::gui
