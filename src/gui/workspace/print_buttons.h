#pragma once
// The print buttons of the workspace's two bars: "單筆列印" and "全部列印",
// each with the drop-down item "預覽列印", and "郵費單". They stay disabled
// until the print commands are set.
#include <QObject>
#include <QList>
#include <functional>

class QAction;
class QToolBar;
class QToolButton;
class QWidget;

namespace veldrin::gui {

struct WorkspacePrintCommands {
    // Tag 0 prints the current posting, 1 every marked one; preview from the drop-down.
    std::function<void(int tag, bool preview)> print;
    std::function<void()> postageSummary; // 郵費單
};

class PrintButtons : public QObject {
    Q_OBJECT
public:
    // `guard` runs a command showing what it throws.
    PrintButtons(QWidget *owner, std::function<void(const std::function<void()> &)> guard);

    // A "單筆列印" (tag 0) or "全部列印" (tag 1) button with its drop-down.
    QToolButton *printButton(int tag);
    QToolButton *postageButton();
    void setCommands(WorkspacePrintCommands commands);
    const WorkspacePrintCommands &commands() const { return m_commands; }
    // The "預覽列印" items, for tests.
    QList<QAction *> previewActions() const { return m_previews; }
    QList<QToolButton *> buttons() const { return m_buttons; }

private:
    QWidget *m_owner;
    std::function<void(const std::function<void()> &)> m_guard;
    WorkspacePrintCommands m_commands;
    QList<QToolButton *> m_buttons;
    QList<QAction *> m_previews;
    void refresh();
};

} // namespace veldrin::gui
