#pragma once
#include <QList>
#include <functional>
#include <optional>

class QCoreApplication;
class QIcon;
class QTranslator;

namespace veldrin {
class Dm;
class Prompt;
} // namespace veldrin

namespace veldrin::gui {

// Creates the application objects in their order, shows the login and runs
// the message loop. Returns the process exit status.
int runApplication(int argc, char **argv);

// --help and --version of the desktop program, on stdout without a display:
// the exit status when one of them was asked for, nullopt to start.
std::optional<int> answerCommandLine(int argc, char **argv);
// Loads Qt's own Traditional Chinese texts (qtbase_zh_TW from Qt's
// translations folder; Debian's qt6-translations-l10n) into app, with the
// few it lacks; the translators installed, none without the catalogue.
QList<QTranslator *> installQtTranslations(QCoreApplication &app);
// The program's icon, every size of the installed artwork.
QIcon programIcon();

// The start-up sequence, with the two windows as steps so that it runs
// headless: the data module and its database (created on a first start),
// the record rules, the login; the main windows only after a successful
// login. A database that cannot be opened ends with the engine's message;
// anything else thrown is shown in the standard error box. Returns the exit status.
struct StartupSteps {
    std::function<void(Dm &)> login;        // shows the login modally
    std::function<int(Dm &)> runMainWindow; // main window and message loop
    // The database-location form when the configured database file is
    // missing; true once a folder with a database was chosen. Unset, the
    // missing files are created where the path points.
    std::function<bool(Dm &)> locateDatabase;
};
int startUp(Prompt &prompt, const StartupSteps &steps);

} // namespace veldrin::gui
