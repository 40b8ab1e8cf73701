#pragma once
// veldrin-cli's commands and their command lines. A command file registers
// each command (a word, or a word and a subcommand) once, with its options:
//
//   static const cli::Command l021{{
//       .path = "export l021",
//       .synopsis = "--date YYYY-MM-DD --class K --out DIR",
//       .summary = "the day's L021 files for the post office",
//       .options = {{"date", "YYYY-MM-DD", "The posting day.", cli::Required}, …},
//       .common = cli::DatabaseOptions,
//       .handler = runL021,
//   }};
//
// The command line is read by QCommandLineParser in the GNU forms
// (--opt=value, --opt value, -- ending the options), strictly: an unknown
// option, a flag given a value, an option given twice (unless Repeatable), a
// missing required option and a missing or surplus operand are usage errors
// before the handler runs. "--help" or "-h" prints the command's help,
// generated from the same table, on stdout and exits 0. "--yes" is taken
// anywhere, by every command; it shows in the help of the commands that ask.
// "--list-commands" (not in the help) prints one line per command for the
// manual page and the bash completion made at build time:
//   WORD[ SUB]<TAB>--option[=PLACEHOLDER] …   e.g. "db init\t--engine=sqlite|postgresql --folder=DIR --connection=CONN"
//
// Every command exits with one of the codes of ExitCode. Results go to
// stdout; messages, one line each, to stderr: usage errors (exit 2) and
// help in English, like other command-line tools; everything the command
// says about the work itself in Chinese, as the desktop program says it.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

class QCommandLineParser;

namespace veldrin {
class Database;
class Dm;
} // namespace veldrin

namespace veldrin::cli {

// The exit codes of every command (shown by veldrin-cli --help, listed in the README).
enum ExitCode {
    Done = 0,        // the command did its job
    Refused = 1,     // refused, failed, or partly done (a question not confirmed, some rows refused)
    UsageFault = 2,  // the command line was refused; nothing was read or written
    NothingToDo = 3, // nothing to work on (no postings to export, number or print; none marked); nothing changed
};

enum OptionFlag {
    Required = 1,   // the command needs it (a usage error without it)
    Repeatable = 2, // may be given more than once ("--field A=1 --field B=2")
    Hidden = 4,     // accepted, not shown in the help
};

struct Option {
    const char *name;            // without the dashes: "date"
    const char *value = nullptr; // the value's placeholder ("YYYY-MM-DD"); nullptr: a flag
    const char *help = "";
    int flags = 0;
};

struct Operand {
    const char *name; // "FILE"
    const char *help = "";
    int min = 1;  // how many the command takes
    int max = 1;  // -1: any number
};

// What a command shares with others, added to its options by the table.
enum CommonOptions {
    DatabaseOptions = 1, // --folder DIR | --connection CONN: the main database
    FolderOption = 2,    // --folder DIR alone: the database folder
    Asks = 4,            // --yes shown: the command asks before it changes something
};

class Args;
using Handler = std::function<int(Args &)>;

struct Spec {
    const char *path;            // "db init", "import"
    const char *synopsis = "";   // the usage after the path, without the common options
    const char *summary = "";    // one line for the list of commands
    std::vector<Option> options = {};
    std::vector<Operand> operands = {};
    int common = 0;
    const char *details = nullptr; // paragraphs printed after the options
    Handler handler;
};

struct Command {
    explicit Command(Spec spec);
};

// A refused command line: main prints "veldrin-cli: PATH: message" and exits 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The parsed command line of one command.
class Args {
public:
    Args(const Spec &spec, const QCommandLineParser &parser);

    const QString &path() const { return m_path; }
    bool given(const char *name) const;
    // A flag; "yes" is also true for a --yes given before the command word.
    bool flag(const char *name) const;
    std::optional<QString> value(const char *name) const;
    // Every value of a Repeatable option, in order.
    QStringList values(const char *name) const;
    // A value that must not be empty or blank ("--code ''" is refused).
    std::optional<QString> text(const char *name) const;
    // "--name N" as a whole number in [min, max]; nullopt when absent; a bad
    // value is a UsageError naming the option and the range.
    std::optional<qint64> whole(const char *name, qint64 min, qint64 max) const;
    // "--name DIGITS": exactly `count` ASCII digits, kept as text (what: "a kind code").
    std::optional<QString> digits(const char *name, int count, const char *what) const;
    // "--name YYYY-MM-DD" naming a real day.
    std::optional<QDate> date(const char *name) const;
    // A class number in [0, max] ("--class must be a class number: X").
    std::optional<int> mailClass(const char *name, int max) const;
    const QStringList &operands() const { return m_operands; }
    QString operand(int i) const { return m_operands.value(i); }

    bool yes() const { return flag("yes"); }
    // The database folder (--folder DIR, an existing folder, or the configured one).
    QString folder() const;
    // The same for the one command that creates the folder (db init): DIR need not exist yet.
    QString folderToCreate() const;

private:
    const Spec &m_spec;
    const QCommandLineParser &m_parser;
    QString m_path;
    QStringList m_operands;
};

// Prints "veldrin-cli: message" on stderr and returns Refused.
int fail(const QString &message);
// The same, returning NothingToDo.
int nothingToDo(const QString &message);
// A line on stderr: "veldrin-cli: 注意：note".
void note(const QString &text);
// After a print job: a note for each font of the forms drawn with another (not installed).
void noteSubstitutedFaces();
// Writes a line (UTF-8) to stdout.
void out(const QString &line);
// Writes bytes as they are to stdout.
void outBytes(const QByteArray &bytes);
// Flushes stdout at the end of a command: when anything written there was
// lost (a full disk, /dev/full), says so with the system's reason and turns
// a success into Refused. Returns the status to exit with.
int finishOutput(int code);

// A whole number typed on the command line: an optional sign and ASCII
// digits (blanks around them allowed), nothing else, within [min, max];
// trailing junk and overflow give nullopt.
std::optional<qint64> toWhole(const QString &text, qint64 min = std::numeric_limits<qint64>::min(),
                              qint64 max = std::numeric_limits<qint64>::max());
std::optional<int> toInt(const QString &text);
// Exactly `count` ASCII digits (blanks around them allowed), kept as text
// so that leading zeros stay: a kind code (2), an office number (6). Full-width
// digits, signs, letters and any other length give nullopt.
std::optional<QString> toDigits(const QString &text, int count);
// A date typed on the command line: YYYY-MM-DD in ASCII digits naming a
// real day, nothing before or after (no time, no other separators);
// nullopt otherwise.
std::optional<QDate> toDate(const QString &text);

// "NAME=VALUE" of an option such as --field; a UsageError without "=" or a
// name, naming the form the option takes.
std::pair<QString, QString> nameAndValue(const QString &option, const QString &text,
                                         const QString &form = QStringLiteral("NAME=VALUE"));

// A password from standard input: one line of UTF-8 (other bytes are
// refused); on a terminal the typing is hidden and it is asked twice.
// nullopt when standard input is at its end.
std::optional<QString> readPassword();

// Where a command's main database is: --connection CONN (a PostgreSQL server
// in libpq's terms), --folder DIR (the SQLite file there), or else what
// MainConfig's [資料庫] chooses. Both at once is a usage error.
struct MainDatabase {
    bool server = false;
    QString connection; // server
    QString folder;     // SQLite; for a server the local folder of Zip33.db

    // The main database itself, for a command that works on it directly:
    // the folder's Veldrin.db or the server (read-only opens the file
    // read-only and the server session read-only). A command never creates
    // a database: a missing file or schema is a DbError naming db init.
    Database open(bool readOnly, int busyTimeoutMs = 5000) const;
    // The data module on it (Dm::SetUpDatabaseIn or SetUpDatabaseOn; the
    // local files stay in folder), after the same check.
    void setUp(Dm &dm) const;
    // Throws that DbError when there is no database to work on.
    void requireExisting() const;
    // Whether there may be one, without connecting: a server, or a folder
    // holding Veldrin.db.
    bool present() const;
    // The folder made absolute.
    QString absoluteFolder() const;
};
// toCreate: --folder may name a folder not made yet (db init).
MainDatabase mainDatabase(const Args &args, bool toCreate = false);

} // namespace veldrin::cli
