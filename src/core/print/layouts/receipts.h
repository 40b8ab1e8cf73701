#pragma once
// Bulk-posting receipts (交寄大宗執據): the numbered list of the day's items
// that the counter clerk stamps. Six formats, each one routine that selects
// the rows, counts pages and describes every page on Tdp; the caller then
// prints the job under receiptReportClass(format).
#include "layout_texts.h"

#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace veldrin {
class Prompt;
}

namespace veldrin::print {

class Tdp;

// Items of the receipt-format dialog, in order.
enum class ReceiptFormat : int {
    Rows15 = 0,        // "交寄大宗 執據 15筆"
    Rows50 = 1,        // "交寄大宗 執據 50筆"
    Rows100 = 2,       // "交寄大宗 執據 100筆"
    Cod40 = 3,         // "交寄大宗 執據 40筆(代收貨款)"
    Rows15Barcode = 4, // "交寄大宗 執據 15筆(含條碼)"
    Rows40Barcode = 5, // "交寄大宗 執據 40筆(含條碼)"
};
inline constexpr int ReceiptFormatCount = 6;

QStringList receiptFormatNames();
// Report class a format prints under: 8, 9, 10, 12, 8, 42; 0 for no format.
int receiptReportClass(int format);

// One posting as the receipt reads it.
struct ReceiptRow {
    QString serial;       // 郵件編號
    QString number;       // 託運單編號 (calculated)
    QString pieces;       // 件數編號
    QString contents;     // 內裝物品Memo
    QString customerId;   // 客戶編號
    QString customerName; // 客戶名稱
    QString zip;          // 郵遞區號
    QString address;      // 地址
    QString phone;        // 電話
    QString mobile;       // 手機
    double postage = 0;   // 資費合計 (calculated)
    double codFee = 0;    // 代收服務費, part of 資費合計
    int feeMethod = 0;    // 資費計算方式: 0 convenience box, 1 weight, 2 size
    QString weight;       // 重量 as text; empty when null
    int sizeClass = -1;   // 尺寸大小; -1 when null
    QString salesNo;      // 銷貨單編號
    QString remark;       // 備註
    double cod = 0;       // 代收貨價
    double declared = 0;  // 報值金額
    int batch = 0;        // 託運總表批號 (null reads 0)
    int subClass = 0;     // 郵件種類小
};

struct ReceiptSender {
    QString name;     // 公司名稱
    QString contract; // 特約戶編號
    QString address;  // 公司地址
    QString phone;    // 電話
};

// Everything one receipt job reads.
struct ReceiptInput {
    int format = 0;
    int mailClassIndex = 0;
    QString mailClassName;
    QDate date;                   // the working date
    ReceiptSender sender;
    bool twentyDigit = false;     // spacing of the numbers
    // Batch selection: with the batch function on, rows of `batch` are
    // listed; a batch below 0 is asked through askBatch first.
    bool batchFunction = false;
    int batch = -1;
    std::function<std::optional<int>()> askBatch;
    // When set, only rows whose trimmed 託運單編號 is in the list.
    std::optional<QStringList> onlyNumbers;
    // The upload block of the header, shown when an upload succeeded.
    bool uploadSucceeded = false;
    QString ezpostBatchNo;
    QStringList exportedFiles;    // L021 file names of the last export
    std::vector<ReceiptRow> rows; // in the workspace's order
};

// Indexes into in.rows of the rows to list, in order. Does not ask: a batch
// below 0 with the batch function on lists nothing.
std::vector<int> receiptRowsToList(const ReceiptInput &in);

// The gap marker: true when `current` does not follow `previous` by one.
// Both are compared as decimal digit strings of any length (surrounding
// blanks ignored, leading zeros not significant); a number that is empty or
// holds anything but digits always counts as a break.
bool serialBreak(const QString &previous, const QString &current);

// "   合  計：" + count + " 件," + "郵資共 " + total + " 元" (COD: no leading blanks).
QString receiptTotalsText(int count, double postage, bool cod = false);
// ",代收服務費共 " + fees + " 元" after the cash-on-delivery totals; empty below 1.
QString codFeesText(double fees);
// Whole dollars with thousands separators, or four spaces below 1.
QString receiptAmountText(double total);
// The picture of the cash-on-delivery receipt's postmark box: a 242 × 242
// dashed circle of our own.
QImage postmarkCircle();

// Describes the job on tdp (ClearJob, pages, items). False, with nothing
// described, when no row is to be listed ("沒有資料可列印!"), the batch
// question was cancelled, or the progress window was stopped.
bool layOutReceipt(Tdp &tdp, Prompt &prompt, ReceiptInput &in);

} // namespace veldrin::print
