#include "exception_box.h"

#include "core/data/database.h"
#include "core/data/dataset.h"
#include "qt_prompt.h"

namespace veldrin::gui {

QString exceptionText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    const QString text = QString::fromUtf8(e.what());
    return text.isEmpty() ? QStringLiteral("發生未預期的錯誤。") : text;
}

bool isSilentAbort(const std::exception &e)
{
    return dynamic_cast<const Abort *>(&e) != nullptr;
}

void showExceptionBox(Prompt &prompt, const QString &text)
{
    // A second exception while the box is up must not take the program down.
    try {
        prompt.error(text);
    } catch (...) {
    }
}

VeldrinApplication::VeldrinApplication(int &argc, char **argv)
    : QApplication(argc, argv), m_prompt(std::make_unique<QtPrompt>())
{
}

VeldrinApplication::~VeldrinApplication() = default;

bool VeldrinApplication::notify(QObject *receiver, QEvent *event)
{
    return deliverShowingExceptions(*m_prompt, [&] { return QApplication::notify(receiver, event); });
}

} // namespace veldrin::gui
