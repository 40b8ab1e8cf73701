#include "cli.h"

#include "core/common/resources.h"
#include "core/common/paths.h"
#include "core/common/prompt.h"
#include "core/common/shown_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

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
    std::fprintf(stderr, "veldrin-cli: %s\n", qUtf8Printable(terminalSafe(message)));
    return 2;
}

namespace {
int g_outputErrno = 0; // the first failed write to stdout
}

void outBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) && !g_outputErrno)
        g_outputErrno = errno;
}

void out(const QString &line)
{
    // Stored text may still hold escape sequences from before they were refused.
    outBytes(terminalSafe(line).toUtf8() + '\n');
}

int finishOutput(int code)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout) && !g_outputErrno)
        return code;
    const int err = !flushed && errno ? errno : g_outputErrno;
    fail(QStringLiteral("cannot write standard output: %1")
             .arg(err ? QString::fromLocal8Bit(std::strerror(err)) : QStringLiteral("write error")));
    return code != 0 ? code : 2;
}

namespace {
bool g_assumeYes = false;
}

std::optional<QString> takeOption(QStringList &args, const QString &name)
{
    const int i = args.indexOf(name);
    if (i < 0)
        return std::nullopt;
    if (i + 1 >= args.size() || args.at(i + 1).startsWith(QLatin1String("--")))
        throw UsageError(QStringLiteral("missing value after %1").arg(name));
    const QString v = args.at(i + 1);
    args.remove(i, 2);
    if (args.contains(name))
        throw UsageError(QStringLiteral("%1 given twice").arg(name));
    return v;
}

QStringList takeRepeated(QStringList &args, const QString &name)
{
    QStringList values;
    for (qsizetype i = args.indexOf(name); i >= 0; i = args.indexOf(name, i)) {
        if (i + 1 >= args.size() || args.at(i + 1).startsWith(QLatin1String("--")))
            throw UsageError(QStringLiteral("missing value after %1").arg(name));
        values << args.at(i + 1);
        args.remove(i, 2);
    }
    return values;
}

bool takeFlag(QStringList &args, const QString &name)
{
    // main has already taken "--yes" off the arguments for every command.
    const bool yes = name == QLatin1String("--yes") && g_assumeYes;
    return args.removeAll(name) > 0 || yes;
}

std::optional<QString> takeText(QStringList &args, const QString &name)
{
    const auto v = takeOption(args, name);
    if (v && v->trimmed().isEmpty())
        throw UsageError(QStringLiteral("%1 must not be empty").arg(name));
    return v;
}

std::optional<qint64> toWhole(const QString &text, qint64 min, qint64 max)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t.at(i) == u'-' || t.at(i) == u'+'))
        ++i;
    if (i == t.size())
        return std::nullopt;
    for (qsizetype k = i; k < t.size(); ++k)
        if (t.at(k) < u'0' || t.at(k) > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok); // false on overflow
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

std::optional<int> toInt(const QString &text)
{
    const auto v = toWhole(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return v ? std::optional<int>(int(*v)) : std::nullopt;
}

std::optional<qint64> takeWhole(QStringList &args, const QString &name, qint64 min, qint64 max)
{
    const auto text = takeOption(args, name);
    if (!text)
        return std::nullopt;
    const auto v = toWhole(*text, min, max);
    if (!v)
        throw UsageError(QStringLiteral("%1 must be a whole number from %2 to %3: %4").arg(name).arg(min).arg(max).arg(*text));
    return v;
}

std::optional<QString> toDigits(const QString &text, int count)
{
    const QString t = text.trimmed();
    if (t.size() != count)
        return std::nullopt;
    for (const QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return t;
}

std::optional<QString> takeDigits(QStringList &args, const QString &name, int count, const QString &what)
{
    const auto text = takeOption(args, name);
    if (!text)
        return std::nullopt;
    const auto v = toDigits(*text, count);
    if (!v)
        throw UsageError(QStringLiteral("%1 must be %2 of %3 digits (0-9): %4").arg(name, what).arg(count).arg(*text));
    return v;
}

std::optional<QDate> toDate(const QString &text)
{
    // QDate's own ISO reading also takes "2024/03/05" and "2024-03-05T99:99".
    if (text.size() != 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return std::nullopt;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return std::nullopt;
    const QDate d(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

void expectNoMore(const QStringList &args)
{
    if (!args.isEmpty())
        throw UsageError(QStringLiteral("unexpected argument: %1").arg(args.first()));
}

namespace {
std::optional<QString> folderOption(QStringList &args)
{
    const auto f = takeOption(args, QStringLiteral("--folder"));
    if (f && f->trimmed().isEmpty())
        throw UsageError(QStringLiteral("--folder needs a folder name"));
    return f;
}
} // namespace

QString databaseFolder(QStringList &args)
{
    if (const auto f = folderOption(args)) {
        if (!QFileInfo(*f).isDir())
            throw UsageError(QStringLiteral("no such folder: %1").arg(*f));
        return *f;
    }
    return configuredDatabaseFolder();
}

QString databaseFolderToCreate(QStringList &args)
{
    if (const auto f = folderOption(args)) {
        if (QFileInfo::exists(*f) && !QFileInfo(*f).isDir())
            throw UsageError(QStringLiteral("not a folder: %1").arg(*f));
        return *f;
    }
    return configuredDatabaseFolder();
}

bool assumeYes()
{
    return g_assumeYes;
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

// "--list-commands": every command with its options, read off the usage
// texts, for the generated manual page and shell completion (see cli.h).
namespace listing {

struct Path {
    std::string path;
    std::vector<std::string> options; // "--name" or "--name=PLACEHOLDER"
};

// Splits at " | " outside brackets and parentheses.
std::vector<std::string> alternatives(const std::string &synopsis)
{
    std::vector<std::string> parts;
    int depth = 0;
    std::string part;
    for (size_t i = 0; i < synopsis.size(); ++i) {
        const char c = synopsis[i];
        depth += (c == '[' || c == '(') - (c == ']' || c == ')');
        if (depth == 0 && synopsis.compare(i, 3, " | ") == 0) {
            parts.push_back(part);
            part.clear();
            i += 2;
            continue;
        }
        part += c;
    }
    parts.push_back(part);
    return parts;
}

std::vector<std::string> tokens(const std::string &text)
{
    std::vector<std::string> out;
    std::string t;
    for (char c : text + ' ') {
        if (c == ' ') {
            if (!t.empty())
                out.push_back(t);
            t.clear();
        } else {
            t += c;
        }
    }
    return out;
}

std::string trimmed(std::string t, const char *chars)
{
    const size_t b = t.find_first_not_of(chars);
    if (b == std::string::npos)
        return {};
    return t.substr(b, t.find_last_not_of(chars) - b + 1);
}

bool matches(const std::string &text, const char *pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern)).match(QString::fromStdString(text)).hasMatch();
}

// "--name", with the placeholder or choices that follow it: "--out DIR" gives
// "--out=DIR", "--engine sqlite|postgresql" "--engine=sqlite|postgresql".
std::vector<std::string> optionsIn(const std::string &text)
{
    std::vector<std::string> found;
    const auto t = tokens(text);
    for (size_t i = 0; i < t.size(); ++i) {
        const std::string name = trimmed(t[i], "[]():,;");
        if (!matches(name, "^--[a-z][a-z0-9-]*$"))
            continue;
        std::string option = name;
        if (t[i].back() != ']' && t[i].back() != ')' && i + 1 < t.size()) {
            const std::string value = trimmed(t[i + 1], "[]():,;");
            if (t[i + 1].front() != '[' && t[i + 1].front() != '('
                && matches(value, "^([A-Z][A-Za-z0-9_.=|-]*|[a-z0-9]+(\\|[a-z0-9]+)+)$"))
                option += '=' + value;
        }
        if (std::find(found.begin(), found.end(), option) == found.end())
            found.push_back(option);
    }
    return found;
}

void add(std::vector<Path> &paths, const std::string &path, const std::vector<std::string> &options)
{
    auto it = std::find_if(paths.begin(), paths.end(), [&](const Path &p) { return p.path == path; });
    if (it == paths.end()) {
        paths.push_back({path, {}});
        it = paths.end() - 1;
    }
    for (const std::string &o : options)
        if (std::find(it->options.begin(), it->options.end(), o) == it->options.end())
            it->options.push_back(o);
}

// One usage text: its synopsis lines (the first, and further ones that
// start with the word) hold alternatives "a … | b …"; what follows two
// blanks at the end of a line goes with each alternative of it. sub is the
// registered subcommand, or empty for the word's own handler, whose
// alternatives name theirs ("db init|check …", "number draw …").
void addEntry(std::vector<Path> &paths, const std::string &word, const std::string &sub, const std::string &usage)
{
    size_t start = 0;
    for (int line = 0; start <= usage.size(); ++line) {
        size_t end = usage.find('\n', start);
        if (end == std::string::npos)
            end = usage.size();
        std::string text = usage.substr(start, end - start);
        start = end + 1;
        if (line > 0) {
            if (text.rfind("  " + word + ' ', 0) != 0 && text.rfind(word + ' ', 0) != 0)
                continue;
        }
        text = trimmed(text, " ");
        std::vector<std::string> common;
        int depth = 0;
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            depth += (text[i] == '[' || text[i] == '(') - (text[i] == ']' || text[i] == ')');
            if (depth == 0 && text.compare(i, 2, "  ") == 0) {
                common = optionsIn(text.substr(i));
                text.resize(i);
                break;
            }
        }
        for (const std::string &alt : alternatives(text)) {
            auto t = tokens(alt);
            if (!t.empty() && t.front() == word)
                t.erase(t.begin());
            std::vector<std::string> options = optionsIn(alt);
            options.insert(options.end(), common.begin(), common.end());
            if (!sub.empty()) {
                add(paths, word + ' ' + sub, options);
            } else if (!t.empty() && matches(t.front(), "^[a-z][a-z0-9-]*(\\|[a-z][a-z0-9-]*)*$")) {
                for (const QString &s : QString::fromStdString(t.front()).split(u'|'))
                    add(paths, word + ' ' + s.toStdString(), options);
            } else {
                add(paths, word, options);
            }
        }
    }
}

void print()
{
    std::vector<Path> paths;
    for (const auto &[word, w] : veldrin::cli::commands()) {
        if (!w.own.usage.empty())
            addEntry(paths, word, {}, w.own.usage);
        for (const auto &[sub, s] : w.subs)
            addEntry(paths, word, sub, s.usage);
    }
    for (const Path &p : paths) {
        std::string line = p.path + '\t';
        for (size_t i = 0; i < p.options.size(); ++i)
            line += (i ? " " : "") + p.options[i];
        std::puts(line.c_str());
    }
}

} // namespace listing

static bool asksForHelp(const QStringList &args)
{
    return args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"));
}

int main(int argc, char **argv)
{
    // No display is needed: fonts and painting work on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt warns on stderr without a runtime folder; stderr is for our errors
    // only. A fresh private one (mkdtemp makes it 0700 under a name nobody
    // can guess or plant beforehand), removed again at the end.
    struct RuntimeDir {
        QByteArray path;
        ~RuntimeDir()
        {
            if (!path.isEmpty())
                QDir(QString::fromLocal8Bit(path)).removeRecursively();
        }
    } runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QByteArray base = qgetenv("TMPDIR");
        if (base.isEmpty() || !QFileInfo(QString::fromLocal8Bit(base)).isDir())
            base = "/tmp";
        QByteArray pattern = base + "/veldrin-runtime-XXXXXX";
        if (mkdtemp(pattern.data())) {
            runtimeDir.path = pattern;
            qputenv("XDG_RUNTIME_DIR", pattern);
        }
    }
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veldrin-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELDRIN_VERSION));
    veldrin::initResources();

    QStringList args = QCoreApplication::arguments().mid(1);
    veldrin::cli::g_assumeYes = args.removeAll(QStringLiteral("--yes")) > 0;
    veldrin::ConsolePrompt::setDefaultAssumeYes(veldrin::cli::g_assumeYes);
    if (args.isEmpty()) {
        usage(stderr);
        return 2;
    }
    const QString word = args.takeFirst();
    if (word == QLatin1String("--list-commands")) {
        listing::print();
        return 0;
    }
    if (word == QLatin1String("--version")) {
        veldrin::cli::out(QStringLiteral("veldrin-cli %1").arg(QStringLiteral(VELDRIN_VERSION)));
        return veldrin::cli::finishOutput(0);
    }
    if (word == QLatin1String("--help") || word == QLatin1String("-h") || word == QLatin1String("help")) {
        usage(stdout);
        return veldrin::cli::finishOutput(0);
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
        return veldrin::cli::finishOutput(0);
    }
    if (!entry->handler) {
        usageLines(w, stderr);
        return veldrin::cli::fail(args.isEmpty() ? QStringLiteral("%1: a subcommand is needed").arg(word)
                                                 : QStringLiteral("unknown %1 command: %2").arg(word, args.first()));
    }
    int code = 0;
    try {
        code = entry->handler(args);
    } catch (const std::exception &e) {
        code = veldrin::cli::fail(QString::fromUtf8(e.what()));
    }
    return veldrin::cli::finishOutput(code);
}
