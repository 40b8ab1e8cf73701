#pragma once
// T設定MDB路徑Form "設定資料庫路徑": the folder that holds Veldrin.db. The
// controls bind to a DatabaseLocationSession, which checks the folder,
// writes the path and moves the datasets to the new files.
#include "core/shell/database_location.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace veldrin::gui {

class DatabaseLocationForm : public QDialog {
    Q_OBJECT
public:
    DatabaseLocationForm(Dm &dm, LocationContext context, QWidget *parent = nullptr);

    DatabaseLocationSession &session() { return m_session; }
    QLineEdit *folderEdit() const { return m_folder; }
    QPushButton *okButton() const { return m_ok; }

private:
    Dm &m_dm;
    DatabaseLocationSession m_session;
    QLineEdit *m_folder = nullptr;
    QPushButton *m_ok = nullptr;
};

using T設定MDB路徑Form = DatabaseLocationForm;

} // namespace veldrin::gui
