#pragma once
// "3.開啟檔案": an order file read into raw rows. Text files (.csv, .txt)
// are split by the quoting rules of CSV in their own encoding; workbooks
// (.xls, .xlsx) are read cell by cell from their first sheet. The raw rows
// keep every column of the file as text, with the line (or sheet row) each
// came from, compactly enough for files of 50,000 orders.
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace veldrin {
class Prompt;
}

namespace veldrin::import {

enum class SourceKind { Text, Workbook, Unsupported };
// By extension, any case: .csv and .txt are text, .xls and .xlsx workbooks.
SourceKind sourceKindOf(const QString &path);

class RawTable {
public:
    void clear();
    void setHeading(const QStringList &heading, bool hasHeading);
    // Adds a row; empty trailing fields are dropped.
    void append(QStringList fields, int line);

    bool hasHeading() const { return m_hasHeading; }
    const QStringList &heading() const { return m_heading; }
    int rowCount() const { return int(m_rows.size()); }
    // Columns of the widest row, or of the heading when wider.
    int columnCount() const { return m_columns; }
    QStringList row(int i) const;
    QString cell(int i, int column) const;
    // Line of a text file (from 1) or row of the sheet the row came from.
    int sourceLine(int i) const { return m_lines[i]; }
    // Column field name A00, A01, …
    static QString fieldName(int column);
    // Grid caption: with a heading and a non-empty heading item "03|地址",
    // otherwise the field name.
    QString caption(int column) const;

private:
    QStringList m_heading;
    bool m_hasHeading = false;
    int m_columns = 0;
    QVector<QString> m_rows; // fields joined by a unit separator
    QVector<int> m_lines;
};

struct ReadOptions {
    bool hasHeading = true; // "含欄位名稱"
    int sheet = 0;
};

struct ReadResult {
    bool ok = false;
    bool cancelled = false;
    QString error;      // the reason when !ok and !cancelled
    QString format;     // what was read: "CSV (UTF-8)", "Excel 活頁簿 (.xlsx)" …
    QString note;       // something the user should know (file read as another kind)
};

// Reads the file into `table` (emptied first). Progress goes through the
// prompt ("讀入筆數：n"); a stop leaves the table empty. A malformed file
// (a quote left open, binary data, a damaged workbook) gives an error and
// an empty table.
ReadResult readSource(const QString &path, const ReadOptions &options, RawTable &table, Prompt &prompt);

// The message after a successful read: "共讀入：n筆" with a heading,
// "不含首行(欄位名稱)共讀入：n筆" without.
QString readCountMessage(const RawTable &table);

} // namespace veldrin::import
