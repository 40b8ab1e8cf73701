#include "form_wiring.h"

#include "main_window.h"

#include "core/data/data_module.h"

namespace veldrin::gui {

void wireForms(MainWindow &window, Dm &dm)
{
    // Each form, once it exists, is connected like this:
    //   window.setFormOpener(MenuCommand::Senders, [&dm](QWidget *owner) { SenderForm f(dm, owner); f.exec(); });
    //   window.setWorkspaceOpener([&workspace] { workspace.exec(); });
    Q_UNUSED(window);
    Q_UNUSED(dm);
}

} // namespace veldrin::gui
