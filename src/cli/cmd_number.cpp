// veldrin-cli number …: check digits, international and consignment numbers,
// and serials drawn from the number pools of a database folder.
#include "cli.h"

#include "core/common/paths.h"
#include "core/data/database.h"
#include "core/data/mail_numbers.h"
#include "core/data/number_pools.h"

#include <QDir>

using namespace veldrin;

namespace {

const char *kUsage = "number check-digit DIGITS | international CLASS SERIAL"
                     " | consignment --serial S --office O --digit D --kind K [--zip Z] [--twenty]"
                     " | draw --code K --office O [--count N] [--folder DIR | --connection CONN]";

using cli::toInt;

int checkDigit(QStringList args)
{
    if (args.size() != 1)
        return cli::fail(QStringLiteral("usage: number check-digit DIGITS"));
    cli::out(domesticCheckDigit(args.first()));
    return 0;
}

int international(QStringList args)
{
    if (args.size() != 2)
        return cli::fail(QStringLiteral("usage: number international CLASS SERIAL"));
    const auto cls = toInt(args.at(0));
    if (!cls)
        return cli::fail(QStringLiteral("class must be a number: %1").arg(args.at(0)));
    const QString n = internationalNumber(args.at(1), *cls);
    if (n.isEmpty())
        return cli::fail(QStringLiteral("no international number for class %1 and serial %2 (8 digits, class 7–11)")
                             .arg(args.at(0), args.at(1)));
    cli::out(n);
    return 0;
}

int consignment(QStringList args)
{
    const auto serial = cli::takeOption(args, QStringLiteral("--serial"));
    const auto office = cli::takeOption(args, QStringLiteral("--office"));
    const auto digit = cli::takeOption(args, QStringLiteral("--digit"));
    const auto kind = cli::takeOption(args, QStringLiteral("--kind"));
    const QString zip = cli::takeOption(args, QStringLiteral("--zip")).value_or(QString());
    const bool twenty = cli::takeFlag(args, QStringLiteral("--twenty"));
    if (!serial || !office || !kind || !args.isEmpty())
        return cli::fail(QStringLiteral("usage: number consignment --serial S --office O --digit D --kind K [--zip Z] [--twenty]"));
    std::optional<qint64> d;
    if (digit && !digit->trimmed().isEmpty()) {
        const auto v = toInt(*digit);
        if (!v)
            return cli::fail(QStringLiteral("management digit must be a number: %1").arg(*digit));
        d = *v;
    }
    const QString n = domesticNumber(*serial, *office, d, *kind, twenty, zip);
    if (n.isEmpty())
        return cli::fail(QStringLiteral("office number is not a number: %1").arg(*office));
    cli::out(n);
    return 0;
}

int draw(QStringList args)
{
    const auto code = cli::takeOption(args, QStringLiteral("--code"));
    const auto office = cli::takeOption(args, QStringLiteral("--office"));
    const QString countText = cli::takeOption(args, QStringLiteral("--count")).value_or(QStringLiteral("1"));
    const cli::MainDatabase where = cli::mainDatabase(args);
    if (!code || !office || !args.isEmpty())
        return cli::fail(QStringLiteral("usage: number draw --code K --office O [--count N] [--folder DIR | --connection CONN]"));
    const auto count = toInt(countText);
    if (!count || *count < 1)
        return cli::fail(QStringLiteral("count must be a positive number: %1").arg(countText));
    PgOptions options;
    options.productFolder = productFolder(false);
    // A long busy time-out: another instance may be drawing from the same pool.
    const Database db = where.server ? Database::connect(where.connection, options)
                                     : Database::open(QDir(where.folder).filePath(QStringLiteral("Veldrin.db")),
                                                      Database::Mode::ReadWrite, 60000);
    // Each serial is printed once its draw is committed.
    for (int i = 0; i < *count; ++i) {
        const DrawnSerial s = nextPoolNumber(db, *code, *office);
        cli::out(s.serial + u' ' + QString::number(s.cycleDigit));
    }
    return 0;
}

int runNumber(const QStringList &all)
{
    if (all.isEmpty())
        return cli::fail(QStringLiteral("usage: %1").arg(QString::fromUtf8(kUsage)));
    QStringList args = all;
    const QString sub = args.takeFirst();
    if (sub == QLatin1String("check-digit"))
        return checkDigit(args);
    if (sub == QLatin1String("international"))
        return international(args);
    if (sub == QLatin1String("consignment"))
        return consignment(args);
    if (sub == QLatin1String("draw"))
        return draw(args);
    return cli::fail(QStringLiteral("unknown number command: %1").arg(sub));
}

cli::Command command("number", kUsage, runNumber);

} // namespace
