#pragma once
// The options of the postage summary ("郵費單"): the period (a day, a month
// of the ROC calendar, or two dates) and the grouping, kept in UserConfig,
// and loading the postings of the period. The statement itself is written
// by the office files.
#include <QDate>
#include <QStringList>
#include <functional>

namespace veldrin {
class Dm;
class IniFile;
class Prompt;
} // namespace veldrin

namespace veldrin::print {

struct PostageSummaryOptions {
    int periodKind = 0;   // 0 日報, 1 月報, 2 自訂 (郵資彙計/reportClass)
    int grouping = 0;     // 0 by sender's postage, 1 by sender, 2 everything (郵資彙計/selectClass)
    QDate day;            // 日報
    int rocYear = 0;      // 月報: ROC year
    int month = 1;        // 月報
    QDate from, to;       // 自訂
};

QStringList periodKindNames();  // "日報", "月報", "自訂"
QStringList groupingNames();    // the three groupings as the dialog shows them

// Stored choices, the dates preset to `today`.
PostageSummaryOptions loadSummaryOptions(const IniFile &userConfig, const QDate &today);
void storeSummaryOptions(IniFile &userConfig, const PostageSummaryOptions &options);

struct Period {
    QDate first, last;
    bool valid() const { return first.isValid() && last.isValid() && first <= last; }
};
Period summaryPeriod(const PostageSummaryOptions &options);

// OK of the dialog: loads the postings of the period (of the workspace's
// class for the first two groupings, of every class for the third), sums
// them into the postage statement, asks where to save it, writes the .xlsx,
// says what was written where (and whether `openDocument`, the desktop's
// program for it, could not open it); then lists the working day again. Returns the number of postings of the period (0
// when there was nothing to print: "沒有資料可列印!"); -1 when the period is
// wrong, a question was cancelled or the workbook could not be written.
int runPostageSummary(Dm &dm, Prompt &prompt, const PostageSummaryOptions &options,
                      const std::function<bool(const QString &path)> &openDocument = {});

} // namespace veldrin::print
