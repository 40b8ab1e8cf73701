#pragma once
// The check run before cash-on-delivery forms print: the collected money is
// paid back by the payment method of MainConfig ([代收貨價] 入款方式) into
// the sender's account, so the method must be set and the account numbers
// of the sender must be valid.
#include "print_records.h"

#include <QString>
#include <functional>

namespace veldrin {
class Prompt;
}

namespace veldrin::print {

// 入款方式 values.
inline constexpr int PayInNotSet = 0;   // "不使用"
inline constexpr int PayInSavings = 1;  // "入戶匯款": 存簿儲金局號 and 存簿儲金帳號
inline constexpr int PayInGiro = 2;     // "劃撥存款": 劃撥帳號

// The message that refuses printing, or an empty text when the details are
// complete. A method other than 1 and 2 counts as not set.
QString codPaymentProblem(int payIn, const SenderRecord &sender);

// Shows the problem in the error box and opens the sender form (when given);
// true when printing may go on.
bool checkCodPayment(int payIn, const SenderRecord &sender, Prompt &prompt, const std::function<void()> &openSender);

} // namespace veldrin::print
