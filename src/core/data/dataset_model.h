#pragma once
// A table model over a Dataset for grids: one row per visible record in the
// dataset's order, one column per listed field. Edits go through the
// dataset's editing cycle (move, setValue, post), so its record rules run;
// a refused edit returns false and lastError() says why. Boolean fields are
// check boxes. The vertical header shows the record number (1-based).
#include "dataset.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

namespace veldrin {

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString title; // empty: the field name
        int width = 0; // a hint for the view, in characters; 0 = its own choice
    };

    // Extra role: true for the cells of the dataset's current row.
    static constexpr int CurrentRowRole = Qt::UserRole + 1;

    explicit DatasetModel(Dataset *dataset, QObject *parent = nullptr);

    Dataset *dataset() const { return m_dataset; }
    // The columns shown; without a list every field of the dataset is shown.
    void setColumns(const QVector<Column> &columns);
    QVector<Column> columns() const;
    int columnForField(const QString &field) const; // -1 when not shown

    // Moves the dataset to a row (the view's current row changed).
    bool setCurrentRow(int row);
    int currentRow() const;
    QString lastError() const { return m_lastError; }

    // A value typed into a cell goes to entryHook first, the model having
    // made the cell's row current; when the hook answers, it has written the
    // row itself (or refused: false). No answer: the model writes the value.
    std::function<std::optional<bool>(const QString &field, const QVariant &value)> entryHook;
    // Roles the model does not answer itself (a row's colour or tooltip),
    // by dataset row; an invalid answer leaves the view's own.
    std::function<QVariant(int row, int role)> rowData;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // The dataset's current row moved; views follow it with their selection.
    void currentRowChanged(int row);

private:
    void onReset();
    void onRowChanged(int row);
    void onRowAboutToBeInserted(int row);
    void onRowInserted(int row);
    void onRowAboutToBeRemoved(int row);
    void onRowRemoved(int row);
    void onCurrentChanged(int row);
    void refreshColumns();
    int fieldOf(int column) const;

    QPointer<Dataset> m_dataset;
    QVector<Column> m_explicit;
    QVector<Column> m_columns;
    QVector<int> m_fieldIndex; // per column; -1 when the field is missing
    int m_rows = 0;
    int m_current = -1;
    int m_announcedInsert = -1; // row announced by rowAboutToBeInserted
    int m_announcedRemove = -1;
    QString m_lastError;
};

} // namespace veldrin
