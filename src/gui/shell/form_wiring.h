#pragma once
// Connects the long-lived forms and the menu commands' forms to the main
// window. A form that exists is wired in here; its menu item is enabled then.
namespace veldrin {
class Dm;
}

namespace veldrin::gui {

class MainWindow;

void wireForms(MainWindow &window, Dm &dm);

} // namespace veldrin::gui
