#pragma once
// Mail numbers: the 14-character and 20-digit domestic consignment numbers,
// the 13-character international number, their check digits, and the
// calculated fields of a posting (託運單編號, 資費合計, 體積重量).
#include <QString>
#include <optional>

namespace veldrin {

// Check digit over the first 19 characters (a non-digit counts as 0):
// 3 × the digits at odd positions + the digits at even positions, counted
// from the left; (10 − sum mod 10) mod 10. Empty when the text is shorter.
QString domesticCheckDigit(const QString &text);

// prefix (by class 7–11) + serial + UPU S10 check digit + "TW"; empty for
// another class or a serial that is not exactly 8 digits.
QString internationalNumber(const QString &serial, int mailClassIndex);

// The five-digit postal area of a 20-digit number: separators removed; a
// code longer than 4 characters becomes its first three digits + "00";
// shorter ones are padded with "0" to five ("104" → "10400", "" → "00000").
QString postalArea(const QString &zip);

// The office number with the management digit: the office as an integer
// plus 1000 × digit ("100999", 7 → 107999; a leading zero is lost).
// nullopt when the office is not a number.
std::optional<qint64> officeWithDigit(const QString &office, std::optional<qint64> cycleDigit);

// serial + office with digit + kind code (14 characters), and for 20 digits
// also the postal area and the check digit. Empty when the office is not a number.
QString domesticNumber(const QString &serial, const QString &office, std::optional<qint64> cycleDigit,
                       const QString &kindCode, bool twentyDigits, const QString &zip = {});

// The posting fields the calculated fields read.
struct PostingNumberFields {
    QString serial;                    // 郵件編號
    QString office;                    // 原寄局郵務局號
    std::optional<qint64> cycleDigit;  // 管理編號註記 (nullopt when empty)
    QString kindCode;                  // 種類代號
    QString zip;                       // 郵遞區號
    double postage = 0;                // 資費
    double declaredValueFee = 0;       // 報值費
    double codServiceFee = 0;          // 代收服務費
    double length = 0, width = 0, height = 0; // 長 寬 高
};

// The workspace state they depend on.
struct NumberContext {
    int mailClassIndex = 0;
    int mailGroup = 0;
    bool twentyDigits = false; // 使用單位.啟動二十碼郵件編號
};

struct PostingCalculated {
    QString consignmentNumber;         // 託運單編號
    qint64 total = 0;                  // 資費合計
    std::optional<double> volumetric;  // 體積重量 (international group only)
};

// The calculated fields of one posting. A posting without a serial has no
// consignment number; a full number typed or imported (longer than 6
// characters) is the consignment number as it stands, in every class, unless
// it is an 8-digit international serial. 資費合計 is computed for every posting.
PostingCalculated calculatePostingFields(const PostingNumberFields &posting, const NumberContext &context);

} // namespace veldrin
