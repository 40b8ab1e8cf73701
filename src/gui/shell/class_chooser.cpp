#include "class_chooser.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace veldrin::gui {

ClassChooser::ClassChooser(const std::vector<WordMergeClass> &rows, int currentSeq, QWidget *parent)
    : QDialog(parent), m_rows(rows)
{
    setWindowTitle(QStringLiteral("Word套印郵件種類"));
    auto *layout = new QVBoxLayout(this);
    m_grid = new QTableWidget(int(rows.size()), 3, this);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("序號"), QStringLiteral("郵件代號"), QStringLiteral("郵件名稱")});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    int current = rows.empty() ? -1 : 0;
    for (int r = 0; r < int(rows.size()); ++r) {
        m_grid->setItem(r, 0, new QTableWidgetItem(QString::number(rows[size_t(r)].seq)));
        m_grid->setItem(r, 1, new QTableWidgetItem(rows[size_t(r)].code));
        m_grid->setItem(r, 2, new QTableWidgetItem(rows[size_t(r)].name));
        if (rows[size_t(r)].seq == currentSeq)
            current = r;
    }
    if (current >= 0)
        m_grid->selectRow(current);
    layout->addWidget(m_grid);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("確認"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(420, 320);
}

std::optional<int> ClassChooser::chosenSeq() const
{
    const int row = m_grid->currentRow();
    if (row < 0 || row >= int(m_rows.size()))
        return std::nullopt;
    return m_rows[size_t(row)].seq;
}

std::optional<int> ClassChooser::choose(QWidget *parent, const std::vector<WordMergeClass> &rows, int currentSeq)
{
    ClassChooser dialog(rows, currentSeq, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosenSeq();
}

} // namespace veldrin::gui
