#include "postings_grid.h"

#include "core/data/mail_classes.h"
#include "core/workspace/grid_columns.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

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
    if (index.isValid() && index.column() == m_classColumn && role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return DatasetModel::data(index, role);
}

bool PostingGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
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
    const QStringList items = model ? model->pickList(index.column()) : QStringList();
    if (items.isEmpty())
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto *box = new QComboBox(parent);
    box->addItems(items);
    return box;
}

void PickListDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        box->setCurrentIndex(box->findText(index.data(Qt::DisplayRole).toString()));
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
    QStyledItemDelegate::setModelData(editor, model, index);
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
    const int offset = m_view->verticalHeader()->isVisible() ? m_view->verticalHeader()->width() : 0;
    const int frame = m_view->frameWidth();
    for (int c = 0; c < int(m_texts.size()); ++c) {
        if (m_texts[c].isEmpty() || header->isSectionHidden(c))
            continue;
        const int x = header->sectionViewportPosition(c) + offset + frame;
        const QRect cell(x + 3, 0, header->sectionSize(c) - 6, height());
        p.drawText(cell, int(Qt::AlignRight | Qt::AlignVCenter), m_texts[c]);
    }
}

} // namespace veldrin::gui
