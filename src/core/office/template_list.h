#pragma once
// The envelope templates (信封套表): .docx files in the database folder's
// DOC folder, listed with their labels per page (報表格式).
#include <QString>
#include <QStringList>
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

// Labels per page of a listed template (報表格式); nullopt when not listed.
std::optional<int> listedLabelsPerPage(const Database &db, const QString &name);

} // namespace veldrin::office
