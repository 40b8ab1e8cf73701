#include "layout_table.h"

#include "cod_notes.h"
#include "domestic_common.h"
#include "international_forms.h"

#include "core/data/mail_classes.h"
#include "core/print/dispatch/print_modes.h"

namespace veldrin::print {

LayoutTable &LayoutTable::standard()
{
    static LayoutTable table = [] {
        LayoutTable t;
        registerDomesticLayouts(t);
        registerCodLayouts(t);
        registerInternationalLayouts(t);
        return t;
    }();
    return table;
}

void LayoutTable::set(int mode, int mailClass, LayoutEntry entry)
{
    m_entries[{mode, mailClass}] = std::move(entry);
}

std::optional<LayoutEntry> LayoutTable::find(int mode, int mailClass) const
{
    const auto it = m_entries.find({mode, mailClass});
    if (it == m_entries.end())
        return std::nullopt;
    return it->second;
}

void registerDomesticLayouts(LayoutTable &t)
{
    const struct {
        int mode;
        LayoutFn fn;
    } labels[] = {
        {2, fourLabelSheet},           {3, dotMatrixStrip},         {4, mediumVerticalEnvelope},
        {5, mediumHorizontalEnvelope}, {6, eightLabelSheet},        {7, thermalLabel},
        {11, sixLabelSheet},           {12, twoByTwoSheet},         {13, standardVerticalEnvelope},
        {14, standardHorizontalEnvelope},
    };
    for (int cls = 0; cls <= 6; ++cls) {
        for (const auto &l : labels)
            t.set(l.mode, cls, LayoutEntry{l.fn, *reportClassFor(l.mode, cls), true, PageCounting::StartPage, {}});

        // Blank paper: notes of 掛號包裹 and 快捷郵件 only; they keep their print marks.
        if (cls <= 1)
            t.set(0, cls, LayoutEntry{blankPaperNote, *reportClassFor(0, cls), false, PageCounting::StartPage, {}});
        else
            t.set(0, cls, LayoutEntry{{}, 0, false, PageCounting::StartPage,
                                      QStringLiteral("您選擇的郵件種類不支援空白紙列印!")});

        // Pre-printed five-part notes.
        if (cls <= 1)
            t.set(1, cls, LayoutEntry{fivePartNote, *reportClassFor(1, cls), true, PageCounting::FivePart, {}});
        else if (cls != CodClass)
            t.set(1, cls, LayoutEntry{{}, 0, true, PageCounting::FivePart,
                                      QStringLiteral("「套印五聯單」沒有%1的表單，本次未列印。")
                                          .arg(MailClassNames[size_t(cls)].toString())});
    }
}

} // namespace veldrin::print
