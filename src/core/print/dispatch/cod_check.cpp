#include "cod_check.h"

#include "core/common/prompt.h"
#include "core/common/validators.h"

namespace veldrin::print {

QString codPaymentProblem(int payIn, const SenderRecord &s)
{
    switch (payIn) {
    case PayInSavings:
        if (!savingsNumberValid(s.savingsOffice))
            return QStringLiteral("存簿儲金局號錯誤，修正後才可繼續操作!");
        if (!savingsNumberValid(s.savingsAccount))
            return QStringLiteral("存簿儲金帳號錯誤，修正後才可繼續操作!");
        return {};
    case PayInGiro:
        if (!giroAccountValid(s.giroAccount))
            return QStringLiteral("劃撥帳號錯誤，修正後才可繼續操作!");
        if (s.giroAccount.trimmed().isEmpty())
            return QStringLiteral("劃撥帳號尚未輸入，請輸入劃撥帳號或者變更入帳方式!");
        return {};
    default:
        // Values the sender form never stores would print a note without
        // any account to pay the money into.
        return QStringLiteral("使用代收貨價，必須先設定入帳方式!");
    }
}

bool checkCodPayment(int payIn, const SenderRecord &sender, Prompt &prompt, const std::function<void()> &openSender)
{
    const QString problem = codPaymentProblem(payIn, sender);
    if (problem.isEmpty())
        return true;
    prompt.error(problem);
    if (openSender)
        openSender();
    return false;
}

} // namespace veldrin::print
