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

} // namespace veldrin::print
