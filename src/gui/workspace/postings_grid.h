#pragma once
// The workspace's postings grid: a table model over the postings with the
// class and arrival-time columns shown as text and picked from lists, the
// titles the column views set, and a footer row with the sums.
#include "core/data/dataset_model.h"

#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>
#include <array>
#include <functional>



namespace veldrin::gui {

class PostingGridModel : public DatasetModel {
    Q_OBJECT
public:
    PostingGridModel(Dataset *postings, QObject *parent = nullptr);

    void setTitle(int column, const QString &title);
    void setClassPickList(const QStringList &names);
    QStringList pickList(int column) const; // empty: no pick list
    // Run after a class was picked in the class column (the small-packet classes price the posting).
    std::function<void(int mailClass)> afterClassPicked;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int m_classColumn = -1;
    int m_arrivalColumn = -1;
    QStringList m_classPickList;
    std::array<QString, 29> m_titles;
};

// Columns with a pick list get a drop-down editor.
class PickListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};

// A grid whose first columns stay in place while the others scroll
// sideways (the recipient's name stays in view).
class FrozenColumnsView : public QTableView {
    Q_OBJECT
public:
    explicit FrozenColumnsView(int frozenColumns, QWidget *parent = nullptr);
    void setModel(QAbstractItemModel *model) override;
    void setItemDelegate(QAbstractItemDelegate *delegate);
    int frozenColumns() const { return m_frozen; }
    // Width of the frozen part, from the left edge of the cells.
    int frozenWidth() const;
    // Call after columns were shown, hidden or resized.
    void syncColumns();

protected:
    void resizeEvent(QResizeEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

private:
    QTableView *m_overlay;
    int m_frozen;
    void updateOverlayGeometry();
};

// A row under the grid whose cells line up with the grid's columns.
class GridFooter : public QWidget {
    Q_OBJECT
public:
    explicit GridFooter(QTableView *view, QWidget *parent = nullptr);
    void setTexts(const std::array<QString, 29> &texts);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTableView *m_view;
    std::array<QString, 29> m_texts;
};

} // namespace veldrin::gui
