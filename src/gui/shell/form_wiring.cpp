#include "form_wiring.h"

#include "backup_form.h"
#include "database_location_form.h"
#include "main_window.h"

#include "core/data/data_module.h"
#include "gui/data/number_pool_form.h"
#include "gui/import/import_form.h"
#include "gui/masterdata/customer_form.h"
#include "gui/masterdata/default_set_form.h"
#include "gui/masterdata/list_forms.h"
#include "gui/masterdata/sender_form.h"
#include "gui/masterdata/workspace_routes.h"
#include "gui/print/dispatch/word_template_form.h"
#include "gui/print/print_wiring.h"
#include "gui/transmit/mail_out_form.h"
#include "gui/workspace/posting_workspace_form.h"

namespace veldrin::gui {

void wireForms(MainWindow &window, Dm &dm, PrintModule *printing)
{
    // A form that exists is connected here; its menu item is enabled then.
    window.setFormOpener(MenuCommand::Senders, [&dm](QWidget *owner) { openSenderForm(dm, owner); });
    window.setFormOpener(MenuCommand::Customers, [&dm](QWidget *owner) {
        TCustomerForm form(dm, owner);
        form.exec();
    });
    window.setFormOpener(MenuCommand::CustomerClasses, [&dm](QWidget *owner) {
        TCustomerClassForm form(dm, owner);
        form.exec();
    });
    window.setFormOpener(MenuCommand::SystemParameters, [&dm](QWidget *owner) {
        TdefaultSetForm form(dm, owner);
        form.exec();
    });
    window.setFormOpener(MenuCommand::Products, [&dm](QWidget *owner) {
        TProductsForm form(dm, owner);
        form.exec();
    });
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
    window.setFormOpener(MenuCommand::WordEnvelopeSettings, [&dm](QWidget *owner) {
        TWordPrintPaperSetForm form(dm, owner);
        form.exec();
    });
    window.setFormOpener(MenuCommand::Import, [&dm](QWidget *owner) {
        TImportForm form(dm, owner);
        form.exec();
    });
    // Backup, restore and the database path need an edit right: a query-only
    // login is refused before the form opens.
    window.setFormOpener(MenuCommand::Backup, [&dm](QWidget *owner) {
        if (!mayChangeDatabase(dm))
            return;
        TBackUpForm form(dm, owner);
        form.exec();
    });
    window.setFormOpener(MenuCommand::DatabasePath, [&dm](QWidget *owner) {
        if (!mayChangeDatabase(dm))
            return;
        T設定MDB路徑Form form(dm, LocationContext::Menu, owner);
        form.exec();
    });
    // The posting workspace: one window for the whole run.
    auto *workspace = new TChillForm(dm, &window);
    connectWorkspaceRoutes(*workspace, dm);
    window.setWorkspaceOpener([workspace] { workspace->exec(); });
    if (printing)
        wirePrinting(window, *workspace, *printing);
}

} // namespace veldrin::gui
