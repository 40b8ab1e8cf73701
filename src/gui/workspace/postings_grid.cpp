#include "postings_grid.h"

#include "core/data/dataset.h"
#include "core/data/mail_classes.h"
#include "core/workspace/grid_columns.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QScrollBar>

namespace veldrin::gui {

using namespace veldrin::workspace;

PostingGridModel::PostingGridModel(Dataset *postings, QObject *parent) : DatasetModel(postings, parent)
{
    QVector<Column> columns;
    for (const GridColumnDef &d : gridColumnDefs())
        columns.push_back({d.field, d.title, 0});
    setColumns(columns);
    m_classColumn = ColClass;
    m_arrivalColumn = ColArrival;
}

void PostingGridModel::setTitle(int column, const QString &title)
{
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
    if (column == m_classColumn)
        return m_classPickList;
    if (column == m_arrivalColumn)
        return arrivalTimeNames();
    return {};
}

bool PostingGridModel::weightUnitShown(int row) const
{
    const Dataset *ds = dataset();
    return ds && ds->isOpen() && row >= 0 && row < ds->recordCount()
        && weightUnitPerRow(ds->valueAt(row, QStringLiteral("郵件種類大")).toInt());
}

QVariant PostingGridModel::data(const QModelIndex &index, int role) const
{
    if (index.isValid() && (index.column() == m_classColumn || index.column() == m_arrivalColumn)
        && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        const QVariant raw = DatasetModel::data(index, Qt::EditRole);
        if (raw.isNull())
            return QString();
        const int v = raw.toInt();
        if (index.column() == m_classColumn)
            return mailClassText(v);
        const QStringList names = arrivalTimeNames();
        return v >= 0 && v < names.size() ? names[v] : QString();
    }
    if (index.isValid() && (index.column() == m_classColumn || index.column() == m_arrivalColumn)
        && role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    // A weight of 代收貨款郵件 shows its row's unit; it is typed as a number.
    if (index.isValid() && index.column() == ColWeight && role == Qt::DisplayRole && weightUnitShown(index.row())) {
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
        if (!ds || !ds->isOpen() || index.row() >= ds->recordCount() || !ds->moveTo(index.row()))
            return false;
        const bool accepted = feeEdit(index.column(), value.toString());
        const QModelIndex first = this->index(index.row(), 0);
        Q_EMIT dataChanged(first, this->index(index.row(), columnCount() - 1));
        return accepted;
    }
    if (index.isValid() && role == Qt::EditRole
        && (index.column() == m_classColumn || index.column() == m_arrivalColumn)) {
        const QString text = value.toString();
        if (index.column() == m_classColumn) {
            const auto cls = mailClassFromText(text);
            if (!cls)
                return false; // any other text leaves the class
            if (!DatasetModel::setData(index, *cls, role))
                return false;
            if (afterClassPicked)
                afterClassPicked(*cls);
            return true;
        }
        const int i = arrivalTimeNames().indexOf(text);
        if (i < 0)
            return false;
        return DatasetModel::setData(index, i, role);
    }
    return DatasetModel::setData(index, value, role);
}

QVariant PostingGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < GridColumnCount
        && !m_titles[section].isEmpty())
        return m_titles[section];
    return DatasetModel::headerData(section, orientation, role);
}

QWidget *PickListDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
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
        const QVariant v = index.data(Qt::EditRole);
        return v.isNull() ? QString() : QString::number(v.toDouble(), 'g', 15);
    }
    return index.data(Qt::DisplayRole).toString();
}
} // namespace

void PickListDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        box->setCurrentIndex(box->findText(index.data(Qt::DisplayRole).toString()));
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(editor); edit && columnIsPriced(index.column())) {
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
        if (edit->isModified() || edit->text() != typedText(index))
            model->setData(index, edit->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

// The frozen part: shows and edits the first columns; hands Tab over to the grid.
class FrozenOverlay : public QTableView {
public:
    explicit FrozenOverlay(FrozenColumnsView *grid) : QTableView(grid), m_grid(grid) {}
    bool editHere(const QModelIndex &index, EditTrigger trigger, QEvent *event)
    {
        return QTableView::edit(index, trigger, event);
    }

protected:
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
            const QModelIndex from = currentIndex();
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
            m_grid->moveEditing(from, hint);
            return;
        }
        const bool hadFocus = editor && editor->hasFocus();
        QTableView::closeEditor(editor, hint);
        if (hadFocus)
            m_grid->setFocus(); // keys go on to the grid, never to the overlay
    }

private:
    FrozenColumnsView *m_grid;
};

FrozenColumnsView::FrozenColumnsView(int frozenColumns, QWidget *parent)
    : QTableView(parent), m_overlay(new FrozenOverlay(this)), m_frozen(frozenColumns)
{
    m_overlay->setFocusPolicy(Qt::NoFocus);
    m_overlay->verticalHeader()->hide();
    m_overlay->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_overlay->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_overlay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_overlay->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
    viewport()->stackUnder(m_overlay);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (logical < m_frozen) {
            m_overlay->setColumnWidth(logical, size);
            updateOverlayGeometry();
        }
    });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) { m_overlay->setRowHeight(logical, size); });
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_overlay->verticalScrollBar(), &QAbstractSlider::setValue);
    connect(m_overlay->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(), &QAbstractSlider::setValue);
}

void FrozenColumnsView::setModel(QAbstractItemModel *model)
{
    QTableView::setModel(model);
    m_overlay->setModel(model);
    m_overlay->setSelectionModel(selectionModel());
    m_overlay->setSelectionBehavior(selectionBehavior());
    m_overlay->setSelectionMode(selectionMode());
    m_overlay->setAlternatingRowColors(alternatingRowColors());
    m_overlay->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    m_overlay->setEditTriggers(editTriggers());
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
    if (from.isValid())
        editNeighbour(editedRow(from), from.column(), hint == QAbstractItemDelegate::EditNextItem ? 1 : -1);
}

void FrozenColumnsView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
        const QModelIndex from = currentIndex();
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        moveEditing(from, hint);
        return;
    }
    QTableView::closeEditor(editor, hint);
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
    for (int c = column + step; c >= 0 && c < m->columnCount(); c += step) {
        if (isColumnHidden(c))
            continue;
        const QModelIndex target = m->index(row, c);
        if (!(m->flags(target) & Qt::ItemIsEditable))
            continue;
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
        const bool frozen = c < m_frozen && !isColumnHidden(c);
        m_overlay->setColumnHidden(c, !frozen);
        if (frozen)
            m_overlay->setColumnWidth(c, columnWidth(c));
    }
    m_overlay->setEditTriggers(editTriggers());
    updateOverlayGeometry();
}

int FrozenColumnsView::frozenWidth() const
{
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
    m_overlay->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    m_overlay->setGeometry(x, frameWidth(), frozenWidth(), viewport()->height() + horizontalHeader()->height());
}

void FrozenColumnsView::updateGeometries()
{
    QTableView::updateGeometries();
    updateOverlayGeometry();
}

void FrozenColumnsView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    syncColumns();
}

QModelIndex FrozenColumnsView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
    // Keep the cell the cursor moved to out from under the frozen part.
    if (cursorAction == MoveLeft && current.column() >= m_frozen
        && visualRect(current).topLeft().x() < frozenWidth()) {
        const int newValue = horizontalScrollBar()->value() + visualRect(current).topLeft().x() - frozenWidth();
        horizontalScrollBar()->setValue(newValue);
    }
    return current;
}

void FrozenColumnsView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (index.column() >= m_frozen)
        QTableView::scrollTo(index, hint);
    else
    {
        // Only the row matters for a frozen cell; the sideways position stays.
        const int column = columnAt(frozenWidth() + 1);
        QTableView::scrollTo(model()->index(index.row(), column >= 0 ? column : index.column()), hint);
    }
}

GridFooter::GridFooter(QTableView *view, QWidget *parent) : QWidget(parent), m_view(view)
{
    auto *header = view->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

void GridFooter::setTexts(const std::array<QString, 29> &texts)
{
    m_texts = texts;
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
    const int offset = !m_view->verticalHeader()->isHidden() ? m_view->verticalHeader()->width() : 0;
    const int frame = m_view->frameWidth();
    for (int c = 0; c < int(m_texts.size()); ++c) {
        if (m_texts[c].isEmpty() || header->isSectionHidden(c))
            continue;
        const auto *frozen = qobject_cast<const FrozenColumnsView *>(m_view);
        const bool fixed = frozen && c < frozen->frozenColumns();
        const int x = (fixed ? header->sectionPosition(c) : header->sectionViewportPosition(c)) + offset + frame;
        const QRect cell(x + 3, 0, header->sectionSize(c) - 6, height());
        p.drawText(cell, int(Qt::AlignRight | Qt::AlignVCenter), m_texts[c]);
    }
}

} // namespace veldrin::gui
