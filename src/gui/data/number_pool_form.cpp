/*
 * Edits the table of number pools in one grid. The constructor opens or reloads the table,
 * installs the pool rules and clears the filter, then builds the model on it. Grid and dataset
 * follow each other's current row, so adding and deleting work on the dataset and the grid shows
 * the result. Edits stay in the dataset shared through m_dm until done() saves them. Column widths
 * are worked out again when rows are inserted, the model is reset or the window is shown.
 */
#include "number_pool_form.h"

#include "core/data/data_module.h"
#include "core/data/dataset_model.h"
#include "core/data/number_pools.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

namespace veldrin::gui {

TVeldrinNOmagForm::TVeldrinNOmagForm(Dm &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("託運單號管理"));
    setObjectName(QStringLiteral("TVeldrinNOmagForm"));
    Dataset &pools = m_dm.cdsVeldrinNOmag;
    // A reload happens only with nothing pending and no row in edit, so unsaved work in the shared
    // dataset is left as it is.
    if (!pools.isOpen())
        pools.open(m_dm.db());
    else if (!pools.hasPendingChanges() && !pools.isEditing())
        pools.refresh(); // show what another copy of the program drew meanwhile
    ensureNumberPoolRules(m_dm);
    // The form lists every pool, whatever the last number assignment filtered.
    pools.setFiltered(false);

    m_model = new DatasetModel(&pools, this);
    QVector<DatasetModel::Column> cols;
    for (const char *f : {"郵件代號", "收寄局號", "配發日期", "起號", "迄號", "可用號數", "循環次數"})
        cols.push_back({QString::fromUtf8(f), {}, 0});
    m_model->setColumns(cols);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setModel(m_model);
    m_grid->verticalHeader()->setVisible(true); // row numbers
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // These two connections keep grid and dataset on one row. The row comparison in the second
    // ends the round trip: a change made in the grid comes back with the same row and does
    // nothing. qMax turns column -1, when no cell is current yet, into 0.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    m_model->setCurrentRow(current.row());
            });
    connect(m_model, &DatasetModel::currentRowChanged, this, [this](int row) {
        if (row >= 0 && m_grid->currentIndex().row() != row)
            m_grid->setCurrentIndex(m_model->index(row, qMax(0, m_grid->currentIndex().column())));
    });

    auto *add = new QPushButton(QStringLiteral("新增"), this);
    add->setObjectName(QStringLiteral("add"));
    auto *del = new QPushButton(QStringLiteral("刪除"), this);
    del->setObjectName(QStringLiteral("delete"));
    auto *close = new QPushButton(QStringLiteral("關閉"), this);
    close->setObjectName(QStringLiteral("close"));
    connect(add, &QPushButton::clicked, this, &TVeldrinNOmagForm::addPool);
    connect(del, &QPushButton::clicked, this, &TVeldrinNOmagForm::deletePool);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    const bool editable = !pools.isReadOnly();
    add->setEnabled(editable);
    del->setEnabled(editable);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(del);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addLayout(buttons);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // Sized by the rows, whenever rows come or go (a first pool is added
    // to an empty grid).
    connect(m_model, &QAbstractItemModel::modelReset, this, &TVeldrinNOmagForm::sizeColumns);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TVeldrinNOmagForm::sizeColumns);
    sizeColumns();
    resize(760, 420);
}

// Each call starts over from the content widths, so the extra 12 pixels do not add up over
// repeated calls. The minimum comes last: if ten digits measure 70 pixels, the serial minimum is
// 86, and a column at 60 + 12 = 72 is raised to 86.
void TVeldrinNOmagForm::sizeColumns()
{
    m_grid->resizeColumnsToContents();
    // A little air between the columns (the last one stretches).
    for (int c = 0; c + 1 < m_model->columnCount(); ++c)
        m_grid->setColumnWidth(c, m_grid->columnWidth(c) + 12);
    // The serials are read and typed digit by digit: room for the longest.
    const int serial = m_grid->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 16;
    const int date = m_grid->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00")) + 16;
    for (const auto &[field, least] : {std::pair{"起號", serial}, std::pair{"迄號", serial}, std::pair{"可用號數", serial},
                                      std::pair{"配發日期", date}}) {
        const int c = m_model->columnForField(QString::fromUtf8(field));
        if (c >= 0 && m_grid->columnWidth(c) < least)
            m_grid->setColumnWidth(c, least);
    }
}

void TVeldrinNOmagForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    sizeColumns(); // the fonts are final now
}

void TVeldrinNOmagForm::addPool()
{
    Dataset &pools = m_dm.cdsVeldrinNOmag;
    // Finish the row in edit first, so the new row starts from a posted one.
    if (pools.isEditing())
        pools.post();
    pools.append(); // the pool rules give the row its key
    m_grid->setFocus();
}

void TVeldrinNOmagForm::deletePool()
{
    Dataset &pools = m_dm.cdsVeldrinNOmag;
    if (pools.isEmpty())
        return;
    // A row still being inserted was never posted, so cancelling drops it; only a posted row goes
    // through remove() and the rules that may refuse it.
    if (pools.state() == Dataset::State::Insert) {
        pools.cancel();
        return;
    }
    try {
        pools.remove();
    } catch (const Abort &) {
        // refused by a rule; it said why
    }
}

void TVeldrinNOmagForm::done(int result)
{
    // accept() and reject() both end in done(), so the save sits here, ahead of the call that
    // hides the window.
    m_dm.SaveChanges(m_dm.cdsVeldrinNOmag);
    QDialog::done(result);
}

} // namespace veldrin::gui
