// veldrin-cli zip: postal codes of addresses, and rebuilding Zip33.db from a
// newer delivery-scope table of the post office.
#include "cli.h"

#include "core/address/scope_import.h"
#include "core/address/zip_database.h"
#include "core/address/zip_lookup.h"
#include "core/address/zip_samples.h"
#include "core/common/resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {

using namespace veldrin;

// The lookup needs Zip33.db; a folder without one gets it from the
// delivered table first.
QString ensureZipDatabase(const QString &folder)
{
    const QString path = QDir(folder).filePath(address::zipDatabaseFileName());
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "veldrin-cli: %s\n",
                     qUtf8Printable(QStringLiteral("%1 不存在，先由內附的投遞範圍建立").arg(path)));
        address::createDeliveredZipDatabase(folder);
    }
    return path;
}

// Lines of a text file: CR LF, LF and CR alone all end a line; a final
// line break ends the last line.
QStringList textLines(QString text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int lookup(QStringList args)
{
    const QString folder = cli::databaseFolder(args);
    const auto batch = cli::takeText(args, QStringLiteral("--batch"));
    if (batch ? !args.isEmpty() : args.size() != 1)
        return cli::fail(QStringLiteral("usage: zip lookup ADDRESS | zip lookup --batch FILE [--folder DIR]"));

    QByteArray input;
    if (batch) {
        QFile f(*batch);
        if (!f.open(QIODevice::ReadOnly))
            return cli::fail(QStringLiteral("cannot read %1: %2").arg(*batch, f.errorString()));
        input = f.readAll();
    }
    ensureZipDatabase(folder);
    address::LookUpZIP33xe4 zip(folder);
    if (!batch) {
        cli::out(zip.GetZipCode(args.first()));
        return 0;
    }
    QByteArray output;
    for (const QString &line : textLines(QString::fromUtf8(input))) {
        output += zip.GetZipCode(line).toUtf8();
        output += '\n';
    }
    std::fwrite(output.constData(), 1, size_t(output.size()), stdout);
    return 0;
}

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
    QFile f(args.first());
    if (!f.open(QIODevice::ReadOnly))
        return cli::fail(QStringLiteral("cannot read %1: %2").arg(args.first(), f.errorString()));
    try {
        const address::ScopeImportResult r = address::importScopeEdition(folder, f.readAll(), force);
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

// How often the lookup finds the table's own code for addresses made from
// the table (a scratch database is built from it first).
int accuracy(QStringList args)
{
    const auto table = cli::takeText(args, QStringLiteral("--table"));
    const int count = int(cli::takeWhole(args, QStringLiteral("--count"), 1, 10000000).value_or(5000));
    const quint32 seed = quint32(cli::takeWhole(args, QStringLiteral("--seed"), 0, 0xFFFFFFFF).value_or(20210201));
    const auto write = cli::takeText(args, QStringLiteral("--write"));
    if (!args.isEmpty())
        return cli::fail(QStringLiteral("usage: zip accuracy [--table FILE] [--count N] [--seed S] [--write FILE]"));
    QByteArray csv;
    if (table) {
        QFile f(*table);
        if (!f.open(QIODevice::ReadOnly))
            return cli::fail(QStringLiteral("cannot read %1: %2").arg(*table, f.errorString()));
        csv = f.readAll();
    } else {
        csv = dataFile(address::deliveredScopeTable());
    }
    QTemporaryDir dir;
    address::buildZipDatabase(dir.filePath(address::zipDatabaseFileName()), csv);
    const auto scopes = address::compileDeliveryScopes(address::readDeliveryScopes(csv));
    const auto samples = address::makeSampleAddresses(scopes, count, seed);
    if (write) {
        // the addresses alone, one a line, for timing batch look-ups
        QFile f(*write);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return cli::fail(QStringLiteral("cannot write %1: %2").arg(*write, f.errorString()));
        for (const auto &s : samples)
            f.write((s.text + u'\n').toUtf8());
    }
    address::LookUpZIP33xe4 zip(dir.path());
    cli::out(address::measureAccuracy(zip, scopes, samples).text());
    return 0;
}

int runZip(const QStringList &argsIn)
{
    QStringList args = argsIn;
    if (args.isEmpty())
        return cli::fail(QStringLiteral("usage: zip lookup … | zip import-scopes FILE"));
    const QString sub = args.takeFirst();
    if (sub == QLatin1String("lookup"))
        return lookup(args);
    if (sub == QLatin1String("import-scopes"))
        return importScopes(args);
    if (sub == QLatin1String("parse"))
        return parse(args);
    if (sub == QLatin1String("accuracy"))
        return accuracy(args);
    return cli::fail(QStringLiteral("unknown zip command: %1").arg(sub));
}

veldrin::cli::Command zipCommand("zip",
                                 "zip lookup ADDRESS | zip lookup --batch FILE | zip import-scopes FILE [--force]"
                                 " | zip import-scopes --undo  [--folder DIR]\n"
                                 "  zip parse ADDRESS | zip accuracy [--table FILE] [--count N] [--seed S]",
                                 runZip);

} // namespace
