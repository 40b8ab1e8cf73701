// veldrin-cli number assign | number clear: 配號 and 清除配號 of one day's
// postings of a class and sender, through the same code as the workspace.
// Safe to run while the desktop program (or another veldrin-cli) numbers
// the same day: a serial is drawn and written to its posting in one
// database transaction.
#include "cli.h"
#include "day_postings.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/database_files.h"
#include "core/data/mail_classes.h"
#include "core/shell/login.h"
#include "core/shell/users.h"
#include "core/workspace/number_assignment.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

using namespace veldrin;

namespace {

using cli::DayPostings;
using cli::takeDay;

const char *kAssignUsage = "number assign --date YYYY-MM-DD --class K [--sender ID] [--serial NNNNNNNN --count N"
                           " [--from-rec REC] [--renumber]] [--yes] [--folder DIR | --connection CONN]\n"
                           "    international: postings numbered already keep their number (the serials go to the next ones"
                           " without); --renumber gives them the new numbers instead";
const char *kClearUsage = "number clear --date YYYY-MM-DD --class K [--sender ID] [--user NAME] [--yes] [--folder DIR | --connection CONN]"
                          "  (password on standard input)";

// One line of standard input, without its line end; nullopt at end of input.
std::optional<QString> readLine()
{
    std::string line;
    int c;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(char(c));
    }
    if (!any)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromUtf8(line.data(), qsizetype(line.size()));
}

// The password of 清除配號: read from standard input, not echoed on a terminal.
class PasswordPrompt : public ConsolePrompt {
public:
    using ConsolePrompt::ConsolePrompt;
    std::optional<QString> input(const QString &caption, const QString &label, const QString &initial,
                                 bool secret) override
    {
        if (!secret)
            return ConsolePrompt::input(caption, label, initial, secret);
        if (!isatty(STDIN_FILENO))
            return readLine();
        termios old{};
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::fputs("密碼: ", stderr);
        auto line = readLine();
        std::fputs("\n", stderr);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        return line;
    }
};

int runAssign(const QStringList &all)
{
    QStringList args = all;
    QString error;
    const auto day = takeDay(args, kAssignUsage, &error);
    if (!day)
        return cli::fail(error);
    // The serial is checked by 配號 itself, with the message the clerk knows.
    const auto serial = cli::takeOption(args, QStringLiteral("--serial"));
    // A count runs up to the last serial 99999999 at most.
    const auto count = cli::takeWhole(args, QStringLiteral("--count"), 1, 99999999);
    const auto fromRecText = cli::takeOption(args, QStringLiteral("--from-rec"));
    const bool renumber = cli::takeFlag(args, QStringLiteral("--renumber"));
    const bool yes = cli::takeFlag(args, QStringLiteral("--yes"));
    if (!args.isEmpty())
        return cli::fail(QStringLiteral("number assign: unexpected argument %1").arg(args.first()));
    const bool international = day->mailClass >= InternationalParcel && day->mailClass <= InternationalEPacket;
    if (international && (!serial || !count))
        return cli::fail(QStringLiteral("number assign: an international class needs --serial NNNNNNNN and --count N"));
    if (!international && (serial || count || fromRecText || renumber))
        return cli::fail(QStringLiteral("number assign: --serial, --count, --from-rec and --renumber are for the international classes 7–11"));
    std::optional<qint64> rec;
    if (fromRecText) {
        rec = cli::toWhole(*fromRecText, 1, std::numeric_limits<qint64>::max());
        if (!rec)
            return cli::fail(QStringLiteral("--from-rec must be a posting's Rec (1 or more): %1").arg(*fromRecText));
    }

    ConsolePrompt prompt(yes);
    DayPostings day0(prompt);
    if (const QString e = day0.open(*day); !e.isEmpty())
        return cli::fail(e);
    Dm &dm = day0.dm;
    workspace::NumberAssignment numbers(dm, prompt);
    std::optional<workspace::NumberingResult> result;
    if (international) {
        if (rec && !dm.cdsPostalStory.locate(QStringLiteral("Rec"), {*rec}, 0))
            return cli::fail(QStringLiteral("no posting with Rec %1 on that day, class and sender").arg(*rec));
        if (!rec)
            dm.cdsPostalStory.first();
        numbers.replaceNumbered = renumber;
        result = numbers.assignInternational(*serial, QString::number(*count));
    } else {
        result = numbers.assignFromPools();
    }
    if (!result)
        return 1;
    cli::out(QStringLiteral("numbered %1").arg(result->numbered));
    return 0;
}

int runClear(const QStringList &all)
{
    QStringList args = all;
    QString error;
    const auto day = takeDay(args, kClearUsage, &error);
    if (!day)
        return cli::fail(error);
    const auto user = cli::takeOption(args, QStringLiteral("--user"));
    const bool yes = cli::takeFlag(args, QStringLiteral("--yes"));
    if (!args.isEmpty())
        return cli::fail(QStringLiteral("number clear: unexpected argument %1").arg(args.first()));

    PasswordPrompt prompt(yes);
    DayPostings day0(prompt);
    if (const QString e = day0.open(*day); !e.isEmpty())
        return cli::fail(e);
    Dm &dm = day0.dm;
    const QString name = user.value_or(rememberedUserName(dm.MainConfig));
    workspace::NumberAssignment numbers(dm, prompt);
    numbers.setPasswordCheck([&dm, name](const QString &typed) {
        const auto right = verifyUser(dm.db(), name, typed);
        if (right && *right == 0)
            std::fprintf(stderr, "veldrin-cli: %s\n",
                         qUtf8Printable(QStringLiteral("使用者 %1 只有查詢的權限").arg(name)));
        return right && *right > 0;
    });
    const auto cleared = numbers.clear();
    if (!cleared) {
        if (!yes)
            std::fprintf(stderr, "veldrin-cli: %s\n", qUtf8Printable(QStringLiteral("未清除配號（確認清除請加上 --yes）")));
        return 1;
    }
    cli::out(QStringLiteral("cleared %1").arg(*cleared));
    return 0;
}

cli::Command assignCommand("number", "assign", kAssignUsage, runAssign);
cli::Command clearCommand("number", "clear", kClearUsage, runClear);

} // namespace
