#pragma once
// Import formats (table 資料匯入格式): for each posting field an import can
// take over, the column of the order file that holds it (from 0; negative =
// not imported). Formats are chosen by name, edited in the format editor,
// and shared between offices as a small text file.
#include <QString>
#include <QPair>
#include <QStringList>
#include <QVector>
#include <array>
#include <optional>

namespace veldrin {
class Database;
class Dataset;
class Dm;
class Prompt;
} // namespace veldrin

namespace veldrin::import {

// The column-number fields in table order (the fifth field of a format row
// on). The names are also the names of the import-row fields they feed.
inline constexpr int kFormatFieldCount = 28;
const std::array<QString, kFormatFieldCount> &formatFields();
int formatFieldIndex(const QString &name); // -1 when not a column-number field

// A raw row has 51 columns (A00 … A50); a format column above that has
// nowhere to read from.
inline constexpr int kMaxColumn = 50;

// Merge keys a format may name: an import-row field whose equal values are
// merged into one row.
bool isUsableMergeKey(const QString &key);

struct ImportFormat {
    QString rec;
    QString name;
    QString mergeKey;                 // 併檔欄位
    std::optional<int> headingLines;  // 首行行數 (stored only)
    std::array<int, kFormatFieldCount> columns;

    ImportFormat() { columns.fill(-1); }
    int column(const QString &field) const;
    void setColumn(const QString &field, int column);
    // At least one column number is 0 or more.
    bool isSet() const;
    // The fields whose column is above kMaxColumn, "地址(51)" each.
    QStringList columnsOutOfRange() const;
};

// The format row the dataset stands on.
ImportFormat formatOf(const Dataset &formats);
// Finds a format by name (exact) without moving the dataset.
std::optional<ImportFormat> findFormat(const Dataset &formats, const QString &name);
QStringList formatNames(const Dataset &formats);
// Every format stored in the database, by name (read only).
QVector<ImportFormat> storedFormats(const Database &db);

// ---- sharing as a text file
// UTF-8 lines "key=value": a first line naming the file kind, 格式名稱,
// 併檔欄位, 首行行數 and one line per column-number field that is set.
QString formatText(const ImportFormat &format);
// Reads such a text; nullopt with the reason (and line) in *error when it
// is not a format file, names an unknown field, has a column that is not a
// whole number or lies above 50, or has no name.
std::optional<ImportFormat> parseFormatText(const QString &text, QString *error);

// ---- commands on dm.cds資料匯入格式 (all messages through the prompt)

// Up/down button `button` of the editor (0 收件人名稱 … 27 原產地: the
// column-number field of that position, the row's field button + 4): edit, add delta, post. No bounds below; above
// kMaxColumn the step is refused with a message. False when nothing changed.
bool stepColumn(Dm &dm, int button, int delta);
// The field a button edits, by the editor's numbering.
QString fieldOfButton(int button);

// Creates the format `name` or changes it; columns as field=number. The
// names of the fields are checked before anything is written; an unknown
// field or a column above 50 refuses the whole call. Saved at once.
bool setFormatColumns(Dm &dm, const QString &name, const QVector<QPair<QString, int>> &columns, QString *error);

// "匯出格式": the current format written (atomically) to a file the user picks.
bool exportFormat(Dm &dm, Prompt &prompt, const QString &folder);
bool exportFormatTo(const ImportFormat &format, const QString &path, QString *error);
// "匯入格式": a format file read in; a format of the same name is replaced
// after the user agrees, otherwise a new format is added. Saved at once.
bool importFormat(Dm &dm, Prompt &prompt, const QString &folder);
bool importFormatFrom(Dm &dm, Prompt &prompt, const QString &path);

} // namespace veldrin::import
