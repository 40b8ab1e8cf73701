#pragma once

namespace veldrin::gui {
// Creates the application objects in their order, shows the login and runs
// the message loop. Returns the process exit status.
int runApplication(int argc, char **argv);
} // namespace veldrin::gui
