#pragma once
// Which layout routine prints a posting in a print mode of a mail class.
// The domestic layouts are built in; the cash-on-delivery and international
// forms enter their routines here (set) when they exist, and until then the
// entry carries the message the print command refuses with.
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

enum class PageCounting {
    StartPage, // the routine opens its pages with StartPage
    FivePart,  // the dispatcher counts PageCount, the routine adds one to CurrentPage per posting
};

struct LayoutEntry {
    LayoutFn layout;       // empty: nothing to print (see refusal)
    int reportClass = 0;
    bool clearsMark = true; // 是否列印 is cleared once the job is printed
    PageCounting counting = PageCounting::StartPage;
    QString refusal;       // the message when there is no routine
};

class LayoutTable {
public:
    // The program's table: the domestic layouts, and refusals for the forms
    // not built yet.
    static LayoutTable &standard();

    void set(int mode, int mailClass, LayoutEntry entry);
    // nullopt when the mode has nothing for the class at all.
    std::optional<LayoutEntry> find(int mode, int mailClass) const;

private:
    std::map<std::pair<int, int>, LayoutEntry> m_entries;
};

// Enters the domestic layouts (modes 0 to 7 and 11 to 14 of classes 0 to 6)
// and the refusals of the modes whose forms belong to later work.
void registerDomesticLayouts(LayoutTable &table);

} // namespace veldrin::print
