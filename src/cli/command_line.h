#pragma once
// The table of veldrin-cli's commands, read by main: finding the command of
// a command line, running it, and the texts made from the table (help,
// --list-commands).
#include "cli.h"

#include <QString>
#include <QStringList>

namespace veldrin::cli::table {

// The help of the whole program.
QString programHelp();
// One line per command with its options (see cli.h).
QString commandListing();

// Runs the command named by args (WORD [SUB] …): its help, a usage error or
// the handler's exit code. globalYes: --yes came before the word.
int run(QStringList args, bool globalYes);

} // namespace veldrin::cli::table
