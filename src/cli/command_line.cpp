/*
 * Keeps the table of veldrin-cli's commands and runs the one that the command line names. Each
 * Command object files its Spec when it is constructed; run() finds the Spec by word and
 * subcommand, and runSpec() checks the arguments against it before calling the handler with an
 * Args. Args turns option texts into typed values and throws UsageError for bad ones, which
 * runSpec() reports with the usage status, while other exceptions count as failures. Parsing, help
 * and listings all read the same Specs. Commands must be registered before run() is called.
 */
#include "command_line.h"

#include "core/common/paths.h"
#include "core/common/prompt.h"
#include "core/common/shown_text.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>
#include <deque>
#include <map>
#include <string>

namespace veldrin::cli {

namespace {

// What one first word of the command line stands for. own stays null when the word only groups
// subcommands, as "user" does for "user add" and "user del". The pointers refer to elements of
// specs(), and the map keeps subcommands sorted for help and messages.
struct Word {
    const Spec *own = nullptr;
    std::map<std::string, const Spec *> subs;
};

// A static inside a function is built on first use. The Command objects of other source files are
// globals whose construction order is not fixed, so a plain global map might not exist yet when
// they register.
std::map<std::string, Word> &words()
{
    static std::map<std::string, Word> w;
    return w;
}

// A deque, because emplace_back() leaves existing elements where they are. In a vector, growth
// would move the Specs and leave the pointers in words() dangling.
std::deque<Spec> &specs()
{
    static std::deque<Spec> s;
    return s;
}

bool g_yes = false; // --yes, before the word or among the command's options

const Option kFolder{"folder", "DIR", "The database folder (default: the one Config.ini names)."};
const Option kConnection{"connection", "CONN",
                         "The PostgreSQL server holding the main database, in libpq's terms (\"service=veldrin\"); "
                         "default: [資料庫] of Config.ini."};
const Option kYes{"yes", nullptr, "Answers yes to every question (needed where no terminal can ask)."};
const Option kHelp{"help", nullptr, "Shows this help."};

// Every option of a command: its own, the common ones, --yes (hidden where
// nothing is asked) and --help.
std::vector<Option> allOptions(const Spec &spec)
{
    // The order here is the order in the help: a command's own options first, then the common
    // ones. DatabaseOptions is tested first and brings --folder along, so the else keeps that
    // option from being added twice.
    std::vector<Option> all = spec.options;
    if (spec.common & DatabaseOptions) {
        all.push_back(kFolder);
        all.push_back(kConnection);
    } else if (spec.common & FolderOption) {
        all.push_back(kFolder);
    }
    // Hidden is set on a copy, so the shared constant stays visible for the commands that do ask.
    // A hidden --yes is still accepted, which lets scripts pass it to every command.
    Option yes = kYes;
    if (!(spec.common & Asks))
        yes.flags |= Hidden;
    all.push_back(yes);
    all.push_back(kHelp);
    return all;
}

// The result points into the given vector and is valid only as long as that vector lives. Names
// are compared exactly, without the leading dashes.
const Option *findOption(const std::vector<Option> &options, const QString &name)
{
    for (const Option &o : options)
        if (name == QLatin1String(o.name))
            return &o;
    return nullptr;
}

QString dashed(const char *name)
{
    return QStringLiteral("--") + QString::fromUtf8(name);
}

// "--a", "--a and --b", "--a, --b and --c"
QString listed(const QStringList &names)
{
    // No names give an empty string and one gives the name itself; the " and " needs at least two.
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

QString usageLine(const Spec &spec)
{
    QString line = QStringLiteral("Usage: veldrin-cli ") + QString::fromUtf8(spec.path);
    // The synopsis is dereferenced, so a Spec without one must hold an empty string, not null.
    // details, by contrast, may be null.
    if (*spec.synopsis)
        line += u' ' + QString::fromUtf8(spec.synopsis);
    if (spec.common & DatabaseOptions)
        line += QStringLiteral(" [--folder DIR | --connection CONN]");
    else if (spec.common & FolderOption)
        line += QStringLiteral(" [--folder DIR]");
    if (spec.common & Asks)
        line += QStringLiteral(" [--yes]");
    return line;
}

// Used both for parsing and for the help text, so that the two cannot disagree about options and
// operands.
void setUp(QCommandLineParser &parser, const Spec &spec, const std::vector<Option> &options)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // Options may follow operands, as in "user add NAME --right 1".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    QString description = QString::fromUtf8(spec.summary);
    // Summaries are written in lower case without a full stop, to suit the table of programHelp();
    // here they become a sentence.
    if (!description.isEmpty())
        description[0] = description[0].toUpper();
    if (!description.isEmpty() && !description.endsWith(u'.'))
        description += u'.';
    parser.setApplicationDescription(description);
    for (const Option &o : options) {
        QStringList names{QString::fromUtf8(o.name)};
        // Compares pointers, not text: the copy made by allOptions() still carries the pointer of
        // kHelp, so only that option gets the short form -h.
        if (o.name == kHelp.name)
            names.prepend(QStringLiteral("h"));
        // An empty value name tells QCommandLineOption that the option is a flag.
        QCommandLineOption option(names, QString::fromUtf8(o.help), o.value ? QString::fromUtf8(o.value) : QString());
        if (o.flags & Hidden)
            option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const Operand &a : spec.operands) {
        QString syntax = QString::fromUtf8(a.name);
        // Any maximum other than 1 is shown with "…" and a minimum of 0 in brackets, so FILE with
        // 0 to 1 reads "[FILE]".
        if (a.max != 1)
            syntax += QStringLiteral(" …");
        if (a.min == 0)
            syntax = u'[' + syntax + u']';
        parser.addPositionalArgument(QString::fromUtf8(a.name), QString::fromUtf8(a.help), syntax);
    }
}

// The help QCommandLineParser makes, under this program's own usage line.
QString helpOf(const Spec &spec)
{
    QCommandLineParser parser;
    setUp(parser, spec, allOptions(spec));
    QString text = parser.helpText();
    // The first line of Qt's text is its own usage line; everything up to the first line break is
    // replaced and the rest kept.
    text = usageLine(spec) + text.mid(text.indexOf(u'\n'));
    if (spec.details) {
        if (!text.endsWith(u'\n'))
            text += u'\n';
        text += u'\n' + QString::fromUtf8(spec.details) + u'\n';
    }
    return text;
}

bool asksForHelp(const QStringList &args)
{
    // Everything after "--" is an operand, so a "--help" there asks for nothing.
    for (const QString &a : args) {
        if (a == QLatin1String("--"))
            return false;
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return true;
    }
    return false;
}

// What QCommandLineParser would take differently from this program's rules,
// named the way the rest of the messages name things: an option is not
// known, a flag is given a value, a value is missing or is itself an option
// ("--folder --yes": a folder named --yes is never meant).
void checkForms(const QStringList &args, const std::vector<Option> &options)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--"))
            return;
        if (a.startsWith(QLatin1String("--"))) {
            const qsizetype eq = a.indexOf(u'=');
            // For "--right=2" the equals sign is at 7, so 5 characters from position 2 give
            // "right". Without one, the length -1 takes the rest of the word.
            const QString name = a.mid(2, eq < 0 ? -1 : eq - 2);
            const Option *o = findOption(options, name);
            if (!o)
                throw UsageError(QStringLiteral("unknown option: --%1").arg(name));
            if (!o->value && eq >= 0)
                throw UsageError(QStringLiteral("--%1 takes no value").arg(name));
            if (o->value && eq < 0) {
                // Only a following word with two dashes counts as a missing value, so "--batch -"
                // passes. A value that really begins with two dashes can be given as
                // "--name=--value".
                if (i + 1 >= args.size() || args.at(i + 1).startsWith(QLatin1String("--")))
                    throw UsageError(QStringLiteral("missing value after --%1").arg(name));
                // Steps over the value, which would otherwise be examined as a word of its own.
                ++i;
            }
        } else if (a.startsWith(u'-') && a.size() > 1 && a != QLatin1String("-h")) {
            // A lone "-" is let through, since it can stand for standard input. Something like
            // "-5" is refused as an operand unless "--" comes before it.
            throw UsageError(QStringLiteral("unknown option: %1").arg(a));
        }
    }
}

// One line, as every message: "veldrin-cli: PATH: message".
int usageFault(const QString &path, const QString &message)
{
    const QString where = path.isEmpty() ? QString() : path + QStringLiteral(": ");
    // The message may repeat words from the command line, so it goes through terminalSafe() before
    // it is printed.
    std::fprintf(stderr, "veldrin-cli: %s\n", qUtf8Printable(terminalSafe(where + message)));
    return UsageFault;
}

int runSpec(const Spec &spec, const QStringList &args)
{
    const QString path = QString::fromUtf8(spec.path);
    // Comes before every check, so help is shown even when required options are missing or others
    // are wrong.
    if (asksForHelp(args)) {
        out(helpOf(spec).chopped(1));
        return Done;
    }
    const std::vector<Option> options = allOptions(spec);
    QCommandLineParser parser;
    setUp(parser, spec, options);
    int code = Done;
    try {
        // Has to run before parse(), so that these mistakes are reported in this program's words
        // and by its rules.
        checkForms(args, options);
        // parse() takes the first entry for the program's name and skips it, so one is put in
        // front.
        if (!parser.parse(QStringList{QStringLiteral("veldrin-cli")} + args))
            throw UsageError(parser.errorText());
        if ((spec.common & DatabaseOptions) && parser.isSet(QStringLiteral("folder")) && parser.isSet(QStringLiteral("connection")))
            throw UsageError(QStringLiteral("--connection and --folder exclude each other"));
        QStringList missing;
        for (const Option &o : options) {
            const QString name = QString::fromUtf8(o.name);
            // Flags without a value may be repeated without harm; two values for one option would
            // leave open which is meant.
            if (o.value && !(o.flags & Repeatable) && parser.values(name).size() > 1)
                throw UsageError(QStringLiteral("--%1 given twice").arg(name));
            // Missing options are collected instead of thrown one by one, so a single message
            // names them all.
            if ((o.flags & Required) && !parser.isSet(name))
                missing << dashed(o.name);
        }
        if (!missing.isEmpty())
            throw UsageError(listed(missing) + (missing.size() == 1 ? QStringLiteral(" is required") : QStringLiteral(" are required")));
        const QStringList operands = parser.positionalArguments();
        int least = 0, most = 0;
        QString firstMissing;
        for (const Operand &a : spec.operands) {
            // least is the sum of the minimums so far. With two operands of minimum 1 and one word
            // given, the first passes (1 < 1 is false) and the second is reported (1 < 2).
            if (operands.size() < least + a.min && firstMissing.isEmpty())
                firstMissing = QString::fromUtf8(a.name);
            least += a.min;
            // -1 means no upper limit. Once one operand has none the total stays -1, and the check
            // for surplus words is skipped.
            most = most < 0 || a.max < 0 ? -1 : most + a.max;
        }
        if (!firstMissing.isEmpty())
            throw UsageError(QStringLiteral("missing %1").arg(firstMissing));
        if (most >= 0 && operands.size() > most)
            throw UsageError(QStringLiteral("unexpected argument: %1").arg(operands.at(most)));
        // A --yes from before the command word is kept and one among the options is added to it.
        // The prompts must know the answer before the handler runs, as it may ask at once.
        g_yes = g_yes || parser.isSet(QStringLiteral("yes"));
        ConsolePrompt::setDefaultAssumeYes(g_yes);
        Args parsed(spec, parser);
        // The getters of Args can still throw UsageError from inside a handler, which ends in the
        // usage status. As that status promises that nothing was read or written, handlers have to
        // fetch their options before they touch data.
        code = spec.handler(parsed);
    } catch (const UsageError &e) {
        return usageFault(path, QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        // Any other exception is a failure of the job, not of the command line, so it is reported
        // through fail().
        code = fail(QString::fromUtf8(e.what()));
    }
    // A question nobody could confirm leaves the job undone.
    if (code == Done && ConsolePrompt::unconfirmedQuestions() > 0)
        code = Refused;
    return code;
}

// The help of the word's own command comes first, followed by its subcommands in alphabetical
// order.
QString wordHelp(const Word &w)
{
    QStringList parts;
    if (w.own)
        parts << helpOf(*w.own);
    for (const auto &[name, spec] : w.subs)
        parts << helpOf(*spec);
    return parts.join(u'\n');
}

QString subcommandNames(const Word &w)
{
    QStringList names;
    for (const auto &[name, spec] : w.subs)
        names << QString::fromStdString(name);
    return names.join(QStringLiteral(", "));
}

} // namespace

// Files the Spec under the first word of its path: "user add" goes into the subs of "user", while
// a path without a space becomes the word's own command. A path registered twice leaves the later
// Spec in the table.
Command::Command(Spec spec)
{
    const Spec &s = specs().emplace_back(std::move(spec));
    const QString path = QString::fromUtf8(s.path);
    Word &w = words()[path.section(u' ', 0, 0).toStdString()];
    if (path.contains(u' '))
        w.subs[path.section(u' ', 1).toStdString()] = &s;
    else
        w.own = &s;
}

Args::Args(const Spec &spec, const QCommandLineParser &parser)
    : m_spec(spec), m_parser(parser), m_path(QString::fromUtf8(spec.path)), m_operands(parser.positionalArguments())
{
}

namespace {
// Tells whether the command declares the option. QCommandLineParser warns when asked about an
// undeclared one, so the getters check here first and shared helpers may ask for options that a
// command lacks.
bool known(const Spec &spec, const char *name)
{
    return findOption(allOptions(spec), QString::fromUtf8(name)) != nullptr;
}
} // namespace

bool Args::given(const char *name) const
{
    return known(m_spec, name) && m_parser.isSet(QString::fromUtf8(name));
}

bool Args::flag(const char *name) const
{
    // A --yes given before the command word is not among the parser's arguments, so g_yes has to
    // be asked as well.
    if (qstrcmp(name, "yes") == 0 && g_yes)
        return true;
    return given(name);
}

// An absent option gives nullopt, while "--name=" gives an empty string; the stricter getters
// build on this difference.
std::optional<QString> Args::value(const char *name) const
{
    if (!given(name))
        return std::nullopt;
    return m_parser.value(QString::fromUtf8(name));
}

QStringList Args::values(const char *name) const
{
    return known(m_spec, name) ? m_parser.values(QString::fromUtf8(name)) : QStringList();
}

std::optional<QString> Args::text(const char *name) const
{
    const auto v = value(name);
    // Text of blanks alone is refused too, but an accepted value is returned untrimmed.
    if (v && v->trimmed().isEmpty())
        throw UsageError(QStringLiteral("%1 must not be empty").arg(dashed(name)));
    return v;
}

// nullopt means only that the option was not given; a bad or out-of-range value throws. Callers
// may therefore use value_or() for a default without hiding a typing error.
std::optional<qint64> Args::whole(const char *name, qint64 min, qint64 max) const
{
    const auto text = value(name);
    if (!text)
        return std::nullopt;
    const auto v = toWhole(*text, min, max);
    if (!v)
        throw UsageError(
            QStringLiteral("%1 must be a whole number from %2 to %3: %4").arg(dashed(name)).arg(min).arg(max).arg(*text));
    return v;
}

// Returns text rather than a number, so leading zeros can survive.
std::optional<QString> Args::digits(const char *name, int count, const char *what) const
{
    const auto text = value(name);
    if (!text)
        return std::nullopt;
    const auto v = toDigits(*text, count);
    if (!v)
        throw UsageError(QStringLiteral("%1 must be %2 of %3 digits (0-9): %4")
                             .arg(dashed(name), QString::fromUtf8(what))
                             .arg(count)
                             .arg(*text));
    return v;
}

std::optional<QDate> Args::date(const char *name) const
{
    const auto text = value(name);
    if (!text)
        return std::nullopt;
    const auto d = toDate(*text);
    if (!d)
        throw UsageError(QStringLiteral("%1 must be YYYY-MM-DD: %2").arg(dashed(name), *text));
    return d;
}

std::optional<int> Args::mailClass(const char *name, int max) const
{
    const auto text = value(name);
    if (!text)
        return std::nullopt;
    const auto k = toWhole(*text, 0, max);
    if (!k)
        throw UsageError(QStringLiteral("%1 must be a class number (0 to %2): %3").arg(dashed(name)).arg(max).arg(*text));
    return int(*k);
}

namespace {
// Shared by folder() and folderToCreate(). An empty name is an error and does not fall back to the
// configured folder: a script's "--folder=$DIR" with DIR unset would otherwise work on the wrong
// database.
std::optional<QString> folderOption(const Args &args)
{
    const auto f = args.value("folder");
    if (f && f->trimmed().isEmpty())
        throw UsageError(QStringLiteral("--folder needs a folder name"));
    return f;
}
} // namespace

QString Args::folder() const
{
    if (const auto f = folderOption(*this)) {
        // Only a folder given on the command line is tested here; the configured one is returned
        // without a check.
        if (!QFileInfo(*f).isDir())
            throw UsageError(QStringLiteral("no such folder: %1").arg(*f));
        return *f;
    }
    return configuredDatabaseFolder();
}

QString Args::folderToCreate() const
{
    if (const auto f = folderOption(*this)) {
        // Unlike folder(), accepts a name that does not exist yet and refuses only one already
        // taken by something other than a folder.
        if (QFileInfo::exists(*f) && !QFileInfo(*f).isDir())
            throw UsageError(QStringLiteral("not a folder: %1").arg(*f));
        return *f;
    }
    return configuredDatabaseFolder();
}

// Splits at the first equals sign, so "A=b=c" gives "A" and "b=c". The name is trimmed, the value
// is kept as typed and may be empty; "=x" is refused for want of a name.
std::pair<QString, QString> nameAndValue(const QString &option, const QString &text, const QString &form)
{
    const qsizetype eq = text.indexOf(u'=');
    if (eq <= 0 || text.left(eq).trimmed().isEmpty())
        throw UsageError(QStringLiteral("%1 takes %2: %3").arg(option, form, text));
    return {text.left(eq).trimmed(), text.mid(eq + 1)};
}

namespace table {

QString programHelp()
{
    QStringList lines;
    lines << QStringLiteral("Usage: veldrin-cli COMMAND [options] [ARGUMENTS]")
          << QStringLiteral("The commands of 郵政託運單(標籤)列印系統 without windows, on the same databases as the desktop program.")
          << QStringLiteral("'veldrin-cli COMMAND --help' describes a command and its options. A command that changes")
          << QStringLiteral("postings or replaces data asks first (y/N) on the terminal; without a terminal it stops with")
          << QStringLiteral("exit status 1 unless --yes is given.")
          << QString() << QStringLiteral("Commands:");
    // The rows are collected first, because the width of the left column is known only after the
    // longest path has been seen. With a longest path of 17 characters, the summaries start 19
    // characters after the indent.
    std::vector<std::pair<QString, QString>> rows;
    qsizetype width = 0;
    for (const auto &[word, w] : words()) {
        if (w.own)
            rows.push_back({QString::fromUtf8(w.own->path), QString::fromUtf8(w.own->summary)});
        for (const auto &[sub, spec] : w.subs)
            rows.push_back({QString::fromUtf8(spec->path), QString::fromUtf8(spec->summary)});
    }
    for (const auto &r : rows)
        width = std::max(width, r.first.size());
    for (const auto &[path, summary] : rows)
        lines << QStringLiteral("  ") + path.leftJustified(width + 2) + summary;
    // Written by hand and not derived from the Specs or the status constants, so a change to
    // either has to be repeated here.
    lines << QString() << QStringLiteral("Options:")
          << QStringLiteral("  -h, --help       Shows this help; after a command, that command's help.")
          << QStringLiteral("  --version        Shows the version.")
          << QStringLiteral("  --yes            Answers yes to every question of the command (before or after it).")
          << QString() << QStringLiteral("Exit status:")
          << QStringLiteral("  0  done")
          << QStringLiteral("  1  refused, failed or partly done: a check or a question not confirmed stopped it, the")
          << QStringLiteral("     database or a file could not be read or written, or some rows were refused")
          << QStringLiteral("  2  usage error: the command line was refused; nothing was read or written")
          << QStringLiteral("  3  nothing to do: no postings to export, number or print, none marked, no rows to import;")
          << QStringLiteral("     nothing was changed");
    return lines.join(u'\n');
}

// One line per command, the path and its options separated by a tab. For "user add" the second
// part is "--right=N --folder=DIR --connection=CONN".
QString commandListing()
{
    QStringList lines;
    const auto add = [&](const Spec &spec) {
        QStringList options;
        for (const Option &o : allOptions(spec)) {
            // --help is skipped because every command has it, and hidden options because the help
            // does not show them either.
            if ((o.flags & Hidden) || o.name == kHelp.name)
                continue;
            options << (o.value ? dashed(o.name) + u'=' + QString::fromUtf8(o.value) : dashed(o.name));
        }
        lines << QString::fromUtf8(spec.path) + u'\t' + options.join(u' ');
    };
    for (const auto &[word, w] : words()) {
        if (w.own)
            add(*w.own);
        for (const auto &[sub, spec] : w.subs)
            add(*spec);
    }
    return lines.join(u'\n');
}

// args must hold at least the command word, since takeFirst() needs an entry. globalYes is a --yes
// found before that word.
int run(QStringList args, bool globalYes)
{
    g_yes = globalYes;
    ConsolePrompt::setDefaultAssumeYes(g_yes);
    QString name = args.takeFirst();
    const bool help = name == QLatin1String("help");
    if (help) { // "help WORD [SUB]" is "WORD [SUB] --help"
        if (args.isEmpty()) {
            out(programHelp());
            return Done;
        }
        name = args.takeFirst();
        // "help zip lookup" thus becomes "zip lookup --help" and takes the ordinary path below.
        args.append(QStringLiteral("--help"));
    }
    const auto it = words().find(name.toStdString());
    if (it == words().end())
        return usageFault(QString(), QStringLiteral("unknown command: %1").arg(name));
    const Word &w = it->second;
    if (!args.isEmpty()) {
        // Subcommands are tried before the word's own command, so a first argument that matches a
        // subcommand's name is never taken as an operand.
        const auto sub = w.subs.find(args.first().toStdString());
        if (sub != w.subs.end()) {
            args.removeFirst();
            return runSpec(*sub->second, args);
        }
    }
    // args.first() is valid here because asksForHelp() is true only for a list that is not empty.
    // An option right after the word shows the help of the whole group; if an operand comes first
    // and the word has its own command, runSpec() shows the help of that one alone.
    if (asksForHelp(args) && (!w.own || args.first().startsWith(u'-'))) {
        out(wordHelp(w).chopped(1));
        return Done;
    }
    if (w.own)
        return runSpec(*w.own, args);
    // The word only groups subcommands and none was named, so the message lists them, as in "user:
    // a subcommand is needed: add, del, list, passwd".
    if (args.isEmpty() || args.first().startsWith(u'-'))
        return usageFault(name, QStringLiteral("a subcommand is needed: %1").arg(subcommandNames(w)));
    return usageFault(QString(), QStringLiteral("unknown %1 command: %2 (%3)").arg(name, args.first(), subcommandNames(w)));
}

} // namespace table

} // namespace veldrin::cli
