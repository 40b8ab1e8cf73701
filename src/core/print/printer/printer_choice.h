#pragma once
// The system's printers (CUPS through QPrinterInfo) as the print settings
// store them: by position in the list, not by name. An index past the list
// (a printer removed since) means the default printer.
#include <QString>
#include <QStringList>

class QPrinter;

namespace veldrin::print {

QStringList printerNames();
QString defaultPrinterName(); // empty when there is none
// The printer at `index`, or the default printer when the index is outside the list.
QString printerAt(const QStringList &names, int index, const QString &defaultName);
// The list position shown for a stored index (the default printer's for an
// index outside the list; -1 without printers).
int shownPrinterIndex(const QStringList &names, int index, const QString &defaultName);
// Points the printer at the system printer of a stored index; false when the
// system has no printer at all (the printer is left as it was).
bool selectPrinterByIndex(QPrinter &printer, int index);

} // namespace veldrin::print
