#pragma once
// The pool maintenance window: one grid over the number pools where rows
// issued by the post office are added, edited and deleted. Closing saves.
#include <QDialog>

class QTableView;

namespace veldrin {
class Dm;
class DatasetModel;
} // namespace veldrin

namespace veldrin::gui {

class TVeldrinNOmagForm : public QDialog {
    Q_OBJECT
public:
    explicit TVeldrinNOmagForm(Dm &dm, QWidget *parent = nullptr);

    QTableView *grid() const { return m_grid; }
    DatasetModel *model() const { return m_model; }

    // Toolbar commands.
    void addPool();
    void deletePool();

    void done(int result) override; // every way of closing saves the pool table

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sizeColumns();
    Dm &m_dm;
    DatasetModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
};

} // namespace veldrin::gui
