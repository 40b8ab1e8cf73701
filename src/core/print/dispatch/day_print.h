#pragma once
// Printing one day's marked postings of a class and sender (or one posting)
// straight from a database folder to an output, without the data module:
// the path of veldrin-cli print. It runs the print command of the desktop
// program with the mode given instead of the print-mode dialog.
#include "print_dispatch.h"

#include <QDate>
#include <QString>
#include <optional>

namespace veldrin {
class Database;
class IniFile;
class Prompt;
} // namespace veldrin

namespace veldrin::print {

class PrintOutput;

struct DayPrintRequest {
    QDate date;
    int mailClass = 0;
    int mode = 0;
    QString sender;                // empty: the sender in use
    std::optional<int> startCell;  // 1-based
    std::optional<int> rec;        // one posting instead of every marked one
    bool crossStraitNewForm = true; // 兩岸速遞: the edition with the insurance block
};

struct DayPrintResult {
    PrintOutcome outcome;
    int reportClass = 0;
    QString error; // a request that cannot run (nothing was asked or printed)
    bool badRequest = false; // the error is in the request itself (mode, start cell), not in the data
};

// Checks the request against the database (sender, posting, mode for the
// class, start cell), then prints. Messages and questions go to `prompt`.
DayPrintResult printDayPostings(const Database &db, Prompt &prompt, PrintOutput &output, const DayPrintRequest &request,
                                const IniFile *mainConfig = nullptr);

} // namespace veldrin::print
