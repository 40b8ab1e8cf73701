#pragma once
// The envelope and label merge's scratch rows: one row of 報表暫存檔 per
// printed page, each label of the page a block of columns A001 … A254
// chosen by the labels per page (30 columns for 8 or fewer labels a page,
// 7 columns for smaller labels), the number line and the barcode text.
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace veldrin::office {

inline constexpr int ScratchColumns = 254; // A001 … A254
const QStringList &labelsPerPageChoices(); // 1, 2, 3, 4, 8, 10, 12, 24, 36, 33 as "1頁n筆"
QString labelsPerPageText(int labelsPerPage);     // "1頁10筆"
int labelsPerPageFromText(const QString &text);   // 0 when it is not one of the choices

// A label of 8 or fewer per page takes 30 columns, a smaller one 7.
bool largeLabels(int labelsPerPage);
int labelColumns(int labelsPerPage);
// The scratch column name of a 1-based column number ("A001").
QString scratchColumn(int column);

struct MergePosting {
    QString zip;               // 郵遞區號
    QString address;           // 地址
    QString name;              // 客戶名稱
    QString phone;             // 電話
    QString mobile;            // 手機
    QString customerNumber;    // 客戶編號
    QString consignmentNumber; // 託運單編號
    QString serial;            // 郵件編號
    QString office;            // 原寄局郵務局號
    QString kindCode;          // 種類代號
};

struct MergeSender {
    QString zip, address, companyName, phone, mobile, fax; // 郵遞區號 公司地址 公司名稱 電話 手機 傳真
    QString officeName;      // 原寄局名
    QString contractNumber;  // 特約戶編號
};

// The barcode text of a consignment number for a Code 128 barcode font in
// code set C: "Í", one character per digit pair (value + 32), the check
// character, "Î". Empty without a number or when a pair is not a number.
QString mergeBarcodeText(const QString &consignmentNumber);
// The digits a barcode text stands for (the reverse of mergeBarcodeText);
// nullopt when the text is not one (wrong frame or check character).
std::optional<QString> barcodeTextDigits(const QString &text);
// The number line under the barcode.
QString mergeNumberLine(const MergePosting &posting, bool twentyDigits);

struct LabelCell {
    int column; // 1-based scratch column
    QString text;
};
// The cells one label writes at `position` (0-based) of a page.
QVector<LabelCell> labelBlock(int position, int labelsPerPage, const MergePosting &posting, const MergeSender &sender,
                              const QString &mailClassName, bool twentyDigits);

// One scratch row: the page's columns and its Rec (nullopt: the database's).
struct ScratchRow {
    QStringList columns = QStringList(ScratchColumns, QString());
    std::optional<qint64> rec;
};

// The rows of one merge, built label by label as WriteMergeLabel does: a
// label at position 0, and the first label of the merge, open a new row;
// the others go into the row in progress.
class MergePages {
public:
    MergePages(int labelsPerPage, qint64 *labelCounter) : m_perPage(labelsPerPage), m_counter(labelCounter) {}
    void write(int position, const MergePosting &posting, const MergeSender &sender, const QString &mailClassName,
               bool twentyDigits);
    const QVector<ScratchRow> &rows() const { return m_rows; }

private:
    int m_perPage;
    qint64 *m_counter;
    QVector<ScratchRow> m_rows;
};

// The 1-based start cell of an answer to "請輸入1-n": below 1 or above n is 1;
// nullopt when it is not a whole number.
std::optional<int> mergeStartCell(const QString &answer, int labelsPerPage);

} // namespace veldrin::office
