#include "cli.h"

#include "core/common/resources.h"
#include "core/common/paths.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <string>

namespace veldrin::cli {

namespace {
struct Entry {
    std::string usage;
    Handler handler;
};
// A word with its own handler and usage, and its registered subcommands.
struct Word {
    Entry own;
    std::map<std::string, Entry> subs;
};
std::map<std::string, Word> &commands()
{
    static std::map<std::string, Word> c;
    return c;
}
} // namespace

Command::Command(const char *word, const char *usage, Handler handler)
{
    commands()[word].own = {usage, std::move(handler)};
}

Command::Command(const char *word, const char *sub, const char *usage, Handler handler)
{
    commands()[word].subs[sub] = {usage, std::move(handler)};
}

int fail(const QString &message)
{
    std::fprintf(stderr, "veldrin-cli: %s\n", qUtf8Printable(message));
    return 2;
}

void out(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

std::optional<QString> takeOption(QStringList &args, const QString &name)
{
    const int i = args.indexOf(name);
    if (i < 0)
        return std::nullopt;
    if (i + 1 >= args.size())
        throw std::runtime_error(("missing value after " + name).toStdString());
    const QString v = args.at(i + 1);
    args.remove(i, 2);
    return v;
}

bool takeFlag(QStringList &args, const QString &name)
{
    return args.removeAll(name) > 0;
}

std::optional<int> toInt(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

QString databaseFolder(QStringList &args)
{
    if (auto f = takeOption(args, QStringLiteral("--folder")))
        return *f;
    return configuredDatabaseFolder();
}

} // namespace veldrin::cli

static void usageLine(const veldrin::cli::Entry &e, std::FILE *to)
{
    if (!e.usage.empty())
        std::fprintf(to, "  %s\n", e.usage.c_str());
}

// Every usage line of a word: its own, then its subcommands'.
static void usageLines(const veldrin::cli::Word &w, std::FILE *to)
{
    usageLine(w.own, to);
    for (const auto &[sub, s] : w.subs)
        usageLine(s, to);
}

static void usage(std::FILE *to)
{
    std::fprintf(to, "usage: veldrin-cli COMMAND …\n  --version\n");
    for (const auto &[word, e] : veldrin::cli::commands())
        usageLines(e, to);
}

static bool asksForHelp(const QStringList &args)
{
    return args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"));
}

int main(int argc, char **argv)
{
    // No display is needed: fonts and painting work on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // Qt warns on stderr without one; stderr is for our errors only.
        const QByteArray dir = QByteArray("/tmp/veldrin-runtime-") + QByteArray::number(getuid());
        mkdir(dir.constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", dir);
    }
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veldrin-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELDRIN_VERSION));
    veldrin::initResources();

    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        usage(stderr);
        return 2;
    }
    const QString word = args.takeFirst();
    if (word == QLatin1String("--version")) {
        veldrin::cli::out(QStringLiteral("veldrin-cli %1").arg(QStringLiteral(VELDRIN_VERSION)));
        return 0;
    }
    if (word == QLatin1String("--help") || word == QLatin1String("-h") || word == QLatin1String("help")) {
        usage(stdout);
        return 0;
    }
    auto &cmds = veldrin::cli::commands();
    auto it = cmds.find(word.toStdString());
    if (it == cmds.end()) {
        usage(stderr);
        return veldrin::cli::fail(QStringLiteral("unknown command: %1").arg(word));
    }
    const veldrin::cli::Word &w = it->second;
    const veldrin::cli::Entry *entry = &w.own;
    if (!args.isEmpty()) {
        const auto sub = w.subs.find(args.first().toStdString());
        if (sub != w.subs.end()) {
            entry = &sub->second;
            args.removeFirst();
        }
    }
    if (asksForHelp(args)) {
        if (entry == &w.own)
            usageLines(w, stdout);
        else
            usageLine(*entry, stdout);
        return 0;
    }
    if (!entry->handler) {
        usageLines(w, stderr);
        return veldrin::cli::fail(args.isEmpty() ? QStringLiteral("%1: a subcommand is needed").arg(word)
                                                 : QStringLiteral("unknown %1 command: %2").arg(word, args.first()));
    }
    try {
        return entry->handler(args);
    } catch (const std::exception &e) {
        return veldrin::cli::fail(QString::fromUtf8(e.what()));
    }
}
