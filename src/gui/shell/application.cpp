#include "application.h"

#include "database_location_form.h"
#include "form_wiring.h"
#include "login_form.h"
#include "main_window.h"

#include "core/common/resources.h"
#include "core/data/data_module.h"
#include "core/data/record_rules.h"
#include "core/masterdata/masterdata_rules.h"

#include "gui/common/exception_box.h"
#include "gui/common/qt_prompt.h"
#include "gui/masterdata/sender_form.h"
#include "gui/print/print_module.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QFont>
#include <QTimer>

namespace veldrin::gui {

int startUp(Prompt &prompt, const StartupSteps &steps)
{
    try {
        // 1. The data module: folders, MainConfig, the database (created with
        //    its delivered data on a first start) and its upgrade.
        Dm dm(prompt);
        if (steps.locateDatabase)
            dm.LocateMissingDatabase = [&] { return steps.locateDatabase(dm); };
        try {
            dm.SetUpDatabase();
        } catch (const DbError &e) {
            prompt.error(e.message());
            return 1;
        }
        installRecordRules(dm);
        masterdata::installMasterDataRules(dm);

        // 2. The login; a refused or cancelled login ends the program.
        steps.login(dm);
        if (!dm.LoginOk)
            return 0;

        // 3. The main window (it opens every dataset), the long-lived forms
        //    and the message loop.
        return steps.runMainWindow(dm);
    } catch (const std::exception &e) {
        showExceptionBox(prompt, exceptionText(e));
    } catch (...) {
        showExceptionBox(prompt, QStringLiteral("發生未預期的錯誤。"));
    }
    return 1;
}

int runApplication(int argc, char **argv)
{
    VeldrinApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veldrin"));
    QApplication::setApplicationVersion(QStringLiteral(VELDRIN_VERSION));
    // Without an explicit font fontconfig may pick Kai for the whole UI.
    QApplication::setFont(QFont(QStringLiteral("AR PL UMing TW"), 11));
    // Qt's own dialogs (print, files, their questions) in Traditional
    // Chinese where Qt's translations are installed (qt6-translations-l10n).
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    initResources();

    QtPrompt prompt;
    StartupSteps steps;
    steps.login = [](Dm &dm) {
        LoginForm login(dm);
        login.exec();
    };
    steps.locateDatabase = [](Dm &dm) {
        T設定MDB路徑Form form(dm, LocationContext::StartUp);
        return form.exec() == QDialog::Accepted;
    };
    steps.runMainWindow = [&prompt](Dm &dm) {
        // The print data module first, then the main window, then the
        // print-mode dialog and the workspace (wired in with the forms).
        PrintModule printing(dm);
        MainWindow window(dm);
        prompt.setParentWidget(&window);
        printing.attach(&window);
        wireForms(window, dm, &printing);
        window.show();
        // With no sender yet nothing can be numbered or printed: lead the user there.
        QTimer::singleShot(0, &window, [&dm, &window] { leadToFirstSender(dm, &window); });
        const int status = QApplication::exec();
        prompt.setParentWidget(nullptr);
        return status;
    };
    return startUp(prompt, steps);
}

} // namespace veldrin::gui
