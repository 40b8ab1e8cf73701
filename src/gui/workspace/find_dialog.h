#pragma once
// 交寄資料查詢: the find dialog over the postings grid. Searches the shown
// columns in screen order, from the cell after the current one, and moves
// the grid's current cell to what it finds.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QTableView;

namespace veldrin {
class Prompt;
}

namespace veldrin::gui {

class PostingFindDialog : public QDialog {
    Q_OBJECT
public:
    PostingFindDialog(QTableView *grid, Prompt &prompt, QWidget *parent = nullptr);

    // Starts over with an empty search text.
    void restart();
    // 找下一個; false (after saying so) when nothing matches.
    bool findNext();

    QLineEdit *textEdit() const { return m_text; }
    QCheckBox *wholeCellBox() const { return m_wholeCell; }

private:
    QTableView *m_grid;
    Prompt &m_prompt;
    QLineEdit *m_text;
    QCheckBox *m_matchCase;
    QCheckBox *m_wholeCell;
};

} // namespace veldrin::gui
