#pragma once
// Which layout routine prints a posting in a print mode of a mail class,
// under which report class, and what the print command checks first. A mode
// without a form for a class carries the message it refuses with.
#include "core/print/dispatch/print_records.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace veldrin::print {

class Tdp;

// What one layout routine reads.
struct LayoutRecord {
    const Posting &posting;
    const SenderRecord &sender;
    const PrintSettings &settings;
};

// Lays one posting out at label cell `cell` (0-based; 0 for single-label
// pages) and returns the number of cells it used (a posting whose contents
// go onto a label of their own uses two).
using LayoutFn = std::function<int(Tdp &, const LayoutRecord &, int cell)>;

// A check of the sender and the settings that must pass before the job
// prints (the cash-on-delivery payment check): the refusal's message, or an
// empty text. The dispatcher shows the message and opens the sender form.
using LayoutCheck = std::function<QString(const SenderRecord &, const PrintSettings &)>;

enum class PageCounting {
    StartPage, // the routine opens its pages with StartPage
    FivePart,  // the dispatcher counts PageCount, the routine adds one to CurrentPage per posting
};

// What of a posting its form cannot show as stored (the contents rows of an
// international form beyond its lines): a line for the warning before
// printing, or an empty text.
using LayoutNotice = std::function<QString(const Posting &, const PrintSettings &)>;

struct LayoutEntry {
    LayoutFn layout;       // empty: nothing to print (see refusal)
    int reportClass = 0;
    bool clearsMark = true; // 是否列印 is cleared once the job is printed
    PageCounting counting = PageCounting::StartPage;
    QString refusal;       // the message when there is no routine
    LayoutCheck check;     // empty: nothing to check
    LayoutNotice notice;   // empty: every posting shows whole
};

class LayoutTable {
public:
    // The program's table: the domestic, cash-on-delivery and international forms.
    static LayoutTable &standard();

    void set(int mode, int mailClass, LayoutEntry entry);
    // nullopt when the mode has nothing for the class at all.
    std::optional<LayoutEntry> find(int mode, int mailClass) const;

private:
    std::map<std::pair<int, int>, LayoutEntry> m_entries;
};

// Enters the domestic layouts (modes 0 to 7 and 11 to 14 of classes 0 to 6)
// and the refusals of the modes without a form for a class.
void registerDomesticLayouts(LayoutTable &table);

} // namespace veldrin::print
