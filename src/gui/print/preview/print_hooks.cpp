#include "print_hooks.h"

#include "core/print/dispatch/job_file_name.h"
#include "core/print/engine/tdp.h"
#include "core/print/printer/printer_output.h"
#include "preview_form.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTime>

namespace veldrin::gui {

std::unique_ptr<print::PrinterOutput> installPrintHooks(print::Tdp &tdp, QPrinter &printer, QWidget *parent)
{
    auto output = std::make_unique<print::PrinterOutput>(printer);
    tdp.setOutput(output.get());
    QPointer<QWidget> owner(parent);
    tdp.PrintDialog = [&printer, &tdp, owner](int pageCount) -> std::optional<print::PageRange> {
        // A job written to a PDF file is proposed a file of its own in the
        // folder used last; Qt's dialog asks before it writes over a file
        // the clerk picks.
        if (printer.outputFormat() == QPrinter::PdfFormat || QPrinterInfo::availablePrinters().isEmpty()) {
            const QString last = printer.outputFileName();
            const QString folder = last.isEmpty() ? QDir::homePath() : QFileInfo(last).absolutePath();
            const QString name = tdp.JobFileName.isEmpty()
                ? print::jobFileName(QStringLiteral("列印"), QDate::currentDate(), QTime::currentTime().toString(QStringLiteral("HHmmss")))
                : tdp.JobFileName;
            printer.setOutputFileName(print::freeFilePath(folder, name));
        }
        QPrintDialog dialog(&printer, owner.data());
        dialog.setWindowTitle(QStringLiteral("選擇印表機與列印範圍"));
        dialog.setMinimumWidth(640); // the proposed file name in view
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
