#include "find_dialog.h"

#include "core/common/prompt.h"
#include "core/workspace/grid_find.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace veldrin::gui {

PostingFindDialog::PostingFindDialog(QTableView *grid, Prompt &prompt, QWidget *parent)
    : QDialog(parent), m_grid(grid), m_prompt(prompt)
{
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(QStringLiteral("交寄資料查詢"));
    m_text = new QLineEdit;
    m_text->setObjectName(QStringLiteral("FindText"));
    m_text->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("中")) * 16);
    m_matchCase = new QCheckBox(QStringLiteral("大小寫須相符"));
    m_wholeCell = new QCheckBox(QStringLiteral("儲存格內容須完全相符"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("尋找目標："), m_text);
    form->addRow(QString(), m_matchCase);
    form->addRow(QString(), m_wholeCell);
    auto *buttons = new QDialogButtonBox;
    QPushButton *next = buttons->addButton(QStringLiteral("找下一個"), QDialogButtonBox::ActionRole);
    next->setObjectName(QStringLiteral("FindNext"));
    next->setDefault(true);
    QPushButton *close = buttons->addButton(QStringLiteral("關閉"), QDialogButtonBox::RejectRole);
    connect(next, &QPushButton::clicked, this, [this] { findNext(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_text, &QLineEdit::textChanged, next, [next](const QString &t) { next->setEnabled(!t.isEmpty()); });
    next->setEnabled(false);
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(buttons);
}

void PostingFindDialog::restart()
{
    m_text->clear();
    m_text->setFocus();
}

bool PostingFindDialog::findNext()
{
    QAbstractItemModel *model = m_grid->model();
    if (!model)
        return false;
    // The shown columns, left to right as the clerk sees them.
    QVector<int> columns;
    const QHeaderView *header = m_grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!m_grid->isColumnHidden(logical))
            columns << logical;
    }
    const QModelIndex cur = m_grid->currentIndex();
    const workspace::GridCell from{cur.isValid() ? cur.row() : -1, cur.isValid() ? cur.column() : -1};
    const workspace::FindOptions options{m_matchCase->isChecked(), m_wholeCell->isChecked()};
    const auto found = workspace::findNextCell(model->rowCount(), columns, from, m_text->text(), options,
                                               [model](int row, int column) {
                                                   return model->data(model->index(row, column)).toString();
                                               });
    if (!found) {
        m_prompt.info(QStringLiteral("找不到「%1」").arg(m_text->text()));
        return false;
    }
    const QModelIndex target = model->index(found->row, found->column);
    m_grid->setCurrentIndex(target);
    m_grid->scrollTo(target);
    return true;
}

} // namespace veldrin::gui
