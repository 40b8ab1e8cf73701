#pragma once
// Exceptions that escape an event handler end up in the standard error box
// (caption "錯誤") with their text, and the program goes on.
#include "core/common/prompt.h"

#include <QApplication>
#include <exception>
#include <memory>

namespace veldrin::gui {

// The text shown for an exception: a database error's full message, the
// exception's own text otherwise.
QString exceptionText(const std::exception &e);

// True for veldrin::Abort: a record rule stopped the operation and has
// already said why (or the user cancelled), so no box is shown.
bool isSilentAbort(const std::exception &e);

// Shows `text` in the error box of `prompt`.
void showExceptionBox(Prompt &prompt, const QString &text);

// Runs deliver(); an exception escaping it is shown in the error box and
// false is returned in place of deliver's answer.
template <class Deliver>
bool deliverShowingExceptions(Prompt &prompt, Deliver &&deliver)
{
    try {
        return deliver();
    } catch (const std::exception &e) {
        if (!isSilentAbort(e))
            showExceptionBox(prompt, exceptionText(e));
    } catch (...) {
        showExceptionBox(prompt, QStringLiteral("發生未預期的錯誤。"));
    }
    return false;
}

// The desktop program's application object: every event goes through
// deliverShowingExceptions, with the boxes of a QtPrompt.
class VeldrinApplication : public QApplication {
public:
    VeldrinApplication(int &argc, char **argv);
    ~VeldrinApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

private:
    std::unique_ptr<Prompt> m_prompt;
};

} // namespace veldrin::gui
