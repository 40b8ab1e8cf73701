#include "form_wiring.h"

#include "main_window.h"

#include "core/data/data_module.h"
#include "gui/data/number_pool_form.h"
#include "gui/print/print_wiring.h"
#include "gui/transmit/mail_out_form.h"
#include "gui/workspace/posting_workspace_form.h"

namespace veldrin::gui {

void wireForms(MainWindow &window, Dm &dm, PrintModule *printing)
{
    // A form that exists is connected here; its menu item is enabled then.
    window.setFormOpener(MenuCommand::NumberPools, [&dm](QWidget *owner) {
        TVeldrinNOmagForm form(dm, owner);
        form.exec();
    });
    window.setFormOpener(MenuCommand::MailSettings, [&dm](QWidget *owner) {
        TMailOutForm form(dm, transmit::MailOutMode::MailSettings, owner);
        form.exec();
    });
    window.setFormOpener(MenuCommand::EZPostSettings, [&dm](QWidget *owner) {
        TMailOutForm form(dm, transmit::MailOutMode::EZPostSettings, owner);
        form.exec();
    });
    // The posting workspace: one window for the whole run.
    auto *workspace = new TChillForm(dm, &window);
    window.setWorkspaceOpener([workspace] { workspace->exec(); });
    if (printing)
        wirePrinting(window, *workspace, *printing);
}

} // namespace veldrin::gui
