#pragma once
// TSelectPostalClasstForm: picks one of the Word-merge mail classes.
#include "core/shell/main_menu.h"

#include <QDialog>
#include <optional>
#include <vector>

class QTableWidget;

namespace veldrin::gui {

class ClassChooser : public QDialog {
    Q_OBJECT
public:
    ClassChooser(const std::vector<WordMergeClass> &rows, int currentSeq, QWidget *parent = nullptr);

    // The 序號 of the row under the cursor, or nullopt when there is none.
    std::optional<int> chosenSeq() const;
    QTableWidget *grid() const { return m_grid; }

    // Shows the chooser modally; the chosen 序號, or nullopt on Cancel.
    static std::optional<int> choose(QWidget *parent, const std::vector<WordMergeClass> &rows, int currentSeq);

private:
    std::vector<WordMergeClass> m_rows;
    QTableWidget *m_grid = nullptr;
};

} // namespace veldrin::gui
