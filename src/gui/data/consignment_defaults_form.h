#pragma once
// The consignment-defaults window: the mail classes on three pages (掛號類,
// 國際郵件, Word套印) and, for the class clicked, the defaults that class uses.
// Opened modally from the system-parameters window.
#include "core/data/mail_classes.h"

#include <QDialog>
#include <QMap>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QTabBar;
class QTableView;
class QWidget;

namespace veldrin {
class Dm;
class DatasetModel;
} // namespace veldrin

namespace veldrin::gui {

class T託運單預設值設定Form : public QDialog {
    Q_OBJECT
public:
    explicit T託運單預設值設定Form(Dm &dm, QWidget *parent = nullptr);

    ClassDefaultsEditor &editor() { return m_editor; }
    QTabBar *pages() const { return m_pages; }
    QTableView *grid() const { return m_grid; }
    // The editor of a default field (named after the field); nullptr when unknown.
    QWidget *fieldEditor(const QString &field) const { return m_editors.value(field); }
    bool isFieldShown(const QString &field) const;
    QString weightLabel() const;

    void done(int result) override; // removes the filter and saves the class table

private:
    void showPage(int page);
    void showCurrentClass();
    void write(const QString &field, const QVariant &value);

    Dm &m_dm;
    ClassDefaultsEditor m_editor;
    QTabBar *m_pages = nullptr;
    QTableView *m_grid = nullptr;
    DatasetModel *m_model = nullptr;
    QFormLayout *m_form = nullptr;
    QLabel *m_weightLabel = nullptr;
    QMap<QString, QWidget *> m_editors;
    QWidget *m_customs = nullptr;
    bool m_loading = false;
};

} // namespace veldrin::gui
