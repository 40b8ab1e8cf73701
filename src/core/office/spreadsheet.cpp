#include "spreadsheet.h"

#include "workbook_reader.h"

namespace veldrin::office {

QVector<QStringList> sheetTexts(const QString &path, int sheet)
{
    QVector<QStringList> rows;
    for (const CellRow &row : readWorkbook(path, sheet)) {
        QStringList texts;
        texts.reserve(row.size());
        for (const Cell &c : row)
            texts << c.toText();
        rows << texts;
    }
    return rows;
}

Spreadsheet::Spreadsheet(const QString &path) : m_writer(path) {}

void Spreadsheet::setCell(int row, int col, const QString &value, CellStyle style)
{
    if (row < 1 || col < 1)
        return;
    const QString text = value.startsWith(u'\'') ? value.mid(1) : value;
    m_cells.insert(qint64(row) << 20 | col, text);
    m_writer.text(row - 1, col - 1, text, style);
}

QString Spreadsheet::cell(int row, int col) const
{
    return m_cells.value(qint64(row) << 20 | col);
}

} // namespace veldrin::office
