#pragma once
// The print commands of the workspace's two bars: "單筆列印" and "全部列印",
// each with the drop-down item "預覽列印", "郵費單" and "列印大宗執據". They are actions, so
// that a bar too narrow for them still offers them in its overflow menu, and
// stay disabled until the print commands are set.
#include <QList>
#include <QObject>
#include <functional>

class QAction;
class QToolButton;
class QWidget;

namespace veldrin::gui {

struct WorkspacePrintCommands {
    // Tag 0 prints the current posting, 1 every marked one; preview from the drop-down.
    std::function<void(int tag, bool preview)> print;
    std::function<void()> postageSummary; // 郵費單
    std::function<void()> receipts;       // 列印大宗執據
};

class PrintButtons : public QObject {
    Q_OBJECT
public:
    // `guard` runs a command showing what it throws.
    PrintButtons(QWidget *owner, std::function<void(const std::function<void()> &)> guard);

    // "單筆列印" (tag 0) or "全部列印" (tag 1) with its "預覽列印" menu.
    QAction *printAction(int tag);
    QAction *postageAction();
    QAction *receiptsAction();
    // The same as tool buttons whose arrow opens the menu.
    QToolButton *printButton(int tag);

    void setCommands(WorkspacePrintCommands commands);
    const WorkspacePrintCommands &commands() const { return m_commands; }
    QList<QAction *> previewActions() const { return m_previews; }

private:
    QWidget *m_owner;
    std::function<void(const std::function<void()> &)> m_guard;
    WorkspacePrintCommands m_commands;
    QList<QAction *> m_prints;
    QList<QAction *> m_previews;
    QList<QAction *> m_postage;
    QList<QAction *> m_receipts;
    void refresh();
};

} // namespace veldrin::gui
