// veldrin-cli render: renders a print job under a report class to a PDF file.
//   render --class N --pdf OUT.pdf [--sample] [--items FILE.json] [--dpi N] [--folder DIR | --connection CONN]
#include "cli.h"

#include "core/common/input_file.h"
#include "core/common/prompt.h"
#include "core/print/engine/fonts.h"
#include "core/print/engine/job_items.h"
#include "core/print/engine/print_output.h"
#include "core/print/engine/stored_layouts.h"
#include "core/print/engine/tdp.h"

#include <QFile>
#include <cstdio>

using namespace veldrin;

namespace {

int runRender(const QStringList &arguments)
{
    QStringList args = arguments;
    const bool sample = cli::takeFlag(args, QStringLiteral("--sample"));
    const auto cls = cli::takeOption(args, QStringLiteral("--class"));
    const auto pdf = cli::takeText(args, QStringLiteral("--pdf"));
    const auto items = cli::takeText(args, QStringLiteral("--items"));
    const auto dpiText = cli::takeOption(args, QStringLiteral("--dpi"));
    const cli::MainDatabase where = cli::mainDatabase(args);
    if (!args.isEmpty())
        return cli::fail(QStringLiteral("render: unexpected argument %1").arg(args.first()));
    if (!cls || !pdf)
        return cli::fail(QStringLiteral("render: --class N and --pdf OUT.pdf are required"));
    if (!sample && !items)
        return cli::fail(QStringLiteral("render: give --sample or --items FILE.json"));
    const auto reportClass = cli::toWhole(*cls, 0, 9999);
    if (!reportClass)
        return cli::fail(QStringLiteral("render: --class must be a report class number: %1").arg(*cls));
    int dpi = 600;
    if (dpiText) {
        const auto d = cli::toWhole(*dpiText, 72, 2400);
        if (!d)
            return cli::fail(QStringLiteral("render: --dpi must be 72 to 2400: %1").arg(*dpiText));
        dpi = int(*d);
    }

    // The stored layouts of the database in the folder, or the delivered
    // ones in memory when there is none. Rendering only reads the database.
    Database db;
    if (where.present())
        db = where.open(true);
    else
        db = print::createLayoutDatabase();

    ConsolePrompt prompt;
    print::Tdp tdp(prompt);
    tdp.OpenLayouts(std::move(db));
    print::PdfOutput out(*pdf, dpi);
    tdp.setOutput(&out);
    tdp.Preview = false;
    tdp.ClearJob();
    tdp.CurrentPage = 0;
    tdp.PageCount = 0;

    if (items) {
        QByteArray json;
        QString error;
        if (!readInputFile(*items, kMaxDocumentInput, &json, &error))
            return cli::fail(QStringLiteral("render: %1").arg(error));
        if (!print::addJsonPages(tdp, json, &error))
            return cli::fail(QStringLiteral("render: %1: %2").arg(*items, error));
    }
    if (sample)
        print::addSamplePage(tdp, int(*reportClass));
    if (!tdp.PrintReport(int(*reportClass)))
        return cli::fail(QStringLiteral("render: report class %1 was not printed").arg(*reportClass));
    for (const QString &face : print::substitutedFaces())
        std::fprintf(stderr, "veldrin-cli: note: %s is drawn with %s\n", qUtf8Printable(face),
                     qUtf8Printable(print::faceFamily(face == print::faceName(1) ? 1 : 0)));
    cli::out(QStringLiteral("%1: %2 page(s), report class %3, paper %4")
                 .arg(*pdf)
                 .arg(tdp.job().pageCount())
                 .arg(*reportClass)
                 .arg(tdp.reportClassRow().paper));
    return 0;
}

cli::Command cmd("render", "render --class N --pdf OUT.pdf (--sample | --items FILE.json) [--dpi N] [--folder DIR | --connection CONN]",
                 runRender);

} // namespace
