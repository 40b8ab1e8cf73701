// veldrin-cli config get | set | list: the configuration keys the program
// knows, read and written by name in MainConfig or in one user's UserConfig.
#include "cli.h"

#include "core/common/config_registry.h"
#include "core/common/paths.h"
#include "core/data/engine_config.h"
#include "core/data/pg_connection.h"

#include <QDir>
#include <QFileInfo>

using namespace veldrin;
using namespace veldrin::config;

namespace {

// The login name goes through safeFolderName before it becomes part of the path. Get, set and list
// all build the path here, so they reach the same file for the same name.
QString userConfigPath(const QString &user)
{
    return productFolder(false) + u'/' + safeFolderName(user) + QStringLiteral("/Config.ini");
}

// The key and the file it lives in; an empty path with the refusal in *error.
QString fileFor(const KeyInfo &k, const std::optional<QString> &user, QString *error)
{
    const QString name = k.section + u'/' + k.key;
    if (k.file == KeyFile::User) {
        // An empty name counts as no name, since it would leave the path without a folder of the
        // user's own.
        if (!user || user->isEmpty()) {
            *error = QStringLiteral("%1 is kept per login name: give --user NAME").arg(name);
            return {};
        }
        return userConfigPath(*user);
    }
    // Here the mere presence of --user is refused, even with an empty value, so nobody believes a
    // shared setting was changed for one user only.
    if (user) {
        *error = QStringLiteral("%1 is kept in MainConfig for every login name: --user does not apply").arg(name);
        return {};
    }
    return mainConfigPath();
}

// Gives nullptr both for a key the registry lacks and for a secret one, with the reason in *error.
// Get and set both pass through here, so neither can show or write a secret; list does not, and
// masks secrets itself.
const KeyInfo *knownKey(const QString &section, const QString &key, QString *error)
{
    const KeyInfo *k = findKey(section, key);
    if (!k)
        *error = QStringLiteral("unknown key %1/%2 (config list shows the keys)").arg(section, key);
    else if (k->secret)
        *error = QStringLiteral("%1/%2 is a secret: it is set in the program's own form, never shown").arg(section, key);
    return k && !k->secret ? k : nullptr;
}

// The engine's name and the server's connection are checked as the start-up
// reads them, so a typing error shows now and not at the next login.
bool engineValueAccepted(const KeyInfo &k, const QString &value, QString *error)
{
    // Section and key must both match, as the same key name may stand in more than one section.
    const auto is = [&](const TextKey &t) { return k.section == QString::fromUtf16(t.section) && k.key == QString::fromUtf16(t.key); };
    if (is(DatabaseEngine)) {
        Engine engine;
        if (!parseEngineName(value, &engine))
            throw cli::UsageError(QStringLiteral("%1/%2: write SQLite or PostgreSQL").arg(k.section, k.key));
    } else if (is(DatabaseConnection) && !value.trimmed().isEmpty()) {
        // Only the verdict and the error text are wanted, so no place for the parsed result is
        // passed. A blank connection skips this test and is accepted, which lets the setting be
        // cleared.
        return pg::parse(value, nullptr, error);
    }
    return true;
}

const cli::Option kUser{"user", "NAME", "The login name whose own Config.ini holds the key."};

// A key the program does not know, a secret, a value not of the key's type
// or range, --user where it does not apply: the command line is wrong
// (usage errors, told in the registry's words). What the server settings'
// own checks refuse is a refusal.
int runGet(cli::Args &args)
{
    const auto user = args.value("user");
    QString error;
    const KeyInfo *k = knownKey(args.operand(0), args.operand(1), &error);
    if (!k)
        throw cli::UsageError(error);
    // An empty path is the sign of refusal; error then holds the reason.
    const QString path = fileFor(*k, user, &error);
    if (path.isEmpty())
        throw cli::UsageError(error);
    cli::out(effectiveValue(IniFile(path), *k));
    return cli::Done;
}

int runSet(cli::Args &args)
{
    const auto user = args.value("user");
    QString error;
    const KeyInfo *k = knownKey(args.operand(0), args.operand(1), &error);
    if (!k)
        throw cli::UsageError(error);
    // Checks the typed text against the key's type and range. From here on the returned value is
    // used, not the operand, so what is checked, written and printed is the same string.
    const std::optional<QString> value = valueToStore(*k, args.operand(2), &error);
    if (!value)
        throw cli::UsageError(error);
    // Runs before any folder or file is touched, so a refused value leaves nothing behind. A bad
    // engine name leaves as a UsageError (exit 2), a bad connection returns here as Refused (exit
    // 1).
    if (!engineValueAccepted(*k, *value, &error))
        return cli::fail(error);
    const QString path = fileFor(*k, user, &error);
    if (path.isEmpty())
        throw cli::UsageError(error);
    // A user who has no settings yet may have no folder either; mkpath also succeeds when the
    // folder is already there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return cli::fail(QStringLiteral("無法建立資料夾 %1").arg(QFileInfo(path).absolutePath()));
    IniFile ini(path);
    if (!ini.writeString(k->section, k->key, *value))
        return cli::fail(QStringLiteral("無法寫入 %1").arg(path));
    // Printed only after the write succeeded, so this line on stdout confirms the stored value.
    cli::out(QStringLiteral("%1/%2 = %3").arg(k->section, k->key, *value));
    return cli::Done;
}

int runList(cli::Args &args)
{
    const auto user = args.value("user");
    const IniFile main(mainConfigPath());
    // An empty --user is treated like none here, not as an error: the list still appears, only
    // without that user's values.
    const std::optional<IniFile> userFile = user && !user->isEmpty() ? std::optional<IniFile>(IniFile(userConfigPath(*user)))
                                                                     : std::nullopt;
    cli::out(QStringLiteral("file\tsection\tkey\ttype\tvalue\tdefault\tmeaning"));
    for (const KeyInfo &k : knownKeys()) {
        // Stays nullptr for a per-user key when no user was given; both branches below must allow
        // for that. The pointer refers to main or userFile, which outlive the loop.
        const IniFile *ini = k.file == KeyFile::Main ? &main : userFile ? &*userFile : nullptr;
        QString value;
        if (k.secret)
            value = ini && ini->valueExists(k.section, k.key) && !ini->readString(k.section, k.key).isEmpty()
                        ? QStringLiteral("(set, not shown)")
                        : QStringLiteral("(not set)");
        else
            value = ini ? effectiveValue(*ini, k) : QStringLiteral("(give --user NAME)");
        const QString def = k.secret ? QStringLiteral("(not shown)") : k.def;
        QString type = typeName(k.type);
        // Integers carry their range in the type column: a key with min 1 and max 99 gets " 1..99"
        // after its type name.
        if (k.type == KeyType::Integer)
            type += QStringLiteral(" %1..%2").arg(k.min).arg(k.max);
        // The seven fields must keep the order of the heading line printed before the loop,
        // because readers split the lines at the tabs.
        cli::out(QStringList{k.file == KeyFile::Main ? QStringLiteral("main") : QStringLiteral("user"), k.section, k.key, type,
                             value, def, k.meaning}
                     .join(u'\t'));
    }
    return cli::Done;
}

const cli::Operand kSection{"SECTION", "The section of Config.ini ([代收貨價] is 代收貨價)."};
const cli::Operand kKey{"KEY", "The key within the section."};

// The handler reads operands 0 and 1 without checking their number: each operand defaults to
// exactly one, so the command line is refused earlier when one is missing.
const cli::Command get{{
    .path = "config get",
    .synopsis = "SECTION KEY [--user NAME]",
    .summary = "the value of one setting of Config.ini (its default when not set)",
    .options = {kUser},
    .operands = {kSection, kKey},
    .handler = runGet,
}};
// VALUE comes third and is operand 2 in runSet; changing the order here means changing the indexes
// there.
const cli::Command set{{
    .path = "config set",
    .synopsis = "SECTION KEY VALUE [--user NAME]",
    .summary = "one setting of Config.ini, checked against the keys the program knows",
    .options = {kUser},
    .operands = {kSection, kKey, {"VALUE", "The new value, of the key's type and range (config list shows them)."}},
    .handler = runSet,
}};
// Takes no operands, so a stray word after "config list" is a usage error and not a filter.
const cli::Command list{{
    .path = "config list",
    .synopsis = "[--user NAME]",
    .summary = "every key the program knows, with its value and default",
    .options = {kUser},
    .details = "One key a line, tab-separated: file, section, key, type, value, default, meaning. Passwords and\n"
               "other secrets are never shown.",
    .handler = runList,
}};

} // namespace
