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
    // A value typed into a priced column (weight, declared value, amount to
    // collect) of the current posting goes here instead of straight into
    // the row: the fee entry prices it, or refuses it (returns false).
    // (workspace::columnIsPriced says which.)
    std::function<bool(int column, const QString &text)> feeEdit;

    // The row's weight cell carries its unit (代收貨款郵件).
    bool weightUnitShown(int row) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int m_classColumn = -1;
    int m_arrivalColumn = -1;
    QStringList m_classPickList;
    std::array<QString, 29> m_titles;
};

// Columns with a pick list get a drop-down editor; priced columns a plain
// text editor that stays open on the cell when its value is refused,
// showing the value the posting kept. The current cell is framed, so that
// it shows inside the highlighted row.
class PickListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Whether the editor's value was just refused (and clears the mark).
    static bool takeRefusal(QWidget *editor);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    mutable bool m_committing = false; // a box of the fee entry may be up
};

// A table that the Tab key leaves: Tab on its last cell and Shift+Tab on
// its first go on to the next and previous control, Ctrl+Tab and
// Ctrl+Shift+Tab from any cell; inside, Tab goes from cell to cell.
class GridView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    // Whether a cell's editor is open.
    virtual bool editing() const { return state() == EditingState; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Tab moves the current cell and leaves the chosen rows as they are.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index, const QEvent *event = nullptr) const override;

private:
    bool atEdge(bool forward) const;
    void leave(bool forward);
};

class FrozenOverlay;

// A grid whose first columns stay in place while the others scroll
// sideways (the recipient's name stays in view). The frozen cells are shown
// and edited by an overlay in a margin left of the grid's cells, so a
// scrolled column is never under them; the grid scrolls by whole columns.
// The two views share the model and the selection. Tab and Shift+Tab in an
// editor move to the next and previous editable column of the same row,
// whichever view holds it; an edit never moves on to another row.
class FrozenColumnsView : public GridView {
    Q_OBJECT
public:
    explicit FrozenColumnsView(int frozenColumns, QWidget *parent = nullptr);
    void setModel(QAbstractItemModel *model) override;
    // Each view needs a delegate of its own: a delegate's editor signals
    // reach every view that uses it.
    void setItemDelegates(QAbstractItemDelegate *scrolling, QAbstractItemDelegate *frozen);
    int frozenColumns() const { return m_frozen; }
    // Width of the frozen part, from the left edge of the cells.
    int frozenWidth() const;
    // Call after columns were shown, hidden or resized.
    void syncColumns();
    QTableView *frozenView() const;
    // Opens the editor of the next (step 1) or previous (step -1) editable
    // column of the row; stays when there is none.
    void editNeighbour(int row, int column, int step);
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    bool editing() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override; // the row numbers widen as rows come
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class FrozenOverlay;
    FrozenOverlay *m_overlay;
    int m_frozen;
    bool m_layingOut = false;
    int m_lastScroll = 0;
    void updateOverlayGeometry();
    // Sideways positions where a scrolling column starts at the frozen part's edge.
    QList<int> columnStarts() const;
    int sidewaysTarget(int column) const;
    void snapSideways(int value);
    // The row of the posting just edited (it may have moved in the order).
    int editedRow(const QModelIndex &index) const;
    // After Tab or Shift+Tab closed the editor of `from`.
    void moveEditing(const QModelIndex &from, QAbstractItemDelegate::EndEditHint hint);
};

// A row under the grid whose cells line up with the grid's columns.
class GridFooter : public QWidget {
    Q_OBJECT
public:
    explicit GridFooter(QTableView *view, QWidget *parent = nullptr);
    void setTexts(const std::array<QString, 29> &texts);
    QString text(int column) const { return column >= 0 && column < int(m_texts.size()) ? m_texts[size_t(column)] : QString(); }
    QSize sizeHint() const override;
    // Widens the columns whose sum would not fit.
    void fitColumns();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTableView *m_view;
    std::array<QString, 29> m_texts;
};

} // namespace veldrin::gui
