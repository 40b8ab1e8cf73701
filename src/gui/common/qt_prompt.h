#pragma once
// The desktop program's answers to Prompt: Qt message boxes, input and file
// dialogs and a progress dialog with a cancel button.
#include "core/common/prompt.h"

#include <QPointer>
#include <memory>

class QWidget;
class QProgressDialog;

namespace veldrin::gui {

class QtPrompt : public Prompt {
public:
    // Dialogs are owned by `parent`; without one, by the active window.
    explicit QtPrompt(QWidget *parent = nullptr);
    ~QtPrompt() override;

    void setParentWidget(QWidget *parent);

    // Stay-on-top windows are put behind the box while it shows.
    Answer box(const QString &text, const QString &caption, Buttons buttons, Icon icon) override;
    std::optional<QString> input(const QString &caption, const QString &label,
                                 const QString &initial, bool secret = false) override;
    std::optional<int> choose(const QString &caption, const QString &label,
                              const QStringList &items, int current = 0) override;
    std::optional<QString> openFile(const QString &caption, const QString &dir,
                                    const QString &filter) override;
    std::optional<QString> saveFile(const QString &caption, const QString &suggestedPath,
                                    const QString &filter) override;
    std::optional<QString> folder(const QString &caption, const QString &dir) override;

    // The progress dialog is window-modal; every step lets the event loop run.
    void progressStart(const QString &caption, int maximum) override;
    bool progressStep(int value, const QString &text = {}) override;
    void progressFinish() override;

private:
    QWidget *owner() const;

    QPointer<QWidget> m_parent;
    QPointer<QProgressDialog> m_progress;
};

} // namespace veldrin::gui
