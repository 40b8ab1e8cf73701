#pragma once
// One import of an order file, as the import forms and `veldrin-cli import`
// run it: open the file into raw rows, convert them by an import format into
// import rows (dm.cds資料匯入暫存檔), give the rows 3+3 postal codes, and save
// them as postings of the chosen class, sender and day in one transaction.
//
// Rows that cannot become postings are never dropped silently: a value that
// does not fit its field refuses its row at conversion, a row without a valid
// postal code blocks the save until it is corrected or deleted, and both are
// listed with the line of the file they came from.
#include "import_format.h"
#include "source_file.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

namespace veldrin {
class Dm;
class Prompt;
using Bookmark = qint64;
} // namespace veldrin

namespace veldrin::import {

// What the postings are saved as.
struct ImportTarget {
    int mailClassIndex = 0;
    QDate postingDate;
    QString senderNo; // 使用單位編號 of the sender
};

// A row of the file that needs the user's attention.
struct RowIssue {
    int line = 0;    // line of a text file or row of the sheet (0 when unknown)
    QString name;    // 收件人名稱, to recognise the row
    QString reason;
    qint64 rec = 0;  // Rec of the import row, when the row is one
};

// "第 4 行 王小明：淨重「abc」不是數字"
QString issueLine(const RowIssue &issue);

struct ConvertResult {
    bool ok = false;
    bool cancelled = false;
    QString error;            // the conversion did not run (nothing converted)
    int rows = 0;             // import rows made
    int merged = 0;           // file rows merged into an earlier row
    QVector<RowIssue> refused; // file rows left out, with the reason
};

struct SaveResult {
    bool saved = false;
    QString error;            // shown to the user when not saved
    int rows = 0;             // import rows saved
    int postings = 0;         // postings written (pieces count one each)
    int contents = 0;         // contents-item rows written
    QVector<RowIssue> notes;  // postage the rules could not compute, per row
};

// The question before an import is saved (the desktop asks it before the
// conversion): the sender senderNo's company, the class, dm.PostingDate,
// the format and whether the file's first line holds the field names.
QString importQuestion(const Dm &dm, int mailClass, const QString &senderNo, const QString &formatName, bool hasHeading);

// The 3+3 code of an address, empty when none was found (quiet: no boxes).
using ZipLookupFn = std::function<QString(const QString &address)>;

class ImportSession {
public:
    ImportSession(Dm &dm, Prompt &prompt);
    ~ImportSession();

    // ---- "3.開啟檔案"
    ReadResult open(const QString &path, const ReadOptions &options);
    const RawTable &raw() const { return m_raw; }
    bool isOpen() const { return m_opened; }

    // ---- "4.開始轉換": the raw rows into import rows. Refuses (nothing
    // converted) with the system's messages: no format, no file, format not
    // set, a column above 50, a merge key that is no field, a column the file
    // does not have, the query-only mode.
    ConvertResult convert(const ImportFormat &format, const ImportTarget &target);
    // The refusal convert() would give, or empty; asked before the summary.
    QString checkConvert(const ImportFormat &format) const;
    const ImportTarget &target() const { return m_target; }
    // ImportHasZipCodes / ImportChecksZipCodes of the conversion.
    bool hasZipCodes() const { return m_hasZipCodes; }
    bool checksZipCodes() const { return m_checksZipCodes; }

    // ---- postal codes ("產生3+3郵遞區號")
    // Uses the lookup of dm's postal-code database (made on first use).
    void useDatabaseLookup();
    // The validity rule: always valid without checks; otherwise not empty,
    // not 00000, first three digits a known district, 3 or 6 characters.
    bool isValidCode(const QString &code) const;
    // Showing the form: generates when the file had no codes; otherwise
    // replaces codes that are not valid by the address's code where one is
    // found, completes three-digit codes to 3+3 when the address agrees,
    // and marks the rows whose code is still not valid.
    void prepare();
    // "批次產生": every row; "單筆產生": the current row. False (after the
    // message) for international classes; a stop leaves the rest as they were.
    bool generateAll();
    bool generateCurrent();
    int wrongCount() const;
    // Rows whose code is wrong, in order, with their line and name.
    QVector<RowIssue> wrongRows() const;
    // "資料過濾": 0 全部, 1 正確, 2 錯誤.
    void setFilter(int index);
    // "刪除": the rows (the current one when none given) after the question.
    bool deleteRows(QList<Bookmark> rows);
    // Deletes the rows with a wrong code without asking (the command line
    // leaves them out); returns them.
    QVector<RowIssue> dropWrongRows();

    // ---- orders imported twice
    // Orders (訂單編號) that are already 銷貨單編號 of a posting of the same
    // day and class: asked once whether to leave them out (the first
    // choice, and the command line's) or to post them again; false when the
    // clerk cancelled the import. Left out, they go to droppedRows().
    bool skipPostedOrders();
    // The answer given beforehand (veldrin-cli --keep-posted): no question.
    std::optional<bool> importPostedOrders;

    // Every order of the file that will not become a posting, with why: the
    // rows refused at conversion, the orders left out as posted already, the
    // rows deleted or dropped for their postal code; in the file's order.
    QVector<RowIssue> droppedRows() const;
    // "放棄": true when the form may close.
    bool abandon();
    // "儲存離開": the import rows as postings, all or nothing.
    SaveResult save();
    bool saved() const { return m_saved; }

    // The line of the file an import row came from (by its Rec).
    int lineOf(qint64 rec) const { return m_lines.value(rec); }

private:
    Dm &m_dm;
    Prompt &m_prompt;
    RawTable m_raw;
    bool m_opened = false;
    ImportTarget m_target;
    bool m_hasZipCodes = false;
    bool m_checksZipCodes = true;
    bool m_saved = false;
    QHash<qint64, int> m_lines;
    QVector<RowIssue> m_dropped;
    ZipLookupFn m_lookup;
    QHash<QString, QString> m_lookupCache;
    mutable QSet<QString> m_zip3;
    struct LookupHolder;
    std::unique_ptr<LookupHolder> m_holder;

    const QSet<QString> &zip3() const;
    QString lookUp(const QString &address);
    void generateRow();
    bool refuseInternational();
};

// Makes class k current in the data module (MailClassIndex, its code, name
// and group), as choosing it on a form does.
void makeClassCurrent(Dm &dm, int mailClassIndex);

} // namespace veldrin::import
