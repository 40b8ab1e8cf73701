#pragma once
// 交寄資料查詢: finding a text in the cells of the postings grid, cell by
// cell along the rows from the cell after the current one, once round.
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

namespace veldrin::workspace {

struct FindOptions {
    bool matchCase = false; // 大小寫須相符
    bool wholeCell = false; // 儲存格內容須完全相符
};

bool cellMatches(const QString &cell, const QString &text, FindOptions options);

struct GridCell {
    int row = 0;
    int column = 0;
};

// The next cell after `from` whose shown text matches, searching `columns`
// (in their screen order) row by row and wrapping round to the top once;
// `from` itself is looked at last. nullopt when no cell matches or the text
// is empty.
std::optional<GridCell> findNextCell(int rowCount, const QVector<int> &columns, GridCell from, const QString &text,
                                     FindOptions options, const std::function<QString(int row, int column)> &cellText);

} // namespace veldrin::workspace
