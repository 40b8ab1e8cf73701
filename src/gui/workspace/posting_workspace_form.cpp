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
#include "gui/import/import_form.h"

#include <QCheckBox>
#include <QColor>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QApplication>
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
#include <QStatusBar>
#include <QTime>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace veldrin::gui {

using namespace veldrin::workspace;

using namespace workspace_widgets;

TChillForm::TChillForm(Dm &dm, QWidget *parent)
    : QDialog(parent),
      m_dm(dm),
      m_ws(dm, dm.prompt()),
      m_search(dm, dm.prompt()),
      m_commands(dm, dm.prompt()),
      m_fees(dm, dm.prompt()),
      m_zip(dm, dm.prompt()),
      m_records(dm, dm.prompt()),
      m_numbers(dm, dm.prompt()),
      m_fields(dm, dm.prompt()),
      m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("TChillForm"));
    // What is being typed counts before anything prints.
    m_print = new PrintButtons(this, [this](const std::function<void()> &fn) {
        if (confirmEntry())
            guard(fn);
    });
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    // As large as a usual office screen allows (the whole width of a
    // 1366-pixel screen, less the title bar in height).
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1366, 768);
    resize(std::min(1440, screen.width()), std::min(860, screen.height() - 40));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(buildHeader());
    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("pages"));
    const QStringList captions = pageCaptions();
    m_pages->addTab(buildTodayPage(), captions[0]);
    m_pages->addTab(buildEditPage(), captions[1]);
    m_pages->addTab(buildHistoryPage(), captions[2]);
    m_pages->addTab(buildZipGeneratorPage(), captions[3]);
    m_pages->addTab(buildZipQueryPage(), captions[4]);
    m_pages->addTab(buildAllPostingsPage(), captions[5]);
    m_pages->setCornerWidget(m_crossStrait, Qt::TopRightCorner);
    layout->addWidget(m_pages, 1);
    // What is loaded, marked and owed, and whether the last change is saved.
    m_status = new QStatusBar;
    m_status->setObjectName(QStringLiteral("StatusBar"));
    m_status->setSizeGripEnabled(false);
    m_statusCounts = new QLabel;
    m_statusCounts->setObjectName(QStringLiteral("StatusCounts"));
    m_status->addPermanentWidget(m_statusCounts);
    layout->addWidget(m_status);
    m_fields.notice = [this](const QString &note) {
        m_note = note;
        scheduleSums();
    };

    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        guard([this, index] {
            const EditPanel panel = m_ws.pageChanged(static_cast<Page>(index));
            if (static_cast<Page>(index) == Page::Edit)
                m_panels->showPanel(panel, m_dm.MailClassIndex, m_ws.crossStraitNewForm);
        });
    });

    for (Dataset *ds : {&m_dm.cdsPostalStory}) {
        connect(ds, &Dataset::reset, this, &TChillForm::scheduleSums);
        const auto changed = [this] {
            m_changeSeen = true;
            scheduleSums();
        };
        connect(ds, &Dataset::rowChanged, this, changed);
        connect(ds, &Dataset::rowInserted, this, changed);
        connect(ds, &Dataset::rowRemoved, this, changed);
    }

    connect(&m_dm, &Dm::changesSaved, this, [this](Dataset *ds) {
        if (ds != &m_dm.cdsPostalStory)
            return;
        m_savedSeen = true;
        scheduleSums();
    });

    connect(&m_dm.cdsPostalStory, &Dataset::currentChanged, this, &TChillForm::showWeightUnit);
    connect(&m_dm.cdsPostalStory, &Dataset::rowChanged, this, &TChillForm::showWeightUnit);

    // A refused weight or amount: the panels and the command bar show the
    // kept value while the warning is up.
    m_fees.beforeRefusalShown = [this] {
        m_panels->binder()->refresh();
        m_barBinder->refresh();
    };

    guard([this] {
        m_ws.create();
        m_search.load();
    });
    m_searchField->setCurrentIndex(m_search.field());
    m_searchInput->setCurrentIndex(m_search.categoryBoxShown() ? 1 : 0);

    // The 3+3 lookup over Zip33.db; without that file the postal-code
    // buttons stay disabled. It keeps prepared queries on the file, so it is
    // dropped before backup, restore or a new database folder close the
    // connection, and made again afterwards.
    const auto openLookup = [this] {
        setPostalCodeLookup(postalCodeLookup(m_dm));
        m_zip.setExplain(postalCodeExplain(m_dm));
    };
    openLookup();
    const QPointer<TChillForm> self(this);
    dm.addFolderConnections({[self] {
                                 if (self) {
                                     self->setPostalCodeLookup({});
                                     self->m_zip.setExplain({});
                                 }
                             },
                             [self, openLookup](const QString &) {
                                 if (self)
                                     openLookup();
                             }});
}

TChillForm::~TChillForm()
{
    // An entry that still has the focus is left now, while the fee entry
    // it goes to exists (the window's own going would leave it later).
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
}

void TChillForm::guard(const std::function<void()> &fn)
{
    deliverShowingExceptions(m_dm.prompt(), [&] {
        fn();
        return true;
    });
}

void TChillForm::setPrintCommands(WorkspacePrintCommands commands)
{
    m_print->setCommands(std::move(commands));
}

void TChillForm::setPostalCodeLookup(PostalCodeLookupFn lookup)
{
    m_fields.setLookup(lookup);
    m_records.setLookup(lookup);
    m_zip.setLookup(std::move(lookup));
    const bool on = m_zip.available();
    for (QToolButton *b : {m_zipOne, m_zipAll, m_queryButton}) {
        b->setEnabled(on);
        b->setToolTip(on ? b->text() : QStringLiteral("郵遞區號查詢資料尚未安裝"));
    }
}

void TChillForm::setPasswordCheck(PasswordCheckFn check)
{
    m_commands.setPasswordCheck(check);
    m_numbers.setPasswordCheck(std::move(check));
}

// ---- building

QWidget *TChillForm::buildHeader()
{
    // The choices of sender, day, order and class with the navigator, on
    // one row in every class (the cross-strait switch of 兩岸速遞 sits
    // beside the page tabs, where its showing moves nothing).
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("headerPanel"));
    auto *rows = new QVBoxLayout(panel);
    rows->setContentsMargins(2, 2, 2, 2);
    rows->setSpacing(2);
    auto *h = new QHBoxLayout;
    rows->addLayout(h);

    m_senderNo = new QLineEdit;
    m_senderNo->setObjectName(QStringLiteral("senderNumber"));
    m_senderNo->setReadOnly(true);
    m_senderNo->setFocusPolicy(Qt::ClickFocus);
    m_senderNo->setFixedWidth(charWidth(this, 7));
    m_sender = new QComboBox;
    m_sender->setObjectName(QStringLiteral("senderBox"));
    m_sender->setMaxVisibleItems(50);
    m_sender->setMinimumWidth(charWidth(this, 20));
    m_sender->setMaximumWidth(charWidth(this, 32));
    m_date = new OneStopDateEdit;
    m_date->setObjectName(QStringLiteral("postingDate"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    m_sort = new QComboBox;
    m_sort->setObjectName(QStringLiteral("sortOrderBox"));
    m_sort->addItems(PostingWorkspace::sortOrderNames());
    m_classBox = new QComboBox;
    m_classBox->setObjectName(QStringLiteral("mailClassBox"));
    m_classBox->setEditable(false);
    m_classBox->setMinimumWidth(charWidth(this, 14));
    m_classBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_crossStrait = new QCheckBox(QStringLiteral("套用兩岸速遞新版託運單(有保價區塊)"));
    m_crossStrait->setObjectName(QStringLiteral("crossStraitNewForm"));
    m_crossStrait->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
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
    pair(QStringLiteral("郵件種類："), m_classBox);
    h->addSpacing(8);
    h->addWidget(buildNavigator());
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
    // Plain buttons in a row: a tool bar would fold them away when short of room.
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("navigator"));
    auto *bh = new QHBoxLayout(bar);
    bh->setContentsMargins(0, 0, 0, 0);
    bh->setSpacing(1);
    Dataset &ds = m_dm.cdsPostalStory;
    QStyle *st = style();
    struct Item {
        QIcon icon;
        QString text, hint;
        std::function<void()> run;
        QKeySequence key;
    };
    const QList<Item> items = {
        {st->standardIcon(QStyle::SP_MediaSkipBackward), QString(), QStringLiteral("第一筆"), [&ds] { if (ds.isOpen()) ds.first(); },
         QKeySequence(Qt::ALT | Qt::Key_Home)},
        {st->standardIcon(QStyle::SP_MediaSeekBackward), QString(), QStringLiteral("上一筆"), [&ds] { if (ds.isOpen()) ds.prior(); },
         QKeySequence(Qt::ALT | Qt::Key_PageUp)},
        {st->standardIcon(QStyle::SP_MediaSeekForward), QString(), QStringLiteral("下一筆"), [&ds] { if (ds.isOpen()) ds.next(); },
         QKeySequence(Qt::ALT | Qt::Key_PageDown)},
        {st->standardIcon(QStyle::SP_MediaSkipForward), QString(), QStringLiteral("最後一筆"), [&ds] { if (ds.isOpen()) ds.last(); },
         QKeySequence(Qt::ALT | Qt::Key_End)},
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
        auto *b = new QToolButton;
        b->setAutoRaise(true);
        b->setIconSize(QSize(16, 16));
        // A Tab stop; a click leaves the focus where it is.
        b->setFocusPolicy(Qt::TabFocus);
        if (item.icon.isNull())
            b->setText(item.text);
        else
            b->setIcon(item.icon);
        b->setToolTip(item.hint);
        b->setAccessibleName(item.hint);
        b->setObjectName(QStringLiteral("navigator_") + item.hint);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        if (!item.key.isEmpty())
            giveKey(b, item.key);
        auto run = item.run;
        // What is being typed belongs to the posting it was typed for.
        connect(b, &QToolButton::clicked, this, [this, run] {
            if (confirmEntry())
                guard(run);
        });
        bh->addWidget(b);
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


QWidget *TChillForm::buildEditPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet編輯郵件內容"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    auto *tools = new QHBoxLayout;
    tools->addWidget(m_print->printButton(0));
    tools->addWidget(m_print->printButton(1));
    QToolButton *exportButton = toolButton(QStringLiteral("匯出"), QStringLiteral("本日交寄資料匯出至 Excel 活頁簿"));
    exportButton->setObjectName(QStringLiteral("exportButton"));
    connect(exportButton, &QToolButton::clicked, this, [this] { runExport(); });
    tools->addWidget(exportButton);
    QToolButton *importButton = toolButton(QStringLiteral("匯入"), QStringLiteral("匯入訂單檔 (CSV、Excel) 為本日交寄資料"));
    importButton->setObjectName(QStringLiteral("importButton"));
    connect(importButton, &QToolButton::clicked, this, [this] {
        if (!showWorkspaceImport(m_dm, this))
            return;
        guard([this] { m_ws.changeDate(m_ws.postingDate()); });
        updateSums();
    });
    tools->addWidget(importButton);
    QToolButton *track = toolButton(QStringLiteral("查詢郵件"), QStringLiteral("複製託運單編號並開啟郵件查詢網頁"));
    track->setObjectName(QStringLiteral("editTrackingButton"));
    connect(track, &QToolButton::clicked, this, [this] { runTracking(m_dm.cdsPostalStory); });
    tools->addWidget(track);
    tools->addStretch(1);
    v->addLayout(tools);
    // PgDn and PgUp: the next and the previous posting, the field being
    // typed confirmed first (a refused value stays on its posting).
    for (const auto &[key, forward] : {std::pair{Qt::Key_PageDown, true}, std::pair{Qt::Key_PageUp, false}}) {
        auto *move = new QShortcut(QKeySequence(key), page, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(move, &QShortcut::activated, this, [this, forward = forward] {
            Dataset &ds = m_dm.cdsPostalStory;
            if (!ds.isOpen() || !confirmEntry())
                return;
            guard([&ds, forward] { forward ? ds.next() : ds.prior(); });
        });
    }
    m_panels = new EditPanels(m_dm, m_fees);
    m_panels->binder()->run = [this](const std::function<void()> &fn) { guard(fn); };
    m_panels->addContentsItem = [this](const QString &code, int quantity) {
        guard([this, &code, quantity] { m_records.addContentsItem(code, quantity); });
    };
    m_panels->enterField = [this](const QString &field, const QString &text) {
        bool accepted = false;
        guard([&] { accepted = m_fields.enter(field, text); });
        return accepted;
    };
    m_panels->setObjectName(QStringLiteral("EditPanels"));
    // A small screen scrolls the panel rather than growing the window.
    auto *scroll = new QScrollArea;
    scroll->setWidget(m_panels);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    v->addWidget(scroll, 1);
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

void TChillForm::showWeightUnit()
{
    // 代收貨款郵件: the weight box above the grid names the current posting's unit.
    const Dataset &p = m_dm.cdsPostalStory;
    if (weightUnitPerRow(m_dm.MailClassIndex) && p.isOpen() && !p.isEmpty())
        m_weightLabel->setText(weightBoxLabel(m_dm.MailClassIndex, p.integer(QStringLiteral("郵件種類小"))));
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
    showWeightUnit();
    m_panels->setCountryEditVisible(cols.countryEditVisible);
    setColumnWidths();
    if (auto *frozen = qobject_cast<FrozenColumnsView *>(m_grid))
        frozen->syncColumns();
    m_footer->update();
}

void TChillForm::setColumnWidths()
{
    static const int widths[GridColumnCount] = {6, 14, 9, 10, 13, 5, 5, 7, 8, 16, 6, 8, 7, 11, 7,
                                                9, 36, 14, 11, 8, 8, 8, 7, 7, 7, 8, 12, 6, 10};
    for (int c = 0; c < GridColumnCount; ++c) {
        const int titleWidth = m_grid->fontMetrics().horizontalAdvance(m_gridModel->headerData(c, Qt::Horizontal).toString()) + 18;
        m_grid->setColumnWidth(c, std::max(charWidth(this, widths[c]), titleWidth));
    }
    m_footer->fitColumns();
}

void TChillForm::bindPostingCells(DatasetModel *model)
{
    model->entryHook = [this](const QString &field, const QVariant &value) -> std::optional<bool> {
        if (field == QStringLiteral("交寄日期")) {
            // A posting moved to another day leaves the day's list, as by 修改交寄日期.
            bool moved = false;
            guard([&] { moved = m_records.movePosting(value.toDate()); });
            return moved;
        }
        if (field != QStringLiteral("地址") && field != QStringLiteral("郵遞區號"))
            return std::nullopt;
        bool accepted = false;
        guard([&] { accepted = m_fields.enter(field, value.toString()); });
        return accepted;
    };
    model->rowData = [this](int row, int role) -> QVariant {
        if (role != Qt::BackgroundRole && role != Qt::ToolTipRole)
            return {};
        const Dataset &p = m_dm.cdsPostalStory;
        const QVariant k = p.valueAt(row, QStringLiteral("郵件種類大"));
        if (!postalCodeToCheck(k.isNull() ? m_dm.MailClassIndex : k.toInt(), p.valueAt(row, QStringLiteral("郵遞區號")).toString()))
            return {};
        if (role == Qt::BackgroundRole)
            return QColor(0xff, 0xe0, 0xb2);
        return QStringLiteral("郵遞區號待確認：沒有完整的 3+3 郵遞區號，請確認地址或輸入郵遞區號");
    };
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
    const QLocale tw(QLocale::Chinese, QLocale::Taiwan);
    std::array<QString, 29> texts;
    texts[ColName] = QStringLiteral("合計：");
    texts[ColFee] = tw.toString(qRound64(s.fee));
    texts[ColFeeShown] = texts[ColFee];
    texts[ColCod] = tw.toString(qRound64(s.cod));
    texts[ColCodShown] = texts[ColCod];
    texts[ColDeclaredFee] = tw.toString(qRound64(s.declaredFee));
    texts[ColCodFee] = tw.toString(qRound64(s.codFee));
    texts[ColTotal] = tw.toString(s.total);
    m_footer->setTexts(texts);

    QString counts = QStringLiteral("共 %1 筆　勾選列印 %2 筆　資費 %3 元　資費合計 %4 元")
                         .arg(s.count)
                         .arg(s.marked)
                         .arg(tw.toString(qRound64(s.fee)), tw.toString(s.total));
    if (s.postalCodesToCheck > 0)
        counts += QStringLiteral("　郵遞區號待確認 %1 筆").arg(s.postalCodesToCheck);
    m_statusCounts->setText(counts);
    // Every save of the postings is told; a change that stays unsaved (the
    // save failed, or the row is still being edited) is told as well.
    const Dataset &ds = m_dm.cdsPostalStory;
    // What the last address left as its code is told with it.
    const QString note = m_note.isEmpty() ? QString() : QStringLiteral("　") + m_note;
    if (m_savedSeen && !ds.hasPendingChanges()) {
        m_status->showMessage(QStringLiteral("已儲存（%1）").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))) + note,
                              note.isEmpty() ? 15000 : 30000);
    } else if (m_changeSeen && ds.isOpen() && !ds.isEditing() && ds.hasPendingChanges()) {
        m_status->showMessage(QStringLiteral("尚有未儲存的異動") + note);
    } else if (!note.isEmpty()) {
        m_status->showMessage(m_note, 30000);
    }
    m_savedSeen = false;
    m_changeSeen = false;
    m_note.clear();
}

bool TChillForm::confirmEntry()
{
    // A cell being edited commits as the grid takes the focus back; a
    // refused value keeps its editor open.
    QWidget *focus = QApplication::focusWidget();
    if (auto *grid = qobject_cast<GridView *>(m_grid); grid && focus && focus != m_grid && m_grid->isAncestorOf(focus)) {
        m_grid->setFocus();
        if (grid->editing())
            return false;
    }
    m_panels->binder()->finishEntry(); // an address or a postal code
    return m_barBinder->confirmFocused() && m_panels->binder()->confirmFocused();
}

void TChillForm::keyPressEvent(QKeyEvent *event)
{
    // Esc ends a cell's edit inside the grid; one pressed once more (or
    // anywhere else) must not close the day's work behind the clerk's back.
    // The window closes by its close button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TChillForm::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        guard([this] {
            confirmEntry(); // a weight, an amount or an address still being typed
            m_ws.close();
        });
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
