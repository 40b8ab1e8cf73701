#pragma once
// Connects the long-lived forms and the menu commands' forms to the main
// window. A form that exists is wired in here; its menu item is enabled then.
namespace veldrin {
class Dm;
}

namespace veldrin::gui {

class MainWindow;
class PrintModule;

// `printing` (may be null) connects the print commands and their menu items.
void wireForms(MainWindow &window, Dm &dm, PrintModule *printing = nullptr);

} // namespace veldrin::gui
