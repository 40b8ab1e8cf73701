// veldrin-cli zip: rebuilding Zip33.db from a newer delivery-scope table of
// the post office, and the parser's reading of an address. (zip lookup and
// zip accuracy live in cmd_zip_lookup.cpp.)
#include "cli.h"

#include "core/address/scope_import.h"
#include "core/address/zip_database.h"
#include "core/address/zip_lookup.h"
#include "core/address/zip_samples.h"
#include "core/common/input_file.h"
#include "core/common/resources.h"

namespace {

using namespace veldrin;

int importScopes(cli::Args &args)
{
    const QString folder = args.folder();
    const bool undo = args.flag("undo");
    const bool force = args.flag("force");
    if (undo) {
        if (force)
            throw cli::UsageError(QStringLiteral("--force does not go with --undo"));
        if (!args.operands().isEmpty())
            throw cli::UsageError(QStringLiteral("unexpected argument: %1").arg(args.operand(0)));
        try {
            const QString copy = address::undoScopeImport(folder);
            cli::out(QStringLiteral("restored %1").arg(copy));
        } catch (const address::ScopeImportError &e) {
            return cli::fail(e.message());
        }
        return cli::Done;
    }
    if (args.operands().isEmpty())
        throw cli::UsageError(QStringLiteral("missing FILE"));
    QByteArray table;
    QString readError;
    if (!readInputFile(args.operand(0), kMaxDocumentInput, &table, &readError))
        return cli::fail(readError);
    try {
        const address::ScopeImportResult r = address::importScopeEdition(folder, table, force);
        cli::out(r.report);
    } catch (const address::ScopeImportError &e) {
        return cli::fail(e.message());
    }
    return cli::Done;
}

// The parser's reading of an address, one member a line.
int parse(cli::Args &args)
{
    address::AddressParts p;
    QString rest;
    address::parseAddress(args.operand(0), p, &rest);
    cli::out(QStringLiteral("City=%1\nArea=%2\nArea1=%3\nRoad=%4\nRoad2=%5").arg(p.City, p.Area, p.Area1, p.Road, p.Road2));
    cli::out(QStringLiteral("Lin=%1\nLane=%2\nAlley=%3\nNumber=%4\nSubNumber=%5\nFloor=%6")
                 .arg(p.Lin)
                 .arg(p.Lane)
                 .arg(p.Alley)
                 .arg(p.Number)
                 .arg(p.SubNumber)
                 .arg(p.Floor));
    return cli::Done;
}

const cli::Command importScopesCommand{{
    .path = "zip import-scopes",
    .synopsis = "FILE [--force] | --undo",
    .summary = "Zip33.db rebuilt from a newer delivery-scope table of the post office (or the last one put back)",
    .options = {{"force", nullptr, "Takes a table that the checks find suspicious (fewer rows, an older edition)."},
                {"undo", nullptr, "Puts back the Zip33.db that the last import replaced."}},
    .operands = {{"FILE", "The delivery-scope table (CSV).", 0, 1}},
    .common = cli::FolderOption,
    .details = "The table is taken only when it has the expected columns, every county and about as many rows\n"
               "as the one in use; the Zip33.db it replaces is kept as Zip33-<date>-<time>.db.",
    .handler = importScopes,
}};
const cli::Command parseCommand{{
    .path = "zip parse",
    .synopsis = "ADDRESS",
    .summary = "the address parser's reading of an address, one part a line",
    .operands = {{"ADDRESS", "The address."}},
    .handler = parse,
}};

} // namespace
