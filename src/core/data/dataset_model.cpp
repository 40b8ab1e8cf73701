#include "dataset_model.h"

#include "field_value.h"

namespace veldrin {

namespace {
// Runs f; a refusal leaves its message in lastError (none for an abort the
// user was already told about) and gives false.
template <class F>
bool attempt(QString &lastError, F f)
{
    try {
        return f();
    } catch (const Abort &) {
    } catch (const DatasetError &e) {
        lastError = e.message();
    } catch (const DbError &e) {
        lastError = e.message();
    } catch (const std::exception &e) {
        lastError = QString::fromStdString(e.what());
    }
    return false;
}
} // namespace

DatasetModel::DatasetModel(Dataset *dataset, QObject *parent) : QAbstractTableModel(parent), m_dataset(dataset)
{
    if (dataset) {
        connect(dataset, &Dataset::reset, this, &DatasetModel::onReset);
        connect(dataset, &Dataset::rowChanged, this, &DatasetModel::onRowChanged);
        connect(dataset, &Dataset::rowAboutToBeInserted, this, &DatasetModel::onRowAboutToBeInserted);
        connect(dataset, &Dataset::rowInserted, this, &DatasetModel::onRowInserted);
        connect(dataset, &Dataset::rowAboutToBeRemoved, this, &DatasetModel::onRowAboutToBeRemoved);
        connect(dataset, &Dataset::rowRemoved, this, &DatasetModel::onRowRemoved);
        connect(dataset, &Dataset::currentChanged, this, &DatasetModel::onCurrentChanged);
        connect(dataset, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_dataset = nullptr;
            m_rows = 0;
            m_current = -1;
            m_columns.clear();
            m_fieldIndex.clear();
            endResetModel();
        });
    }
    refreshColumns();
    m_rows = m_dataset && m_dataset->isOpen() ? m_dataset->recordCount() : 0;
    m_current = m_dataset && m_dataset->isOpen() ? m_dataset->recNo() : -1;
}

void DatasetModel::setColumns(const QVector<Column> &columns)
{
    beginResetModel();
    m_explicit = columns;
    refreshColumns();
    endResetModel();
}

QVector<DatasetModel::Column> DatasetModel::columns() const
{
    return m_columns;
}

int DatasetModel::columnForField(const QString &field) const
{
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void DatasetModel::refreshColumns()
{
    m_columns = m_explicit;
    if (m_columns.isEmpty() && m_dataset) {
        for (const FieldDef &f : m_dataset->fields())
            m_columns.push_back({f.name, QString(), 0});
    }
    m_fieldIndex.clear();
    for (const Column &c : m_columns)
        m_fieldIndex.push_back(m_dataset ? m_dataset->fieldIndex(c.field) : -1);
}

int DatasetModel::fieldOf(int column) const
{
    return column >= 0 && column < m_fieldIndex.size() ? m_fieldIndex[column] : -1;
}

bool DatasetModel::setCurrentRow(int row)
{
    m_lastError.clear();
    if (!m_dataset || !m_dataset->isOpen())
        return false;
    return attempt(m_lastError, [&] { return m_dataset->moveTo(row); });
}

int DatasetModel::currentRow() const
{
    return m_current;
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_dataset || index.row() >= m_rows || index.column() >= m_columns.size())
        return {};
    const int f = fieldOf(index.column());
    if (f < 0 || !m_dataset->isOpen())
        return {};
    if (role == CurrentRowRole)
        return index.row() == m_dataset->recNo();
    const FieldType type = m_dataset->fields()[f].type;
    switch (role) {
    case Qt::DisplayRole:
        if (type == FieldType::Bool)
            return {};
        return fieldvalue::text(m_dataset->valueAt(index.row(), f));
    case Qt::EditRole:
        return m_dataset->valueAt(index.row(), f);
    case Qt::CheckStateRole:
        if (type != FieldType::Bool)
            return {};
        return m_dataset->valueAt(index.row(), f).toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (fieldvalue::isNumeric(type))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (type == FieldType::Bool)
            return int(Qt::AlignCenter);
        return {};
    default:
        return rowData ? rowData(index.row(), role) : QVariant();
    }
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    m_lastError.clear();
    if (!index.isValid() || !m_dataset || !m_dataset->isOpen() || index.row() >= m_rows)
        return false;
    const int f = fieldOf(index.column());
    if (f < 0)
        return false;
    const FieldDef def = m_dataset->fields()[f];
    QVariant v = value;
    if (role == Qt::CheckStateRole) {
        if (def.type != FieldType::Bool)
            return false;
        v = value.toInt() == Qt::Checked;
    } else if (role != Qt::EditRole) {
        return false;
    }
    if (entryHook && role == Qt::EditRole) {
        std::optional<bool> taken;
        const bool moved = attempt(m_lastError, [&] {
            if (!m_dataset->moveTo(index.row()))
                return false;
            taken = entryHook(def.name, v);
            return true;
        });
        if (!moved)
            return false;
        if (taken) {
            Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
            return *taken;
        }
    }
    bool startedHere = false;
    const bool stored = attempt(m_lastError, [&] {
        if (!m_dataset->moveTo(index.row()))
            return false;
        startedHere = !m_dataset->isEditing();
        m_dataset->setValue(def.name, v);
        m_dataset->post();
        return true;
    });
    if (stored)
        return true;
    // a refused edit leaves the row as it was
    if (startedHere && m_dataset && m_dataset->isEditing()) {
        try {
            m_dataset->cancel();
        } catch (...) {
        }
    }
    return false;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const int f = fieldOf(index.column());
    if (f < 0 || !m_dataset || !m_dataset->isOpen() || m_dataset->isReadOnly())
        return fl;
    const FieldDef &def = m_dataset->fields()[f];
    if (def.readOnly || def.calculated)
        return fl;
    return fl | (def.type == FieldType::Bool ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section >= 0 && section < m_rows ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= m_columns.size())
        return {};
    const Column &c = m_columns[section];
    return c.title.isEmpty() ? c.field : c.title;
}

void DatasetModel::onReset()
{
    beginResetModel();
    refreshColumns();
    const bool open = m_dataset && m_dataset->isOpen();
    m_rows = open ? m_dataset->recordCount() : 0;
    m_current = open ? m_dataset->recNo() : -1;
    endResetModel();
}

void DatasetModel::onRowChanged(int row)
{
    if (row < 0 || row >= m_rows || m_columns.isEmpty())
        return;
    Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void DatasetModel::onRowAboutToBeInserted(int row)
{
    if (row < 0 || row > m_rows || m_announcedInsert >= 0 || m_announcedRemove >= 0)
        return; // out of step: the insert itself resets
    beginInsertRows(QModelIndex(), row, row);
    m_announcedInsert = row;
}

void DatasetModel::onRowInserted(int row)
{
    if (m_announcedInsert != row) {
        if (m_announcedInsert >= 0) {
            // announced one row, got another: finish the announced insert honestly, then start over
            ++m_rows;
            m_announcedInsert = -1;
            endInsertRows();
        }
        onReset();
        return;
    }
    m_announcedInsert = -1;
    ++m_rows;
    if (m_current >= row)
        ++m_current;
    endInsertRows();
    if (row + 1 < m_rows)
        Q_EMIT headerDataChanged(Qt::Vertical, row + 1, m_rows - 1);
}

void DatasetModel::onRowAboutToBeRemoved(int row)
{
    if (row < 0 || row >= m_rows || m_announcedInsert >= 0 || m_announcedRemove >= 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_announcedRemove = row;
}

void DatasetModel::onRowRemoved(int row)
{
    if (m_announcedRemove != row) {
        if (m_announcedRemove >= 0) {
            --m_rows;
            m_announcedRemove = -1;
            endRemoveRows();
        }
        onReset();
        return;
    }
    m_announcedRemove = -1;
    --m_rows;
    if (m_current > row || m_current >= m_rows)
        --m_current;
    endRemoveRows();
    if (row < m_rows)
        Q_EMIT headerDataChanged(Qt::Vertical, row, m_rows - 1);
}

void DatasetModel::onCurrentChanged(int row)
{
    const int old = m_current;
    m_current = row;
    if (!m_columns.isEmpty()) {
        const int last = int(m_columns.size()) - 1;
        if (old >= 0 && old < m_rows && old != row)
            Q_EMIT dataChanged(index(old, 0), index(old, last), {CurrentRowRole});
        if (row >= 0 && row < m_rows)
            Q_EMIT dataChanged(index(row, 0), index(row, last), {CurrentRowRole});
    }
    Q_EMIT currentRowChanged(row);
}

} // namespace veldrin
