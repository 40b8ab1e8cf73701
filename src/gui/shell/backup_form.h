#pragma once
// TBackUpForm "資料備份、還原": page 資料備份 writes a time-stamped archive of
// the database folder, page 還原 restores one. The controls bind to a
// BackupSession, which does the work.
#include "core/shell/backup.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace veldrin::gui {

class TBackUpForm : public QDialog {
    Q_OBJECT
public:
    explicit TBackUpForm(Dm &dm, QWidget *parent = nullptr);

    BackupSession &session() { return m_session; }
    QTabWidget *pages() const { return m_pages; }
    QLineEdit *backupFolderEdit() const { return m_backupFolder; }
    QLineEdit *restoreArchiveEdit() const { return m_restoreArchive; }
    QPushButton *backupButton() const { return m_backupOk; }

private:
    Dm &m_dm;
    BackupSession m_session;
    QTabWidget *m_pages = nullptr;
    QLineEdit *m_backupFolder = nullptr;
    QLineEdit *m_restoreArchive = nullptr;
    QPushButton *m_backupOk = nullptr;
    QPushButton *m_restoreOk = nullptr;

    QWidget *backupPage();
    QWidget *restorePage();
    void run(const std::function<bool()> &command);
};

} // namespace veldrin::gui
