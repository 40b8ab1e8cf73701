// veldrin-cli print receipt: the bulk-posting receipt of one day, class and
// sender, to a PDF file or a printer. Reads the database only.
#include "cli.h"

#include "core/common/input_file.h"
#include "core/common/prompt.h"
#include "core/data/database.h"
#include "core/print/dispatch/bulk_receipt.h"
#include "core/print/engine/fonts.h"
#include "core/print/engine/print_output.h"
#include "core/print/engine/tdp.h"
#include "core/print/layouts/receipts.h"
#include "core/print/printer/printer_choice.h"
#include "core/print/printer/printer_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <cstdio>
#include <memory>

using namespace veldrin;

namespace {

const char *const kUsage =
    "print receipt --date YYYY-MM-DD --class K --format F [--batch N] [--numbers FILE] [--sender ID] "
    "(--pdf OUT.pdf | --printer NAME) [--folder DIR | --connection CONN] [--yes]\n"
    "    F: 0 15筆, 1 50筆, 2 100筆, 3 40筆(代收貨款), 4 15筆(含條碼), 5 40筆(含條碼)\n"
    "    --numbers FILE lists only the postings whose 託運單編號 is in FILE (one per line);\n"
    "    --batch N lists only batch N (needed when 啟動託運總表批次功能 is on)";

std::optional<QStringList> readNumbers(const QString &path, QString *error)
{
    QByteArray data;
    if (!readInputFile(path, kMaxListInput, &data, error))
        return std::nullopt;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringList numbers;
    for (const QString &line : QString::fromUtf8(data).split(u'\n'))
        if (!line.trimmed().isEmpty())
            numbers << line.trimmed();
    if (numbers.isEmpty()) {
        *error = QStringLiteral("%1 沒有任何郵件號碼").arg(path);
        return std::nullopt;
    }
    return numbers;
}

int runReceipt(const QStringList &arguments)
{
    QStringList args = arguments;
    const bool yes = cli::takeFlag(args, QStringLiteral("--yes"));
    const cli::MainDatabase where = cli::mainDatabase(args);
    const auto dateText = cli::takeOption(args, QStringLiteral("--date"));
    const auto classText = cli::takeOption(args, QStringLiteral("--class"));
    const auto formatText = cli::takeOption(args, QStringLiteral("--format"));
    const auto batchText = cli::takeOption(args, QStringLiteral("--batch"));
    const auto numbersFile = cli::takeText(args, QStringLiteral("--numbers"));
    const auto sender = cli::takeText(args, QStringLiteral("--sender"));
    const auto pdf = cli::takeText(args, QStringLiteral("--pdf"));
    const auto printerName = cli::takeText(args, QStringLiteral("--printer"));
    if (!args.isEmpty())
        return cli::fail(QStringLiteral("print receipt: unexpected argument %1").arg(args.first()));
    if (!dateText || !classText || !formatText)
        return cli::fail(QStringLiteral("print receipt: --date, --class and --format are required"));
    if (bool(pdf) == bool(printerName))
        return cli::fail(QStringLiteral("print receipt: give either --pdf OUT.pdf or --printer NAME"));
    const QDate date = cli::toDate(*dateText).value_or(QDate());
    if (!date.isValid())
        return cli::fail(QStringLiteral("print receipt: --date must be YYYY-MM-DD: %1").arg(*dateText));
    const std::optional<int> mailClass = cli::toInt(*classText);
    if (!mailClass || *mailClass < 0 || *mailClass > 99)
        return cli::fail(QStringLiteral("print receipt: --class must be a class number: %1").arg(*classText));
    const std::optional<int> format = cli::toInt(*formatText);
    if (!format || *format < 0 || *format >= print::ReceiptFormatCount)
        return cli::fail(QStringLiteral("print receipt: --format must be 0 to 5: %1").arg(*formatText));
    std::optional<int> batch;
    if (batchText) {
        batch = cli::toInt(*batchText);
        if (!batch || *batch < 0)
            return cli::fail(QStringLiteral("託運總表批號必須是 0 或正整數：") + *batchText);
    }
    std::optional<QStringList> numbers;
    if (numbersFile) {
        QString error;
        numbers = readNumbers(*numbersFile, &error);
        if (!numbers)
            return cli::fail(error);
    }

    Database db = where.open(true);
    const print::ReceiptDay day = print::loadReceiptDay(db, date, *mailClass, sender.value_or(QString()));
    if (sender && !day.senderFound)
        return cli::fail(QStringLiteral("找不到寄件人：%1").arg(*sender));
    if (day.batchFunction && !batch && !numbers)
        return cli::fail(QStringLiteral("print receipt: 啟動託運總表批次功能 is on: give --batch N"));

    print::ReceiptInput in;
    in.format = *format;
    in.mailClassIndex = *mailClass;
    in.mailClassName = day.mailClassName;
    in.date = date;
    in.sender = day.sender;
    in.twentyDigit = day.twentyDigit;
    in.batchFunction = day.batchFunction || batch.has_value();
    in.batch = batch.value_or(-1);
    in.onlyNumbers = numbers;
    in.rows = day.rows;

    ConsolePrompt prompt(yes);
    print::Tdp tdp(prompt);
    tdp.OpenLayouts(std::move(db));
    std::unique_ptr<print::PrintOutput> output;
    std::unique_ptr<QPrinter> printer;
    if (pdf) {
        output = std::make_unique<print::PdfOutput>(*pdf);
    } else {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!print::choosePrinterByName(*printer, *printerName))
            return cli::fail(QStringLiteral("print receipt: no printer named %1").arg(*printerName));
        output = std::make_unique<print::PrinterOutput>(*printer);
    }
    tdp.setOutput(output.get());
    if (!print::layOutReceipt(tdp, prompt, in))
        return 1;
    tdp.Preview = false;
    const int reportClass = print::receiptReportClass(in.format);
    if (!tdp.PrintReport(reportClass))
        return 1;
    for (const QString &face : print::substitutedFaces())
        std::fprintf(stderr, "veldrin-cli: note: %s is drawn with %s\n", qUtf8Printable(face),
                     qUtf8Printable(print::faceFamily(face == print::faceName(1) ? 1 : 0)));
    cli::out(QStringLiteral("%1: %2 page(s), report class %3, %4 row(s) listed")
                 .arg(pdf ? *pdf : *printerName)
                 .arg(tdp.job().pageCount())
                 .arg(reportClass)
                 .arg(print::receiptRowsToList(in).size()));
    return 0;
}

cli::Command receiptCommand("print", "receipt", kUsage, runReceipt);

} // namespace
