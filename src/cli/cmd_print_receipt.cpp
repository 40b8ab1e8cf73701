// veldrin-cli print receipt: the bulk-posting receipt of one day, class and
// sender, to a PDF file or a printer. Reads the database only.
#include "cli.h"

#include "core/common/input_file.h"
#include "core/common/prompt.h"
#include "core/data/database.h"
#include "core/print/dispatch/bulk_receipt.h"
#include "core/print/engine/print_output.h"
#include "core/print/engine/tdp.h"
#include "core/print/layouts/receipts.h"
#include "core/print/printer/printer_choice.h"
#include "core/print/printer/printer_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <limits>
#include <memory>

using namespace veldrin;

namespace {

// Returns the trimmed, non-blank lines of the file in their order, duplicates included. On failure
// it returns nullopt with *error set, so a caller never gets an empty list. A file holding
// "123\r\n\r\n 456 \n" gives "123" and "456".
std::optional<QStringList> readNumbers(const QString &path, QString *error)
{
    QByteArray data;
    if (!readInputFile(path, kMaxListInput, &data, error))
        return std::nullopt;
    // Drops the three-byte UTF-8 byte order mark, so that it cannot become part of the first
    // number.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringList numbers;
    // Splitting at the line feed leaves a carriage return on lines of Windows files; trimming
    // removes it together with stray blanks.
    for (const QString &line : QString::fromUtf8(data).split(u'\n'))
        if (!line.trimmed().isEmpty())
            numbers << line.trimmed();
    // A file with only blank lines is an error, not a filter that matches nothing.
    if (numbers.isEmpty()) {
        *error = QStringLiteral("%1 沒有任何郵件號碼").arg(path);
        return std::nullopt;
    }
    return numbers;
}

// Loads the day's rows and settings, copies them with the options into a ReceiptInput, lets
// layOutReceipt fill the Tdp job, and prints that job under the report class of the chosen format.
int runReceipt(cli::Args &args)
{
    const cli::MainDatabase where = cli::mainDatabase(args);
    const QDate date = *args.date("date");
    const int mailClass = *args.mailClass("class", 99);
    // The upper bound follows ReceiptFormatCount, while the help text in the table lists the
    // formats by hand; a new format needs both to agree.
    const int format = int(*args.whole("format", 0, print::ReceiptFormatCount - 1));
    // Kept as an optional because 0 is an accepted batch number and must stay distinct from no
    // batch at all.
    const auto batch = args.whole("batch", 0, std::numeric_limits<int>::max());
    const auto numbersFile = args.text("numbers");
    const auto sender = args.text("sender");
    const auto pdf = args.text("pdf");
    const auto printerName = args.text("printer");
    if (bool(pdf) == bool(printerName))
        throw cli::UsageError(QStringLiteral("give either --pdf OUT.pdf or --printer NAME"));
    // Stays nullopt without --numbers, which means no filter. The file is read before the database
    // is opened, so an unreadable list ends the command early.
    std::optional<QStringList> numbers;
    if (numbersFile) {
        QString error;
        numbers = readNumbers(*numbersFile, &error);
        if (!numbers)
            return cli::fail(error);
    }

    Database db = where.open(true);
    const print::ReceiptDay day = print::loadReceiptDay(db, date, mailClass, sender.value_or(QString()));
    // Only a sender named on the command line is checked here; without --sender an empty string
    // was passed to loadReceiptDay and `senderFound` is not looked at.
    if (sender && !day.senderFound)
        return cli::fail(QStringLiteral("找不到寄件人：%1").arg(*sender));
    // With the batch function on, the user must narrow the receipt, but either way will do:
    // --numbers alone passes this test and leaves the batch at -1.
    if (day.batchFunction && !batch && !numbers)
        return cli::fail(QStringLiteral("已啟動託運總表批次功能：請加上 --batch N"));

    print::ReceiptInput in;
    in.format = format;
    in.mailClassIndex = mailClass;
    in.mailClassName = day.mailClassName;
    in.date = date;
    in.sender = day.sender;
    in.twentyDigit = day.twentyDigit;
    // Giving --batch turns the batch handling on for this receipt even when the day's setting is
    // off.
    in.batchFunction = day.batchFunction || batch.has_value();
    // Without the option the batch is -1, which --batch cannot produce since its range starts at
    // 0: --batch 0 gives 0, no option gives -1.
    in.batch = batch ? int(*batch) : -1;
    in.onlyNumbers = numbers;
    in.rows = day.rows;

    ConsolePrompt prompt;
    print::Tdp tdp(prompt);
    // The database is moved into the Tdp, so `db` must not be used after this line; loadReceiptDay
    // has to run before it.
    tdp.OpenLayouts(std::move(db));
    std::unique_ptr<print::PrintOutput> output;
    std::unique_ptr<QPrinter> printer;
    if (pdf) {
        output = std::make_unique<print::PdfOutput>(*pdf);
    } else {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!print::choosePrinterByName(*printer, *printerName))
            return cli::fail(QStringLiteral("沒有名為 %1 的印表機").arg(*printerName));
        output = std::make_unique<print::PrinterOutput>(*printer);
    }
    // Tdp gets a plain pointer and `output` stays the owner. It must be set before PrintReport
    // prints the job.
    tdp.setOutput(output.get());
    // The result alone does not tell why nothing was laid out, so the listed rows are worked out
    // again: none means exit status 3, otherwise the layout was refused.
    if (!print::layOutReceipt(tdp, prompt, in))
        return print::receiptRowsToList(in).empty() ? cli::NothingToDo : cli::Refused;
    tdp.Preview = false;
    const int reportClass = print::receiptReportClass(in.format);
    if (!tdp.PrintReport(reportClass))
        return cli::Refused;
    cli::noteSubstitutedFaces();
    // The row count comes from receiptRowsToList, not from day.rows, which may hold rows the
    // receipt does not list.
    cli::out(QStringLiteral("%1: %2 page(s), report class %3, %4 row(s) listed")
                 .arg(pdf ? *pdf : *printerName)
                 .arg(tdp.job().pageCount())
                 .arg(reportClass)
                 .arg(print::receiptRowsToList(in).size()));
    return cli::Done;
}

// The required marks on date, class and format are what allow runReceipt to dereference them
// untested.
const cli::Command receiptCommand{{
    .path = "print receipt",
    .synopsis = "--date YYYY-MM-DD --class K --format F [--batch N] [--numbers FILE] [--sender ID] "
                "(--pdf OUT.pdf | --printer NAME)",
    .summary = "the bulk-posting receipt (大宗執據) of a day, class and sender",
    .options = {{"date", "YYYY-MM-DD", "The posting day.", cli::Required},
                {"class", "K", "The mail class.", cli::Required},
                {"format", "F", "0 15筆, 1 50筆, 2 100筆, 3 40筆(代收貨款), 4 15筆(含條碼), 5 40筆(含條碼).", cli::Required},
                {"batch", "N", "Only batch N (needed when 啟動託運總表批次功能 is on)."},
                {"numbers", "FILE", "Only the postings whose 託運單編號 is in FILE (one a line)."},
                {"sender", "ID", "The sender (使用單位編號); default: the sender in use."},
                {"pdf", "OUT.pdf", "The PDF file to write."},
                {"printer", "NAME", "The printer (a CUPS queue) to print on."}},
    .common = cli::DatabaseOptions,
    .details = "Reads the database only. Exit status 3 when no posting is to be listed.",
    .handler = runReceipt,
}};

} // namespace
