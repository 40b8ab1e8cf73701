// veldrin-cli render: renders a print job under a report class to a PDF file.
//   render --class N --pdf OUT.pdf [--sample] [--items FILE.json] [--dpi N] [--folder DIR | --connection CONN]
#include "cli.h"

#include "core/common/input_file.h"
#include "core/common/prompt.h"
#include "core/print/engine/job_items.h"
#include "core/print/engine/print_output.h"
#include "core/data/stored_layouts.h"
#include "core/print/engine/tdp.h"

using namespace veldrin;

namespace {

int runRender(cli::Args &args)
{
    const int reportClass = int(*args.whole("class", 0, 9999));
    const QString pdf = *args.text("pdf");
    const auto items = args.text("items");
    const bool sample = args.flag("sample");
    const int dpi = int(args.whole("dpi", 72, 2400).value_or(600));
    const cli::MainDatabase where = cli::mainDatabase(args);
    if (!sample && !items)
        throw cli::UsageError(QStringLiteral("give --sample or --items FILE.json"));

    // The stored layouts of the database in the folder, or the delivered
    // ones in memory when there is none. Rendering only reads the database.
    Database db;
    if (where.present())
        db = where.open(true);
    else
        db = createLayoutDatabase();

    ConsolePrompt prompt;
    print::Tdp tdp(prompt);
    tdp.OpenLayouts(std::move(db));
    print::PdfOutput out(pdf, dpi);
    tdp.setOutput(&out);
    tdp.Preview = false;
    tdp.ClearJob();
    tdp.CurrentPage = 0;
    tdp.PageCount = 0;

    if (items) {
        QByteArray json;
        QString error;
        if (!readInputFile(*items, kMaxDocumentInput, &json, &error))
            return cli::fail(error);
        if (!print::addJsonPages(tdp, json, &error))
            return cli::fail(QStringLiteral("%1：%2").arg(*items, error));
    }
    if (sample)
        print::addSamplePage(tdp, reportClass);
    if (!tdp.PrintReport(reportClass))
        return cli::fail(QStringLiteral("報表類別 %1 沒有印出").arg(reportClass));
    cli::noteSubstitutedFaces();
    cli::out(QStringLiteral("%1: %2 page(s), report class %3, paper %4")
                 .arg(pdf)
                 .arg(tdp.job().pageCount())
                 .arg(reportClass)
                 .arg(tdp.reportClassRow().paper));
    return cli::Done;
}

const cli::Command cmd{{
    .path = "render",
    .synopsis = "--class N --pdf OUT.pdf (--sample | --items FILE.json) [--dpi N]",
    .summary = "a print job rendered under a report class to a PDF file",
    .options = {{"class", "N", "The report class (報表類別).", cli::Required},
                {"pdf", "OUT.pdf", "The PDF file to write.", cli::Required},
                {"sample", nullptr, "A sample page of the report class."},
                {"items", "FILE.json", "The page items of the job."},
                {"dpi", "N", "The resolution (72-2400; default 600)."}},
    .common = cli::DatabaseOptions,
    .details = "The stored layouts of the database, or the delivered ones when there is no database.",
    .handler = runRender,
}};

} // namespace
