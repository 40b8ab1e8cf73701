#pragma once
// The master-data forms that are a grid and a navigator: the recipient
// categories (TCustomerClassForm "客戶類別設定") and the contents items
// (TProductsForm "內裝物品資料建檔"). Closing saves the table.
#include <QDialog>

class QTableView;

namespace veldrin {
class Dataset;
class DatasetModel;
class Dm;
} // namespace veldrin

namespace veldrin::gui {

class DbNavigator;

class ListForm : public QDialog {
    Q_OBJECT
public:
    QTableView *grid() const { return m_grid; }
    DatasetModel *model() const { return m_model; }
    DbNavigator *navigator() const { return m_navigator; }
    void done(int result) override;

protected:
    ListForm(Dm &dm, Dataset &dataset, const QString &caption, QWidget *parent);

    Dm &m_dm;
    Dataset &m_dataset;
    QTableView *m_grid = nullptr;
    DatasetModel *m_model = nullptr;
    DbNavigator *m_navigator = nullptr;
};

class TCustomerClassForm : public ListForm {
    Q_OBJECT
public:
    explicit TCustomerClassForm(Dm &dm, QWidget *parent = nullptr);
};

class TProductsForm : public ListForm {
    Q_OBJECT
public:
    explicit TProductsForm(Dm &dm, QWidget *parent = nullptr);
};

} // namespace veldrin::gui
