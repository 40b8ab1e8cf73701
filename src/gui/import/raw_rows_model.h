#pragma once
// The raw rows of the file just opened, for the import forms' grid and the
// format editor: one column per column of the file, captioned "03|地址"
// (or "A03" without a heading), the row number in the vertical header.
#include <QAbstractTableModel>

namespace veldrin::import {
class RawTable;
}

namespace veldrin::gui {

class RawRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RawRowsModel(const import::RawTable &table, QObject *parent = nullptr);
    // The table was read again.
    void reload();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const import::RawTable &m_table;
};

} // namespace veldrin::gui
