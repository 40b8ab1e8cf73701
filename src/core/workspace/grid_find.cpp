/*
 * Treats the grid as one run of positions, row by row over the given columns, and steps through it
 * until cellMatches() accepts the text that the caller's callback returns for a cell.
 */
#include "grid_find.h"

namespace veldrin::workspace {

bool cellMatches(const QString &cell, const QString &text, FindOptions options)
{
    const Qt::CaseSensitivity cs = options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (options.wholeCell)
        return cell.compare(text, cs) == 0;
    return cell.contains(text, cs);
}

std::optional<GridCell> findNextCell(int rowCount, const QVector<int> &columns, GridCell from, const QString &text,
                                     FindOptions options, const std::function<QString(int row, int column)> &cellText)
{
    if (text.isEmpty() || rowCount <= 0 || columns.isEmpty())
        return std::nullopt;
    const qsizetype width = columns.size();
    const qint64 cells = qint64(rowCount) * width;
    qsizetype at = columns.indexOf(from.column);
    // A row out of range or a column not in the list gives -1, so the first step lands on position
    // 0. With 2 rows, 3 columns and the current cell at position 4, the order is 5, 0, 1, 2, 3, 4.
    qint64 start = from.row >= 0 && from.row < rowCount && at >= 0 ? qint64(from.row) * width + at : -1;
    for (qint64 i = 1; i <= cells; ++i) {
        const qint64 pos = (start + i + cells) % cells;
        const int row = int(pos / width);
        const int column = columns[pos % width];
        if (cellMatches(cellText(row, column), text, options))
            return GridCell{row, column};
    }
    return std::nullopt;
}

} // namespace veldrin::workspace
