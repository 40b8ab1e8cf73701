/*
 * Finds a printer by list position or name and falls back to the default for a bad position. The
 * functions taking a QPrinter query the system on each call, while printerAt and shownPrinterIndex
 * use just the list passed in. A failed lookup leaves the QPrinter's name as it was.
 */
#include "printer_choice.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace veldrin::print {

QPrinterInfo printerAtIndex(int index)
{
    const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
    if (index >= 0 && index < all.size())
        return all.at(index);
    return QPrinterInfo::defaultPrinter();
}

bool choosePrinterByIndex(QPrinter &printer, int index)
{
    const QPrinterInfo info = printerAtIndex(index);
    if (info.isNull())
        return false;
    printer.setPrinterName(info.printerName());
    return true;
}

bool choosePrinterByName(QPrinter &printer, const QString &name)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
        return false;
    printer.setPrinterName(info.printerName());
    return true;
}

QStringList printerNames()
{
    return QPrinterInfo::availablePrinterNames();
}

QString defaultPrinterName()
{
    return QPrinterInfo::defaultPrinterName();
}

QString printerAt(const QStringList &names, int index, const QString &defaultName)
{
    if (index >= 0 && index < names.size())
        return names.at(index);
    // With no default the first name is used; value(0) gives an empty string for an empty list.
    return defaultName.isEmpty() ? names.value(0) : defaultName;
}

int shownPrinterIndex(const QStringList &names, int index, const QString &defaultName)
{
    if (names.isEmpty())
        return -1;
    if (index >= 0 && index < names.size())
        return index;
    // A default missing from the list gives -1 here, which becomes 0, the first entry.
    return qMax(0, int(names.indexOf(defaultName)));
}

bool selectPrinterByIndex(QPrinter &printer, int index)
{
    // Checked before the format is set, so without printers a file output stays in place.
    if (printerNames().isEmpty())
        return false;
    printer.setOutputFormat(QPrinter::NativeFormat);
    return choosePrinterByIndex(printer, index);
}

} // namespace veldrin::print
