#include "print_hooks.h"

#include "core/print/engine/tdp.h"
#include "core/print/printer/printer_output.h"
#include "preview_form.h"

#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

namespace veldrin::gui {

std::unique_ptr<print::PrinterOutput> installPrintHooks(print::Tdp &tdp, QPrinter &printer, QWidget *parent)
{
    auto output = std::make_unique<print::PrinterOutput>(printer);
    tdp.setOutput(output.get());
    QPointer<QWidget> owner(parent);
    tdp.PrintDialog = [&printer, owner](int pageCount) -> std::optional<print::PageRange> {
        QPrintDialog dialog(&printer, owner.data());
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setMinMax(1, qMax(1, pageCount));
        printer.setFromTo(1, qMax(1, pageCount));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0)
            return print::PageRange{printer.fromPage(), printer.toPage()};
        return print::PageRange{1, pageCount};
    };
    tdp.ShowPreview = [owner](print::Tdp &t) {
        TpreviewForm form(t, owner.data());
        form.exec();
    };
    return output;
}

} // namespace veldrin::gui
