/*
 * Shows the postings of a data set as an editable table whose first columns stay in place, with a
 * strip of sums below. PostingGridModel turns stored numbers into words and back, and passes
 * priced values to feeEdit; a refusal returns as false from setData to PickListDelegate. The
 * delegate marks the editor, and the view's closeEditor asks takeRefusal for that mark before it
 * ends the edit. FrozenColumnsView lays a second table over its left edge, with the same model and
 * selection, and frozen cells are edited there. Its horizontal scroll range starts at the frozen
 * width, because its own copy of those columns lies left of its cells.
 */
#include "postings_grid.h"

#include "core/data/dataset.h"
#include "core/data/mail_classes.h"
#include "core/workspace/grid_columns.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QScrollBar>

namespace veldrin::gui {

using namespace veldrin::workspace;

namespace {
// Name of the property that carries a refusal from setModelData to takeRefusal. It sits on the
// editor itself, so the mark disappears together with the editor.
const char *const kRefused = "veldrinRefusedValue";
}

PostingGridModel::PostingGridModel(Dataset *postings, QObject *parent) : DatasetModel(postings, parent)
{
    QVector<Column> columns;
    // The columns follow the order of gridColumnDefs, which lets constants such as ColClass and
    // ColWeight serve as column numbers throughout this code.
    for (const GridColumnDef &d : gridColumnDefs())
        columns.push_back({d.field, d.title, 0});
    setColumns(columns);
    m_classColumn = ColClass;
    m_arrivalColumn = ColArrival;
}

void PostingGridModel::setTitle(int column, const QString &title)
{
    // An unchanged title emits nothing, which spares the views a new layout: the frozen view
    // places its overlay again on every header change.
    if (column < 0 || column >= int(m_titles.size()) || m_titles[column] == title)
        return;
    // Only the header changes; setColumns would reset the rows.
    m_titles[column] = title;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void PostingGridModel::setClassPickList(const QStringList &names)
{
    m_classPickList = names;
}

QStringList PostingGridModel::pickList(int column) const
{
    // An empty list means the column has no choices, and createEditor then falls back to the
    // standard editor.
    if (column == m_classColumn)
        return m_classPickList;
    if (column == m_arrivalColumn)
        return arrivalTimeNames();
    return {};
}

bool PostingGridModel::weightUnitShown(int row) const
{
    // The row is checked against the open data set before valueAt is called. A closed data set or
    // a row out of range simply answers false.
    const Dataset *ds = dataset();
    return ds && ds->isOpen() && row >= 0 && row < ds->recordCount()
        && weightUnitPerRow(ds->valueAt(row, QStringLiteral("郵件種類大")).toInt());
}

QVariant PostingGridModel::data(const QModelIndex &index, int role) const
{
    if (index.isValid() && (index.column() == m_classColumn || index.column() == m_arrivalColumn)
        && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        // The stored number is read with the edit role for both roles, so display and editing give
        // the same words. Null gives an empty text.
        const QVariant raw = DatasetModel::data(index, Qt::EditRole);
        if (raw.isNull())
            return QString();
        const int v = raw.toInt();
        if (index.column() == m_classColumn)
            return mailClassText(v);
        const QStringList names = arrivalTimeNames();
        // A number without a name, below zero or past the end of the list, shows as an empty cell.
        return v >= 0 && v < names.size() ? names[v] : QString();
    }
    if (index.isValid() && (index.column() == m_classColumn || index.column() == m_arrivalColumn)
        && role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    // A weight of 代收貨款郵件 shows its row's unit; it is typed as a number.
    if (index.isValid() && index.column() == ColWeight && role == Qt::DisplayRole && weightUnitShown(index.row())) {
        // Only the display role gets the unit. The edit role falls through to the base class and
        // yields the plain number, which typedText relies on.
        const int mailClass = dataset()->valueAt(index.row(), QStringLiteral("郵件種類大")).toInt();
        return weightCellText(mailClass, dataset()->valueAt(index.row(), QStringLiteral("郵件種類小")).toInt(),
                              DatasetModel::data(index, Qt::EditRole));
    }
    return DatasetModel::data(index, role);
}

bool PostingGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (index.isValid() && role == Qt::EditRole && feeEdit && columnIsPriced(index.column())) {
        Dataset *ds = dataset();
        // feeEdit is told a column but no row, so the data set must first be moved to the edited
        // record. If it cannot be moved, nothing is priced.
        if (!ds || !ds->isOpen() || index.row() >= ds->recordCount() || !ds->moveTo(index.row()))
            return false;
        const bool accepted = feeEdit(index.column(), value.toString());
        // The whole row is announced as changed, after a refusal as well, because pricing one
        // value can alter others in the same record.
        const QModelIndex first = this->index(index.row(), 0);
        Q_EMIT dataChanged(first, this->index(index.row(), columnCount() - 1));
        return accepted;
    }
    if (index.isValid() && role == Qt::EditRole
        && (index.column() == m_classColumn || index.column() == m_arrivalColumn)) {
        const QString text = value.toString();
        if (index.column() == m_classColumn) {
            // The inverse of data: the picked words become the number to store.
            const auto cls = mailClassFromText(text);
            if (!cls)
                return false; // any other text leaves the class
            if (!DatasetModel::setData(index, *cls, role))
                return false;
            // Runs after the class has been stored, so the callback finds the new class in the
            // record. A failed store returns before this.
            if (afterClassPicked)
                afterClassPicked(*cls);
            return true;
        }
        // The position in the list of names is the stored value, just as data reads it back; a
        // text that is not in the list is refused.
        const int i = arrivalTimeNames().indexOf(text);
        if (i < 0)
            return false;
        return DatasetModel::setData(index, i, role);
    }
    return DatasetModel::setData(index, value, role);
}

QVariant PostingGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A title set through setTitle wins; while it is empty the title given to setColumns shows.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < GridColumnCount
        && !m_titles[section].isEmpty())
        return m_titles[section];
    return DatasetModel::headerData(section, orientation, role);
}

QWidget *PickListDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    // With any other model the cast gives null, and every column gets the standard editor.
    const auto *model = qobject_cast<const PostingGridModel *>(index.model());
    if (model && columnIsPriced(index.column())) {
        // Typed as text, the way the fee entries of the edit panels take it.
        auto *edit = new QLineEdit(parent);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        edit->setFrame(false);
        return edit;
    }
    const QStringList items = model ? model->pickList(index.column()) : QStringList();
    if (items.isEmpty())
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto *box = new QComboBox(parent);
    box->addItems(items);
    return box;
}

namespace {
// What a priced cell is typed over: the number as the cell shows it, a
// weight without the unit its cell carries.
QString typedText(const QModelIndex &index)
{
    const auto *model = qobject_cast<const PostingGridModel *>(index.model());
    if (model && index.column() == ColWeight && model->weightUnitShown(index.row())) {
        // Fifteen significant digits hide the rounding noise of a double and drop trailing zeros:
        // 0.1 + 0.2 gives 0.3, and 2.50 gives 2.5.
        const QVariant v = index.data(Qt::EditRole);
        return v.isNull() ? QString() : QString::number(v.toDouble(), 'g', 15);
    }
    return index.data(Qt::DisplayRole).toString();
}
} // namespace

void PickListDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // A text that is not in the list, such as that of an empty cell, gives -1 and leaves the
        // box without a choice; setModelData then writes nothing.
        box->setCurrentIndex(box->findText(index.data(Qt::DisplayRole).toString()));
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(editor); edit && columnIsPriced(index.column())) {
        // setText also clears the modified flag, so an entry that is opened and left untouched is
        // not committed.
        edit->setText(typedText(index));
        edit->selectAll();
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void PickListDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        if (box->currentIndex() >= 0)
            model->setData(index, box->currentText(), Qt::EditRole);
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(editor); edit && columnIsPriced(index.column())) {
        // Nothing is written while a commit is still running or when the entry was left as it was.
        // Typing the same value again counts as modified, so it is committed and priced once more.
        if (m_committing || !(edit->isModified() || edit->text() != typedText(index)))
            return;
        // feeEdit may show a box during setData, which takes the focus from the editor. The flag
        // tells eventFilter and this method to ignore what follows from that.
        m_committing = true;
        const bool accepted = model->setData(index, edit->text(), Qt::EditRole);
        m_committing = false;
        if (!accepted) {
            // The editor stays on the refused cell with the value kept, selected.
            edit->setText(typedText(index));
            // With the old value back and the flag cleared, a later loss of focus finds nothing to
            // commit and does not repeat the refusal.
            edit->setModified(false);
            edit->selectAll();
            // Read by the view's closeEditor, which comes after the commit and would otherwise
            // remove the editor.
            edit->setProperty(kRefused, true);
        }
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool PickListDelegate::takeRefusal(QWidget *editor)
{
    // The mark is cleared as it is read, so one refusal stops one closing. The next attempt, say
    // with Escape, goes through.
    if (!editor || !editor->property(kRefused).toBool())
        return false;
    editor->setProperty(kRefused, false);
    // The warning box had the focus: it comes back to the editor once the box is gone.
    const QPointer<QWidget> e(editor);
    // A zero timer runs once control is back in the event loop. The editor may be gone or hidden
    // by then, hence the guarded pointer and the test for visibility.
    QTimer::singleShot(0, editor, [e] {
        if (e && e->isVisible())
            e->setFocus(Qt::OtherFocusReason);
    });
    return true;
}

bool PickListDelegate::eventFilter(QObject *object, QEvent *event)
{
    // While a fee entry's box is up the editor loses the focus: that is no
    // second commit and no end of the edit.
    if (m_committing && (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide))
        return false;
    // Whatever is not handled here goes to the base class, which deals with Return, Escape and
    // plain Tab.
    auto *editor = qobject_cast<QWidget *>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (key->modifiers() & Qt::ControlModifier)) {
            // Ctrl+Tab leaves the grid: the value is committed as by Return first.
            Q_EMIT commitData(editor);
            // commitData has already run setModelData by the time it returns, so a refusal can be
            // seen here. The key is then used up and the editor stays.
            if (takeRefusal(editor))
                return true;
            // Climbs from the editor to the grid that takes the focus. From a frozen cell the way
            // leads past the overlay, which is no GridView and accepts no focus, to the grid that
            // is its parent.
            QWidget *grid = editor->parentWidget();
            while (grid && !(qobject_cast<GridView *>(grid) && grid->focusPolicy() != Qt::NoFocus))
                grid = grid->parentWidget();
            // The grid is looked up and the key copied before the editor is closed. The copy then
            // reaches GridView::keyPressEvent, where Ctrl+Tab leaves the grid.
            const QKeyEvent again(key->type(), key->key(), key->modifiers());
            Q_EMIT closeEditor(editor, NoHint);
            if (grid) {
                QKeyEvent copy(again.type(), again.key(), again.modifiers());
                QCoreApplication::sendEvent(grid, &copy);
            }
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void PickListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // Every cell but the current one is drawn by the base class unchanged.
    if (!view || !view->selectionModel() || view->selectionModel()->currentIndex() != index) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The current cell in the plain colours inside its highlighted row, framed.
    QStyleOptionViewItem plain(option);
    // Without these states the base class paints neither highlight nor focus mark, so the plain
    // background filled in below stays visible.
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    painter->fillRect(option.rect, option.palette.base());
    QStyledItemDelegate::paint(painter, plain, index);
    painter->save();
    QPen pen(option.palette.color(QPalette::Highlight).darker(140), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // A pen two wide covers one unit on each side of its line. Moved in by 1, the frame at the
    // left edge of a cell starting at 0 covers 0 to 2 and does not spill into the neighbour.
    painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    painter->restore();
}

void GridView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        // Going back arrives as Backtab or as Tab with Shift; both are accepted.
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        // With Ctrl the key leaves the grid from any cell, without it only from the last or first
        // cell. In between the table moves the current cell.
        if ((event->modifiers() & Qt::ControlModifier) || atEdge(!back)) {
            leave(!back);
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags GridView::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    // Tab moves the current cell without touching the selection, so rows selected for a command
    // stay selected.
    if (event && event->type() == QEvent::KeyPress) {
        const int k = static_cast<const QKeyEvent *>(event)->key();
        if (k == Qt::Key_Tab || k == Qt::Key_Backtab)
            return QItemSelectionModel::NoUpdate;
    }
    return QTableView::selectionCommand(index, event);
}

bool GridView::atEdge(bool forward) const
{
    const QAbstractItemModel *m = model();
    const QModelIndex current = currentIndex();
    // An empty grid, or one without a current cell, counts as its own edge: Tab passes on at once
    // instead of being caught.
    if (!m || m->rowCount() == 0 || !current.isValid())
        return true;
    const QHeaderView *h = horizontalHeader();
    int edgeColumn = -1;
    // Looks for the outermost visible column in the order shown on screen, from the right when
    // going forward. With five columns and the last one hidden, position 4 is skipped and position
    // 3 is the edge.
    for (int i = 0; i < h->count() && edgeColumn < 0; ++i) {
        const int logical = h->logicalIndex(forward ? h->count() - 1 - i : i);
        if (!h->isSectionHidden(logical))
            edgeColumn = logical;
    }
    return current.row() == (forward ? m->rowCount() - 1 : 0) && current.column() == edgeColumn;
}

void GridView::leave(bool forward)
{
    if (editing()) {
        setFocus(); // the editor commits as it loses the focus
        if (editing())
            return; // its value was refused: it stays
    }
    // The version of QWidget is named on purpose: that of the item view would turn the move back
    // into a Tab key press for this same grid.
    QWidget::focusNextPrevChild(forward);
}

// The frozen part: shows and edits the first columns; hands Tab over to the grid.
class FrozenOverlay : public QTableView {
public:
    explicit FrozenOverlay(FrozenColumnsView *grid) : QTableView(grid), m_grid(grid) {}
    // edit and state are protected in the table class; these two methods open them to the grid.
    bool editHere(const QModelIndex &index, EditTrigger trigger, QEvent *event)
    {
        return QTableView::edit(index, trigger, event);
    }
    bool editingHere() const { return state() == EditingState; }

protected:
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        // Returning without calling the base class is what keeps the editor open. This has to come
        // before any other handling of the close.
        if (PickListDelegate::takeRefusal(editor))
            return;
        if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
            // The cell is noted before the editor closes. The base class gets NoHint because on
            // its own it would move within the overlay, where the scrolling columns are hidden;
            // moveEditing can cross from one part to the other.
            const QModelIndex from = currentIndex();
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
            m_grid->moveEditing(from, hint);
            return;
        }
        // Asked before closing, since the editor no longer has the focus afterwards.
        const bool hadFocus = editor && editor->hasFocus();
        QTableView::closeEditor(editor, hint);
        if (hadFocus)
            m_grid->setFocus(); // keys go on to the grid, never to the overlay
    }

private:
    FrozenColumnsView *m_grid;
};

FrozenColumnsView::FrozenColumnsView(int frozenColumns, QWidget *parent)
    : GridView(parent), m_overlay(new FrozenOverlay(this)), m_frozen(frozenColumns)
{
    // Scrolled by pixels, held at the starts of columns (snapSideways).
    setHorizontalScrollMode(ScrollPerPixel);
    // Every change of the scroll value, by wheel, bar or code, passes through snapSideways.
    connect(horizontalScrollBar(), &QAbstractSlider::valueChanged, this, &FrozenColumnsView::snapSideways);
    m_overlay->setFocusPolicy(Qt::NoFocus);
    m_overlay->verticalHeader()->hide();
    m_overlay->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_overlay->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_overlay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_overlay->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
    // The overlay is a child of the grid, beside the viewport; this puts it on top, so the frozen
    // cells cover whatever lies beneath.
    viewport()->stackUnder(m_overlay);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // A frozen column that changes its width also moves the point where the scrolling cells
        // begin, so the geometry is computed again.
        if (logical < m_frozen) {
            m_overlay->setColumnWidth(logical, size);
            updateGeometries();
        }
    });
    // Rows must be equally high in both tables, or the frozen cells would no longer line up with
    // their records.
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) { m_overlay->setRowHeight(logical, size); });
    // The two bars drive each other. This does not go round in circles, because setValue with an
    // unchanged value emits nothing.
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_overlay->verticalScrollBar(), &QAbstractSlider::setValue);
    connect(m_overlay->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(), &QAbstractSlider::setValue);
}

void FrozenColumnsView::setModel(QAbstractItemModel *model)
{
    QTableView::setModel(model);
    m_overlay->setModel(model);
    // Has to follow the overlay's setModel, which gives it a selection model of its own. Sharing
    // one makes the current cell and the selected rows the same in both parts.
    m_overlay->setSelectionModel(selectionModel());
    m_overlay->setSelectionBehavior(selectionBehavior());
    m_overlay->setSelectionMode(selectionMode());
    m_overlay->setAlternatingRowColors(alternatingRowColors());
    m_overlay->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    m_overlay->setEditTriggers(editTriggers());
    // A reset may change the columns, so their visibility and widths are copied to the overlay
    // again.
    connect(model, &QAbstractItemModel::modelReset, this, &FrozenColumnsView::syncColumns);
    connect(model, &QAbstractItemModel::headerDataChanged, this, &FrozenColumnsView::updateOverlayGeometry);
    syncColumns();
    m_overlay->show();
}

void FrozenColumnsView::setItemDelegates(QAbstractItemDelegate *scrolling, QAbstractItemDelegate *frozen)
{
    QTableView::setItemDelegate(scrolling);
    m_overlay->setItemDelegate(frozen);
}

bool FrozenColumnsView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // A frozen cell of the grid lies under the overlay: its editor opens there.
    if (index.isValid() && index.column() < m_frozen && trigger != NoEditTriggers)
        return m_overlay->editHere(index, trigger, event);
    return QTableView::edit(index, trigger, event);
}

// Gives the row where editing goes on. Without an open data set that has a valid current record,
// the row of the index is used.
int FrozenColumnsView::editedRow(const QModelIndex &index) const
{
    // Saving an edit may move the posting in the sort order; the data set's
    // current row is the posting that was edited.
    if (const auto *m = qobject_cast<const DatasetModel *>(model()))
        if (const Dataset *ds = m->dataset(); ds && ds->isOpen() && ds->recNo() >= 0 && ds->recNo() < m->rowCount())
            return ds->recNo();
    return index.row();
}

void FrozenColumnsView::moveEditing(const QModelIndex &from, QAbstractItemDelegate::EndEditHint hint)
{
    // The value was committed before the editor closed; the row stays.
    setFocus();
    // Next steps one column to the right, previous one to the left; an invalid cell opens no
    // editor.
    if (from.isValid())
        editNeighbour(editedRow(from), from.column(), hint == QAbstractItemDelegate::EditNextItem ? 1 : -1);
}

void FrozenColumnsView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (PickListDelegate::takeRefusal(editor))
        return;
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
        const QModelIndex from = currentIndex();
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        moveEditing(from, hint);
        return;
    }
    QTableView::closeEditor(editor, hint);
}

bool FrozenColumnsView::editing() const
{
    // Both parts count. leave depends on this to notice a refused value in a frozen cell too.
    return GridView::editing() || m_overlay->editingHere();
}

QTableView *FrozenColumnsView::frozenView() const
{
    return m_overlay;
}

void FrozenColumnsView::editNeighbour(int row, int column, int step)
{
    QAbstractItemModel *m = model();
    if (!m || row < 0 || row >= m->rowCount())
        return;
    // Hidden and read-only columns are passed over. From column 3 with step 1, where 4 is hidden
    // and 5 is read-only, the editor opens in column 6. The row does not change at the end of the
    // columns.
    for (int c = column + step; c >= 0 && c < m->columnCount(); c += step) {
        if (isColumnHidden(c))
            continue;
        const QModelIndex target = m->index(row, c);
        if (!(m->flags(target) & Qt::ItemIsEditable))
            continue;
        // NoUpdate moves the current cell and leaves the selection alone.
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
        scrollTo(target);
        if (c < m_frozen)
            m_overlay->editHere(target, AllEditTriggers, nullptr);
        else
            QTableView::edit(target, AllEditTriggers, nullptr);
        return;
    }
    // No editable column further on: the cursor stays where it was edited.
    selectionModel()->setCurrentIndex(m->index(row, column), QItemSelectionModel::NoUpdate);
}

void FrozenColumnsView::syncColumns()
{
    if (!model())
        return;
    for (int c = 0; c < model()->columnCount(); ++c) {
        // The overlay has the full model, so every column outside the frozen part must be hidden
        // there. A frozen column the grid hides is hidden in the overlay as well.
        const bool frozen = c < m_frozen && !isColumnHidden(c);
        m_overlay->setColumnHidden(c, !frozen);
        if (frozen)
            m_overlay->setColumnWidth(c, columnWidth(c));
    }
    m_overlay->setEditTriggers(editTriggers());
    updateGeometries();
}

int FrozenColumnsView::frozenWidth() const
{
    // Hidden columns add nothing: with widths of 60 and 120 and the first one hidden, the result
    // is 120. Without a model it is 0.
    int w = 0;
    for (int c = 0; c < m_frozen && model() && c < model()->columnCount(); ++c)
        if (!isColumnHidden(c))
            w += columnWidth(c);
    return w;
}

void FrozenColumnsView::updateOverlayGeometry()
{
    // isHidden, not isVisible: before the window shows nothing is visible.
    const int x = !verticalHeader()->isHidden() ? verticalHeader()->width() + frameWidth() : frameWidth();
    // The overlay covers the titles as well as the cells. Its header takes the height of the
    // grid's header, so that the first rows of both start level.
    m_overlay->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    m_overlay->setGeometry(x, frameWidth(), frozenWidth(), viewport()->height() + horizontalHeader()->height());
}

void FrozenColumnsView::updateGeometries()
{
    // Setting margins and ranges below can call this method again; the flag stops that and also
    // keeps snapSideways quiet meanwhile.
    if (m_layingOut)
        return;
    m_layingOut = true;
    // Kept across: the scrolling column shown first (widths may change).
    QScrollBar *bar = horizontalScrollBar();
    int firstShown = -1;
    const QHeaderView *h = horizontalHeader();
    for (int i = 0; i < h->count(); ++i) {
        const int logical = h->logicalIndex(i);
        // The last match wins, so this ends at the scrolling column that begins at or just before
        // the scroll position. With starts at 120, 200 and 280 and the value 200 it is the second
        // one.
        if (logical >= m_frozen && !h->isSectionHidden(logical) && h->sectionPosition(logical) <= bar->value())
            firstShown = logical;
    }
    QTableView::updateGeometries();
    // The cells start right of the frozen part; scrolled to its leftmost,
    // the grid's own copy of the frozen columns lies left of its cells.
    const int frozen = frozenWidth();
    const int rowNumbers = verticalHeader()->isHidden() ? 0 : verticalHeader()->width();
    const int titles = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->height();
    // Comes after the base class has set margins of its own, and replaces them with ones that
    // leave room for the frozen part.
    setViewportMargins(rowNumbers + frozen, titles, 0, 0);
    const QRect cells = viewport()->geometry();
    horizontalHeader()->setGeometry(cells.left(), cells.top() - titles, cells.width(), titles);
    const QList<int> starts = columnStarts();
    // The first offset from which the rest of the columns fits the cells. With starts at 100, 180,
    // 260, 340 and 420, a total length of 500 and cells 200 wide, it is 300. The loop then stops
    // at 340, the first start not below it, and the bar runs from 100 to 340.
    const int end = horizontalHeader()->length() - cells.width();
    int last = frozen;
    for (int start : starts) {
        last = start;
        if (start >= end)
            break;
    }
    bar->setPageStep(cells.width());
    bar->setRange(frozen, std::max(frozen, last));
    // The flag falls and the last position is noted before the value is put back, because
    // snapSideways skipped the changes made by setRange and would compare with an old position.
    m_layingOut = false;
    m_lastScroll = bar->value();
    // Goes back to the column shown first, at its new position if widths have changed; if there
    // was none, to the left end of the range.
    bar->setValue(firstShown >= 0 && !h->isSectionHidden(firstShown) ? h->sectionPosition(firstShown) : bar->minimum());
    // The overlay takes its height from the viewport, so it is placed after the margins are set.
    updateOverlayGeometry();
    updateEditorGeometries();
}

QList<int> FrozenColumnsView::columnStarts() const
{
    QList<int> starts;
    const QHeaderView *h = horizontalHeader();
    // Goes through the columns in their order on screen, so the starts come out ascending. The
    // loops that stop at the first match depend on this.
    for (int i = 0; i < h->count(); ++i) {
        const int logical = h->logicalIndex(i);
        if (logical >= m_frozen && !h->isSectionHidden(logical))
            starts << h->sectionPosition(logical);
    }
    return starts;
}

void FrozenColumnsView::snapSideways(int value)
{
    // A column begins at the frozen part's edge, never half under it:
    // moving right goes to the start at or before the new position (a
    // step always one column on), moving left to the one at or after it.
    if (m_layingOut)
        return; // the range is being set; the position is put back afterwards
    QScrollBar *bar = horizontalScrollBar();
    const QList<int> starts = columnStarts();
    const int from = m_lastScroll;
    m_lastScroll = value;
    // A start needs no correction, and both ends of the range are allowed as they are. This is
    // also where the call set off by the setValue below ends.
    if (starts.isEmpty() || starts.contains(value) || value == bar->maximum() || value == bar->minimum())
        return;
    int target = value;
    // No direction can be told, so the nearest start is taken: between 200 and 280 a value of 230
    // goes to 200.
    if (value == from) {
        for (int s : starts)
            if (std::abs(s - value) < std::abs(target - value) || target == value)
                target = s;
    } else if (value > from) {
        // With starts at 100, 180 and 260, moving from 100 to 200 lands on 180. Moving from 100 to
        // 150 would fall back to 100, so the next start after it, 180, is taken.
        target = starts.first();
        for (int s : starts)
            if (s <= value)
                target = s;
        if (target <= from)
            for (int s : starts)
                if (s > from) {
                    target = s;
                    break;
                }
    } else {
        // The mirror case: from 260 to 240 the start at or after the value is 260 itself, no
        // movement at all, so the one before it, 180, is chosen.
        target = starts.last();
        for (auto it = starts.crbegin(); it != starts.crend(); ++it)
            if (*it >= value)
                target = *it;
        if (target >= from)
            for (auto it = starts.crbegin(); it != starts.crend(); ++it)
                if (*it < from) {
                    target = *it;
                    break;
                }
    }
    bar->setValue(target);
}

int FrozenColumnsView::sidewaysTarget(int column) const
{
    // Where the grid scrolls to show a column whole: unchanged when it
    // shows, else the nearest column start that brings it in.
    const QScrollBar *bar = horizontalScrollBar();
    const QHeaderView *h = horizontalHeader();
    // Section positions and scroll values count from the same origin, the start of the first
    // column, so they can be compared directly.
    const int left = h->sectionPosition(column);
    const int right = left + h->sectionSize(column);
    const int width = viewport()->width();
    const int value = bar->value();
    if (left < value)
        return left;
    if (right <= value + width)
        return value;
    // The right edge shows from right - width onwards. A column from 420 to 500 in cells 200 wide
    // needs at least 300, and the first such start may be 340. The smaller of start and left edge
    // matters for a column wider than the cells: it is then shown from its beginning.
    for (int s : columnStarts())
        if (s >= right - width)
            return std::min(s, left);
    return left;
}

void FrozenColumnsView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    syncColumns();
}

void FrozenColumnsView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    // The rows as the table scrolls them; sideways only to show a
    // scrolling column whole (a frozen cell is always in view).
    QScrollBar *bar = horizontalScrollBar();
    // Worked out before the base class scrolls, since that call may move the bar sideways by its
    // own rules; setting the target afterwards overrides it.
    const int target = index.column() >= m_frozen && !isColumnHidden(index.column()) ? sidewaysTarget(index.column()) : bar->value();
    QTableView::scrollTo(index, hint);
    bar->setValue(target);
}

GridFooter::GridFooter(QTableView *view, QWidget *parent) : QWidget(parent), m_view(view)
{
    // The sums are drawn from the header's positions, so each change of width, order, layout or
    // scroll position calls for a repaint.
    auto *header = view->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

void GridFooter::setTexts(const std::array<QString, 29> &texts)
{
    m_texts = texts;
    // Widths are adjusted before the repaint, so the new sums are drawn into columns that already
    // hold them.
    fitColumns();
    update();
}

QSize GridFooter::sizeHint() const
{
    return {100, fontMetrics().height() + 8};
}

void GridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, 0, width(), 0);
    p.setPen(palette().color(QPalette::WindowText));
    const QHeaderView *header = m_view->horizontalHeader();
    const auto *frozen = qobject_cast<const FrozenColumnsView *>(m_view);
    // The sums under their columns: a frozen column's at its place, the
    // others where the cells show them, never over the frozen part.
    const QRect cells = header->geometry();
    // Without a frozen view there is no fixed part, and this equals the left edge of the cells.
    const int frozenLeft = frozen ? frozen->frozenView()->x() : cells.left();
    for (int c = 0; c < int(m_texts.size()); ++c) {
        if (m_texts[c].isEmpty() || header->isSectionHidden(c))
            continue;
        const bool fixed = frozen && c < frozen->frozenColumns();
        // A frozen sum uses the position within the header, which scrolling does not change; the
        // others use the position in the viewport, which does.
        const int x = fixed ? frozenLeft + header->sectionPosition(c) : cells.left() + header->sectionViewportPosition(c);
        // The clip cuts off a sum whose column is partly scrolled under the frozen part, so it
        // does not run into the frozen sums.
        p.setClipRect(fixed ? QRect(frozenLeft, 0, cells.left() - frozenLeft, height()) : QRect(cells.left(), 0, cells.width(), height()));
        const QRect cell(x + 3, 0, header->sectionSize(c) - 6, height());
        p.drawText(cell, int(Qt::AlignRight | Qt::AlignVCenter), m_texts[c]);
    }
}

void GridFooter::fitColumns()
{
    // A sum wider than its column widens the column: it is never cut.
    for (int c = 0; c < int(m_texts.size()); ++c) {
        if (m_texts[c].isEmpty())
            continue;
        // Of the 12 added, paintEvent uses 6 as space at the sides and the rest is slack. A text
        // 80 wide asks for a column of 92 and is drawn into 86. Columns are widened here but not
        // narrowed again when a sum gets shorter.
        const int needed = fontMetrics().horizontalAdvance(m_texts[c]) + 12;
        if (m_view->columnWidth(c) < needed)
            m_view->setColumnWidth(c, needed);
    }
}

} // namespace veldrin::gui
