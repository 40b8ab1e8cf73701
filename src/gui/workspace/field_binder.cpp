/*
 * Ties line edits, memos, radio groups and check boxes to fields of the dataset's current row, in
 * both directions. The bind functions record a Binding and hook the widget's signals; what the
 * user enters then reaches the row through writeText, through a callback, or through a
 * TypedFeeEntry that holds it until confirmed. Dataset signals come back through refresh or
 * onRowChanged, which show the row again by way of refreshOne. While that runs m_refreshing is
 * set, so that handlers testing it don't take the repainting for user input. m_editable holds back
 * writes from the widgets.
 */
#include "field_binder.h"

#include "core/data/dataset.h"
#include "core/workspace/fee_entry.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDate>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTimer>
#include <QEvent>

namespace veldrin::gui {

namespace {
// Runs `left` each time the widget loses the focus.
void whenLeft(QWidget *w, std::function<void()> left)
{
    // The filter is a child of the widget it watches, so it lives exactly as long as needed.
    // QPlainTextEdit has no editingFinished signal, which is why memos need this.
    class FocusOut : public QObject {
    public:
        FocusOut(QObject *parent, std::function<void()> fn) : QObject(parent), m_fn(std::move(fn)) {}
        bool eventFilter(QObject *, QEvent *ev) override
        {
            if (ev->type() == QEvent::FocusOut)
                m_fn();
            // False passes the event on, so the widget still does its own focus handling.
            return false;
        }

    private:
        std::function<void()> m_fn;
    };
    w->installEventFilter(new FocusOut(w, std::move(left)));
}
} // namespace

FieldBinder::FieldBinder(Dataset *dataset, QObject *parent) : QObject(parent), m_dataset(dataset)
{
    // A move, insert, removal or reset repaints everything and drops unfinished typing. A change
    // within the row goes to onRowChanged instead, which spares the widget being typed in;
    // otherwise each keystroke written to the row would disturb its own edit.
    connect(dataset, &Dataset::reset, this, &FieldBinder::refresh);
    connect(dataset, &Dataset::currentChanged, this, &FieldBinder::refresh);
    connect(dataset, &Dataset::rowChanged, this, &FieldBinder::onRowChanged);
    connect(dataset, &Dataset::rowRemoved, this, &FieldBinder::refresh);
    connect(dataset, &Dataset::rowInserted, this, &FieldBinder::refresh);
    connect(dataset, &Dataset::stateChanged, this, [this] { onRowChanged(m_dataset ? m_dataset->recNo() : -1); });
}

// No dataset, a closed or empty one, an unknown field and a null value all give an empty text.
// Clearing an edit over a null field therefore counts as no change in writeText.
QString FieldBinder::fieldText(const QString &field) const
{
    if (!m_dataset || !m_dataset->isOpen() || m_dataset->recordCount() == 0 || !m_dataset->hasField(field))
        return {};
    const QVariant v = m_dataset->value(field);
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    // Fifteen digits hide binary rounding: 0.1 + 0.2 shows as 0.3. The C locale keeps the decimal
    // point the same as the one writeText reads, whatever the user's locale is.
    if (v.metaType().id() == QMetaType::Double)
        return QLocale::c().toString(v.toDouble(), 'g', 15);
    return v.toString();
}

void FieldBinder::writeText(const QString &field, const QString &text, bool post)
{
    Dataset *ds = m_dataset;
    if (!ds || !ds->isOpen() || ds->recordCount() == 0 || ds->isReadOnly() || !m_editable)
        return;
    const int index = ds->fieldIndex(field);
    if (index < 0)
        return;
    // Equal text isn't written again, but the row may still need posting. Typing 12 in a bindLine
    // edit has already stored 1 and then 12 with post false, so on leaving the text matches the
    // field and this branch does the posting.
    if (fieldText(field) == text) {
        if (post && ds->isEditing())
            postLeft(ds);
        return;
    }
    QVariant value;
    // The trimmed copy decides whether the entry is blank and is what gets parsed; text fields
    // below store the untrimmed text. A blank entry leaves the value an invalid QVariant, so the
    // field is set to null rather than to 0.
    const QString t = text.trimmed();
    if (!t.isEmpty()) {
        bool ok = true;
        switch (ds->fields().at(index).type) {
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoInc:
            value = t.toLongLong(&ok);
            break;
        case FieldType::Double:
            value = QLocale::c().toDouble(t, &ok);
            break;
        case FieldType::Date:
        case FieldType::DateTime: {
            // Single M and d accept months and days with or without a leading zero: 2024/3/5 is
            // read here and shown by fieldText as 2024/03/05.
            const QDate d = QDate::fromString(t, QStringLiteral("yyyy/M/d"));
            ok = d.isValid();
            value = d;
            break;
        }
        case FieldType::Bool:
            // No text is refused here: whatever is neither 1 nor true counts as false.
            value = t == QStringLiteral("1") || t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
            break;
        default:
            value = text;
            break;
        }
        if (!ok)
            return; // not a value of the field: the row keeps its own, shown again on refresh
    }
    ds->setValue(field, value);
    if (post)
        postLeft(ds);
}

// An optional postWhenLeaving can hold the post back by returning false; the row then keeps its
// written values without being posted.
void FieldBinder::postLeft(Dataset *ds)
{
    if (postWhenLeaving && !postWhenLeaving())
        return;
    try {
        ds->post();
    } catch (const Abort &) {
        // A record rule refused the row and has said why; it stays in editing.
    }
}

void FieldBinder::bindLine(QLineEdit *edit, const QString &field)
{
    m_bindings.push_back({Kind::Line, field, edit});
    // Each change goes into the row at once (moving to another row posts
    // it); leaving the edit posts it.
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString &text) {
        if (!m_refreshing)
            writeText(field, text, false);
    });
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, field] {
        // An edit that was only passed through isn't modified and writes nothing.
        if (!m_refreshing && edit->isModified()) {
            writeText(field, edit->text(), m_postOnLeave);
            edit->setModified(false);
        }
        // Shows what the row now holds, so a refused text gives way to the last value accepted and
        // a date appears in its padded form.
        edit->setText(fieldText(field));
    });
}

// Hands a finished entry to the binding's callback, then shows the field again whether it was
// accepted or not. When editing is off the callback isn't called and the entry simply reverts,
// without the focus being pulled back.
void FieldBinder::runEntered(const Binding &b, const QString &text)
{
    QWidget *w = b.widget;
    const bool accepted = !m_editable || b.entered(text);
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        e->setModified(false);
        e->setText(fieldText(b.field));
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(w)) {
        m_refreshing = true;
        m->setPlainText(fieldText(b.field));
        m->document()->setModified(false);
        m_refreshing = false;
    }
    // Deferred to the event loop because the focus is usually still on its way to another widget
    // at this point, and would override a direct setFocus.
    if (!accepted && w)
        QTimer::singleShot(0, w, [w] { w->setFocus(); });
}

void FieldBinder::bindEntered(QLineEdit *edit, const QString &field, std::function<bool(const QString &)> onEntered)
{
    m_bindings.push_back({Kind::Line, field, edit, nullptr, std::move(onEntered)});
    // The handler keeps an index, not a reference, since a later push_back may move the vector's
    // elements. This relies on bindings being appended and never removed or reordered.
    const size_t at = m_bindings.size() - 1;
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, at] {
        if (m_refreshing || !edit->isModified())
            return;
        runEntered(m_bindings[at], edit->text());
    });
}

void FieldBinder::bindEntered(QPlainTextEdit *edit, const QString &field, std::function<bool(const QString &)> onEntered)
{
    m_bindings.push_back({Kind::Memo, field, edit, nullptr, std::move(onEntered)});
    const size_t at = m_bindings.size() - 1;
    whenLeft(edit, [this, edit, at] {
        if (edit->document()->isModified() && !m_refreshing)
            runEntered(m_bindings[at], edit->toPlainText());
    });
}

// Completes an entry whose widget still has the focus, when no focus change has triggered it yet.
// Only bindings made by bindEntered qualify; typed fees go through confirmFocused instead.
void FieldBinder::finishEntry()
{
    for (const Binding &b : m_bindings) {
        if (!b.entered || !b.widget || !b.widget->hasFocus())
            continue;
        if (auto *e = qobject_cast<QLineEdit *>(b.widget.data()); e && e->isModified())
            runEntered(b, e->text());
        else if (auto *m = qobject_cast<QPlainTextEdit *>(b.widget.data()); m && m->document()->isModified())
            runEntered(b, m->toPlainText());
    }
}

void FieldBinder::bindReadOnly(QLineEdit *edit, const QString &field)
{
    edit->setReadOnly(true);
    m_bindings.push_back({Kind::ReadOnly, field, edit});
}

// The entry is kept as a plain pointer and not deleted here, so it must outlive the binder's use
// of it. Keystrokes reach only the entry; confirmTyped settles them.
void FieldBinder::bindTyped(QLineEdit *edit, workspace::TypedFeeEntry *entry)
{
    Binding b{Kind::Typed, entry->field(), edit};
    b.entry = entry;
    m_bindings.push_back(b);
    // textEdited comes from the user only (keys, pasting, cutting,
    // deleting), never from moving to another row; it changes nothing yet.
    connect(edit, &QLineEdit::textEdited, this, [this, entry](const QString &text) {
        if (!m_refreshing && m_editable)
            entry->edit(text);
    });
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, entry] { confirmTyped(edit, entry); });
    // Entering the box selects its number, so the first key replaces it.
    class SelectOnFocus : public QObject {
    public:
        explicit SelectOnFocus(QLineEdit *e) : QObject(e), m_e(e) {}
        bool eventFilter(QObject *, QEvent *ev) override
        {
            // Selecting at once would be undone by the mouse press that gave the focus, as it then
            // places the cursor. The edit is the timer's context, so a deleted edit cancels the
            // call.
            if (ev->type() == QEvent::FocusIn)
                QTimer::singleShot(0, m_e, [e = m_e] { e->selectAll(); });
            return false;
        }

    private:
        QLineEdit *m_e;
    };
    edit->installEventFilter(new SelectOnFocus(edit));
}

// Returns false only when the entry refuses what was typed; nothing pending counts as accepted.
bool FieldBinder::confirmTyped(QLineEdit *edit, workspace::TypedFeeEntry *entry)
{
    if (m_refreshing)
        return true;
    bool accepted = true;
    if (entry->pending()) {
        // The lambda sets accepted by reference, so run has to call it before returning. If run
        // doesn't call it, accepted stays true.
        const auto confirm = [&] { accepted = entry->confirm(); };
        if (run)
            run(confirm);
        else
            confirm();
    }
    edit->setText(entry->text());
    edit->setModified(false);
    if (!accepted) {
        // The warning box took the focus (and leaving the edit may have
        // moved it on): back to the refused entry once the box is gone.
        const QPointer<QLineEdit> e(edit);
        QTimer::singleShot(0, edit, [e] {
            if (e && e->isVisible()) {
                e->setFocus(Qt::OtherFocusReason);
                e->selectAll();
            }
        });
    }
    return accepted;
}

// Lets a caller settle a fee still being typed before going on, and stop when the result is false.
// With no typed edit focused it returns true.
bool FieldBinder::confirmFocused()
{
    for (const Binding &b : m_bindings)
        if (b.kind == Kind::Typed && b.widget && b.widget->hasFocus())
            return confirmTyped(static_cast<QLineEdit *>(b.widget.data()), b.entry);
    return true;
}

void FieldBinder::bindMemo(QPlainTextEdit *edit, const QString &field)
{
    m_bindings.push_back({Kind::Memo, field, edit});
    // Written when the focus leaves the memo.
    whenLeft(edit, [this, edit, field] {
        if (edit->document()->isModified()) {
            writeText(field, edit->toPlainText(), m_postOnLeave);
            edit->document()->setModified(false);
        }
    });
    // Unlike a line edit's textEdited, textChanged also fires for setPlainText, so without the
    // m_refreshing test a repaint could be written back to the row.
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, field] {
        if (!m_refreshing && edit->document()->isModified())
            writeText(field, edit->toPlainText(), false);
    });
}

void FieldBinder::bindRadio(QButtonGroup *group, const QString &field, std::function<void(int)> onChosen)
{
    Binding b{Kind::Radio, field, nullptr, group};
    // A button group is not a widget, so the first button's parent stands in for it. The buttons
    // must already be in the group here; otherwise the widget stays null, which refreshOne allows
    // for radio bindings.
    if (!group->buttons().isEmpty())
        b.widget = group->buttons().first()->parentWidget();
    m_bindings.push_back(b);
    // idClicked comes from the user's click only.
    connect(group, &QButtonGroup::idClicked, this, [this, field, onChosen](int id) {
        if (m_refreshing || !m_editable)
            return;
        // A given onChosen replaces the direct write. Without it the button's id is the field
        // value: clicking id 2 stores 2, and refreshOne later checks button 2.
        if (onChosen)
            onChosen(id);
        else
            writeText(field, QString::number(id), true);
        // Qt has already moved the mark, so this puts it back on the row's value if the choice was
        // not taken.
        refresh();
    });
}

void FieldBinder::bindCheck(QCheckBox *box, const QString &field, std::function<void(bool)> onClicked)
{
    m_bindings.push_back({Kind::Check, field, box});
    connect(box, &QCheckBox::clicked, this, [this, field, onClicked](bool on) {
        if (m_refreshing)
            return;
        Dataset *ds = m_dataset;
        if (onClicked) {
            if (m_editable)
                onClicked(on);
        } else if (ds && ds->isOpen() && ds->recordCount() > 0 && !ds->isReadOnly() && m_editable) {
            ds->setValue(field, on);
            ds->post();
        }
        // Runs even when nothing was written, so that a click while editing is off doesn't leave a
        // tick that differs from the row.
        refresh();
    });
}

// Text widgets become read-only rather than disabled, so their text can still be selected and
// copied. Edits bound with bindReadOnly are passed over and stay read-only. Only bindings that
// exist at the time of the call are reached.
void FieldBinder::setEditable(bool editable)
{
    m_editable = editable;
    for (const Binding &b : m_bindings) {
        if (auto *e = qobject_cast<QLineEdit *>(b.widget.data()); e && b.kind != Kind::ReadOnly)
            e->setReadOnly(!editable);
        else if (auto *m = qobject_cast<QPlainTextEdit *>(b.widget.data()))
            m->setReadOnly(!editable);
        else if (auto *c = qobject_cast<QCheckBox *>(b.widget.data()))
            c->setEnabled(editable);
        if (b.group)
            for (QAbstractButton *btn : b.group->buttons())
                btn->setEnabled(editable);
    }
}

// Radio groups and check boxes have no half-finished state, so they give false and are repainted
// even with the focus.
bool FieldBinder::typingIn(const Binding &b)
{
    if (b.kind == Kind::Typed)
        return b.entry->pending();
    if (auto *e = qobject_cast<QLineEdit *>(b.widget.data()))
        return e->isModified();
    if (auto *m = qobject_cast<QPlainTextEdit *>(b.widget.data()))
        return m->document()->isModified();
    return false;
}

void FieldBinder::refreshOne(const Binding &b, bool keepFocused)
{
    QWidget *w = b.widget;
    if (b.kind != Kind::Radio && !w)
        return;
    if (keepFocused && w && w->hasFocus() && typingIn(b))
        return; // the user is typing there (a field just entered shows the row)
    switch (b.kind) {
    case Kind::Line:
    case Kind::ReadOnly: {
        auto *e = static_cast<QLineEdit *>(w);
        const QString t = fieldText(b.field);
        // setText moves the cursor to the end and clears the undo history, so it is skipped when
        // the text is already right.
        if (e->text() != t)
            e->setText(t);
        e->setModified(false);
        break;
    }
    case Kind::Typed: {
        // Another row, or the same one read again: what was typed is dropped.
        auto *e = static_cast<QLineEdit *>(w);
        // Comes before text() is read, so that the edit shows the row's value and not the
        // abandoned typing.
        b.entry->discard();
        const QString t = b.entry->text();
        if (e->text() != t)
            e->setText(t);
        e->setModified(false);
        if (e->hasFocus())
            e->selectAll(); // the next posting's value is typed over at once
        break;
    }
    case Kind::Memo: {
        auto *e = static_cast<QPlainTextEdit *>(w);
        const QString t = fieldText(b.field);
        if (e->toPlainText() != t)
            e->setPlainText(t);
        e->document()->setModified(false);
        break;
    }
    case Kind::Radio: {
        const QString t = fieldText(b.field);
        bool ok = false;
        const int id = t.toInt(&ok);
        // An empty or non-numeric text, or a number without a button, leaves no target, and the
        // loop below then unchecks the whole group.
        QAbstractButton *target = ok ? b.group->button(id) : nullptr;
        // An exclusive group won't let its checked button be unchecked, so showing no choice needs
        // exclusivity off for a moment.
        b.group->setExclusive(false);
        for (QAbstractButton *btn : b.group->buttons())
            btn->setChecked(btn == target);
        b.group->setExclusive(true);
        // One Tab stop for the group, on its chosen button (the first when
        // none is); the arrow keys move among the choices and choose.
        const auto buttons = b.group->buttons();
        QAbstractButton *stop = target ? target : (buttons.isEmpty() ? nullptr : buttons.first());
        for (QAbstractButton *btn : buttons)
            btn->setFocusPolicy(btn == stop ? Qt::StrongFocus : Qt::ClickFocus);
        break;
    }
    case Kind::Check: {
        auto *c = static_cast<QCheckBox *>(w);
        const QString t = fieldText(b.field);
        // A boolean value reads as true and a numeric one as 1; both mean ticked.
        c->setChecked(t == QStringLiteral("true") || t == QStringLiteral("1"));
        break;
    }
    }
}

void FieldBinder::refresh()
{
    m_refreshing = true;
    for (const Binding &b : m_bindings)
        refreshOne(b, false);
    m_refreshing = false;
    // Called once the flag is cleared and every widget shows the row, so the callback can build on
    // the new contents.
    if (afterRefresh)
        afterRefresh();
}

// Changes to rows other than the current one are ignored, since no widget shows them.
void FieldBinder::onRowChanged(int row)
{
    if (!m_dataset || row != m_dataset->recNo())
        return;
    m_refreshing = true;
    for (const Binding &b : m_bindings)
        refreshOne(b, true);
    m_refreshing = false;
    if (afterRefresh)
        afterRefresh();
}

} // namespace veldrin::gui
