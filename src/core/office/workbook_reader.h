#pragma once
// Reading the cells of a spreadsheet workbook without a spreadsheet
// program: .xlsx through libzip and the XML stream reader, .xls (BIFF)
// through FreeXL. A sheet is read row by row, so a large sheet is never
// held whole; numbers come as numbers, dates (stored as serial day
// numbers with a date format) as dates, empty cells as empty.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <stdexcept>

namespace veldrin::office {

class WorkbookError : public std::runtime_error {
public:
    explicit WorkbookError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct Cell {
    enum class Kind { Empty, Text, Number, Date, Bool, Error };
    Kind kind = Kind::Empty;
    double number = 0;  // Number, Date (the serial day number), Bool (0/1)
    QDateTime dateTime; // Date
    QString text;       // Text, Error ("#N/A"); the shown form for the other kinds

    bool isEmpty() const { return kind == Kind::Empty || (kind == Kind::Text && text.isEmpty()); }
    // The cell as text: a whole number without decimals (912345678), other
    // numbers in their shortest exact form (0.5), dates yyyy/MM/dd (with
    // HH:mm[:ss] when the cell holds a time of day), TRUE/FALSE.
    QString toText() const;
};

using CellRow = QVector<Cell>;

enum class WorkbookKind { Xlsx, Xls, Unknown };
// By the file's first bytes (a ZIP archive or an OLE compound file), so a
// workbook with the wrong extension is still recognised.
WorkbookKind workbookKindOf(const QString &path);

// The sheet names, in workbook order.
QStringList sheetNames(const QString &path);

// Calls fn for every row of sheet `sheet` (0 = the first) that holds at
// least one cell, in order, with the row's number (from 1, as the
// spreadsheet program shows it) and its cells from column A (trailing empty
// cells left off). fn returns false to stop. `progress`, when given, is
// called now and then with the part done (0…1). Throws WorkbookError for a
// file that cannot be read, a missing sheet or a damaged workbook.
void forEachRow(const QString &path, int sheet, const std::function<bool(int rowNumber, const CellRow &cells)> &fn,
                const std::function<void(double done)> &progress = {});

// All rows of a sheet; an empty row in between comes as an empty CellRow,
// so rows[i] is spreadsheet row i + 1.
QVector<CellRow> readWorkbook(const QString &path, int sheet = 0);

// A serial day number of the 1900 date system (Excel's 60 is the 29
// February 1900 that never was) or of the 1904 system, as a date and time.
QDateTime serialToDateTime(double serial, bool date1904 = false);

} // namespace veldrin::office
