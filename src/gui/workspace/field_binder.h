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
    // Fields with a rule of their own (an address that gets its postal code
    // again, a postal code that is checked): nothing goes into the row while
    // the user types; when the user leaves the edit (or presses Return in a
    // line) after changing it, onEntered writes the row. When it refuses
    // (returns false) the edit shows the field's value again and keeps the focus.
    void bindEntered(QLineEdit *edit, const QString &field, std::function<bool(const QString &)> onEntered);
    void bindEntered(QPlainTextEdit *edit, const QString &field, std::function<bool(const QString &)> onEntered);
    // Hands the text of a changed entry that still has the focus to its
    // handler (a window about to close, a command about to run).
    void finishEntry();
    // Whether leaving a plain edit (or a memo) posts the row. A form that
    // keeps one record's edits together until 修改完成 or 取消修改 turns it off.
    void setPostOnLeave(bool on) { m_postOnLeave = on; }
    // Buttons of the group carry the field's values as their ids. A click
    // writes the value, or goes to onChosen when one is given.
    void bindRadio(QButtonGroup *group, const QString &field, std::function<void(int)> onChosen = {});
    // A click writes the field and posts, or goes to onClicked when one is
    // given (the box shows the field's value again afterwards).
    void bindCheck(QCheckBox *box, const QString &field, std::function<void(bool)> onClicked = {});

    // Called after every refresh of the widgets (show and hide by the row).
    std::function<void()> afterRefresh;
    // Whether leaving an edit posts the row now (unset: always). A form
    // whose rows may only be stored complete keeps the typing in the row
    // until then; its explicit saves post it.
    std::function<bool()> postWhenLeaving;

    void setEditable(bool editable);
    void refresh();

private:
    enum class Kind { Line, ReadOnly, Typed, Memo, Radio, Check };
    struct Binding {
        Kind kind;
        QString field;
        QPointer<QWidget> widget;
        QButtonGroup *group = nullptr;
        std::function<bool(const QString &)> entered;
        workspace::TypedFeeEntry *entry = nullptr;
    };

    QPointer<Dataset> m_dataset;
    std::vector<Binding> m_bindings;
    bool m_refreshing = false;
    bool m_editable = true;
    bool m_postOnLeave = true;

    QString fieldText(const QString &field) const;
    void writeText(const QString &field, const QString &text, bool post);
    void postLeft(Dataset *ds);
    void refreshOne(const Binding &b, bool keepFocused);
    static bool typingIn(const Binding &b);
    bool confirmTyped(QLineEdit *edit, workspace::TypedFeeEntry *entry);
    void onRowChanged(int row);
    void runEntered(const Binding &b, const QString &text);
};

} // namespace veldrin::gui
