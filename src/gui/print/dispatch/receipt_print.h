#pragma once
// "列印大宗執據" on the desktop: the receipt command of core with the
// receipt-format dialog, the transmission window and the receipt printer.
class QPrinter;
class QWidget;

namespace veldrin {
class Dm;
}

namespace veldrin::print {
class Tdp;
}

namespace veldrin::gui {

// Runs the bulk-posting receipt for the workspace's postings on the print
// data module `dp`, whose output prints on `printer`; true when a receipt
// was printed.
bool printBulkReceipts(Dm &dm, print::Tdp &dp, QPrinter &printer, QWidget *owner);

} // namespace veldrin::gui
