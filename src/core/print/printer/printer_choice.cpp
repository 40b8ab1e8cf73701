#include "printer_choice.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace veldrin::print {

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
    return defaultName.isEmpty() ? names.value(0) : defaultName;
}

int shownPrinterIndex(const QStringList &names, int index, const QString &defaultName)
{
    if (names.isEmpty())
        return -1;
    if (index >= 0 && index < names.size())
        return index;
    return qMax(0, int(names.indexOf(defaultName)));
}

bool selectPrinterByIndex(QPrinter &printer, int index)
{
    const QStringList names = printerNames();
    if (names.isEmpty())
        return false;
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(printerAt(names, index, defaultPrinterName()));
    return true;
}

} // namespace veldrin::print
