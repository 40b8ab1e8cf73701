#pragma once
// The print commands of the posting workspace: "單筆列印" (the current
// posting), "全部列印" (every marked posting) and their "預覽列印". They
// check the postings, ask for the print mode, the start cell and the
// sender, run one layout routine per posting and print the job under the
// mode's report class. The print marks (是否列印) of the postings laid out
// are cleared only once the whole job was printed or written (directly or
// from the preview); a cancelled dialog, a page range, a preview closed
// without printing, a failed check, a stop or an error (a file that could
// not be written completely) leaves every mark as it was.
#include "print_source.h"

#include "core/print/layouts/layout_table.h"

#include <QString>
#include <functional>
#include <optional>

namespace veldrin {
class Prompt;
}

namespace veldrin::print {

class Tdp;

struct PrintOutcome {
    bool printed = false; // the job reached the printer or the file
    int postings = 0;     // postings laid out (whose marks were cleared when printed)
    int pages = 0;
    bool nothing = false; // nothing to print: no posting chosen, none marked (said so)
};

// The record check run before a posting is laid out: the posting office
// number (empty, not 6 characters, unknown prefix) and the mail number.
// Shows its message and returns false on the first failure; `openSender`
// (may be empty) is called after the three office-number messages.
bool checkPostingRecord(const Posting &posting, Prompt &prompt, const std::function<void()> &openSender);

// Mode 0 prints one page per part of the sender's A1 … A4; with none on it
// would print nothing and is refused with this message.
bool anyBlankPaperPart(const SenderRecord &sender);
QString noBlankPaperPartMessage(const SenderRecord &sender);

class PrintDispatch {
public:
    PrintDispatch(Tdp &dp, Prompt &prompt, PrintSource &source, const LayoutTable &layouts = LayoutTable::standard());

    // The print-mode dialog for a class: the chosen mode, stored in
    // 列印方式, or nullopt when cancelled. Unset, the stored mode is used.
    std::function<std::optional<int>(int mailClass)> chooseMode;
    // Opens the sender form (after a failed office-number check). May be unset.
    std::function<void()> openSenderForm;
    // Number assignment (配號) for postings without a mail number; true when
    // it ran. Unset, printing stops with a message instead.
    std::function<bool()> assignNumbers;
    // Chooses the printer for consignment notes before a direct print. May be unset.
    std::function<void()> selectPrinter;
    // Print mode 10, the envelope merge of the current (false) or every
    // marked posting (true). Unset, mode 10 is refused with a message.
    std::function<PrintOutcome(bool all)> wordMerge;
    // A start cell given beforehand (1-based; veldrin-cli --start-cell):
    // the question is not asked then.
    std::optional<int> startCell;

    PrintOutcome printCurrent(bool preview);
    PrintOutcome printAll(bool preview);

private:
    Tdp &m_dp;
    Prompt &m_prompt;
    PrintSource &m_source;
    const LayoutTable &m_layouts;

    QString m_jobFileName;

    PrintOutcome run(bool all, bool preview);
    std::optional<int> mode(int mailClass);
    bool confirmSender(const SenderRecord &sender);
    bool numbersFor(bool all, int index);
    // The layout's notices of the postings about to print, asked about once; false when declined.
    bool acceptNotices(const LayoutEntry &entry, const PrintSettings &settings, const std::vector<int> &indices);
    PrintOutcome runFivePart(bool all, const LayoutEntry &entry, const SenderRecord &sender, const PrintSettings &settings);
    PrintOutcome runLabels(bool all, int mode, const LayoutEntry &entry, const SenderRecord &sender,
                           const PrintSettings &settings);
    PrintOutcome finish(const LayoutEntry &entry, const std::vector<int> &laidOut);
};

} // namespace veldrin::print
