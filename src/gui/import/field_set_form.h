#pragma once
// TFieldSetForm, "建立資料匯入格式": the import formats with a navigator, one
// position edit (with its up/down buttons) per importable field, and the raw
// rows of the file the opening form read, so the column numbers can be read
// off. Formats can be exported to and imported from a text file.
#include <QDialog>
#include <QMap>

class QComboBox;
class QLineEdit;
class QSpinBox;
class QTableView;
class QToolButton;

namespace veldrin {
class Dm;
class DatasetModel;
namespace import {
class RawTable;
}
} // namespace veldrin

namespace veldrin::gui {

class RawRowsModel;

class TFieldSetForm : public QDialog {
    Q_OBJECT
public:
    // `raw`: the raw rows of the opening import form (may be empty).
    TFieldSetForm(Dm &dm, const import::RawTable &raw, QWidget *parent = nullptr);

    QTableView *rawGrid() const { return m_raw; }
    QLineEdit *nameEdit() const { return m_name; }
    // The position edits by the field they edit (淨重 has two).
    QList<QSpinBox *> positionEdits(const QString &field) const { return m_spins.values(field); }

    // The navigator's commands by hint text ("第一筆" … "放棄資料").
    void navigate(const QString &hint);
    void exportFormat();
    void importFormat();

    void done(int result) override; // closing saves the formats

private:
    Dm &m_dm;
    DatasetModel *m_model = nullptr;
    RawRowsModel *m_rawModel = nullptr;
    QTableView *m_formats = nullptr;
    QTableView *m_raw = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_merge = nullptr;
    QMultiMap<QString, QSpinBox *> m_spins;
    bool m_updating = false;

    QWidget *buildNavigator();
    QWidget *buildEdits();
    void refresh();
    void setPosition(const QString &field, int value);
    void guard(const std::function<void()> &fn);
};

} // namespace veldrin::gui
