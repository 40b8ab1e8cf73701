#pragma once
// veldrin-cli command registry. Each command file registers its top-level
// word once:
//
//   static veldrin::cli::Command cmd("zip", "zip lookup ADDRESS | …", runZip);
//
// A handler gets the arguments after its word and returns the exit status.
// Results go to stdout, one-line errors to stderr (cli::fail), 0 only on success.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace veldrin::cli {

using Handler = std::function<int(const QStringList &args)>;

struct Command {
    Command(const char *word, const char *usage, Handler handler);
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

} // namespace veldrin::cli
