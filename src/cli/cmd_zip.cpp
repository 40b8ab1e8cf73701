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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {

using namespace veldrin;

int importScopes(QStringList args)
{
    const QString folder = cli::databaseFolder(args);
    const bool undo = cli::takeFlag(args, QStringLiteral("--undo"));
    const bool force = cli::takeFlag(args, QStringLiteral("--force"));
    if (undo) {
        if (force)
            return cli::fail(QStringLiteral("--force does not go with --undo"));
        cli::expectNoMore(args);
        try {
            const QString copy = address::undoScopeImport(folder);
            cli::out(QStringLiteral("restored %1").arg(copy));
        } catch (const address::ScopeImportError &e) {
            return cli::fail(e.message());
        }
        return 0;
    }
    if (args.size() != 1)
        return cli::fail(QStringLiteral("usage: zip import-scopes FILE [--force] | zip import-scopes --undo [--folder DIR]"));
    QByteArray table;
    QString readError;
    if (!readInputFile(args.first(), kMaxDocumentInput, &table, &readError))
        return cli::fail(readError);
    try {
        const address::ScopeImportResult r = address::importScopeEdition(folder, table, force);
        cli::out(r.report);
    } catch (const address::ScopeImportError &e) {
        return cli::fail(e.message());
    }
    return 0;
}

// The parser's reading of an address, one member a line.
int parse(const QStringList &args)
{
    if (args.size() != 1)
        return cli::fail(QStringLiteral("usage: zip parse ADDRESS"));
    address::AddressParts p;
    QString rest;
    address::parseAddress(args.first(), p, &rest);
    cli::out(QStringLiteral("City=%1\nArea=%2\nArea1=%3\nRoad=%4\nRoad2=%5").arg(p.City, p.Area, p.Area1, p.Road, p.Road2));
    cli::out(QStringLiteral("Lin=%1\nLane=%2\nAlley=%3\nNumber=%4\nSubNumber=%5\nFloor=%6")
                 .arg(p.Lin)
                 .arg(p.Lane)
                 .arg(p.Alley)
                 .arg(p.Number)
                 .arg(p.SubNumber)
                 .arg(p.Floor));
    return 0;
}

int runZip(const QStringList &argsIn)
{
    QStringList args = argsIn;
    if (args.isEmpty())
        return cli::fail(QStringLiteral("usage: zip lookup … | zip import-scopes FILE | zip parse ADDRESS"));
    const QString sub = args.takeFirst();
    if (sub == QLatin1String("import-scopes"))
        return importScopes(args);
    if (sub == QLatin1String("parse"))
        return parse(args);
    return cli::fail(QStringLiteral("unknown zip command: %1").arg(sub));
}

veldrin::cli::Command zipCommand("zip",
                                 "zip import-scopes FILE [--force] | zip import-scopes --undo  [--folder DIR]\n"
                                 "  zip parse ADDRESS",
                                 runZip);

} // namespace
