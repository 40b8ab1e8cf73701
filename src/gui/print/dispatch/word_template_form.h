#pragma once
// TWordPrintPaperSetForm ("Word套印報表名稱設定"): the envelope templates of
// the Word merge (信封套表) with their labels per page. Its menu entry stays
// hidden; the print-mode dialog opens it beside its template grid.
#include <QDialog>
#include <QStyledItemDelegate>

class QAction;
class QTableView;

namespace veldrin {
class DatasetModel;
class Dm;
class TextFormModel;
} // namespace veldrin

namespace veldrin::gui {

class DbNavigator;

// A grid over cds信封套表 with 報表格式 shown and picked as "1頁n筆".
struct TemplateGrid {
    QTableView *view = nullptr;
    DatasetModel *source = nullptr;
    TextFormModel *model = nullptr;
};
// `withOrder` adds 排列順序 and 是否已更新 to 報表名稱 and 報表格式.
TemplateGrid makeTemplateGrid(Dm &dm, bool withOrder, QWidget *owner);

// Columns with a pick list get a drop-down editor.
class TextFormDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};

class TWordPrintPaperSetForm : public QDialog {
    Q_OBJECT
public:
    explicit TWordPrintPaperSetForm(Dm &dm, QWidget *parent = nullptr);

    QTableView *grid() const { return m_grid.view; }
    DbNavigator *navigator() const { return m_navigator; }
    QAction *loadAction() const { return m_load; }
    QAction *refreshAction() const { return m_refresh; }
    QAction *editAction() const { return m_edit; }
    QAction *saveAction() const { return m_save; }
    void done(int result) override;

private:
    Dm &m_dm;
    TemplateGrid m_grid;
    DbNavigator *m_navigator = nullptr;
    QAction *m_load = nullptr;
    QAction *m_refresh = nullptr;
    QAction *m_edit = nullptr;
    QAction *m_save = nullptr;
};

} // namespace veldrin::gui
