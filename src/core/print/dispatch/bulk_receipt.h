#pragma once
// "列印大宗執據": the bulk-posting receipt command of the workspace. Saves
// pending edits, asks the receipt format and (with the batch function on)
// the batch, opens the transmission window for the classes whose numbers go
// to the post office, and prints the receipt on the receipt printer. Every
// question goes through the data module's Prompt or the hooks below, so the
// command runs headless.
#include "core/print/layouts/receipts.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace veldrin {
class Database;
class Dataset;
class Dm;
} // namespace veldrin

namespace veldrin::print {

class Tdp;

// What the transmission window (export mode) left behind when it closed.
struct TransmissionOutcome {
    bool attempted = false;        // EZPostAttempted
    bool succeeded = false;        // EZPostSucceeded
    bool sent = false;             // EZPostSent: the failed attempt reached the network
    QStringList uploadedNumbers;   // UploadedMailNumbers
    QString ezpostBatchNo;         // EZPostBatchNo
    int uploadedBatchNumber = -1;  // UploadedBatchNumber
    QStringList exportedFiles;     // L021 files written (paths or names)
};

// Classes whose receipt follows the export/upload window: 0, 1, 3–6.
bool receiptNeedsTransmission(int mailClassIndex);

// The visible rows of a posting dataset (cdsPostalStory), in its order.
std::vector<ReceiptRow> receiptRows(const Dataset &postings);
// The current row of cdsSender.
ReceiptSender receiptSender(const Dataset &senders);

// One day's postings of a class and sender read straight from Veldrin.db,
// with the calculated number and total, as the workspace loads them.
struct ReceiptDay {
    std::vector<ReceiptRow> rows;
    ReceiptSender sender;
    bool senderFound = false;
    QString senderId;
    QString mailClassName;
    bool twentyDigit = false;
    bool batchFunction = false;
};
// `senderId` empty: the sender in use (使用單位).
ReceiptDay loadReceiptDay(const Database &db, const QDate &date, int mailClassIndex, const QString &senderId = {});

class BulkReceipt {
public:
    BulkReceipt(Dm &dm, Tdp &tdp);

    // The receipt-format dialog: the current item in, the chosen item out,
    // nullopt when cancelled. Unset: the Prompt's list choice.
    std::function<std::optional<int>(int current)> chooseFormat;
    // The transmission window in export mode, shown modally. Unset: no window.
    std::function<TransmissionOutcome()> transmit;
    // Points the print data module at the receipt printer (託運總表預設印表機).
    std::function<void()> selectPrinter;

    // Runs the command; true when a receipt was printed.
    bool run();

private:
    Dm &m_dm;
    Tdp &m_tdp;
    bool runOnce();
};

} // namespace veldrin::print
