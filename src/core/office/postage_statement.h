#pragma once
// The postage statement (特約郵件郵費單): the postings of a period summed
// into lines (by sender and unit postage, by sender, or by mail class and
// unit postage) and written, 25 lines to a page of 52 rows, into a copy of
// the statement workbook, saved as a new .xlsx.
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

namespace veldrin::office {

class Spreadsheet;

inline constexpr int StatementPageRows = 52;
inline constexpr int StatementLinesPerPage = 25;
inline const QString kStatementTemplateName = QStringLiteral("特約郵件郵費單");
inline const QString kNothingToPrint = QStringLiteral("沒有資料可列印!");

// What the summary reads of a posting.
struct SummaryPosting {
    QString senderNumber; // 使用單位編號
    qint64 postage = 0;   // 資費合計
    int mailClass = 0;    // 郵件種類大
    int batch = 0;        // 託運總表批號
};

// A line of the postage summary.
struct SummaryLine {
    QString senderNumber; // 使用單位編號 (empty for grouping 2)
    qint64 unitPostage = 0; // 郵資
    int count = 0;        // 件數
    qint64 amount = 0;    // 金額
    int mailClass = 0;    // 郵件種類大
};

// Groupings 0 and 1 key the lines by (sender, postage), 2 by (mail class,
// postage); lines stay in the order of their first posting. With a batch,
// postings of other batches are left out.
QVector<SummaryLine> buildPostageSummary(const QVector<SummaryPosting> &postings, int grouping,
                                         std::optional<int> batch = std::nullopt);

// The text after "交寄日期:" for a period kind (0 日報, 1 月報, 2 自訂).
QString statementPeriodText(int periodKind, const QDate &from, const QDate &to);

struct StatementInput {
    QVector<SummaryLine> lines;
    int grouping = 0;
    QString periodText;
    QString companyName;     // of the sender in use (the header)
    QString contractNumber;  // 特約戶編號 of the sender in use
    QHash<QString, QString> senderNames;         // 使用單位編號 → 公司名稱
    std::function<QString(int mailClass)> className; // the class's name
};

struct StatementTotals {
    int pages = 0;
    int count = 0;
    qint64 amount = 0;
};

// Writes the statement's cells (1-based rows and columns). The frame and
// titles of the template (`templateTexts`, rows of its first page) are
// repeated on every page first.
StatementTotals fillPostageStatement(Spreadsheet &sheet, const StatementInput &input,
                                     const QVector<QStringList> &templateTexts);

// The statement workbook of the database folder: 特約郵件郵費單.xlsx, or the
// .xls of an older installation; when neither is there, ours is written as
// 特約郵件郵費單.xlsx first. Empty, with *error, when it cannot be written.
QString statementTemplatePath(const QString &databaseFolder, QString *error = nullptr);
// The statement workbook of the folder when there is one (empty: our own frame).
QString existingStatementTemplate(const QString &databaseFolder);
// Writes our statement workbook (frame and titles of one page).
bool writeStatementTemplate(const QString &path, QString *error = nullptr);

// Fills a copy of the template and saves it at `outPath`. Nothing is
// written and *error is kNothingToPrint when there is no line.
std::optional<StatementTotals> writePostageStatement(const QString &outPath, const StatementInput &input,
                                                     const QString &templatePath, QString *error = nullptr);

} // namespace veldrin::office
