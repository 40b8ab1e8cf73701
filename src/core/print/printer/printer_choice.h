#pragma once
// Choosing the printer a job goes to. The configuration stores printers by
// their position in the system's printer list (印表機/託運單預設印表機,
// 託運總表預設印表機); a position past the list means the default printer.
#include <QString>

class QPrinter;
class QPrinterInfo;

namespace veldrin::print {

// The printer at `index` of the system's list, or the default printer when
// the index is negative or past the list (null when there is none at all).
QPrinterInfo printerAtIndex(int index);
// Points `printer` at printerAtIndex(index); false when there is no printer.
bool choosePrinterByIndex(QPrinter &printer, int index);
// Points `printer` at the printer of that name; false when there is none.
bool choosePrinterByName(QPrinter &printer, const QString &name);

} // namespace veldrin::print
