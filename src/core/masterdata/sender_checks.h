#pragma once
// The checks of the sender's validated fields: the marking while a value is
// typed, the check when the field is left (with the user's messages) and the
// refusal text used where a value is stored without a form (veldrin-cli).
// The five fields are told apart as the sender form tells its edits apart.
#include <QString>
#include <optional>

namespace veldrin {
class Prompt;
}

namespace veldrin::masterdata {

enum class SenderCheck {
    OfficeNumber = 12,   // 原寄局號
    SavingsOffice = 14,  // 存簿儲金局號
    SavingsAccount = 15, // 存簿儲金帳號
    GiroAccount = 16,    // 劃撥帳號
    Identity = 17,       // 身分識別
};

QString fieldOfCheck(SenderCheck check);
std::optional<SenderCheck> checkOfField(const QString &field);
// Longest text the edit takes (the office number 6 of its 8 stored characters).
int maxLengthOfCheck(SenderCheck check);

// Normal: black on white. Wrong: the value fails its check. Unusual: an
// office number of six digits whose prefix is not one of the known ones; it
// is accepted, the user is only asked to make sure.
enum class Mark { Normal, Wrong, Unusual };

// While typing, after every key.
Mark markWhileTyping(SenderCheck check, const QString &text);

// On leaving the field: shows the check's message and answers false when the
// focus is to go back into the field. An unusual office number gets a
// warning and true.
bool checkOnLeaving(SenderCheck check, const QString &text, Prompt &prompt);

// The message that refuses the value, or an empty text when it is accepted.
// The same rules as leaving the field; a value the form would send back
// without a message gets a message here, and so does an empty office
// number (senderOfficeProblem).
QString refusalOf(SenderCheck check, const QString &text);

// Why a sender cannot be saved with this 原寄局號: it is empty, or not six
// digits. Every sender needs one: numbers are drawn for it and built from it.
QString senderOfficeProblem(const QString &office);

// The warning for an office number whose prefix is not a known one (empty
// when there is nothing to say).
QString officeNumberWarning(const QString &text);

// Key filter: whether the edit takes a typed character. Digits only for the
// office and account numbers; digits and capital letters for 身分識別.
bool acceptsCharacter(SenderCheck check, QChar c);

inline const QString kOfficeNumberError = QStringLiteral("原寄局局號錯誤，請重新輸入，如不詳請去電原寄郵局詢問！");
inline const QString kOfficeNumberMissing =
    QStringLiteral("請輸入6碼的原寄局郵務局號：沒有原寄局郵務局號的寄件人無法配號及列印標籤，如不詳請去電原寄郵局詢問！");

} // namespace veldrin::masterdata
