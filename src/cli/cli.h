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
// Results go to stdout, one-line errors to stderr (cli::fail), 0 only on success.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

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

// Small argument helpers: value of "--name VALUE" (removed from args), flag "--name".
std::optional<QString> takeOption(QStringList &args, const QString &name);
bool takeFlag(QStringList &args, const QString &name);
// A whole number typed on the command line (blanks around it allowed).
std::optional<int> toInt(const QString &text);

// The database folder of a command: --folder DIR, or the configured one
// (MainConfig's 路徑/Veldrin.accdb路徑, honouring APPDATA). Removes --folder.
QString databaseFolder(QStringList &args);

// Where a command's main database is: --connection CONN (a PostgreSQL server
// in libpq's terms), --folder DIR (the SQLite file there), or else what
// MainConfig's [資料庫] chooses. Removes both options; both at once is an error.
struct MainDatabase {
    bool server = false;
    QString connection; // server
    QString folder;     // SQLite; for a server the local folder of Zip33.db
};
MainDatabase mainDatabase(QStringList &args);

} // namespace veldrin::cli
