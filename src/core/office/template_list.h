#pragma once
// The envelope templates (信封套表): .docx files in the database folder's
// DOC folder, listed with their labels per page (報表格式).
#include "envelope_merge.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace veldrin {
class Database;
class Dm;
class Prompt;
} // namespace veldrin

namespace veldrin::office {

// The DOC folder of a database folder.
QString templateFolder(const QString &databaseFolder);
// A template name is a plain file name: not empty, no path separator, no "..".
bool templateNameAllowed(const QString &name);
inline const QString kTemplateNameRefused = QStringLiteral("套表名稱不可含路徑：");
// The template's path; empty when the name is not allowed.
QString templatePath(const QString &databaseFolder, const QString &name);

// "重新整理": appends a row for every .docx (and older .doc) of the DOC
// folder that no row names, with 報表格式 1 (the shipped templates their
// own), and saves. Rows already there are kept. Returns the names added.
QStringList refreshTemplateList(Dm &dm);

// "載入": copies `source` into the DOC folder under its own name (an
// existing file is never overwritten), makes the copy read-only and writes
// the name into the current row. False, with the message shown, on failure.
bool loadTemplate(Dm &dm, Prompt &prompt, const QString &source);

// A new row of the list (the navigator's insert), left for editing:
// 報表格式 1, 排列順序 after the others, not flagged.
void appendTemplateRow(Dm &dm);

// "修改套表": makes the current row's template writable, opens it with
// `open` (the desktop's program for it) and flags the row 是否已更新, so
// "儲存套表" protects the file again. False, with the message shown, when
// the list is read-only or empty, the name is refused or the file missing.
bool editTemplate(Dm &dm, Prompt &prompt, const std::function<bool(const QString &path)> &open);

// "儲存套表": saves the list, makes every flagged row's template read-only
// again, clears the flags and saves once more. False when a save failed.
bool saveTemplates(Dm &dm, Prompt &prompt);

// OK of the print-mode dialog for a Word-merge class: a pending edit of the
// list is posted, the current row's template becomes the merge's choice and
// 列印方式 becomes 10 (the Word merge). nullopt, with the message shown,
// when no usable template is chosen.
std::optional<MergeChoice> chooseMergeTemplate(Dm &dm, Prompt &prompt);

// Labels per page of a listed template (報表格式); nullopt when not listed.
std::optional<int> listedLabelsPerPage(const Database &db, const QString &name);

} // namespace veldrin::office
