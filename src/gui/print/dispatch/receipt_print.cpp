#include "receipt_print.h"

#include "receipt_format_dialog.h"

#include "core/common/config_keys.h"
#include "core/data/data_module.h"
#include "core/print/dispatch/bulk_receipt.h"
#include "core/print/engine/tdp.h"
#include "core/print/printer/printer_choice.h"
#include "gui/transmit/mail_out_form.h"

#include <QPrinter>

namespace veldrin::gui {

bool printBulkReceipts(Dm &dm, print::Tdp &dp, QPrinter &printer, QWidget *owner)
{
    print::BulkReceipt receipt(dm, dp);
    receipt.chooseFormat = [owner](int current) -> std::optional<int> {
        TReceiptFormatForm form(current, owner);
        const int chosen = form.choose();
        return chosen < 0 ? std::nullopt : std::optional<int>(chosen);
    };
    receipt.transmit = [&dm, owner] {
        TMailOutForm form(dm, transmit::MailOutMode::Export, owner);
        form.exec();
        const transmit::MailOutSession &s = form.session();
        print::TransmissionOutcome out;
        out.attempted = s.EZPostAttempted;
        out.succeeded = s.EZPostSucceeded;
        out.sent = s.EZPostSent;
        out.uploadedNumbers = s.UploadedMailNumbers;
        out.ezpostBatchNo = s.EZPostBatchNo;
        out.uploadedBatchNumber = s.UploadedBatchNumber;
        out.exportedFiles = s.exportedFiles;
        return out;
    };
    receipt.selectPrinter = [&dm, &printer] {
        print::selectPrinterByIndex(printer, config::ReceiptPrinter.read(dm.MainConfig));
    };
    return receipt.run();
}

} // namespace veldrin::gui
