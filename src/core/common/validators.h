#pragma once
// Checks of Taiwanese identity and account numbers. Each check comes twice:
// a silent one that only answers, and one that tells the user what is wrong
// through the Prompt before answering false.
#include <QString>

namespace veldrin {

class Prompt;

// 身分證字號: a capital letter and nine digits with a check digit.
bool nationalIdValid(const QString &id);
bool checkNationalId(const QString &id, Prompt &prompt);
// The message for a refused national ID, or an empty text when it is valid.
QString nationalIdProblem(const QString &id);

// 統一編號: eight digits with the weighted digit-sum rule (the special case
// of a 7 in the seventh place included).
bool businessNumberValid(const QString &number);
bool checkBusinessNumber(const QString &number, Prompt &prompt);

// 劃撥帳號: eight digits, the last a check digit. An empty text is accepted
// (the field is optional) by both variants.
bool giroAccountValid(const QString &account);
bool checkGiroAccount(const QString &account, Prompt &prompt);

// 存簿儲金 office number (局號) or account number (帳號): seven digits, the
// last a check digit; blanks typed between the digits do not count.
enum class SavingsKind { OfficeNumber = 1, AccountNumber = 2 };
// Silent: an empty text is refused.
bool savingsNumberValid(const QString &number);
// With messages: an empty text is accepted (the field is optional).
bool checkSavingsNumber(const QString &number, SavingsKind kind, Prompt &prompt);

// 原寄局郵務局號: six digits. The prefix list below does not decide: offices
// are opened and renumbered, and a real office missing from the list must
// still be usable, so an unknown prefix only earns a warning.
bool officeNumberValid(const QString &officeNumber);
// True when the first three characters are one of the known prefixes of the
// post offices' six-digit numbers.
bool officeNumberPrefixKnown(const QString &officeNumber);

} // namespace veldrin
