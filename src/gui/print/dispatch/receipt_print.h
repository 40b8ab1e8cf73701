#pragma once
// "列印大宗執據" on the desktop: the receipt command of core with the
// receipt-format dialog, the transmission window and the receipt printer.
class QWidget;

namespace veldrin {
class Dm;
}

namespace veldrin::gui {

// Runs the bulk-posting receipt for the workspace's postings; true when a
// receipt was printed.
bool printBulkReceipts(Dm &dm, QWidget *owner);

} // namespace veldrin::gui
