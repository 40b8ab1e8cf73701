#pragma once
// Choosing the printer a job goes to. The configuration stores printers by
// their position in the system's printer list (印表機/託運單預設印表機,
// 託運總表預設印表機); a position past the list means the default printer.
#include <QString>
#include <QStringList>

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

// The system's printers (CUPS through QPrinterInfo) by name, in list order.
QStringList printerNames();
QString defaultPrinterName(); // empty when there is none
// The printer at `index`, or the default printer when the index is outside the list.
QString printerAt(const QStringList &names, int index, const QString &defaultName);
// The list position shown for a stored index (the default printer's for an
// index outside the list; -1 without printers).
int shownPrinterIndex(const QStringList &names, int index, const QString &defaultName);
// choosePrinterByIndex for a printer the print dialog may have switched to a
// file before: the output goes to the printer again.
bool selectPrinterByIndex(QPrinter &printer, int index);

} // namespace veldrin::print
