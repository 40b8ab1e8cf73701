#pragma once
// TCreatZipForm, "產生3+3郵遞區號": the import rows with their postal codes
// (a wrong code painted red), generation for all rows or the current one,
// the filter, deletion, and the save as postings. A list below the grid
// names every row of the file that still needs the clerk: rows the
// conversion left out and rows without a valid code, by their line.
#include "core/import/import_session.h"

#include <QDialog>

class QComboBox;
class QListWidget;
class QTableView;

namespace veldrin {
class Dm;
class DatasetModel;
} // namespace veldrin

namespace veldrin::gui {

class TCreatZipForm : public QDialog {
    Q_OBJECT
public:
    // `refused`: the file rows the conversion left out, listed with the rest.
    TCreatZipForm(Dm &dm, import::ImportSession &session, const QVector<import::RowIssue> &refused,
                  QWidget *parent = nullptr);

    bool saved() const { return m_session.saved(); }
    QTableView *grid() const { return m_grid; }
    QComboBox *filterBox() const { return m_filter; }
    QListWidget *issues() const { return m_issues; }

    // The buttons.
    void generateAll();
    void generateCurrent();
    void deleteSelected();
    void abandon();
    void saveAndLeave();
    void reject() override; // Esc asks like "放棄"

protected:
    void showEvent(QShowEvent *event) override;

private:
    Dm &m_dm;
    import::ImportSession &m_session;
    QVector<import::RowIssue> m_refused;
    DatasetModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QComboBox *m_filter = nullptr;
    QListWidget *m_issues = nullptr;
    bool m_prepared = false;
    bool m_leaving = false;

    void refreshIssues();
    void placeOnScreen();
};

} // namespace veldrin::gui
