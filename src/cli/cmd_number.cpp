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

bool allDigits(const QString &s)
{
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return !s.isEmpty();
}

int checkDigit(cli::Args &args)
{
    const QString digits = args.operand(0);
    // The check digit closes a 20-digit number: it is taken over exactly 19
    // digits. The rule counts any other character as 0; typed here it is a mistake.
    if (digits.size() != 19)
        throw cli::UsageError(QStringLiteral("check-digit takes the first 19 digits of a 20-digit number, not %1 characters: %2")
                                  .arg(digits.size())
                                  .arg(digits));
    if (!allDigits(digits))
        throw cli::UsageError(QStringLiteral("check-digit takes 19 digits 0-9 (no letters, no full-width digits): %1").arg(digits));
    cli::out(domesticCheckDigit(digits));
    return cli::Done;
}

int international(cli::Args &args)
{
    const auto cls = cli::toInt(args.operand(0));
    if (!cls)
        throw cli::UsageError(QStringLiteral("CLASS must be a number: %1").arg(args.operand(0)));
    const QString n = internationalNumber(args.operand(1), *cls);
    if (n.isEmpty())
        throw cli::UsageError(QStringLiteral("no international number for class %1 and serial %2 (8 digits, class 7-11)")
                                  .arg(args.operand(0), args.operand(1)));
    cli::out(n);
    return cli::Done;
}

int consignment(cli::Args &args)
{
    const QString serial = *args.text("serial");
    const QString office = *args.digits("office", 6, "an office number");
    const auto digit = args.value("digit");
    const QString kind = *args.digits("kind", 2, "a kind code");
    const QString zip = args.value("zip").value_or(QString());
    if (serial.size() > 6 || !allDigits(serial))
        throw cli::UsageError(QStringLiteral("--serial must be up to 6 digits: %1").arg(serial));
    std::optional<qint64> d;
    if (digit && !digit->trimmed().isEmpty()) {
        const auto v = cli::toWhole(*digit, 0, 9);
        if (!v)
            throw cli::UsageError(QStringLiteral("--digit must be a management digit from 0 to 9: %1").arg(*digit));
        d = *v;
    }
    const QString n = domesticNumber(serial, office, d, kind, args.flag("twenty"), zip);
    if (n.isEmpty())
        throw cli::UsageError(QStringLiteral("--office is not a number: %1").arg(office));
    cli::out(n);
    return cli::Done;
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

int draw(cli::Args &args)
{
    const QString code = *args.digits("code", 2, "a kind code");
    const QString office = *args.digits("office", 6, "an office number");
    const qint64 count = args.whole("count", 1, 1000000).value_or(1);
    const cli::MainDatabase where = cli::mainDatabase(args);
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
        const DrawnSerial s = nextPoolNumber(db, code, office);
        if (!writeLine((s.serial + u' ' + QString::number(s.cycleDigit) + u'\n').toUtf8()))
            return cli::fail(QStringLiteral("輸出已關閉：寫出 %1 個序號後，%2（管理編號 %3）已取號但未寫出（%4）")
                                 .arg(i)
                                 .arg(s.serial)
                                 .arg(s.cycleDigit)
                                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    return cli::Done;
}

const cli::Command checkDigitCommand{{
    .path = "number check-digit",
    .synopsis = "DIGITS",
    .summary = "the check digit of a 20-digit mail number",
    .operands = {{"DIGITS", "The first 19 digits of the number."}},
    .handler = checkDigit,
}};
const cli::Command internationalCommand{{
    .path = "number international",
    .synopsis = "CLASS SERIAL",
    .summary = "the 13-character international number of a serial",
    .operands = {{"CLASS", "The mail class (7-11)."}, {"SERIAL", "The 8-digit serial."}},
    .handler = international,
}};
const cli::Command consignmentCommand{{
    .path = "number consignment",
    .synopsis = "--serial S --office O --digit D --kind K [--zip Z] [--twenty]",
    .summary = "a consignment number (託運單編號) from its parts",
    .options = {{"serial", "S", "The serial (郵件編號), up to 6 digits.", cli::Required},
                {"office", "O", "The posting office (原寄局號), 6 digits.", cli::Required},
                {"digit", "D", "The pool's management digit (0-9); empty: none."},
                {"kind", "K", "The kind code (種類代號), 2 digits.", cli::Required},
                {"zip", "Z", "The postal code (for a 20-digit number)."},
                {"twenty", nullptr, "The 20-digit number with the postal area and check digit."}},
    .handler = consignment,
}};
const cli::Command drawCommand{{
    .path = "number draw",
    .synopsis = "--code K --office O [--count N]",
    .summary = "serials drawn from a number pool (託運單號管理), one a line with its management digit",
    .options = {{"code", "K", "The kind code of the pool, 2 digits.", cli::Required},
                {"office", "O", "The office number of the pool, 6 digits.", cli::Required},
                {"count", "N", "How many (1 to 1000000; default 1)."}},
    .common = cli::DatabaseOptions,
    .details = "Each serial is printed the moment its draw is committed; several processes may draw from the\n"
               "same pool at once.",
    .handler = draw,
}};

} // namespace
