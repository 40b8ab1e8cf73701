#include "word_template_form.h"

#include "gui/masterdata/masterdata_widgets.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/dataset_model.h"
#include "core/data/text_form_model.h"
#include "core/office/template_list.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace veldrin::gui {

TemplateGrid makeTemplateGrid(Dm &dm, bool withOrder, QWidget *owner)
{
    Dataset &ds = dm.cds信封套表;
    TemplateGrid g;
    g.source = new DatasetModel(&ds, owner);
    QVector<DatasetModel::Column> columns;
    if (withOrder)
        columns.push_back({QStringLiteral("排列順序"), QString(), 8});
    columns.push_back({QStringLiteral("報表名稱"), QString(), 30});
    columns.push_back({QStringLiteral("報表格式"), QString(), 10});
    if (withOrder)
        columns.push_back({QStringLiteral("是否已更新"), QString(), 8});
    g.source->setColumns(columns);
    g.model = new TextFormModel(dm, g.source, owner);
    g.view = new QTableView(owner);
    g.view->setModel(g.model);
    g.view->setItemDelegate(new TextFormDelegate(g.view));
    g.view->setSelectionBehavior(QAbstractItemView::SelectRows);
    g.view->setSelectionMode(QAbstractItemView::SingleSelection);
    g.view->setAlternatingRowColors(true);
    g.view->horizontalHeader()->setStretchLastSection(true);
    g.view->verticalHeader()->setDefaultSectionSize(g.view->fontMetrics().height() + 8);
    const int em = g.view->fontMetrics().horizontalAdvance(QStringLiteral("中"));
    for (int c = 0; c < columns.size(); ++c)
        g.view->setColumnWidth(c, em * (columns[c].width / 2 + 2));
    g.view->setEditTriggers(ds.isReadOnly() || dm.EditRight == 0 ? QAbstractItemView::NoEditTriggers
                                                                 : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                                                       | QAbstractItemView::SelectedClicked);
    // The grid's row and the dataset's current row follow each other.
    DatasetModel *source = g.source;
    QTableView *view = g.view;
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view, [source](const QModelIndex &cur) {
        if (cur.isValid() && cur.row() != source->currentRow())
            source->setCurrentRow(cur.row());
    });
    auto follow = [view, source](int row) {
        if (row < 0 || row >= source->rowCount())
            return;
        const QModelIndex cur = view->currentIndex();
        if (cur.isValid() && cur.row() == row)
            return;
        const QModelIndex target = view->model()->index(row, cur.isValid() ? cur.column() : 0);
        view->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view->scrollTo(target);
    };
    QObject::connect(source, &DatasetModel::currentRowChanged, view, follow);
    QObject::connect(source, &QAbstractItemModel::modelReset, view, [source, follow] { follow(source->currentRow()); });
    follow(source->currentRow());
    return g;
}

QWidget *TextFormDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const TextFormModel *>(index.model());
    const QStringList items = model ? model->pickList(index.column()) : QStringList();
    if (items.isEmpty())
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto *box = new QComboBox(parent);
    box->addItems(items);
    return box;
}

void TextFormDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        box->setCurrentIndex(box->findText(index.data(Qt::DisplayRole).toString()));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TextFormDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        if (box->currentIndex() >= 0)
            model->setData(index, box->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

TWordPrintPaperSetForm::TWordPrintPaperSetForm(Dm &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TWordPrintPaperSetForm"));
    setWindowTitle(QStringLiteral("Word套印報表名稱設定"));
    Dataset &ds = dm.cds信封套表;
    if (!ds.isOpen())
        ds.open(dm.db());
    const bool editable = !ds.isReadOnly() && dm.EditRight != 0;

    auto *v = new QVBoxLayout(this);
    auto *tools = new QToolBar;
    tools->setObjectName(QStringLiteral("toolBar"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_load = tools->addAction(QStringLiteral("載入"));
    m_refresh = tools->addAction(QStringLiteral("重新整理"));
    m_edit = tools->addAction(QStringLiteral("修改套表"));
    m_save = tools->addAction(QStringLiteral("儲存套表"));
    for (QAction *a : {m_load, m_refresh, m_edit, m_save})
        a->setEnabled(editable);
    v->addWidget(tools);

    QVector<NavItem> items;
    for (const NavItem &item : standardNavItems())
        if (item.button != NavButton::Edit && item.button != NavButton::Refresh)
            items << item;
    m_navigator = new DbNavigator(dm, ds, items, this);
    m_navigator->insert = [this] { office::appendTemplateRow(m_dm); };
    v->addWidget(m_navigator);

    m_grid = makeTemplateGrid(dm, true, this);
    m_grid.view->setObjectName(QStringLiteral("templateGrid"));
    v->addWidget(m_grid.view, 1);

    auto *buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("關閉"), QDialogButtonBox::AcceptRole)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    v->addWidget(buttons);

    connect(m_load, &QAction::triggered, this, [this] {
        guarded(m_dm, [this] {
            const auto file = m_dm.prompt().openFile(QStringLiteral("載入"), QString(),
                                                     QStringLiteral("Word 文件 (*.docx *.doc);;所有檔案 (*)"));
            if (file)
                office::loadTemplate(m_dm, m_dm.prompt(), *file);
        });
    });
    connect(m_refresh, &QAction::triggered, this, [this] { guarded(m_dm, [this] { office::refreshTemplateList(m_dm); }); });
    connect(m_edit, &QAction::triggered, this, [this] {
        guarded(m_dm, [this] {
            office::editTemplate(m_dm, m_dm.prompt(),
                                 [](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
        });
    });
    connect(m_save, &QAction::triggered, this, [this] { guarded(m_dm, [this] { office::saveTemplates(m_dm, m_dm.prompt()); }); });
    resize(qMax(640, m_navigator->sizeHint().width() + 40), 480);
}

void TWordPrintPaperSetForm::done(int result)
{
    // Edits are kept; the flags stay for "儲存套表" to protect the files.
    Dataset &ds = m_dm.cds信封套表;
    if (ds.isOpen() && !ds.isReadOnly()) {
        bool saved = false;
        guarded(m_dm, [&] {
            if (ds.isEditing())
                ds.post();
            saved = m_dm.SaveChanges(ds);
        });
        if (!saved)
            return;
    }
    QDialog::done(result);
}

} // namespace veldrin::gui
