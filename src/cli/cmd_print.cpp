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
#include "core/print/engine/fonts.h"
#include "core/print/engine/print_output.h"
#include "core/print/printer/printer_output.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstdio>
#include <memory>

using namespace veldrin;

namespace {

const char *const Usage =
    "print --date YYYY-MM-DD --class K --mode M [--sender ID] [--start-cell N] [--all | --rec REC] "
    "(--pdf OUT.pdf | --printer NAME) [--old-cross-strait-form] [--folder DIR | --connection CONN] [--yes]";

int runPrint(const QStringList &arguments)
{
    QStringList args = arguments;
    const bool yes = cli::takeFlag(args, QStringLiteral("--yes"));
    const bool all = cli::takeFlag(args, QStringLiteral("--all"));
    const bool oldCrossStrait = cli::takeFlag(args, QStringLiteral("--old-cross-strait-form"));
    const cli::MainDatabase where = cli::mainDatabase(args);
    const auto dateText = cli::takeOption(args, QStringLiteral("--date"));
    const auto classText = cli::takeOption(args, QStringLiteral("--class"));
    const auto modeText = cli::takeOption(args, QStringLiteral("--mode"));
    const auto sender = cli::takeText(args, QStringLiteral("--sender"));
    const auto cellText = cli::takeOption(args, QStringLiteral("--start-cell"));
    const auto recText = cli::takeOption(args, QStringLiteral("--rec"));
    const auto pdf = cli::takeText(args, QStringLiteral("--pdf"));
    const auto printerName = cli::takeText(args, QStringLiteral("--printer"));
    if (!args.isEmpty())
        return cli::fail(QStringLiteral("print: unexpected argument %1").arg(args.first()));
    if (!dateText || !classText || !modeText)
        return cli::fail(QStringLiteral("print: --date, --class and --mode are required"));
    if (bool(pdf) == bool(printerName))
        return cli::fail(QStringLiteral("print: give either --pdf OUT.pdf or --printer NAME"));
    if (all && recText)
        return cli::fail(QStringLiteral("print: --all and --rec exclude each other"));

    print::DayPrintRequest req;
    req.date = cli::toDate(*dateText).value_or(QDate());
    if (!req.date.isValid() || dateText->size() != 10)
        return cli::fail(QStringLiteral("print: --date must be YYYY-MM-DD: %1").arg(*dateText));
    const auto cls = cli::toInt(*classText);
    if (!cls || *cls < 0 || *cls > 99)
        return cli::fail(QStringLiteral("print: --class must be a class number: %1").arg(*classText));
    req.mailClass = *cls;
    const auto mode = cli::toInt(*modeText);
    if (!mode || *mode < 0 || *mode > 14)
        return cli::fail(QStringLiteral("print: --mode must be 0 to 14: %1").arg(*modeText));
    req.mode = *mode;
    if (cellText) {
        const auto cell = cli::toInt(*cellText);
        if (!cell)
            return cli::fail(QStringLiteral("print: --start-cell must be a number: %1").arg(*cellText));
        req.startCell = *cell;
    }
    if (recText) {
        const auto rec = cli::toInt(*recText);
        if (!rec || *rec < 1)
            return cli::fail(QStringLiteral("print: --rec must be a posting's Rec: %1").arg(*recText));
        req.rec = *rec;
    }
    if (sender)
        req.sender = sender->trimmed();
    req.crossStraitNewForm = !oldCrossStrait;

    where.requireExisting();

    // The output: a PDF file, or a printer of the system by name.
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<print::PrintOutput> output;
    if (pdf) {
        output = std::make_unique<print::PdfOutput>(QFileInfo(*pdf).absoluteFilePath(), 600);
    } else {
        if (QPrinterInfo::printerInfo(*printerName).isNull())
            return cli::fail(QStringLiteral("print: no printer %1 (printers: %2)")
                                 .arg(*printerName, QPrinterInfo::availablePrinterNames().join(QStringLiteral(", "))));
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setPrinterName(*printerName);
        output = std::make_unique<print::PrinterOutput>(*printer);
    }

    Database db = where.open(false);
    const IniFile mainConfig(mainConfigPath());
    ConsolePrompt prompt(yes);
    const print::DayPrintResult r = print::printDayPostings(db, prompt, *output, req, &mainConfig);
    if (!r.error.isEmpty())
        return cli::fail(QStringLiteral("print: %1").arg(r.error));
    if (!r.outcome.printed)
        return 1;
    for (const QString &face : print::substitutedFaces())
        std::fprintf(stderr, "veldrin-cli: note: %s is drawn with %s\n", qUtf8Printable(face),
                     qUtf8Printable(print::faceFamily(face == print::faceName(1) ? 1 : 0)));
    cli::out(QStringLiteral("%1: %2 posting(s), %3 page(s), report class %4")
                 .arg(pdf ? *pdf : *printerName)
                 .arg(r.outcome.postings)
                 .arg(r.outcome.pages)
                 .arg(r.reportClass));
    return 0;
}

cli::Command cmd("print", Usage, runPrint);

} // namespace
