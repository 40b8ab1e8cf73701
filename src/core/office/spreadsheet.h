#pragma once
// The spreadsheet interface of the office commands, in place of a
// spreadsheet program: the cells of a worksheet read as text (.xls through
// FreeXL, .xlsx through the workbook reader) and a new .xlsx workbook
// written cell by cell, rows and columns counted from 1 as the spreadsheet
// program shows them.
#include "xlsx_writer.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace veldrin::office {

// The cells of a sheet (0 = the first) as text: result[r - 1][c - 1] is
// Cells(r, c).Value. Throws WorkbookError for a file that cannot be read.
QVector<QStringList> sheetTexts(const QString &path, int sheet = 0);

class Spreadsheet {
public:
    explicit Spreadsheet(const QString &path);

    // Cells(row, col).Value = value. Every value is stored as text; a
    // leading apostrophe (the spreadsheet's "keep as text" mark) is dropped.
    void setCell(int row, int col, const QString &value, CellStyle style = {});
    // What setCell stored ("" for a cell never written).
    QString cell(int row, int col) const;

    XlsxWriter &writer() { return m_writer; }
    bool save(QString *error = nullptr) { return m_writer.save(error); }

private:
    XlsxWriter m_writer;
    QHash<qint64, QString> m_cells;
};

} // namespace veldrin::office
