#pragma once
// What printing reads of a posting, of its sender and of the settings, read
// once per record so that a layout does not look fields up by name and a
// test can lay out a record without a database.
#include <QDate>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace veldrin::print {

// One row of 內裝物品明細: an item of an international posting's contents.
struct ContentRow {
    QString name;                  // 名稱
    std::optional<int> quantity;   // 數量
    std::optional<double> weight;  // 重量
    std::optional<qint64> value;   // 價值
    QString origin;                // 原產國
    QString tariffNumber;          // 稅則號數
};

// One row of 交寄郵件歷史檔 with its calculated consignment number.
struct Posting {
    int rec = 0;                 // Rec
    int position = 0;            // 1-based place in the listed postings
    QString zip;                 // 郵遞區號
    QString address;             // 地址
    QString name;                // 客戶名稱
    QString phone;               // 電話
    QString mobile;              // 手機
    QString consignmentNumber;   // 託運單編號 (calculated)
    QString serial;              // 郵件編號
    QString office;              // 原寄局郵務局號
    QString pieceNumber;         // 件數編號, e.g. "1/3"
    int mailClass = 0;           // 郵件種類大
    int subClass = 0;            // 郵件種類小
    int feeMethod = 0;           // 資費計算方式: 0 convenience box, 1 weight, 2 size
    double weight = 0;           // 重量
    std::optional<int> sizeClass; // 尺寸大小 (empty when not set)
    qint64 totalPostage = 0;     // 資費合計 (calculated)
    double declaredValue = 0;    // 報值金額
    qint64 insuredValue = 0;     // 保價金額
    int deliveryTime = 0;        // 希望到達時間
    QDate postingDate;           // 交寄日期
    QString contents;            // 內裝物品Memo
    QString remarks;             // 備註
    QString salesOrder;          // 銷貨單編號
    QString recipientContract;   // 收件人繳納特約戶編號
    double codAmount = 0;        // 代收貨價
    bool marked = false;         // 是否列印

    // Cash on delivery.
    QString customerNumber;      // 客戶編號
    double postage = 0;          // 資費
    double codServiceFee = 0;    // 代收服務費
    QString redirectName;        // 改投姓名
    QString redirectAddress;     // 改投地址

    // International and cross-strait postings.
    QString country;             // 國名
    bool documents = false;      // 文件
    bool gift = false;           // 禮品
    bool sample = false;         // 貨樣
    bool goods = false;          // 商品
    bool other = false;          // 其他
    bool returned = false;       // 退貨
    std::optional<int> length, width, height; // 長 寬 高 (cm; empty when not set)
    std::optional<double> volumetricWeight;   // 體積重量 (calculated)
    bool insured = false;        // 是否保價
    bool hasInsuredValue = false; // 保價金額 is not empty
    std::vector<ContentRow> contentRows; // 內裝物品明細 of the posting, in order
};

// The row of 寄件人資料 of the sender in use.
struct SenderRecord {
    QString number;          // 使用單位編號
    QString companyName;     // 公司名稱
    QString zip;             // 郵遞區號
    QString address;         // 公司地址
    QString phone;           // 電話
    QString mobile;          // 手機
    QString contractNumber;  // 特約戶編號
    QString officeName;      // 原寄局名
    std::array<bool, 5> parts{true, true, true, true, false}; // A1 … A5
    QString giroAccount;     // 劃撥帳號
    QString savingsOffice;   // 存簿儲金局號
    QString savingsAccount;  // 存簿儲金帳號
    QString identity;        // 身分識別
};

// The sender-parameter record (使用單位), the data module's switches and the
// [Restrict] switches of MainConfig that printing reads.
struct PrintSettings {
    int mode = 0;                  // 列印方式
    bool enclosedList = false;     // 列印內附清單
    bool printDate = false;        // 列印交寄日期
    bool contentsSeparate = false; // 內裝物品換頁列印
    QString servicePhone;          // 顧客服務電話
    bool twentyDigits = false;     // 啟動二十碼郵件編號
    bool printPostage = false;     // 列印郵資
    bool new2x2 = true;            // [Restrict] New2X2
    bool new3x2 = true;            // [Restrict] New3X2
    bool stdEnvBarcode = false;    // [Restrict] STDENVBarCode
    bool stdEnvCustomNo = false;   // [Restrict] STDENVCustomNO
    bool codTicksSubClass = false; // 代收貨價勾選郵件種類
    int codPayIn = 0;              // [代收貨價] 入款方式: 1 入戶匯款, 2 劃撥存款
    bool receivePay = false;       // [Restrict] ReceivePay
    int receivePayType = 1;        // [Restrict] ReceivePayType
    bool new98001312A = false;     // [Restrict] New98001312A
    bool newPostalParcel = false;  // [Restrict] NewPostalParcel
    int newPostalEMSType = 2;      // [Restrict] NewPostalEMSType
    bool crossStraitNewForm = true; // the workspace's "套用兩岸速遞新版託運單(有保價區塊)"
};

} // namespace veldrin::print
