#pragma once
// The printing of the desktop program, created once after the login: the
// print data module dp with its printer, print dialog and preview, the
// print-mode dialog, and the print commands the workspace and the menus
// call. Every print path of the program goes through dp.
#include "core/office/envelope_merge.h"
#include "core/print/dispatch/dm_print_source.h"
#include "core/print/dispatch/print_dispatch.h"
#include "core/print/engine/tdp.h"

#include <QPointer>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace veldrin {
class Dm;
}

namespace veldrin::print {
class PrinterOutput;
}

namespace veldrin::gui {

class TPrnSelectForm;

class PrintModule {
public:
    // Creates dp on the data module's database folder.
    explicit PrintModule(Dm &dm);
    ~PrintModule();
    PrintModule(const PrintModule &) = delete;
    PrintModule &operator=(const PrintModule &) = delete;

    // The window dialogs belong to: creates the print-mode dialog and
    // installs the printer, print dialog and preview hooks of dp.
    void attach(QWidget *window);

    Dm &dm() { return m_dm; }
    print::Tdp &dp() { return m_dp; }
    print::DmPrintSource &source() { return m_source; }
    QPrinter &printer() { return *m_printer; }

    // 單筆列印 / 全部列印 and their 預覽列印, on the workspace's postings.
    print::PrintOutcome printPostings(bool all, bool preview);
    // Print mode 10: the envelope merge with the template the print-mode
    // dialog chose (the template list's current row without the dialog).
    print::PrintOutcome wordMerge(bool all);

    // "列印大宗執據" on the workspace's postings, on the receipt printer.
    bool printReceipts(QWidget *owner);

    // The menu and workspace dialogs.
    void printerSettings(QWidget *owner);
    void paperMargins(QWidget *owner);
    void postageSummary(QWidget *owner);

    // Set by the forms that exist: opening the sender form after a failed
    // office-number check, and the number assignment of the workspace.
    std::function<void()> openSenderForm;
    std::function<bool()> assignNumbers;

private:
    Dm &m_dm;
    print::Tdp m_dp;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<print::PrinterOutput> m_output;
    QPointer<QWidget> m_window;
    TPrnSelectForm *m_modeDialog = nullptr;
    std::optional<office::MergeChoice> m_mergeChoice;
    print::DmPrintSource m_source;
    // Shared with the data module's folder hooks, which outlive this module.
    std::shared_ptr<PrintModule *> m_self;
    void connectLayouts();
};

} // namespace veldrin::gui
