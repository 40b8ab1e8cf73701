#pragma once
// The import forms. TImportForm, "外部交寄資料匯入" (main menu): the clerk
// picks the file, the format, the sender, the posting date and the class.
// TReadForm1, "交寄資料匯入" (the workspace's 匯入 button): the same without
// sender, date and class, which are the workspace's. Both read the file into
// raw rows ("3.開啟檔案"), convert them by the format and hand them to the
// postal-code form ("4.開始轉換"), which saves them.
#include "core/import/import_session.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableView;

namespace veldrin {
class Dm;
}

namespace veldrin::gui {

class RawRowsModel;

class TImportForm : public QDialog {
    Q_OBJECT
public:
    explicit TImportForm(Dm &dm, QWidget *parent = nullptr);

    bool saved() const { return m_session.saved(); }
    import::ImportSession &session() { return m_session; }

    QLineEdit *sourceEdit() const { return m_source; }
    QComboBox *formatBox() const { return m_format; }
    QComboBox *senderBox() const { return m_sender; }   // null in TReadForm1
    QDateEdit *dateEdit() const { return m_date; }      // null in TReadForm1
    QComboBox *classBox() const { return m_class; }     // null in TReadForm1
    QRadioButton *withHeading() const { return m_withHeading; }
    QTableView *rawGrid() const { return m_grid; }

    // The buttons.
    void browse();
    void openFile();
    void convert();
    void editFormats();

    // Shows the postal-code form over the converted rows; true when they
    // were saved. Tests put their own here.
    std::function<bool(import::ImportSession &, const QVector<import::RowIssue> &refused)> showCodes;

protected:
    enum class Mode { Menu, Workspace };
    TImportForm(Dm &dm, Mode mode, QWidget *parent);
    void done(int result) override; // closing saves the sender choice and postings

private:
    Dm &m_dm;
    Mode m_mode;
    import::ImportSession m_session;
    RawRowsModel *m_rawModel = nullptr;
    QLineEdit *m_source = nullptr;
    QComboBox *m_format = nullptr;
    QLabel *m_sheetLabel = nullptr;
    QComboBox *m_sheet = nullptr;
    QLineEdit *m_senderNo = nullptr;
    QComboBox *m_sender = nullptr;
    QDateEdit *m_date = nullptr;
    QComboBox *m_class = nullptr;
    QRadioButton *m_withHeading = nullptr;
    QRadioButton *m_withoutHeading = nullptr;
    QTableView *m_grid = nullptr;
    bool m_updating = false;

    void build();
    void fillFormats();
    void fillSenders();
    void fillClasses();
    void sourceChanged();
    void formatChosen(const QString &name);
    void senderChosen(int index);
    void dateChosen(const QDate &date);
    int chosenClass() const;
};

class TReadForm1 : public TImportForm {
    Q_OBJECT
public:
    explicit TReadForm1(Dm &dm, QWidget *parent = nullptr);
};

// The workspace's 匯入: shows TReadForm1; true when rows were saved.
bool showWorkspaceImport(Dm &dm, QWidget *parent);

} // namespace veldrin::gui
