#include "application.h"

#include "core/common/resources.h"

#include "gui/common/exception_box.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>

namespace veldrin::gui {

int runApplication(int argc, char **argv)
{
    VeldrinApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veldrin"));
    QApplication::setApplicationVersion(QStringLiteral(VELDRIN_VERSION));
    // Without an explicit font fontconfig may pick Kai for the whole UI.
    QApplication::setFont(QFont(QStringLiteral("AR PL UMing TW"), 11));
    initResources();
    QMessageBox::information(nullptr, QStringLiteral("訊息"),
                             QStringLiteral("郵政託運單(標籤)列印系統"));
    return 0;
}

} // namespace veldrin::gui
