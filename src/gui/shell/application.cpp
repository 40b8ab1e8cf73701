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
#include <QDir>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstring>

namespace veldrin::gui {

namespace {

const char kDesktopHelp[] =
    "Usage: veldrin [QT-OPTION...]\n"
    "Starts 郵政託運單(標籤)列印系統, the desktop program: senders and recipients, the day's\n"
    "postings per mail class, consignment numbers from the number pools, postage, 3+3 postal\n"
    "codes, printing of notes, labels and receipts, and the hand-over to the post office.\n"
    "veldrin-cli runs the same commands without windows.\n"
    "\n"
    "Options:\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n"
    "  -platform NAME   Qt's window system (also -display, -style and Qt's other options)\n"
    "\n"
    "Files:\n"
    "  ProductFolder/Config.ini   the settings; ProductFolder is $APPDATA/Tessaly/Veldrin103,\n"
    "                             or ~/.config/Tessaly/Veldrin103 when APPDATA is not set\n"
    "  ProductFolder/DB           the database folder, unless Config.ini names another\n";

} // namespace

std::optional<int> answerCommandLine(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kDesktopHelp, stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("veldrin " VELDRIN_VERSION "\n", stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
    }
    return std::nullopt;
}

namespace {

// Texts of the file dialog's type column that Qt 6 moved to a context the
// Chinese catalogue (Qt 6.4) does not have yet.
class FileTypeTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        static const char *const texts[][2] = {{"Folder", "資料夾"}, {"Drive", "磁碟機"}, {"Unknown", "未知"}};
        if (std::strcmp(context, "QAbstractFileIconProvider") == 0)
            for (const auto &text : texts)
                if (std::strcmp(source, text[0]) == 0)
                    return QString::fromUtf8(text[1]);
        return {};
    }
};

} // namespace

QList<QTranslator *> installQtTranslations(QCoreApplication &app)
{
    // The program speaks Traditional Chinese whatever the locale, and so
    // must Qt's own dialogs (print, file, button boxes, context menus).
    auto *qt = new QTranslator(&app);
    if (!qt->load(QStringLiteral("qtbase_zh_TW"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return {};
    }
    QList<QTranslator *> installed;
    for (QTranslator *t : {qt, static_cast<QTranslator *>(new FileTypeTexts(&app))}) {
        if (QCoreApplication::installTranslator(t))
            installed << t;
        else
            delete t;
    }
    return installed;
}

QIcon programIcon()
{
    QIcon icon;
    const QDir sizes(QStringLiteral(":/icons/hicolor"));
    for (const QString &size : sizes.entryList(QDir::Dirs))
        icon.addFile(sizes.filePath(size + QStringLiteral("/apps/" VELDRIN_APP_ID ".png")));
    return icon;
}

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
    // Answered before Qt looks for a display.
    if (const auto status = answerCommandLine(argc, argv))
        return *status;
    VeldrinApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veldrin"));
    QApplication::setApplicationVersion(QStringLiteral(VELDRIN_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(VELDRIN_APP_ID));
    QApplication::setWindowIcon(programIcon());
    installQtTranslations(app);
    // Without an explicit font fontconfig may pick Kai for the whole UI.
    QApplication::setFont(QFont(QStringLiteral("AR PL UMing TW"), 11));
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
