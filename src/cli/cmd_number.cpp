// veldrin-cli number …: check digits, international and consignment numbers,
// and serials drawn from the number pools of a database folder.
#include "cli.h"

#include "core/common/paths.h"
#include "core/data/database.h"
#include "core/data/mail_numbers.h"
#include "core/data/number_pools.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace veldrin;

namespace {

const char *kUsage = "number check-digit DIGITS | international CLASS SERIAL"
                     " | consignment --serial S --office O --digit D --kind K [--zip Z] [--twenty]"
                     " | draw --code K --office O [--count N] [--folder DIR | --connection CONN]";

using cli::toInt;

bool allDigits(const QString &s)
{
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return !s.isEmpty();
}

int checkDigit(QStringList args)
{
    if (args.size() != 1)
        return cli::fail(QStringLiteral("usage: number check-digit DIGITS"));
    // The check digit closes a 20-digit number: it is taken over exactly 19
    // digits. The rule counts any other character as 0; typed here it is a mistake.
    if (args.first().size() != 19)
        return cli::fail(QStringLiteral("check-digit takes the first 19 digits of a 20-digit number, not %1 characters: %2")
                             .arg(args.first().size())
                             .arg(args.first()));
    if (!allDigits(args.first()))
        return cli::fail(QStringLiteral("check-digit takes 19 digits 0-9 (no letters, no full-width digits): %1").arg(args.first()));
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
    const char *usage = "usage: number consignment --serial S --office O --digit D --kind K [--zip Z] [--twenty]";
    const auto serial = cli::takeText(args, QStringLiteral("--serial"));
    const auto office = cli::takeDigits(args, QStringLiteral("--office"), 6, QStringLiteral("an office number"));
    const auto digit = cli::takeOption(args, QStringLiteral("--digit"));
    const auto kind = cli::takeDigits(args, QStringLiteral("--kind"), 2, QStringLiteral("a kind code"));
    const QString zip = cli::takeOption(args, QStringLiteral("--zip")).value_or(QString());
    const bool twenty = cli::takeFlag(args, QStringLiteral("--twenty"));
    if (!serial || !office || !kind || !args.isEmpty())
        return cli::fail(QString::fromUtf8(usage));
    if (serial->size() > 6 || !allDigits(*serial))
        return cli::fail(QStringLiteral("--serial must be up to 6 digits: %1").arg(*serial));
    std::optional<qint64> d;
    if (digit && !digit->trimmed().isEmpty()) {
        const auto v = cli::toWhole(*digit, 0, 9);
        if (!v)
            return cli::fail(QStringLiteral("--digit must be a management digit from 0 to 9: %1").arg(*digit));
        d = *v;
    }
    const QString n = domesticNumber(*serial, *office, d, *kind, twenty, zip);
    if (n.isEmpty())
        return cli::fail(QStringLiteral("office number is not a number: %1").arg(*office));
    cli::out(n);
    return 0;
}

// One whole line in one write, straight to the file descriptor: a kill
// never leaves half a line, and nothing waits in a buffer.
bool writeLine(const QByteArray &line)
{
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, line.constData() + done, size_t(line.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

int draw(QStringList args)
{
    const auto code = cli::takeDigits(args, QStringLiteral("--code"), 2, QStringLiteral("a kind code"));
    const auto office = cli::takeDigits(args, QStringLiteral("--office"), 6, QStringLiteral("an office number"));
    const qint64 count = cli::takeWhole(args, QStringLiteral("--count"), 1, 1000000).value_or(1);
    const cli::MainDatabase where = cli::mainDatabase(args);
    if (!code || !office || !args.isEmpty())
        return cli::fail(QStringLiteral("usage: number draw --code KK --office OOOOOO [--count N] [--folder DIR | --connection CONN]"));
    // A long busy time-out: another instance may be drawing from the same pool.
    Database db = where.open(false, 60000);
    // A closed output ends the run with a message instead of the signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::fflush(stdout);
    // Each serial is written the moment its draw is committed, so the list
    // is never behind the database by more than the line being written (a
    // serial is never printed before it is recorded as used: printing first
    // would hand it out again after a kill).
    for (qint64 i = 0; i < count; ++i) {
        const DrawnSerial s = nextPoolNumber(db, *code, *office);
        if (!writeLine((s.serial + u' ' + QString::number(s.cycleDigit) + u'\n').toUtf8()))
            return cli::fail(QStringLiteral("output closed after %1 serial(s); %2 (digit %3) was drawn but not written (%4)")
                                 .arg(i)
                                 .arg(s.serial)
                                 .arg(s.cycleDigit)
                                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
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
