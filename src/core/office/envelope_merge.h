#pragma once
// Print mode 10: the envelope and label merge. The postings become the
// label blocks of scratch rows (one per page, table 報表暫存檔), which fill
// the chosen .docx template into a new document saved where the user
// chooses. The print marks are cleared only once that document is written.
#include "merge_labels.h"

#include "core/print/dispatch/print_dispatch.h"

#include <QString>
#include <functional>
#include <optional>

namespace veldrin {
class Database;
class Prompt;
} // namespace veldrin

namespace veldrin::office {

struct MergeChoice {
    QString templateName; // 報表名稱
    int labelsPerPage = 1; // 報表格式
};

// LabelCounter: numbers the large labels' scratch rows; counts on for as
// long as the program runs.
qint64 &mergeLabelCounter();

class EnvelopeMerge {
public:
    EnvelopeMerge(Prompt &prompt, print::PrintSource &source, const QString &databaseFolder, const QString &mailClassName);

    // 報表暫存檔.db; the scratch rows are written there when it is open.
    const Database *scratch = nullptr;
    // Given beforehand (veldrin-cli): the start cell is not asked, the
    // document is written here without a file chooser.
    std::optional<int> startCell;
    std::optional<QString> outPath;
    // Opens the merged document in the desktop's program for it. May be unset.
    std::function<void(const QString &path)> openDocument;

    // The current posting, or every marked one.
    print::PrintOutcome run(bool all, const MergeChoice &choice);

private:
    Prompt &m_prompt;
    print::PrintSource &m_source;
    QString m_folder;
    QString m_className;

    bool clearScratch();
    bool writeScratch(const QVector<ScratchRow> &rows);
};

} // namespace veldrin::office
