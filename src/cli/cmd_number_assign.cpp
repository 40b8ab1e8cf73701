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
#include "core/data/users.h"
#include "core/workspace/number_assignment.h"

#include <limits>

using namespace veldrin;

namespace {

// Opens one day's postings of a class and sender and hands them to NumberAssignment, which either
// gives out numbers or clears them. Both commands build the same chain: a ConsolePrompt, the
// DayPostings that holds the open tables, then the NumberAssignment over its Dm. The later objects
// refer to the earlier ones, so this order of declaration has to stay. When numbering, the class
// picks the route: 7 to 11 take serials from a given start, the others draw from the pools. An
// empty result becomes the exit status Refused.
int runAssign(cli::Args &args)
{
    const cli::Day day = cli::dayOf(args);
    // The serial is checked by 配號 itself, with the message the clerk knows.
    const auto serial = args.value("serial");
    // A count runs up to the last serial 99999999 at most.
    const auto count = args.whole("count", 1, 99999999);
    const auto rec = args.whole("from-rec", 1, std::numeric_limits<qint64>::max());
    const bool renumber = args.flag("renumber");
    // A range test on the class constants: it holds as long as the international classes stay next
    // to each other, from InternationalParcel to InternationalEPacket.
    const bool international = day.mailClass >= InternationalParcel && day.mailClass <= InternationalEPacket;
    // Serial and count are dereferenced together further down, so one without the other has to
    // stop here, before the day is opened.
    if (international && (!serial || !count))
        throw cli::UsageError(QStringLiteral("an international class needs --serial NNNNNNNN and --count N"));
    // Options that the pools would not use are refused instead of ignored: class 1 with --renumber
    // alone already ends here.
    if (!international && (serial || count || rec || renumber))
        throw cli::UsageError(QStringLiteral("--serial, --count, --from-rec and --renumber are for the international classes 7-11"));

    ConsolePrompt prompt;
    cli::DayPostings postings(prompt);
    if (const QString e = postings.open(day); !e.isEmpty())
        return cli::fail(e);
    Dm &dm = postings.dm;
    workspace::NumberAssignment numbers(dm, prompt);
    std::optional<workspace::NumberingResult> result;
    if (international) {
        // assignInternational is passed no starting row, so the current row of the list carries
        // it. The search covers the opened day only; a Rec of another day, class or sender is
        // reported as not found.
        if (rec && !dm.cdsPostalStory.locate(QStringLiteral("Rec"), {*rec}, 0))
            return cli::fail(QStringLiteral("那一天、郵件種類與寄件人沒有 Rec 為 %1 的交寄資料").arg(*rec));
        if (!rec)
            dm.cdsPostalStory.first();
        numbers.replaceNumbered = renumber;
        result = numbers.assignInternational(*serial, QString::number(*count));
    } else {
        result = numbers.assignFromPools();
    }
    // No result is a refusal, while a result that counts 0 is a run that found nothing to number;
    // the two end with different statuses.
    if (!result)
        return cli::Refused;
    cli::out(QStringLiteral("numbered %1").arg(result->numbered));
    // With 0 postings numbered the line "numbered 0" is still printed, but the status is
    // NothingToDo, so a script can tell the cases apart without reading the text.
    return result->numbered > 0 ? cli::Done : cli::NothingToDo;
}

int runClear(cli::Args &args)
{
    const cli::Day day = cli::dayOf(args);
    const auto user = args.value("user");
    // The password of 清除配號 comes from standard input, hidden on a terminal.
    ConsolePrompt prompt;
    cli::DayPostings postings(prompt);
    if (const QString e = postings.open(day); !e.isEmpty())
        return cli::fail(e);
    Dm &dm = postings.dm;
    const QString name = user.value_or(rememberedUserName(dm.MainConfig));
    workspace::NumberAssignment numbers(dm, prompt);
    // The check runs later, inside clear(). The name is captured by copy; dm is captured by
    // reference and outlives the callback because postings is declared before numbers.
    numbers.setPasswordCheck([&dm, name](const QString &typed) {
        // Three outcomes: no value rejects the login, 0 is a user who may only query, and a value
        // above 0 lets the clearing go on. Only the 0 case gets its own message here.
        const auto right = verifyUser(dm.db(), name, typed);
        if (right && *right == 0)
            cli::fail(QStringLiteral("使用者 %1 只有查詢的權限").arg(name));
        return right && *right > 0;
    });
    const auto cleared = numbers.clear();
    if (!cleared)
        return cli::Refused;
    cli::out(QStringLiteral("cleared %1").arg(*cleared));
    return cli::Done;
}

const cli::Command assignCommand{{
    .path = "number assign",
    .synopsis = "--date YYYY-MM-DD --class K [--sender ID] [--serial NNNNNNNN --count N [--from-rec REC] [--renumber]]",
    .summary = "配號: numbers the day's postings of a class and sender, as the workspace does",
    .options = [] {
        // The day options come first and are shared with the other day commands; dayOf reads them
        // back, so they must be part of this list.
        std::vector<cli::Option> o = cli::dayOptions();
        o.push_back({"serial", "NNNNNNNN", "International classes: the first serial (8 digits)."});
        o.push_back({"count", "N", "International classes: how many postings get a serial."});
        o.push_back({"from-rec", "REC", "International classes: the posting (Rec) to start at; default: the first."});
        o.push_back({"renumber", nullptr, "International classes: numbered postings get the new serials too."});
        return o;
    }(),
    .common = cli::DatabaseOptions,
    .details = "Domestic classes draw serials from the number pools; a serial is drawn and written to its\n"
               "posting in one transaction, so the desktop program may number the same day at the same time.\n"
               "International classes: postings numbered already keep their number (the serials go to the next\n"
               "ones without); --renumber gives them the new numbers instead. Prints \"numbered N\"; exit\n"
               "status 3 when no posting was left to number.",
    .handler = runAssign,
}};
const cli::Command clearCommand{{
    .path = "number clear",
    .synopsis = "--date YYYY-MM-DD --class K [--sender ID] [--user NAME]",
    .summary = "清除配號: the numbers of the day's postings cleared (the password on standard input)",
    .options = [] {
        std::vector<cli::Option> o = cli::dayOptions();
        o.push_back({"user", "NAME", "The login name whose password is read (default: the one last logged in)."});
        return o;
    }(),
    .common = cli::DatabaseOptions | cli::Asks,
    .details = "Asks first; then the password is read from standard input (on a terminal typed without echo).",
    .handler = runClear,
}};

} // namespace
