#include "posting_address_form.h"

#include "masterdata_widgets.h"
#include "sender_form.h"

#include "core/data/data_module.h"
#include "core/data/dataset_model.h"
#include "core/masterdata/recipients.h"

#include "gui/workspace/field_binder.h"

#include <QAction>
#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace veldrin::gui {

using namespace veldrin::masterdata;

// ---- chooser

TSubCustimerGaForm::TSubCustimerGaForm(Dm &dm, PostingAddressEditor &editor, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_editor(editor)
{
    setObjectName(QStringLiteral("TSubCustimerGaForm"));
    setWindowTitle(QStringLiteral("子客戶資料管理"));
    Dataset &sub = dm.cdsSubCustomer;
    if (!sub.isOpen())
        sub.open(dm.db());
    m_navigator = new DbNavigator(dm, sub, standardNavItems(), this);
    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("subAddressGrid"));
    m_model = new DatasetModel(&sub, this);
    QVector<DatasetModel::Column> cols;
    for (const char *f : {"父客戶編號", "客戶名稱", "郵遞區號", "地址", "電話", "手機"})
        cols.push_back({QString::fromUtf8(f), {}, 0});
    m_model->setColumns(cols);
    linkGrid(m_grid, m_model);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(sub.isReadOnly() ? QAbstractItemView::NoEditTriggers
                                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                                   | QAbstractItemView::AnyKeyPressed);
    m_grid->horizontalHeader()->setStretchLastSection(false);
    m_grid->setColumnWidth(0, fontMetrics().horizontalAdvance(QStringLiteral("父客戶編號")) + 20);
    m_grid->setColumnWidth(1, fontMetrics().horizontalAdvance(QStringLiteral("中")) * 10);
    m_grid->setColumnWidth(2, fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 20);
    m_grid->setColumnWidth(3, fontMetrics().horizontalAdvance(QStringLiteral("中")) * 20);
    m_grid->setColumnWidth(4, fontMetrics().horizontalAdvance(QStringLiteral("02-0000-00000")) + 12);
    m_grid->setColumnWidth(5, fontMetrics().horizontalAdvance(QStringLiteral("0900-000-000")) + 12);

    // "查詢郵遞區號" on the menu of the grid, and as a button.
    auto *zip = new QAction(QStringLiteral("查詢郵遞區號"), this);
    zip->setObjectName(QStringLiteral("zipLookupAction"));
    connect(zip, &QAction::triggered, this, [this] {
        guarded(m_dm, [this] { m_editor.lookUpSubAddressZip(m_lookup); });
    });
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_grid->addAction(zip);
    auto *zipButton = new QPushButton(zip->text());
    connect(zipButton, &QPushButton::clicked, zip, &QAction::trigger);
    zipButton->setEnabled(!sub.isReadOnly());
    zip->setEnabled(!sub.isReadOnly());

    auto *ok = new QPushButton(QStringLiteral("確認"));
    ok->setObjectName(QStringLiteral("Ok"));
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("Cancel"));
    for (QPushButton *b : {ok, cancel, zipButton})
        b->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(zipButton);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_navigator);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    // Every column in view.
    int width = m_grid->verticalHeader()->sizeHint().width() + 2 * m_grid->frameWidth() + 24;
    for (int c = 0; c < m_model->columnCount(); ++c)
        width += m_grid->columnWidth(c);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    resize(std::max(width, m_navigator->sizeHint().width()) + 2 * layout->contentsMargins().left(), 380);
}

bool TSubCustimerGaForm::choose()
{
    return exec() == QDialog::Accepted;
}

// ---- posting address

TCustimerSubForm::TCustimerSubForm(Dm &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_editor(dm, dm.prompt()), m_entry(dm, dm.prompt())
{
    setObjectName(QStringLiteral("TCustimerSubForm"));
    setWindowTitle(QStringLiteral("修改收件人地址"));
    m_chooser = new TSubCustimerGaForm(dm, m_editor, this);

    Dataset &postings = dm.cdsPostalStory;
    m_binder = new FieldBinder(&postings, this);
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    const auto line = [&](const QString &field, const QString &caption, int length, bool chinese) {
        auto *e = new QLineEdit;
        e->setObjectName(field);
        e->setMaxLength(length);
        setChineseInput(e, chinese);
        // The postal code is checked, and a new address gets its code again.
        if (field == QStringLiteral("郵遞區號") || field == QStringLiteral("地址"))
            m_binder->bindEntered(e, field, [this, field](const QString &text) {
                bool accepted = false;
                guarded(m_dm, [&] { accepted = m_entry.enter(field, text); });
                return accepted;
            });
        else
            m_binder->bindLine(e, field);
        m_fields.insert(field, e);
        form->addRow(caption, e);
        return e;
    };
    QLineEdit *zip = line(QStringLiteral("郵遞區號"), QStringLiteral("郵遞區號："), 8, false);
    zip->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000000000")) + 16);
    QLineEdit *address = line(QStringLiteral("地址"), QStringLiteral("地        址："), 255, true);
    address->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("中")) * 32);
    line(QStringLiteral("客戶名稱"), QStringLiteral("姓        名："), 100, true);
    line(QStringLiteral("電話"), QStringLiteral("電        話："), 16, false);
    line(QStringLiteral("手機"), QStringLiteral("手機："), 20, false);
    line(QStringLiteral("備註"), QStringLiteral("備註："), 100, true);

    m_zip = new QPushButton(QStringLiteral("查詢郵遞區號"));
    m_zip->setObjectName(QStringLiteral("zipLookupButton"));
    auto *house = new QPushButton(QStringLiteral("門牌查詢"));
    house->setObjectName(QStringLiteral("houseNumberLookupButton"));
    auto *choose = new QPushButton(QStringLiteral("選擇子客戶"));
    choose->setObjectName(QStringLiteral("chooseSubAddressButton"));
    auto *keep = new QPushButton(QStringLiteral("儲存子客戶"));
    keep->setObjectName(QStringLiteral("keepSubAddressButton"));
    auto *back = new QPushButton(QStringLiteral("回上層畫面"));
    back->setObjectName(QStringLiteral("backButton"));
    for (QPushButton *b : {m_zip, house, choose, keep, back})
        b->setAutoDefault(false);
    const bool editable = m_editor.editable();
    for (QPushButton *b : {choose, keep})
        b->setEnabled(editable);
    m_binder->setEditable(editable);

    connect(m_zip, &QPushButton::clicked, this, [this] { guarded(m_dm, [this] { m_editor.lookUpZip(m_lookup); }); });
    connect(house, &QPushButton::clicked, this, [this] {
        const QUrl url(houseNumberPage());
        if (m_openUrl)
            m_openUrl(url);
        else
            QDesktopServices::openUrl(url);
    });
    connect(choose, &QPushButton::clicked, this, [this] {
        const std::function<bool()> ask = m_choose ? m_choose : std::function<bool()>([this] { return m_chooser->choose(); });
        guarded(m_dm, [this, ask] { m_editor.chooseSubAddress(ask, m_lookup); });
        m_binder->refresh();
    });
    connect(keep, &QPushButton::clicked, this, [this] { guarded(m_dm, [this] { m_editor.saveSubAddress(); }); });
    connect(back, &QPushButton::clicked, this, &QDialog::accept);

    auto *side = new QVBoxLayout;
    for (QPushButton *b : {m_zip, house, choose, keep})
        side->addWidget(b);
    side->addStretch(1);
    side->addWidget(back);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(side);
    setAddressLookup(zipLookupOf(dm));
    m_binder->refresh();
}

TCustimerSubForm::~TCustimerSubForm() = default;

void TCustimerSubForm::setAddressLookup(AddressLookupFn lookup)
{
    m_lookup = lookup;
    m_entry.setLookup(lookup);
    m_chooser->setAddressLookup(lookup);
    m_zip->setEnabled(bool(m_lookup) && m_editor.editable());
    m_zip->setToolTip(m_lookup ? QString() : QStringLiteral("郵遞區號查詢資料尚未安裝"));
}

void TCustimerSubForm::setUrlOpener(std::function<void(const QUrl &)> opener)
{
    m_openUrl = std::move(opener);
}

void TCustimerSubForm::setChooser(std::function<bool()> choose)
{
    m_choose = std::move(choose);
}

void TCustimerSubForm::done(int result)
{
    guarded(m_dm, [this] { m_binder->finishEntry(); });
    m_editor.close();
    QDialog::done(result);
}

} // namespace veldrin::gui
