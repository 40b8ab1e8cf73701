#include "raw_rows_model.h"

#include "core/import/source_file.h"

namespace veldrin::gui {

RawRowsModel::RawRowsModel(const import::RawTable &table, QObject *parent) : QAbstractTableModel(parent), m_table(table) {}

void RawRowsModel::reload()
{
    beginResetModel();
    endResetModel();
}

int RawRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.rowCount();
}

int RawRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.columnCount();
}

QVariant RawRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        QString text = m_table.cell(index.row(), index.column());
        if (role == Qt::DisplayRole)
            text.replace(u'\n', u' ').replace(u'\r', u' ');
        return text;
    }
    return {};
}

QVariant RawRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole && orientation == Qt::Horizontal)
        return int(Qt::AlignCenter);
    if (role == Qt::DisplayRole)
        return orientation == Qt::Horizontal ? QVariant(m_table.caption(section)) : QVariant(section + 1);
    if (role == Qt::ToolTipRole && orientation == Qt::Vertical && section < m_table.rowCount())
        return QStringLiteral("檔案第 %1 行").arg(m_table.sourceLine(section));
    return {};
}

} // namespace veldrin::gui
