#pragma once
// L021 and L058: the day's mail numbers as files for the post office.
// L021: "nnn,number" lines, at most 3000 per file, ASCII, CR LF.
// L058: one number per line, UTF-8 with a byte-order mark, CR LF.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

namespace veldrin {
class Prompt;
}

namespace veldrin::transmit {

// What the export needs of one loaded posting, in the list's order.
struct ExportPosting {
    QString number;  // 託運單編號
    int batch = 0;   // 託運總表批號 (null reads 0)
    QDate date;      // 交寄日期
};

inline constexpr int kL021MaxLines = 3000;

// "PTMailNO_" (class 0), "ETMailNO_" (1), "RTMailNO_" (3–6), else none.
QString l021Prefix(int mailClassIndex);
// prefix + yyyyMMdd + "_" + file number (2 digits) + "_" + count (4 digits) + ".txt"
QString l021FileName(const QString &prefix, const QDate &date, int fileNo, int count);
// yyyyMMdd + "_01_" + count (4 digits) + ".csv"
QString l058FileName(const QDate &date, int count);
// Line n of an L021 file: the last three digits of n, a comma, the number.
QByteArray l021Line(int n, const QString &number);
QByteArray l058Content(const QStringList &numbers);

// The batch question of the data module: nullopt when cancelled or refused.
// Without one, askBatchNumber asks through the prompt.
using BatchQuestion = std::function<std::optional<int>()>;

struct ExportContext {
    Prompt &prompt;
    const QVector<ExportPosting> &postings; // all loaded postings, in order
    QDate postingDate;                       // 交寄日期 of the current posting
    int mailClassIndex = 0;
    bool batchFunction = false;              // 啟動託運總表批次功能
    BatchQuestion askBatch;
    QString &lastFolder;                     // InitialDir; updated per file written
};

struct ExportOutcome {
    bool started = false;   // postings were walked (the L021 page then closes)
    QStringList written;    // full paths of the files actually written
    int numbers = 0;        // mail numbers in those files
    bool failed = false;    // a file could not be written, or a posting has no number (nothing written)
    bool nothing = false;   // no posting to export ("沒有資料可匯出!")
};

// Both exports refuse, writing nothing, while a selected posting has no
// 託運單編號 (the message names how many).
// Writes the L021 files, asking for each file's place. A cancelled save
// dialog skips that file (and asks whether to go on when more follow);
// nothing is ever written to the process's current folder.
ExportOutcome writeL021(ExportContext &ctx);
// Writes the one L058 file; a cancelled save dialog writes nothing.
ExportOutcome writeL058(ExportContext &ctx);

// What the clerk is told once files were written: which, where, how many
// numbers; empty when nothing was written.
QString exportConfirmation(const QString &kind, const ExportOutcome &outcome);

} // namespace veldrin::transmit
