// veldrin-cli sender list | show ID | set ID --field NAME=VALUE … | add [--field NAME=VALUE …]
// Values go through the sender form's checks and the record rules; a
// refused value is reported with the form's message and nothing is written.
#include "cli.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/database_files.h"
#include "core/data/sender_parameters.h"
#include "core/masterdata/command_session.h"
#include "core/masterdata/senders.h"

using namespace veldrin;
using namespace veldrin::masterdata;

namespace {

// Common end of runSet and runAdd for a refused record: turns the exception into an exit status,
// with a message only if it carries one.
int fail(const MasterDataError &e)
{
    // An empty message: the rule that refused has said why already.
    return e.message().isEmpty() ? cli::Refused : cli::fail(e.message());
}

// Called only after the values were written: a warning informs the user but does not stop the
// change, unlike the problems refusedValue finds.
void printWarnings(const FieldValues &values)
{
    for (const QString &w : senderValueWarnings(values))
        cli::note(w);
}

// Collects the repeated --field options as name and value pairs in the order given, repeated names
// included. Values are trimmed, so "A1= 1 " yields A1 with "1", and the checks and the record see
// the same text.
FieldValues fieldValues(const cli::Args &args)
{
    FieldValues values;
    for (const QString &f : args.values("field")) {
        const auto [name, value] = cli::nameAndValue(QStringLiteral("--field"), f);
        values.push_back({name, value.trimmed()});
    }
    return values;
}

int runList(cli::Args &args)
{
    const Database db = cli::mainDatabase(args).open(true);
    for (const QStringList &row : listSenders(db))
        cli::out(row.join(u'\t'));
    return cli::Done;
}

// Prints the stored fields of one sender as name and value with a tab between, then one more line
// that is worked out here.
int runShow(cli::Args &args)
{
    const Database db = cli::mainDatabase(args).open(true);
    const QString id = args.operand(0);
    const auto values = senderValues(db, id);
    if (!values)
        return cli::fail(QStringLiteral("找不到寄件人：%1").arg(id));
    for (const auto &[field, value] : *values)
        cli::out(QStringLiteral("%1\t%2").arg(field, value));
    // Not a field of the listed record: it compares the given code with the sender in the current
    // parameters and prints 是 when they are equal, otherwise 否.
    cli::out(QStringLiteral("使用中\t%1").arg(readSenderParameters(db).senderId == id ? QStringLiteral("是") : QStringLiteral("否")));
    return cli::Done;
}

// The checks come first: a refused value never opens the database for writing.
int refusedValue(const FieldValues &values)
{
    // An empty problem text means the value is accepted. The first refused value ends the loop, so
    // later ones are not reported in the same run.
    for (const auto &[field, value] : values)
        if (const QString p = senderValueProblem(field, value); !p.isEmpty())
            return cli::fail(p);
    // Callers take a nonzero result as a refusal, so this relies on cli::Done being 0. An empty
    // list also ends here.
    return cli::Done;
}

// Changes the given fields of an existing sender: first the value checks without a database, then
// the write through a Dm, then warnings and the confirmation.
int runSet(cli::Args &args)
{
    const cli::MainDatabase where = cli::mainDatabase(args);
    const QString id = args.operand(0);
    const FieldValues values = fieldValues(args);
    // Declared outside the try block so that it outlives `dm`, which is opened with it.
    ConsolePrompt prompt;
    try {
        if (const int refused = refusedValue(values))
            return refused;
        auto dm = openForCommand(prompt, [&where](Dm &d) { where.setUp(d); });
        // Throws MasterDataError when the change is refused, which skips the warnings and the
        // "updated" line.
        setSenderFields(*dm, id, values);
        printWarnings(values);
        cli::out(QStringLiteral("updated %1").arg(id));
        return cli::Done;
    } catch (const MasterDataError &e) {
        return fail(e);
    }
}

// Follows the same order as runSet, but takes no operand: the code comes back from addSender,
// whether given as a field or made by the record rule.
int runAdd(cli::Args &args)
{
    const cli::MainDatabase where = cli::mainDatabase(args);
    const FieldValues values = fieldValues(args);
    ConsolePrompt prompt;
    try {
        // Looks only at the values that were given. A missing 原寄局號 is not noticed here and is left
        // to addSender.
        if (const int refused = refusedValue(values))
            return refused;
        auto dm = openForCommand(prompt, [&where](Dm &d) { where.setUp(d); });
        const QString code = addSender(*dm, values);
        printWarnings(values);
        cli::out(QStringLiteral("added %1").arg(code));
        return cli::Done;
    } catch (const MasterDataError &e) {
        return fail(e);
    }
}

// Shared by the show and set tables. It has to stay above them, because objects at namespace scope
// in one file are initialised in the order they are defined.
const cli::Operand kId{"ID", "The sender's code (使用單位編號)."};

const cli::Command listCommand{{
    .path = "sender list",
    .summary = "the senders, one a line: 使用單位編號 公司名稱 原寄局號 原寄局名",
    .common = cli::DatabaseOptions,
    .handler = runList,
}};
const cli::Command showCommand{{
    .path = "sender show",
    .synopsis = "ID",
    .summary = "every field of one sender, one a line, and whether it is the sender in use",
    .operands = {kId},
    .common = cli::DatabaseOptions,
    .handler = runShow,
}};
// At least one --field is required, since a set without any would have nothing to change;
// Repeatable lets one call change several.
const cli::Command setCommand{{
    .path = "sender set",
    .synopsis = "ID --field NAME=VALUE …",
    .summary = "fields of a sender changed, under the sender form's checks",
    .options = {{"field", "NAME=VALUE",
                 "A field of 寄件人資料設定 (sender show names them), or A1 … A5 = 1|0, the parts of the blank-paper note "
                 "(print or not); may be repeated.",
                 cli::Required | cli::Repeatable}},
    .operands = {kId},
    .common = cli::DatabaseOptions,
    .details = "A refused value is reported with the form's message and nothing is written.",
    .handler = runSet,
}};
const cli::Command addCommand{{
    .path = "sender add",
    .synopsis = "[--field NAME=VALUE …]",
    .summary = "a new sender (its code made by the record rule unless 使用單位編號 is given)",
    .options = {{"field", "NAME=VALUE", "A field of the sender form; may be repeated (原寄局號 is required).", cli::Repeatable}},
    .common = cli::DatabaseOptions,
    .details = "Prints \"added CODE\". A refused value is reported with the form's message and nothing is written.",
    .handler = runAdd,
}};

} // namespace
