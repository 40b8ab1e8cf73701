#pragma once
// Connects the print data module to the desktop: the QPrinter it prints on,
// the standard print dialog and the preview window.
#include <memory>

class QPrinter;
class QWidget;

namespace veldrin::print {
class Tdp;
class PrinterOutput;
} // namespace veldrin::print

namespace veldrin::gui {

// Sets tdp's output to `printer`, its print dialog to QPrintDialog on that
// printer (page range preset to 1…PageCount) and its preview to
// TpreviewForm. The returned output must live as long as tdp prints.
std::unique_ptr<print::PrinterOutput> installPrintHooks(print::Tdp &tdp, QPrinter &printer, QWidget *parent);

} // namespace veldrin::gui
