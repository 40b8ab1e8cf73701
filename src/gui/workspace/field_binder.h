#pragma once
// Binds plain widgets to fields of a dataset's current row: they show the
// row's values when it moves or changes, and write the user's edits back
// (set the field, post). Fee entries hand the user's typing to a callback
// instead, which prices and posts the row itself.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace veldrin {
class Dataset;
namespace workspace {
class TypedFeeEntry;
}
} // namespace veldrin

namespace veldrin::gui {

class FieldBinder : public QObject {
    Q_OBJECT
public:
    explicit FieldBinder(Dataset *dataset, QObject *parent = nullptr);

    // Every change goes into the row; leaving the edit or Return posts it.
    void bindLine(QLineEdit *edit, const QString &field);
    // Shown only.
    void bindReadOnly(QLineEdit *edit, const QString &field);
    // A fee entry: the user's typing stays in the entry until it is
    // confirmed (Return, leaving the edit), which stores and prices it. A
    // refused value is replaced by the stored one and the focus goes back
    // to the edit with it selected, so the value meant can be typed at once.
    void bindTyped(QLineEdit *edit, workspace::TypedFeeEntry *entry);
    // Confirms the fee entry that has the focus, if one does; false when its
    // value was refused (then nothing should move on).
    bool confirmFocused();
    // Runs the confirmation of a fee entry (the form shows its exceptions).
    std::function<void(const std::function<void()> &)> run;
    void bindMemo(QPlainTextEdit *edit, const QString &field);
    // Buttons of the group carry the field's values as their ids. A click
    // writes the value, or goes to onChosen when one is given.
    void bindRadio(QButtonGroup *group, const QString &field, std::function<void(int)> onChosen = {});
    void bindCheck(QCheckBox *box, const QString &field);

    // Called after every refresh of the widgets (show and hide by the row).
    std::function<void()> afterRefresh;

    void setEditable(bool editable);
    void refresh();

private:
    enum class Kind { Line, ReadOnly, Typed, Memo, Radio, Check };
    struct Binding {
        Kind kind;
        QString field;
        QPointer<QWidget> widget;
        QButtonGroup *group = nullptr;
        workspace::TypedFeeEntry *entry = nullptr;
    };

    QPointer<Dataset> m_dataset;
    std::vector<Binding> m_bindings;
    bool m_refreshing = false;
    bool m_editable = true;

    QString fieldText(const QString &field) const;
    void writeText(const QString &field, const QString &text, bool post);
    void refreshOne(const Binding &b, bool keepFocused);
    bool confirmTyped(QLineEdit *edit, workspace::TypedFeeEntry *entry);
    void onRowChanged(int row);
};

} // namespace veldrin::gui
