#include "cli.h"

#include "core/common/resources.h"
#include "core/shell/paths.h"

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
std::map<std::string, Entry> &commands()
{
    static std::map<std::string, Entry> c;
    return c;
}
} // namespace

Command::Command(const char *word, const char *usage, Handler handler)
{
    commands()[word] = {usage, std::move(handler)};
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

static void usage()
{
    std::fprintf(stderr, "usage: veldrin-cli COMMAND …\n  --version\n");
    for (const auto &[word, e] : veldrin::cli::commands())
        std::fprintf(stderr, "  %s\n", e.usage.c_str());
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
        usage();
        return 2;
    }
    const QString word = args.takeFirst();
    if (word == QLatin1String("--version")) {
        veldrin::cli::out(QStringLiteral("veldrin-cli %1").arg(QStringLiteral(VELDRIN_VERSION)));
        return 0;
    }
    if (word == QLatin1String("--help") || word == QLatin1String("help")) {
        usage();
        return 0;
    }
    auto &cmds = veldrin::cli::commands();
    auto it = cmds.find(word.toStdString());
    if (it == cmds.end()) {
        usage();
        return veldrin::cli::fail(QStringLiteral("unknown command: %1").arg(word));
    }
    try {
        return it->second.handler(args);
    } catch (const std::exception &e) {
        return veldrin::cli::fail(QString::fromUtf8(e.what()));
    }
}
