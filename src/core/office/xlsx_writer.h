#pragma once
// A small .xlsx writer over libxlsxwriter for the spreadsheets the program
// hands out (the postings export, the postage statement). Texts are written
// as real text cells with the text number format, so numbers such as phone
// numbers, mail numbers or "1/3" piece numbers keep their leading zeros and
// are never turned into numbers or dates by the spreadsheet program.
// The file is written atomically: nothing appears at the target path until
// save() succeeds.
#include <QDate>
#include <QString>
#include <QVector>
#include <memory>

namespace veldrin::office {

struct CellStyle {
    bool bold = false;
    bool wrap = false;
    QString numberFormat; // spreadsheet number format ("#,##0", "yyyy/mm/dd"); empty = general
    bool border = false;  // a thin frame round the cell
    int fontSize = 0;     // points; 0 = the default
    enum Align { General, Left, Center, Right } align = General;
};

// How the sheet prints.
struct PageSetup {
    bool landscape = false;
    int paper = 9;              // the spreadsheet's paper code: 9 = A4
    double left = 0.4, right = 0.4, top = 0.5, bottom = 0.5; // inches
    bool fitWidth = true;       // shrink to one page wide
    QVector<int> breaksBefore;  // rows (from 0) a new page starts at
    int repeatRows = 0;         // the first rows printed again at the top of every page
    QString fontName;           // the default font for every cell ("新細明體"); empty = the program's
};

class XlsxWriter {
public:
    explicit XlsxWriter(const QString &path);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter &) = delete;
    XlsxWriter &operator=(const XlsxWriter &) = delete;

    // Starts a new worksheet; cells written afterwards go there. A name the
    // spreadsheet program would refuse is cleaned (at most 31 characters,
    // no []:*?/\).
    void addSheet(const QString &name);

    // Rows and columns count from 0. A text is always a text cell (an empty
    // text leaves the cell blank); control characters other than tab and line
    // feed are dropped and a text longer than a cell holds is cut.
    void text(int row, int col, const QString &value, CellStyle style = {});
    void number(int row, int col, double value, CellStyle style = {});
    // A date cell shown as yyyy/mm/dd unless the style says otherwise; an
    // invalid date leaves the cell blank.
    void date(int row, int col, const QDate &value, CellStyle style = {});
    void columnWidth(int firstCol, int lastCol, double width);
    void rowHeight(int row, double points);
    // Cells first…last of one row shown as one (the text written to the first).
    void merge(int row, int firstCol, int lastCol, const QString &value, CellStyle style = {});
    void pageSetup(const PageSetup &setup);
    // Keeps the first `rows` rows in view while scrolling.
    void freezeRows(int rows);

    // Writes the workbook to the path given at construction. False, with the
    // reason in *error, when it could not be written; the target is then
    // left as it was. The writer cannot be used after save().
    bool save(QString *error = nullptr);

    // The text a cell receives for `value` (what text() stores).
    static QString cellText(const QString &value);
    static QString sheetName(const QString &name);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace veldrin::office
