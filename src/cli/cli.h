#pragma once
// veldrin-cli command registry. A command file registers its top-level word,
// or one subcommand of a word, once:
//
//   static veldrin::cli::Command cmd("zip", "zip lookup ADDRESS | …", runZip);
//   static veldrin::cli::Command sub("db", "backup", "db backup --out DIR [--folder DIR]", runBackup);
//
// A handler gets the arguments after its word (or after "word sub") and
// returns the exit status. A registered subcommand is chosen before the word's
// own handler, so subcommands of one word can live in separate files.
// "--help" or "-h" anywhere prints the usage of the most specific entry on
// stdout and exits 0 without running anything.
// "--yes" anywhere confirms every question (see assumeYes).
// Results go to stdout, one-line errors to stderr (cli::fail), 0 only on success;
// a result that could not be written to stdout is a failure.
// "--list-commands" (not in the help) prints one line per command for the
// manual page and the bash completion made at build time:
//   WORD[ SUB]<TAB>--option[=PLACEHOLDER] …   e.g. "db init\t--folder=DIR --engine=sqlite|postgresql"
// read off the usage texts: their alternatives "a … | b …" and, after two
// blanks at the end of a line, options that go with each alternative.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>

namespace veldrin {
class Database;
class Dm;
} // namespace veldrin

namespace veldrin::cli {

using Handler = std::function<int(const QStringList &args)>;

struct Command {
    Command(const char *word, const char *usage, Handler handler);
    Command(const char *word, const char *sub, const char *usage, Handler handler);
};

// Prints "veldrin-cli: message" on stderr and returns 2.
int fail(const QString &message);
// Writes a line (UTF-8) to stdout.
void out(const QString &line);
// Writes bytes as they are to stdout.
void outBytes(const QByteArray &bytes);
// Flushes stdout at the end of a command: when anything written there was
// lost (a full disk, /dev/full), says so with the system's reason and turns
// a success into exit status 2. Returns the status to exit with.
int finishOutput(int code);

// A refused command line; main prints it like cli::fail and exits 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Small argument helpers: value of "--name VALUE" (removed from args), flag "--name".
// A missing value, or one that is itself an option ("--folder --yes"), is a UsageError.
std::optional<QString> takeOption(QStringList &args, const QString &name);
bool takeFlag(QStringList &args, const QString &name);
// Every value of an option that may be repeated ("--field A=1 --field B=2"), in order.
QStringList takeRepeated(QStringList &args, const QString &name);
// A value that must not be empty or blank ("--code ''" is refused).
std::optional<QString> takeText(QStringList &args, const QString &name);

// A whole number typed on the command line: an optional sign and ASCII
// digits (blanks around them allowed), nothing else, within [min, max];
// trailing junk and overflow give nullopt.
std::optional<qint64> toWhole(const QString &text, qint64 min = std::numeric_limits<qint64>::min(),
                              qint64 max = std::numeric_limits<qint64>::max());
std::optional<int> toInt(const QString &text);
// "--name N" as a whole number in [min, max]; nullopt when absent; a bad
// value is a UsageError naming the option and the range.
std::optional<qint64> takeWhole(QStringList &args, const QString &name, qint64 min, qint64 max);

// Exactly `count` ASCII digits (blanks around them allowed), kept as text
// so that leading zeros stay: a kind code (2), an office number (6). Full-width
// digits, signs, letters and any other length give nullopt.
std::optional<QString> toDigits(const QString &text, int count);
// "--name DIGITS" as toDigits; nullopt when absent; anything else is a
// UsageError naming the option and what it takes (what: "a kind code").
std::optional<QString> takeDigits(QStringList &args, const QString &name, int count, const QString &what);

// A date typed on the command line: YYYY-MM-DD in ASCII digits naming a
// real day, nothing before or after (no time, no other separators);
// nullopt otherwise.
std::optional<QDate> toDate(const QString &text);

// Refuses whatever argument is left over (an unknown option, a second
// operand): UsageError "unexpected argument: …".
void expectNoMore(const QStringList &args);

// The database folder of a command: --folder DIR, which must name an
// existing folder, or the configured one (MainConfig's 路徑/Veldrin.accdb路徑,
// honouring APPDATA). Removes --folder. "--folder ''" is a UsageError.
QString databaseFolder(QStringList &args);
// The same for the one command that creates the folder (db init): DIR need not exist yet.
QString databaseFolderToCreate(QStringList &args);

// A password from standard input: one line of UTF-8 (other bytes are a
// UserError); on a terminal the typing is hidden and it is asked twice.
// nullopt when standard input is at its end.
std::optional<QString> readPassword();

// True when "--yes" was given: every question is answered with OK/Yes.
// main removes it from the arguments, and ConsolePrompt answers accordingly.
bool assumeYes();

// Where a command's main database is: --connection CONN (a PostgreSQL server
// in libpq's terms), --folder DIR (the SQLite file there), or else what
// MainConfig's [資料庫] chooses. Removes both options; both at once is an error.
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
MainDatabase mainDatabase(QStringList &args, bool toCreate = false);

} // namespace veldrin::cli
