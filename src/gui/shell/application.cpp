#include "application.h"

#include "form_wiring.h"
#include "login_form.h"
#include "main_window.h"

#include "core/common/resources.h"
#include "core/data/data_module.h"
#include "core/data/record_rules.h"

#include "gui/common/exception_box.h"
#include "gui/common/qt_prompt.h"

#include <QApplication>
#include <QFont>

namespace veldrin::gui {

namespace {

int run(QtPrompt &prompt)
{
    // 1. The data module: folders, MainConfig, the database (created with its
    //    delivered data on a first start) and its upgrade.
    Dm dm(prompt);
    try {
        dm.SetUpDatabase();
    } catch (const DbError &e) {
        // A database that cannot be opened ends the program with the engine's message.
        prompt.error(e.message());
        return 1;
    }
    installRecordRules(dm);

    // 2. The login; a refused or cancelled login ends the program.
    {
        LoginForm login(dm);
        login.exec();
    }
    if (!dm.LoginOk)
        return 0;

    // 3. The main window (it opens every dataset), then the long-lived forms.
    MainWindow window(dm);
    prompt.setParentWidget(&window);
    wireForms(window, dm);
    window.show();
    return QApplication::exec();
}

} // namespace

int runApplication(int argc, char **argv)
{
    VeldrinApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veldrin"));
    QApplication::setApplicationVersion(QStringLiteral(VELDRIN_VERSION));
    // Without an explicit font fontconfig may pick Kai for the whole UI.
    QApplication::setFont(QFont(QStringLiteral("AR PL UMing TW"), 11));
    initResources();

    QtPrompt prompt;
    // Anything thrown while the program starts is shown in the standard
    // error box, and the program then ends.
    try {
        return run(prompt);
    } catch (const std::exception &e) {
        showExceptionBox(prompt, exceptionText(e));
    } catch (...) {
        showExceptionBox(prompt, QStringLiteral("發生未預期的錯誤。"));
    }
    return 1;
}

} // namespace veldrin::gui
