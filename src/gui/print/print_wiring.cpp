#include "print_wiring.h"

#include "print_module.h"

#include "gui/masterdata/sender_form.h"
#include "gui/shell/main_window.h"
#include "gui/workspace/posting_workspace_form.h"
#include "gui/workspace/print_buttons.h"

#include "core/workspace/posting_workspace.h"

namespace veldrin::gui {

void wirePrinting(MainWindow &window, TChillForm &workspace, PrintModule &printing)
{
    window.setFormOpener(MenuCommand::PaperMargins, [&printing](QWidget *owner) { printing.paperMargins(owner); });
    window.setFormOpener(MenuCommand::Printers, [&printing](QWidget *owner) { printing.printerSettings(owner); });
    // A failed office-number check leads to the sender form.
    printing.openSenderForm = [&printing, &window] { openSenderForm(printing.dm(), &window); };
    connectWorkspacePrinting(workspace, printing);
}

void connectWorkspacePrinting(TChillForm &workspace, PrintModule &printing)
{
    WorkspacePrintCommands commands;
    commands.print = [&printing, &workspace](int tag, bool preview) {
        printing.source().crossStraitNewForm = workspace.workspace().crossStraitNewForm;
        printing.printPostings(tag == 1, preview);
    };
    commands.postageSummary = [&printing, &workspace] { printing.postageSummary(&workspace); };
    commands.receipts = [&printing, &workspace] { printing.printReceipts(&workspace); };
    workspace.setPrintCommands(std::move(commands));
}

} // namespace veldrin::gui
