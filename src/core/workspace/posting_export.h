#pragma once
// 匯出: the listed postings as an .xlsx workbook, one row per posting in the
// list's order under a title row. Phone numbers, postal codes, piece numbers,
// remarks and mail numbers are text cells (leading zeros stay, "1/3" stays a
// piece number); the date is a date cell, amounts and weights are numbers.
// Printed, the sheet is landscape A4 one page wide, the titles on every page.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace veldrin {
class Dataset;
class Dm;
class Prompt;
} // namespace veldrin

namespace veldrin::workspace {

QStringList postingExportTitles();

// Writes the visible rows of `postings` to path (atomically). False with
// the reason in *error when the file could not be written. `step` is told
// each row written and may stop the export by returning false (nothing is
// written then).
bool writePostingWorkbook(const Dataset &postings, const QString &path, QString *error,
                          const std::function<bool(int row)> &step = {});

// The file name proposed for the export of a day and class.
QString postingExportName(const QString &className, const QDate &day);

// 匯出 of the listed postings: asks where to save, writes the workbook with
// progress and returns the path written; nullopt when there was nothing to
// export, the clerk cancelled or the file could not be written (said so).
std::optional<QString> exportPostings(Dm &dm, Prompt &prompt);

} // namespace veldrin::workspace
