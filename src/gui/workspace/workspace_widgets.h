#pragma once
// Small widget helpers shared by the workspace form's files.
#include <QHeaderView>
#include <QString>
#include <QTableView>
#include <QToolButton>

namespace veldrin::gui::workspace_widgets {

inline const QString kNotHere = QStringLiteral("此功能尚未提供");

inline QToolButton *toolButton(const QString &text, const QString &tip = {})
{
    auto *b = new QToolButton;
    b->setText(text);
    b->setToolTip(tip.isEmpty() ? text : tip);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return b;
}

// A button whose command belongs to a part of the program not built yet.
inline QToolButton *placeholder(const QString &text)
{
    QToolButton *b = toolButton(text, kNotHere);
    b->setEnabled(false);
    return b;
}

inline QTableView *gridView(QTableView *v = nullptr)
{
    if (!v)
        v = new QTableView;
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setAlternatingRowColors(true);
    v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 8);
    v->horizontalHeader()->setHighlightSections(false);
    return v;
}

inline int charWidth(const QWidget *w, int chars)
{
    return w->fontMetrics().horizontalAdvance(QStringLiteral("中")) * chars / 2 + 14;
}

} // namespace veldrin::gui::workspace_widgets
