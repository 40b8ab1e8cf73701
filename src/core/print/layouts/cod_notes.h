#pragma once
// The cash-on-delivery forms: the pre-printed five-part note (print mode 1,
// report class 25) and the A4 detail form "98-00-13-12A", pre-printed
// (mode 8, class 28) or drawn on blank paper (mode 9, class 7). Each
// record is one page. The forms name the sender's account the collected
// money is paid into, by the payment method of MainConfig.
#include "layout_table.h"

#include <QString>

namespace veldrin::print {

int codFivePartNote(Tdp &dp, const LayoutRecord &r, int cell);
int codDetailFormPrinted(Tdp &dp, const LayoutRecord &r, int cell);
int codDetailFormBlank(Tdp &dp, const LayoutRecord &r, int cell);

// The label of 郵件種類小 on cash-on-delivery forms: "信函", "限時函件",
// "小包", "包裹", "快捷" (empty for other values).
QString codSubClassLabel(int subClass);

// Enters the three forms, each with the payment check, for 代收貨款郵件.
void registerCodLayouts(LayoutTable &table);

} // namespace veldrin::print
