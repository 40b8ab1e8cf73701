// veldrin-cli user list | add NAME --right N | passwd NAME | del NAME  [--folder DIR | --connection CONN]
// Passwords are read from standard input (one line), never from the command
// line, where other users of the machine could see them.
#include "cli.h"

#include "core/data/database.h"
#include "core/data/users.h"

#include <functional>

using namespace veldrin;

namespace {

// The user commands on the main database; a refusal of the user table's
// rules (the last supervisor, a name taken) is told as it says it.
int onUsers(const cli::Args &args, bool readOnly, const std::function<int(Database &)> &fn)
{
    const cli::MainDatabase where = cli::mainDatabase(args);
    where.requireExisting();
    try {
        Database db = where.open(readOnly);
        return fn(db);
    } catch (const UserError &e) {
        return cli::fail(e.message());
    }
}

int runList(cli::Args &args)
{
    return onUsers(args, true, [](Database &db) {
        for (const UserRow &u : listUsers(db))
            cli::out(QStringLiteral("%1\t%2").arg(u.name).arg(u.right));
        return int(cli::Done);
    });
}

int runAdd(cli::Args &args)
{
    const QString name = args.operand(0);
    const int right = int(*args.whole("right", 0, 2));
    return onUsers(args, false, [&](Database &db) {
        if (const QString p = userNameProblem(name); !p.isEmpty())
            return cli::fail(p);
        if (userExists(db, name))
            return cli::fail(QStringLiteral("使用者已存在：%1").arg(name));
        const auto password = cli::readPassword();
        if (!password)
            return cli::fail(QStringLiteral("標準輸入沒有密碼"));
        addUser(db, name, *password, right);
        cli::out(QStringLiteral("added %1").arg(name));
        return int(cli::Done);
    });
}

int runPasswd(cli::Args &args)
{
    const QString name = args.operand(0);
    return onUsers(args, false, [&](Database &db) {
        if (!userExists(db, name))
            return cli::fail(QStringLiteral("使用者不存在：%1").arg(name));
        const auto password = cli::readPassword();
        if (!password)
            return cli::fail(QStringLiteral("標準輸入沒有密碼"));
        setUserPassword(db, name, *password);
        cli::out(QStringLiteral("password of %1 changed").arg(name));
        return int(cli::Done);
    });
}

int runDel(cli::Args &args)
{
    const QString name = args.operand(0);
    return onUsers(args, false, [&](Database &db) {
        deleteUser(db, name);
        cli::out(QStringLiteral("deleted %1").arg(name));
        return int(cli::Done);
    });
}

const cli::Operand kName{"NAME", "The login name."};

const cli::Command listCommand{{
    .path = "user list",
    .summary = "the login names and their rights (0 query only, 1 edit, 2 supervisor), never passwords",
    .common = cli::DatabaseOptions,
    .handler = runList,
}};
const cli::Command addCommand{{
    .path = "user add",
    .synopsis = "NAME --right N",
    .summary = "a login name added; the password on standard input",
    .options = {{"right", "N", "0 query only, 1 edit, 2 supervisor.", cli::Required}},
    .operands = {kName},
    .common = cli::DatabaseOptions,
    .details = "The password is read from standard input (on a terminal typed twice, not shown).",
    .handler = runAdd,
}};
const cli::Command passwdCommand{{
    .path = "user passwd",
    .synopsis = "NAME",
    .summary = "a login name's password changed; the new one on standard input",
    .operands = {kName},
    .common = cli::DatabaseOptions,
    .handler = runPasswd,
}};
const cli::Command delCommand{{
    .path = "user del",
    .synopsis = "NAME",
    .summary = "a login name deleted (refused for the last supervisor)",
    .operands = {kName},
    .common = cli::DatabaseOptions,
    .handler = runDel,
}};

} // namespace
