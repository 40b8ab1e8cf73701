// veldrin-cli print: prints the marked postings of a day, class and sender
// (or one posting) to a PDF file or a printer, with the checks and messages
// of the desktop program's print commands, and clears their print marks
// once the file is complete or the job was sent.
#include "cli.h"

#include "core/common/ini_file.h"
#include "core/common/paths.h"
#include "core/common/prompt.h"
#include "core/data/database.h"
#include "core/print/dispatch/day_print.h"
#include "core/print/engine/print_output.h"
#include "core/print/printer/printer_output.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <limits>
#include <memory>

using namespace veldrin;

namespace {

// Parses the arguments into one DayPrintRequest, builds a PDF or printer output, and gives both to
// printDayPostings; the result's flags then choose the exit status. Wrong arguments and an unknown
// printer name end the command before the database is opened.
int runPrint(cli::Args &args)
{
    const cli::MainDatabase where = cli::mainDatabase(args);
    const auto pdf = args.text("pdf");
    const auto printerName = args.text("printer");
    // One comparison refuses two cases: neither option given (false == false) and both given (true
    // == true). Past this line exactly one is set, which the dereferences of `pdf` and
    // `printerName` below rely on.
    if (bool(pdf) == bool(printerName))
        throw cli::UsageError(QStringLiteral("give either --pdf OUT.pdf or --printer NAME"));
    // Every marked posting is already the default, so --all puts nothing into the request; it is
    // looked at only here, where it would contradict --rec.
    if (args.flag("all") && args.given("rec"))
        throw cli::UsageError(QStringLiteral("--all and --rec exclude each other"));

    print::DayPrintRequest req;
    // Date, class and mode are dereferenced without a test because the option table marks them
    // cli::Required. If one becomes optional there, it needs a test or a default here.
    req.date = *args.date("date");
    req.mailClass = *args.mailClass("class", 99);
    req.mode = int(*args.whole("mode", 0, 14));
    // The bounds are those of int, so the cast below cannot cut the value. When the option is
    // omitted, the request keeps its own default.
    if (const auto cell = args.whole("start-cell", std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
        req.startCell = int(*cell);
    if (const auto rec = args.whole("rec", 1, std::numeric_limits<int>::max()))
        req.rec = int(*rec);
    if (const auto sender = args.text("sender"))
        req.sender = sender->trimmed();
    // The flag is turned round: without it the newer form is used.
    req.crossStraitNewForm = !args.flag("old-cross-strait-form");

    where.requireExisting();

    // The output: a PDF file, or a printer of the system by name.
    std::unique_ptr<QPrinter> printer;
    // Declared after `printer` so that it is destroyed first, as PrinterOutput is built on
    // *printer.
    std::unique_ptr<print::PrintOutput> output;
    if (pdf) {
        // A relative name is resolved against the current directory; 600 is the resolution in dpi.
        output = std::make_unique<print::PdfOutput>(QFileInfo(*pdf).absoluteFilePath(), 600);
    } else {
        // Qt returns a null QPrinterInfo for a name the system does not know, so a mistyped name
        // stops here and the message lists the names that exist.
        if (QPrinterInfo::printerInfo(*printerName).isNull())
            return cli::fail(QStringLiteral("沒有名為 %1 的印表機（印表機：%2）")
                                 .arg(*printerName, QPrinterInfo::availablePrinterNames().join(QStringLiteral(", "))));
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setPrinterName(*printerName);
        output = std::make_unique<print::PrinterOutput>(*printer);
    }

    // Opened for writing, unlike the receipt command, because the print marks are cleared after
    // printing.
    Database db = where.open(false);
    const IniFile mainConfig(mainConfigPath());
    ConsolePrompt prompt;
    const print::DayPrintResult r = print::printDayPostings(db, prompt, *output, req, &mainConfig);
    // `error` carries the text for both kinds of failure, so this flag has to be tested first;
    // otherwise a usage mistake would be reported as an ordinary failure.
    if (r.badRequest)
        throw cli::UsageError(r.error);
    if (!r.error.isEmpty())
        return cli::fail(r.error);
    // Tested before `printed`, so that a day without marked postings ends with exit status 3 and
    // not as a refusal.
    if (r.outcome.nothing)
        return cli::NothingToDo;
    if (!r.outcome.printed)
        return cli::Refused;
    cli::noteSubstitutedFaces();
    cli::out(QStringLiteral("%1: %2 posting(s), %3 page(s), report class %4")
                 .arg(pdf ? *pdf : *printerName)
                 .arg(r.outcome.postings)
                 .arg(r.outcome.pages)
                 .arg(r.reportClass));
    return cli::Done;
}

// The table cannot say that exactly one of --pdf and --printer is needed, so both are optional
// here and runPrint checks the pair.
const cli::Command cmd{{
    .path = "print",
    .synopsis = "--date YYYY-MM-DD --class K --mode M [--sender ID] [--start-cell N] [--all | --rec REC] "
                "(--pdf OUT.pdf | --printer NAME) [--old-cross-strait-form]",
    .summary = "the day's marked postings printed to a PDF file or a printer",
    .options = {{"date", "YYYY-MM-DD", "The posting day.", cli::Required},
                {"class", "K", "The mail class.", cli::Required},
                {"mode", "M", "The print mode (0-14) as the print-mode dialog numbers them.", cli::Required},
                {"sender", "ID", "The sender (使用單位編號); default: the sender in use."},
                {"start-cell", "N", "The label to start at on the first sheet (from 1)."},
                {"all", nullptr, "Every marked posting (the default)."},
                {"rec", "REC", "The one posting with this Rec instead."},
                {"pdf", "OUT.pdf", "The PDF file to write."},
                {"printer", "NAME", "The printer (a CUPS queue) to print on."},
                {"old-cross-strait-form", nullptr, "兩岸速遞: the older edition of the form, without the insurance block."}},
    .common = cli::DatabaseOptions | cli::Asks,
    .details = "With the checks and questions of the desktop program's print commands; the print marks\n"
               "(是否列印) are cleared once the file is complete or the job was sent. Exit status 3 when no\n"
               "posting is marked.",
    .handler = runPrint,
}};

} // namespace
