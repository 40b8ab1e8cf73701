#include "customer_form.h"

#include "masterdata_widgets.h"
#include "sender_form.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/dataset_model.h"
#include "core/masterdata/categories.h"
#include "core/masterdata/masterdata_rules.h"

#include "gui/workspace/field_binder.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace veldrin::gui {

using namespace veldrin::masterdata;

namespace {

QVector<NavItem> recipientNavItems()
{
    return {{NavButton::First, QStringLiteral("第一筆")},   {NavButton::Prior, QStringLiteral("上一筆")},
            {NavButton::Next, QStringLiteral("下一筆")},    {NavButton::Last, QStringLiteral("最後一筆")},
            {NavButton::Insert, QStringLiteral("新增")},    {NavButton::Delete, QStringLiteral("刪除")},
            {NavButton::Edit, QStringLiteral("編輯")},      {NavButton::Post, QStringLiteral("修改完成")},
            {NavButton::Cancel, QStringLiteral("取消修改")}, {NavButton::Refresh, QStringLiteral("更新")},
            {NavButton::Apply, QStringLiteral("寫入資料")},  {NavButton::CancelUpdates, QStringLiteral("放棄寫入資料")}};
}

} // namespace

TCustomerForm::TCustomerForm(Dm &dm, QWidget *parent) : QDialog(parent), m_dm(dm), m_editor(dm, dm.prompt())
{
    setObjectName(QStringLiteral("TCustomerForm"));
    setWindowTitle(QStringLiteral("收件人地址資料管理"));
    installMasterDataRules(dm);
    Dataset &customers = dm.cdsCustomer;
    if (!customers.isOpen())
        customers.open(dm.db());
    if (!dm.cdsCustomerClass.isOpen())
        dm.cdsCustomerClass.open(dm.db());
    guarded(dm, [this] { m_editor.create(); });

    // tool bar
    m_navigator = new DbNavigator(dm, customers, recipientNavItems(), this);
    // 取消修改: every field shows the record as stored, the one being typed in too.
    m_navigator->afterAction = [this](NavButton button) {
        if (button == NavButton::Cancel || button == NavButton::CancelUpdates)
            m_binder->refresh();
    };
    m_navigator->insert = [this] {
        m_editor.insertRecipient();
        if (QWidget *code = m_fields.value(QStringLiteral("客戶編號")))
            code->setFocus();
    };
    m_batch = new QPushButton(QStringLiteral("整批查詢郵遞區號"));
    m_batch->setObjectName(QStringLiteral("batchZipLookupButton"));
    m_batch->setVisible(m_editor.batchLookupShown());
    auto *top = new QHBoxLayout;
    top->addWidget(m_navigator);
    top->addStretch(1);
    top->addWidget(m_batch);

    // search bar and list
    m_searchField = new QComboBox;
    m_searchField->setObjectName(QStringLiteral("ComboBox查詢欄位"));
    m_searchField->addItems(RecipientEditor::searchFieldNames());
    m_searchText = new QLineEdit;
    m_searchText->setObjectName(QStringLiteral("searchText"));
    m_searchText->setPlaceholderText(QStringLiteral("查詢文字"));
    m_searchCategory = new QComboBox;
    m_searchCategory->setObjectName(QStringLiteral("searchCategory"));
    m_searchCategory->addItems(m_editor.categoryItems());
    m_searchInput = new QStackedWidget;
    m_searchInput->addWidget(m_searchText);
    m_searchInput->addWidget(m_searchCategory);
    m_searchInput->setFixedHeight(m_searchText->sizeHint().height());
    m_searchInput->setCurrentIndex(m_editor.categoryBoxShown() ? 1 : 0);
    auto *find = new QPushButton(QStringLiteral("查詢"));
    find->setObjectName(QStringLiteral("searchButton"));
    find->setAutoDefault(false);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(m_searchField);
    searchRow->addWidget(m_searchInput, 1);
    searchRow->addWidget(find);

    m_list = new QTableView;
    m_list->setObjectName(QStringLiteral("recipientGrid"));
    m_model = new DatasetModel(&customers, this);
    m_model->setColumns({{QStringLiteral("客戶編號"), QStringLiteral("客戶編號"), 10},
                         {QStringLiteral("客戶名稱"), QStringLiteral("客戶名稱"), 20}});
    linkGrid(m_list, m_model);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->horizontalHeader()->setSectionsClickable(true);
    m_list->setColumnWidth(0, fontMetrics().horizontalAdvance(QStringLiteral("A00000000")) + 12);

    auto *left = new QWidget;
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addLayout(searchRow);
    lv->addWidget(m_list, 1);

    // one recipient: its edits stay together until 修改完成 (or moving to
    // another recipient, or closing) posts them, or 取消修改 drops them all.
    m_binder = new FieldBinder(&customers, this);
    m_binder->setPostOnLeave(false);
    auto *right = new QWidget;
    auto *rightLayout = new QVBoxLayout(right);
    auto *form = new QFormLayout;
    rightLayout->addLayout(form);
    rightLayout->addStretch(1);
    form->setLabelAlignment(Qt::AlignRight);
    const auto line = [&](const QString &field, const QString &title, int length, bool chinese) {
        auto *e = new QLineEdit;
        e->setObjectName(field);
        e->setMaxLength(length);
        setChineseInput(e, chinese);
        m_binder->bindLine(e, field);
        m_fields.insert(field, e);
        return e;
    };
    const auto memo = [&](const QString &field, int lines) {
        auto *m = new QPlainTextEdit;
        m->setObjectName(field);
        m->setTabChangesFocus(true);
        m->setFixedHeight(m->fontMetrics().lineSpacing() * lines + 14);
        m_binder->bindMemo(m, field);
        m_fields.insert(field, m);
        return m;
    };
    QLineEdit *code = line(QStringLiteral("客戶編號"), QStringLiteral("客戶代號"), 15, false);
    code->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("A000000000000")) + 16);
    form->addRow(QStringLiteral("客戶代號"), code);
    form->addRow(QStringLiteral("客戶名稱"), line(QStringLiteral("客戶名稱"), QStringLiteral("客戶名稱"), 100, true));
    m_category = new QComboBox;
    m_category->setObjectName(QStringLiteral("客戶類別"));
    m_category->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("中")) * 12);
    m_fields.insert(QStringLiteral("客戶類別"), m_category);
    auto *categoryRow = new QHBoxLayout;
    categoryRow->addWidget(m_category);
    categoryRow->addStretch(1);
    form->addRow(QStringLiteral("客戶類別"), categoryRow);
    QLineEdit *zip = line(QStringLiteral("郵遞區號5"), QStringLiteral("郵遞區號"), 10, false);
    zip->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000000000")) + 16);
    m_zip = new QPushButton(QStringLiteral("查詢郵遞區號"));
    m_zip->setObjectName(QStringLiteral("zipLookupButton"));
    auto *house = new QPushButton(QStringLiteral("門牌查詢"));
    house->setObjectName(QStringLiteral("houseNumberLookupButton"));
    for (QPushButton *b : {m_zip, house, m_batch})
        b->setAutoDefault(false);
    auto *zipRow = new QHBoxLayout;
    zipRow->addWidget(zip);
    zipRow->addWidget(m_zip);
    zipRow->addWidget(house);
    zipRow->addStretch(1);
    form->addRow(QStringLiteral("郵遞區號"), zipRow);
    form->addRow(QStringLiteral("地  址"), memo(QStringLiteral("地址"), 2));
    form->addRow(QStringLiteral("電話"), line(QStringLiteral("電話"), QStringLiteral("電話"), 16, false));
    form->addRow(QStringLiteral("手機"), line(QStringLiteral("手機"), QStringLiteral("手機"), 20, false));
    form->addRow(QStringLiteral("傳真"), line(QStringLiteral("傳真"), QStringLiteral("傳真"), 16, false));
    form->addRow(QStringLiteral("E-Mail"), line(QStringLiteral("E-Mail"), QStringLiteral("E-Mail"), 30, false));
    form->addRow(QStringLiteral("備註："), memo(QStringLiteral("備註"), 3));
    // 寄達地國名 for the international group, the payer's account number for the others.
    m_countryPanel = line(QStringLiteral("國名"), QStringLiteral("寄達地國名"), 30, true);
    m_countryPanel->setObjectName(QStringLiteral("國名"));
    form->addRow(QStringLiteral("寄達地國名"), m_countryPanel);
    m_payerPanel = line(QStringLiteral("收件人繳納特約戶編號"), QString(), 30, false);
    form->addRow(QStringLiteral("收件人繳納郵費\n特約戶編號"), m_payerPanel);
    form->setRowVisible(m_countryPanel, m_editor.countryShown());
    form->setRowVisible(m_payerPanel, !m_editor.countryShown());

    auto *split = new QSplitter(Qt::Horizontal);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);

    auto *close = new QPushButton(QStringLiteral("關閉"));
    close->setObjectName(QStringLiteral("Close"));
    close->setAutoDefault(false);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);

    // behaviour
    connect(m_searchField, &QComboBox::activated, this, [this](int i) {
        guarded(m_dm, [this, i] { m_editor.setSearchField(i); });
        m_searchInput->setCurrentIndex(m_editor.categoryBoxShown() ? 1 : 0);
    });
    connect(find, &QPushButton::clicked, this, &TCustomerForm::runSearch);
    connect(m_searchText, &QLineEdit::returnPressed, this, &TCustomerForm::runSearch);
    connect(m_searchCategory, &QComboBox::activated, this, [this](int i) {
        guarded(m_dm, [this, i] { m_editor.chooseCategory(m_searchCategory->itemText(i)); });
    });
    connect(m_category, &QComboBox::activated, this, [this](int i) {
        if (m_loading)
            return;
        guarded(m_dm, [this, i] {
            Dataset &c = m_dm.cdsCustomer;
            if (c.isEmpty() || c.isReadOnly())
                return;
            m_editor.setCategory(m_category->itemText(i));
        });
        refreshCategory();
    });
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const auto cols = m_model->columns();
        if (section >= 0 && section < cols.size())
            guarded(m_dm, [this, field = cols[section].field] { m_editor.orderBy(field); });
    });
    connect(m_zip, &QPushButton::clicked, this, [this] { guarded(m_dm, [this] { m_editor.lookUpZip(m_lookup); }); });
    connect(m_batch, &QPushButton::clicked, this, [this] {
        guarded(m_dm, [this] {
            const int n = m_editor.lookUpAllZips(m_lookup);
            m_dm.prompt().info(QStringLiteral("共更新 %1 筆郵遞區號").arg(n));
        });
    });
    connect(house, &QPushButton::clicked, this, [this] {
        const QUrl url(houseNumberPage());
        if (m_openUrl)
            m_openUrl(url);
        else
            QDesktopServices::openUrl(url);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    m_binder->afterRefresh = [this] { refreshCategory(); };
    connect(&customers, &Dataset::stateChanged, this, [this] { refreshCategory(); });

    const bool editable = m_editor.editable();
    m_binder->setEditable(editable);
    m_category->setEnabled(editable);
    m_binder->refresh();
    setAddressLookup(zipLookupOf(dm));
    resize(1000, 620);
}

TCustomerForm::~TCustomerForm() = default;

void TCustomerForm::setAddressLookup(AddressLookupFn lookup)
{
    m_lookup = std::move(lookup);
    const bool on = bool(m_lookup) && m_editor.editable();
    for (QPushButton *b : {m_zip, m_batch}) {
        b->setEnabled(on);
        b->setToolTip(m_lookup ? QString() : QStringLiteral("郵遞區號查詢資料尚未安裝"));
    }
}

void TCustomerForm::setUrlOpener(std::function<void(const QUrl &)> opener)
{
    m_openUrl = std::move(opener);
}

void TCustomerForm::runSearch()
{
    guarded(m_dm, [this] { m_editor.search(m_searchText->text()); });
}

void TCustomerForm::refreshCategory()
{
    // The pick list: no category, then every category; a name no category
    // has any more is shown as it stands.
    m_loading = true;
    const Dataset &c = m_dm.cdsCustomer;
    const QString current = c.isOpen() && !c.isEmpty() ? c.text(QStringLiteral("客戶類別")) : QString();
    m_category->clear();
    m_category->addItem(QString());
    m_category->addItems(categoryNames(m_dm));
    if (!current.isEmpty() && m_category->findText(current) < 0)
        m_category->addItem(current);
    m_category->setCurrentIndex(std::max(0, m_category->findText(current)));
    m_loading = false;
}

void TCustomerForm::done(int result)
{
    m_editor.close();
    QDialog::done(result);
}

} // namespace veldrin::gui
