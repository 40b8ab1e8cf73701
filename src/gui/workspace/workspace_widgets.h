#pragma once
// Small widget helpers shared by the workspace form's files.
#include "postings_grid.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QKeySequence>
#include <QShortcut>
#include <QString>
#include <QTableView>
#include <QToolButton>

namespace veldrin::gui::workspace_widgets {

inline QToolButton *toolButton(const QString &text, const QString &tip = {})
{
    auto *b = new QToolButton;
    b->setText(text);
    b->setToolTip(tip.isEmpty() ? text : tip);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return b;
}

inline QTableView *gridView(QTableView *v = nullptr)
{
    if (!v)
        v = new GridView; // Tab leaves it at its last cell
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setAlternatingRowColors(true);
    v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 8);
    v->horizontalHeader()->setHighlightSections(false);
    return v;
}

// A date box that Tab leaves at once: its year, month and day are changed
// with the arrow keys, or typed with "/" between them.
class OneStopDateEdit : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QAbstractSpinBox::focusNextPrevChild(next); }
};

// A key for a button: it works while the button shows and is enabled,
// takes no focus (the grid keeps its current cell) and is told in the tip.
inline void giveKey(QAbstractButton *button, const QKeySequence &key)
{
    auto *shortcut = new QShortcut(key, button);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isEnabled())
            button->click();
    });
    const QString tip = button->toolTip().isEmpty() ? button->text() : button->toolTip();
    button->setToolTip(tip + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + u')');
}

inline int charWidth(const QWidget *w, int chars)
{
    return w->fontMetrics().horizontalAdvance(QStringLiteral("中")) * chars / 2 + 14;
}

} // namespace veldrin::gui::workspace_widgets
