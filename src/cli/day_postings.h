#pragma once
// One day's postings of a class and sender, listed as the workspace lists
// them, for the commands that work on them (number assign|clear, posting,
// export xlsx).
#include "cli.h"

#include "core/data/data_module.h"

#include <QDate>
#include <QString>
#include <optional>

namespace veldrin {
class Prompt;
}

namespace veldrin::cli {

struct Day {
    MainDatabase where;
    QDate date;
    int mailClass = 0;
    std::optional<QString> sender;
};

// The options every such command shares: --date and --class (required)
// and --sender.
std::vector<Option> dayOptions();
// Those options and the database read off the command line.
Day dayOf(const Args &args);

// The data module on the command's database with that day's postings listed.
class DayPostings {
public:
    explicit DayPostings(Prompt &prompt) : dm(prompt) {}
    Dm dm;

    // An error text when the sender or class is unknown, else empty.
    QString open(const Day &day);
};

} // namespace veldrin::cli
