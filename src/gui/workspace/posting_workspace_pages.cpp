// The workspace form: the history, postal-code and all-postings pages.
#include "posting_workspace_form.h"

#include "edit_panels.h"
#include "field_binder.h"
#include "postings_grid.h"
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
using namespace workspace_widgets;

QWidget *TChillForm::buildHistoryPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("historyPage"));
    auto *split = new QSplitter(Qt::Horizontal);
    auto *left = new QWidget;
    auto *form = new QFormLayout;
    m_historyCategory = new QComboBox;
    m_historyCategory->setObjectName(QStringLiteral("historyCategory"));
    m_historyName = new QLineEdit;
    m_historyName->setObjectName(QStringLiteral("historyName"));
    form->addRow(QStringLiteral("客戶類別過濾器"), m_historyCategory);
    form->addRow(QStringLiteral("名稱查詢"), m_historyName);
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addLayout(form);
    m_historyRecipients = gridView();
    m_historyRecipients->setObjectName(QStringLiteral("historyRecipientGrid"));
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
    m_history->setObjectName(QStringLiteral("historyGrid"));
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
    QToolButton *track = toolButton(QStringLiteral("查詢郵件"), QStringLiteral("複製託運單編號並開啟郵件查詢網頁"));
    track->setObjectName(QStringLiteral("historyTrackingButton"));
    connect(track, &QToolButton::clicked, this, [this] { runTracking(m_dm.cdsPostalStory1); });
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
    page->setObjectName(QStringLiteral("zipGeneratorPage"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    auto *bh = new QHBoxLayout;
    m_zipOne = toolButton(QStringLiteral("查詢本行"));
    m_zipOne->setObjectName(QStringLiteral("zipCurrentRowButton"));
    m_zipAll = toolButton(QStringLiteral("整批查詢"));
    m_zipAll->setObjectName(QStringLiteral("zipAllRowsButton"));
    bh->addWidget(m_zipOne);
    bh->addWidget(m_zipAll);
    bh->addStretch(1);
    v->addLayout(bh);
    m_zipGrid = gridView();
    m_zipGrid->setObjectName(QStringLiteral("zipGeneratorGrid"));
    m_zipModel = new DatasetModel(&m_dm.cdsPostalStory, this);
    m_zipModel->setColumns({{QStringLiteral("客戶名稱"), QStringLiteral("客戶名稱"), 14},
                            {QStringLiteral("郵遞區號"), QStringLiteral("郵遞區號"), 8},
                            {QStringLiteral("地址"), QStringLiteral("地址"), 40},
                            {QStringLiteral("電話"), QStringLiteral("電話"), 12}});
    linkView(m_zipGrid, m_zipModel);
    bindPostingCells(m_zipModel);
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
    page->setObjectName(QStringLiteral("zipQueryPage"));
    auto *v = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    m_queryZip = new QLineEdit;
    m_queryZip->setObjectName(QStringLiteral("zipQueryCode"));
    m_queryZip->setReadOnly(true);
    m_queryZip->setMaximumWidth(charWidth(this, 10));
    m_queryAddress = new QLineEdit;
    m_queryAddress->setObjectName(QStringLiteral("zipQueryAddress"));
    m_queryAddress->setMinimumWidth(charWidth(this, 50));
    m_queryButton = toolButton(QStringLiteral("查詢"));
    m_queryButton->setObjectName(QStringLiteral("zipQueryButton"));
    auto *row = new QHBoxLayout;
    row->addWidget(m_queryAddress, 1);
    row->addWidget(m_queryButton);
    form->addRow(QStringLiteral("地址"), row);
    form->addRow(QStringLiteral("郵遞區號"), m_queryZip);
    v->addLayout(form);
    // Where no row holds the house, why the rows below are the nearest ones.
    m_rallNote = new QLabel;
    m_rallNote->setObjectName(QStringLiteral("zipQueryNearestNote"));
    m_rallNote->setWordWrap(true);
    m_rallNote->setVisible(false);
    v->addWidget(m_rallNote);
    // The delivery-scope rows of the code found.
    m_rall = new Dataset(QStringLiteral("cdsRall1"), this);
    m_rallGrid = gridView();
    m_rallGrid->setObjectName(QStringLiteral("zipQueryScopeGrid"));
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
            const QString note = m_zip.listScopeOf(*m_rall, m_queryAddress->text(), *code);
            m_rallNote->setText(note);
            m_rallNote->setVisible(!note.isEmpty());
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
    page->setObjectName(QStringLiteral("allPostingsPage"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    auto *bh = new QHBoxLayout;
    Dataset &ds = m_dm.cdsPostalStory;
    auto *nav = new QWidget;
    nav->setObjectName(QStringLiteral("allPostingsNavigator"));
    auto *nh = new QHBoxLayout(nav);
    nh->setContentsMargins(0, 0, 0, 0);
    const QList<std::pair<QString, std::function<void()>>> moves = {
        {QStringLiteral("|◀"), [&ds] { if (ds.isOpen()) ds.first(); }},
        {QStringLiteral("◀"), [&ds] { if (ds.isOpen()) ds.prior(); }},
        {QStringLiteral("▶"), [&ds] { if (ds.isOpen()) ds.next(); }},
        {QStringLiteral("▶|"), [&ds] { if (ds.isOpen()) ds.last(); }},
    };
    for (const auto &m : moves) {
        QToolButton *b = toolButton(m.first); // a Tab stop; a click leaves the focus in the grid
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
    m_allGrid->setObjectName(QStringLiteral("allPostingsGrid"));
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
    bindPostingCells(m_allModel);
    for (int c = 0; c < columns.size(); ++c)
        m_allGrid->setColumnWidth(c, std::max(charWidth(this, columns[c].second),
                                              m_allGrid->fontMetrics().horizontalAdvance(columns[c].first) + 18));
    v->addWidget(m_allGrid, 1);
    return page;
}

} // namespace veldrin::gui
