/*
 * Makes the print actions on request and keeps each in a list for its kind, so that refresh can
 * switch all of a kind at once. An action looks up its command when it is triggered, so it may be
 * made before or after setCommands, and replaced commands need no new connections. Commands run
 * inside the guard from the constructor. The lists hold plain pointers while the owner widget is
 * the parent, so an action must not be deleted while refresh can still run.
 */
#include "print_buttons.h"

#include "workspace_widgets.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace veldrin::gui {

PrintButtons::PrintButtons(QWidget *owner, std::function<void(const std::function<void()> &)> guard)
    : QObject(owner), m_owner(owner), m_guard(std::move(guard))
{
}

QAction *PrintButtons::printAction(int tag)
{
    auto *a = new QAction(tag == 0 ? QStringLiteral("單筆列印") : QStringLiteral("全部列印"), m_owner);
    a->setObjectName(QStringLiteral("Button執行列印%1").arg(tag));
    a->setData(tag);
    auto *menu = new QMenu(m_owner);
    QAction *preview = menu->addAction(QStringLiteral("預覽列印"));
    preview->setObjectName(QStringLiteral("N預覽列印%1").arg(tag));
    a->setMenu(menu);
    // The test comes first because calling an empty std::function throws.
    connect(a, &QAction::triggered, this, [this, tag] {
        if (m_commands.print)
            m_guard([this, tag] { m_commands.print(tag, false); });
    });
    connect(preview, &QAction::triggered, this, [this, tag] {
        if (m_commands.print)
            m_guard([this, tag] { m_commands.print(tag, true); });
    });
    m_prints << a;
    m_previews << preview;
    // A new action gets its enabled state and tip here, even when the commands were set earlier.
    refresh();
    return a;
}

QAction *PrintButtons::postageAction()
{
    auto *a = new QAction(QStringLiteral("郵費單"), m_owner);
    a->setObjectName(QStringLiteral("postageSummaryAction"));
    connect(a, &QAction::triggered, this, [this] {
        if (m_commands.postageSummary)
            m_guard([this] { m_commands.postageSummary(); });
    });
    m_postage << a;
    refresh();
    return a;
}

QAction *PrintButtons::receiptsAction()
{
    auto *a = new QAction(QStringLiteral("列印大宗執據"), m_owner);
    a->setObjectName(QStringLiteral("N列印大宗執據"));
    // refresh shows this tip once the command is set; actions without the property show their
    // text.
    a->setProperty("readyTip", QStringLiteral("列印交寄大宗執據"));
    connect(a, &QAction::triggered, this, [this] {
        if (m_commands.receipts)
            m_guard([this] { m_commands.receipts(); });
    });
    m_receipts << a;
    refresh();
    return a;
}

QToolButton *PrintButtons::printButton(int tag)
{
    auto *b = workspace_widgets::toolButton(QString());
    // The label can be empty because the default action supplies text, tip and enabled state. Each
    // call makes a new pair of actions.
    b->setDefaultAction(printAction(tag));
    b->setPopupMode(QToolButton::MenuButtonPopup);
    return b;
}

void PrintButtons::setCommands(WorkspacePrintCommands commands)
{
    m_commands = std::move(commands);
    refresh();
}

void PrintButtons::refresh()
{
    const auto set = [](const QList<QAction *> &actions, bool on, const QString &waiting) {
        for (QAction *a : actions) {
            a->setEnabled(on);
            const QString ready = a->property("readyTip").toString();
            a->setToolTip(on ? (ready.isEmpty() ? a->text() : ready) : waiting);
        }
    };
    const QString printing = QStringLiteral("列印功能尚未提供");
    set(m_prints, bool(m_commands.print), printing);
    set(m_previews, bool(m_commands.print), printing);
    set(m_postage, bool(m_commands.postageSummary), QStringLiteral("郵資彙計報表尚未提供"));
    set(m_receipts, bool(m_commands.receipts), printing);
}

} // namespace veldrin::gui
