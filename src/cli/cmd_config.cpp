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

// Reads, writes and lists the program's settings by section and key, working from the registry of
// known keys and not from whatever an ini file happens to contain. For get and set the data takes
// one path: knownKey finds the entry, fileFor picks the ini file it belongs to, and only then is
// the value read or written. Set puts the value checks before the file step, so a refused value
// touches no disk. List walks the whole registry instead and marks what it cannot or must not
// show.
const char *const GetUsage = "config get SECTION KEY [--user NAME]";
const char *const SetUsage = "config set SECTION KEY VALUE [--user NAME] [--yes]";
const char *const ListUsage = "config list [--user NAME]";

// The login name goes through safeFolderName before it becomes part of a path. Get, set and list
// share this function, so all three reach the same file for one name.
QString userConfigPath(const QString &user)
{
    return productFolder(false) + u'/' + safeFolderName(user) + QStringLiteral("/Config.ini");
}

// The key and the file it lives in; an empty path with the refusal in *error.
QString fileFor(const KeyInfo &k, const std::optional<QString> &user, QString *error)
{
    // Used only in the refusals, as SECTION/KEY.
    const QString name = k.section + u'/' + k.key;
    if (k.file == KeyFile::User) {
        // An empty name counts as no name here, so --user "" is refused for a per-user key.
        if (!user || user->isEmpty()) {
            *error = QStringLiteral("%1 is kept per login name: give --user NAME").arg(name);
            return {};
        }
        return userConfigPath(*user);
    }
    // Even an empty --user is refused for a MainConfig key: dropping it silently would let a
    // caller believe that one user's setting had been read or changed.
    if (user) {
        *error = QStringLiteral("%1 is kept in MainConfig for every login name: --user does not apply").arg(name);
        return {};
    }
    return mainConfigPath();
}

// Returns null with the reason in *error both for a key the registry lacks and for a secret one.
// Since runGet and runSet go through here first, neither gets as far as a secret's value; runList
// does its own masking.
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
    // Section and key must both match, so a key of the same name in another section is not taken
    // for an engine key.
    const auto is = [&](const TextKey &t) { return k.section == QString::fromUtf16(t.section) && k.key == QString::fromUtf16(t.key); };
    if (is(DatabaseEngine)) {
        Engine engine;
        if (!parseEngineName(value, &engine)) {
            *error = QStringLiteral("%1/%2: write SQLite or PostgreSQL").arg(k.section, k.key);
            return false;
        }
    } else if (is(DatabaseConnection) && !value.trimmed().isEmpty()) {
        // Only the verdict and the error text are wanted, hence the null in place of a result.
        return pg::parse(value, nullptr, error);
    }
    return true;
}

int runGet(const QStringList &arguments)
{
    QStringList args = arguments;
    // Options come out of the list before the positions are counted: "S K --user ann" leaves two
    // arguments, whichever place the option stood in.
    const auto user = cli::takeOption(args, QStringLiteral("--user"));
    // Accepted and ignored, so that a script may pass --yes to every config command.
    cli::takeFlag(args, QStringLiteral("--yes"));
    // Too few arguments give the usage; otherwise there are at least three, which makes at(2)
    // valid.
    if (args.size() != 2)
        return cli::fail(args.size() < 2 ? QStringLiteral("usage: %1").arg(QString::fromUtf8(GetUsage))
                                         : QStringLiteral("config get: unexpected argument %1").arg(args.at(2)));
    QString error;
    const KeyInfo *k = knownKey(args.at(0), args.at(1), &error);
    if (!k)
        return cli::fail(QStringLiteral("config get: %1").arg(error));
    const QString path = fileFor(*k, user, &error);
    if (path.isEmpty())
        return cli::fail(QStringLiteral("config get: %1").arg(error));
    cli::out(effectiveValue(IniFile(path), *k));
    return 0;
}

int runSet(const QStringList &arguments)
{
    QStringList args = arguments;
    const auto user = cli::takeOption(args, QStringLiteral("--user"));
    cli::takeFlag(args, QStringLiteral("--yes"));
    if (args.size() != 3)
        return cli::fail(args.size() < 3 ? QStringLiteral("usage: %1").arg(QString::fromUtf8(SetUsage))
                                         : QStringLiteral("config set: unexpected argument %1").arg(args.at(3)));
    QString error;
    const KeyInfo *k = knownKey(args.at(0), args.at(1), &error);
    if (!k)
        return cli::fail(QStringLiteral("config set: %1").arg(error));
    // From here on the value is the form valueToStore returns, not the raw argument; that form is
    // checked, written and echoed.
    const std::optional<QString> value = valueToStore(*k, args.at(2), &error);
    if (!value)
        return cli::fail(QStringLiteral("config set: %1").arg(error));
    if (!engineValueAccepted(*k, *value, &error))
        return cli::fail(QStringLiteral("config set: %1").arg(error));
    const QString path = fileFor(*k, user, &error);
    if (path.isEmpty())
        return cli::fail(QStringLiteral("config set: %1").arg(error));
    // A user's folder may not exist before the first setting is stored. mkpath also succeeds when
    // the folder is already there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return cli::fail(QStringLiteral("config set: cannot create %1").arg(QFileInfo(path).absolutePath()));
    IniFile ini(path);
    if (!ini.writeString(k->section, k->key, *value))
        return cli::fail(QStringLiteral("config set: cannot write %1").arg(path));
    cli::out(QStringLiteral("%1/%2 = %3").arg(k->section, k->key, *value));
    return 0;
}

int runList(const QStringList &arguments)
{
    QStringList args = arguments;
    const auto user = cli::takeOption(args, QStringLiteral("--user"));
    cli::takeFlag(args, QStringLiteral("--yes"));
    if (!args.isEmpty())
        return cli::fail(QStringLiteral("config list: unexpected argument %1").arg(args.first()));
    const IniFile main(mainConfigPath());
    // Without a user name there is no user file to open, and the per-user keys are still listed,
    // with a hint in place of the value.
    const std::optional<IniFile> userFile = user && !user->isEmpty() ? std::optional<IniFile>(IniFile(userConfigPath(*user)))
                                                                     : std::nullopt;
    cli::out(QStringLiteral("file\tsection\tkey\ttype\tvalue\tdefault\tmeaning"));
    for (const KeyInfo &k : knownKeys()) {
        // Null means a per-user key with no user named; the lines below test for it before
        // reading.
        const IniFile *ini = k.file == KeyFile::Main ? &main : userFile ? &*userFile : nullptr;
        QString value;
        // A secret shows only whether a non-empty value is stored; its default is masked as well.
        if (k.secret)
            value = ini && ini->valueExists(k.section, k.key) && !ini->readString(k.section, k.key).isEmpty()
                        ? QStringLiteral("(set, not shown)")
                        : QStringLiteral("(not set)");
        else
            value = ini ? effectiveValue(*ini, k) : QStringLiteral("(give --user NAME)");
        const QString def = k.secret ? QStringLiteral("(not shown)") : k.def;
        QString type = typeName(k.type);
        // The allowed range joins the type column: limits of 1 and 9 append " 1..9".
        if (k.type == KeyType::Integer)
            type += QStringLiteral(" %1..%2").arg(k.min).arg(k.max);
        // One tab-separated line per key, in the column order of the heading printed above the
        // loop.
        cli::out(QStringList{k.file == KeyFile::Main ? QStringLiteral("main") : QStringLiteral("user"), k.section, k.key, type,
                             value, def, k.meaning}
                     .join(u'\t'));
    }
    return 0;
}

// The run functions are reached only through these objects, so a new config command needs one here
// too.
cli::Command get("config", "get", GetUsage, runGet);
cli::Command set("config", "set", SetUsage, runSet);
cli::Command list("config", "list", ListUsage, runList);

} // namespace
