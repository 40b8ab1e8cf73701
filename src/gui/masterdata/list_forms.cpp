#include "list_forms.h"

#include "masterdata_widgets.h"

#include "core/data/data_module.h"
#include "core/data/dataset_model.h"
#include "core/masterdata/masterdata_rules.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace veldrin::gui {

ListForm::ListForm(Dm &dm, Dataset &dataset, const QString &caption, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_dataset(dataset)
{
    setWindowTitle(caption);
    masterdata::installMasterDataRules(dm);
    if (!dataset.isOpen())
        dataset.open(dm.db());
    dataset.setFiltered(false);
    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("grid"));
    m_model = new DatasetModel(&dataset, this);
    linkGrid(m_grid, m_model);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->setVisible(true);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setEditTriggers(dataset.isReadOnly() ? QAbstractItemView::NoEditTriggers
                                                 : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                                       | QAbstractItemView::AnyKeyPressed);

    auto *close = new QPushButton(QStringLiteral("關閉"));
    close->setObjectName(QStringLiteral("Close"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    m_navigator = new DbNavigator(dm, dataset, standardNavItems(), this);
    m_navigator->afterAction = [this](NavButton b) {
        if (b == NavButton::Insert)
            m_grid->setFocus();
    };
    layout->addWidget(m_navigator);
    setMinimumWidth(m_navigator->sizeHint().width() + 2 * layout->contentsMargins().left());
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);
}

void ListForm::done(int result)
{
    m_dm.SaveChanges(m_dataset);
    QDialog::done(result);
}

TCustomerClassForm::TCustomerClassForm(Dm &dm, QWidget *parent)
    : ListForm(dm, dm.cdsCustomerClass, QStringLiteral("客戶類別設定"), parent)
{
    setObjectName(QStringLiteral("TCustomerClassForm"));
    m_model->setColumns({{QStringLiteral("客戶類別"), QStringLiteral("客戶類別"), 16}});
    resize(380, 460);
}

TProductsForm::TProductsForm(Dm &dm, QWidget *parent)
    : ListForm(dm, dm.cdsProducts, QStringLiteral("內裝物品資料建檔"), parent)
{
    setObjectName(QStringLiteral("TProductsForm"));
    // All buttons but cancel updates.
    if (QAction *a = m_navigator->action(NavButton::CancelUpdates))
        a->setVisible(false);
    m_model->setColumns({{QStringLiteral("產品代號"), QStringLiteral("產品代號"), 15},
                         {QStringLiteral("產品名稱"), QStringLiteral("產品名稱"), 40}});
    m_grid->setColumnWidth(0, fontMetrics().horizontalAdvance(QStringLiteral("中")) * 9);
    resize(560, 480);
}

} // namespace veldrin::gui
