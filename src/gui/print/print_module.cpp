#include "print_module.h"

#include "dispatch/print_dialogs.h"
#include "dispatch/print_mode_dialog.h"
#include "dispatch/receipt_print.h"
#include "preview/print_hooks.h"

#include "core/common/config_keys.h"
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/engine_config.h"
#include "core/data/mail_classes.h"
#include "core/office/envelope_merge.h"
#include "core/office/template_list.h"
#include "core/print/dispatch/print_modes.h"
#include "core/print/printer/printer_choice.h"
#include "core/print/printer/printer_output.h"
#include "core/workspace/number_assignment.h"

#include <QDesktopServices>
#include <QPrinter>
#include <QUrl>
#include <utility>

namespace veldrin::gui {

PrintModule::PrintModule(Dm &dm)
    : m_dm(dm), m_dp(dm.prompt()), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)), m_source(dm),
      m_self(std::make_shared<PrintModule *>(this))
{
    connectLayouts();
    // Backup, restore and a new database path close dp's connections with
    // the data module's and open them again on the (new) folder.
    const std::weak_ptr<PrintModule *> self = m_self;
    dm.addFolderConnections({[self] {
                                 if (const auto p = self.lock())
                                     (*p)->m_dp.CloseLayouts();
                             },
                             [self](const QString &) {
                                 if (const auto p = self.lock())
                                     (*p)->connectLayouts();
                             }});
    m_dp.NewPostalEMSType = config::NewPostalEMSType.read(dm.MainConfig);
    // Postings without a mail number are numbered as 配號 numbers them.
    assignNumbers = [&dm] {
        workspace::NumberAssignment numbers(dm, dm.prompt());
        const std::optional<workspace::NumberingResult> r = numbers.assign();
        return r && !r->stopped;
    };
}

PrintModule::~PrintModule()
{
    m_dp.setOutput(nullptr);
}

void PrintModule::connectLayouts()
{
    try {
        // Its own connection to the main database, wherever that is (a file or a server).
        m_dp.OpenLayouts(m_dm.DatabaseFolder, anotherConnection(m_dm.db(), m_dm.ProductFolder, false));
    } catch (const DbError &e) {
        // Printing then reports "報表種類有誤"; the rest of the program works.
        m_dm.prompt().error(e.message());
    }
}

void PrintModule::attach(QWidget *window)
{
    m_window = window;
    if (!m_modeDialog)
        m_modeDialog = new TPrnSelectForm(m_dm, window);
    m_output = installPrintHooks(m_dp, *m_printer, window);
}

print::PrintOutcome PrintModule::printPostings(bool all, bool preview)
{
    print::PrintDispatch dispatch(m_dp, m_dm.prompt(), m_source);
    dispatch.chooseMode = [this](int mailClass) -> std::optional<int> {
        m_mergeChoice.reset();
        if (!m_modeDialog)
            return mailGroupOf(mailClass) == WordMergeGroup ? print::WordMergeMode : m_source.settings().mode;
        const std::optional<int> mode = m_modeDialog->choose(mailClass);
        if (mode && mailGroupOf(mailClass) == WordMergeGroup)
            m_mergeChoice = m_modeDialog->mergeChoice();
        return mode;
    };
    dispatch.openSenderForm = openSenderForm;
    dispatch.assignNumbers = assignNumbers;
    dispatch.wordMerge = [this](bool all) { return wordMerge(all); };
    dispatch.selectPrinter = [this] {
        print::selectPrinterByIndex(*m_printer, config::NotePrinter.read(m_dm.MainConfig));
    };
    m_dp.NewPostalEMSType = config::NewPostalEMSType.read(m_dm.MainConfig);
    const print::PrintOutcome outcome = all ? dispatch.printAll(preview) : dispatch.printCurrent(preview);
    // The job's items are not needed once it is printed (or previewed).
    m_dp.releaseJob();
    return outcome;
}

print::PrintOutcome PrintModule::wordMerge(bool all)
{
    // The template the print-mode dialog chose; without the dialog, the
    // list's current row (the shipped templates are listed too).
    std::optional<office::MergeChoice> chosen = std::exchange(m_mergeChoice, std::nullopt);
    if (!chosen) {
        office::refreshTemplateList(m_dm);
        chosen = office::chooseMergeTemplate(m_dm, m_dm.prompt());
        if (!chosen)
            return {};
    }
    const office::MergeChoice choice = *chosen;
    office::EnvelopeMerge merge(m_dm.prompt(), m_source, m_dm.DatabaseFolder, m_dm.MailClassName);
    merge.scratch = &m_dp.scratchDatabase();
    merge.openDocument = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    return merge.run(all, choice);
}

bool PrintModule::printReceipts(QWidget *owner)
{
    const bool printed = printBulkReceipts(m_dm, m_dp, *m_printer, owner);
    m_dp.releaseJob();
    return printed;
}

void PrintModule::printerSettings(QWidget *owner)
{
    TPrintSetForm form(m_dm, owner);
    form.exec();
}

void PrintModule::paperMargins(QWidget *owner)
{
    TPaperLTForm form(m_dm, owner);
    form.exec();
}

void PrintModule::postageSummary(QWidget *owner)
{
    TPostageSummaryForm form(m_dm, owner);
    form.exec();
}

} // namespace veldrin::gui
