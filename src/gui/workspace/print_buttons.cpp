#include "print_buttons.h"

#include "workspace_widgets.h"

#include <QMenu>
#include <QToolButton>

namespace veldrin::gui {

PrintButtons::PrintButtons(QWidget *owner, std::function<void(const std::function<void()> &)> guard)
    : QObject(owner), m_owner(owner), m_guard(std::move(guard))
{
}

QToolButton *PrintButtons::printButton(int tag)
{
    auto *b = workspace_widgets::toolButton(tag == 0 ? QStringLiteral("單筆列印") : QStringLiteral("全部列印"));
    b->setObjectName(QStringLiteral("Button執行列印%1").arg(tag));
    b->setProperty("Tag", tag);
    b->setPopupMode(QToolButton::MenuButtonPopup);
    auto *menu = new QMenu(b);
    QAction *preview = menu->addAction(QStringLiteral("預覽列印"));
    preview->setObjectName(QStringLiteral("N預覽列印%1").arg(tag));
    b->setMenu(menu);
    connect(b, &QToolButton::clicked, this, [this, tag] {
        if (m_commands.print)
            m_guard([this, tag] { m_commands.print(tag, false); });
    });
    connect(preview, &QAction::triggered, this, [this, tag] {
        if (m_commands.print)
            m_guard([this, tag] { m_commands.print(tag, true); });
    });
    m_buttons << b;
    m_previews << preview;
    refresh();
    return b;
}

QToolButton *PrintButtons::postageButton()
{
    auto *b = workspace_widgets::toolButton(QStringLiteral("郵費單"));
    b->setObjectName(QStringLiteral("Button2"));
    b->setProperty("Tag", -1);
    connect(b, &QToolButton::clicked, this, [this] {
        if (m_commands.postageSummary)
            m_guard([this] { m_commands.postageSummary(); });
    });
    m_buttons << b;
    refresh();
    return b;
}

void PrintButtons::setCommands(WorkspacePrintCommands commands)
{
    m_commands = std::move(commands);
    refresh();
}

void PrintButtons::refresh()
{
    for (QToolButton *b : m_buttons) {
        const bool on = b->property("Tag").toInt() < 0 ? bool(m_commands.postageSummary) : bool(m_commands.print);
        b->setEnabled(on);
        b->setToolTip(on ? b->text() : workspace_widgets::kNotHere);
    }
}

} // namespace veldrin::gui
