#include "sender_checks.h"

#include "core/common/prompt.h"
#include "core/common/validators.h"

namespace veldrin::masterdata {

namespace {

bool allDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

enum class IdentityKind { Empty, Business, National, Other };

IdentityKind identityKind(const QString &s)
{
    if (s.isEmpty())
        return IdentityKind::Empty;
    if (s.size() == 8 && allDigits(s))
        return IdentityKind::Business;
    if (s.size() == 10 && s.at(0) >= u'A' && allDigits(s.mid(1)))
        return IdentityKind::National;
    return IdentityKind::Other;
}

QString withoutDashesAndBlanks(const QString &s)
{
    QString out;
    for (QChar c : s)
        if (c != u'-' && !c.isSpace())
            out += c;
    return out;
}

} // namespace

QString fieldOfCheck(SenderCheck check)
{
    switch (check) {
    case SenderCheck::OfficeNumber:
        return QStringLiteral("原寄局號");
    case SenderCheck::SavingsOffice:
        return QStringLiteral("存簿儲金局號");
    case SenderCheck::SavingsAccount:
        return QStringLiteral("存簿儲金帳號");
    case SenderCheck::GiroAccount:
        return QStringLiteral("劃撥帳號");
    case SenderCheck::Identity:
        return QStringLiteral("身分識別");
    }
    return {};
}

std::optional<SenderCheck> checkOfField(const QString &field)
{
    for (SenderCheck c : {SenderCheck::OfficeNumber, SenderCheck::SavingsOffice, SenderCheck::SavingsAccount,
                          SenderCheck::GiroAccount, SenderCheck::Identity})
        if (field == fieldOfCheck(c))
            return c;
    return std::nullopt;
}

int maxLengthOfCheck(SenderCheck check)
{
    switch (check) {
    case SenderCheck::OfficeNumber:
        return 6;
    case SenderCheck::SavingsOffice:
    case SenderCheck::SavingsAccount:
        return 7;
    case SenderCheck::GiroAccount:
        return 8;
    case SenderCheck::Identity:
        return 10;
    }
    return 0;
}

QString officeNumberWarning(const QString &text)
{
    if (text.size() != 6 || !allDigits(text) || officeNumberPrefixKnown(text))
        return {};
    return QStringLiteral("原寄局郵務局號【%1】的前三碼不在常見的郵局局號中，請確認是否正確；如不詳請去電原寄郵局詢問。")
        .arg(text);
}

Mark markWhileTyping(SenderCheck check, const QString &text)
{
    const auto wrongUnless = [](bool ok) { return ok ? Mark::Normal : Mark::Wrong; };
    switch (check) {
    case SenderCheck::OfficeNumber:
        if (text.isEmpty())
            return Mark::Normal;
        if (!officeNumberValid(text))
            return Mark::Wrong;
        return officeNumberPrefixKnown(text) ? Mark::Normal : Mark::Unusual;
    case SenderCheck::SavingsOffice:
    case SenderCheck::SavingsAccount:
        // Dashes make it wrong; blanks typed between the digits do not count.
        if (withoutDashesAndBlanks(text).isEmpty())
            return Mark::Normal;
        return wrongUnless(savingsNumberValid(text));
    case SenderCheck::GiroAccount:
        return text.isEmpty() ? Mark::Normal : wrongUnless(giroAccountValid(text));
    case SenderCheck::Identity:
        switch (identityKind(text)) {
        case IdentityKind::Empty:
            return Mark::Normal;
        case IdentityKind::Business:
            return wrongUnless(businessNumberValid(text));
        case IdentityKind::National:
            return wrongUnless(nationalIdValid(text));
        case IdentityKind::Other:
            return Mark::Wrong;
        }
    }
    return Mark::Normal;
}

bool checkOnLeaving(SenderCheck check, const QString &text, Prompt &prompt)
{
    switch (check) {
    case SenderCheck::OfficeNumber:
        if (text.isEmpty())
            return true;
        if (!officeNumberValid(text)) {
            prompt.error(kOfficeNumberError);
            return false;
        }
        if (const QString w = officeNumberWarning(text); !w.isEmpty())
            prompt.box(w, QStringLiteral("請注意!"), Buttons::Ok, Icon::Warning);
        return true;
    case SenderCheck::SavingsOffice:
        return checkSavingsNumber(text, SavingsKind::OfficeNumber, prompt);
    case SenderCheck::SavingsAccount:
        return checkSavingsNumber(text, SavingsKind::AccountNumber, prompt);
    case SenderCheck::GiroAccount:
        return checkGiroAccount(text, prompt);
    case SenderCheck::Identity:
        switch (identityKind(text)) {
        case IdentityKind::Empty:
            return true;
        case IdentityKind::Business:
            return checkBusinessNumber(text, prompt);
        case IdentityKind::National:
            return checkNationalId(text, prompt);
        case IdentityKind::Other:
            return false; // back into the field; the red marking says why
        }
    }
    return true;
}

QString senderOfficeProblem(const QString &office)
{
    if (office.trimmed().isEmpty())
        return kOfficeNumberMissing;
    return officeNumberValid(office) ? QString() : kOfficeNumberError;
}

QString refusalOf(SenderCheck check, const QString &text)
{
    switch (check) {
    case SenderCheck::OfficeNumber:
        return senderOfficeProblem(text);
    case SenderCheck::SavingsOffice:
        return text.trimmed().isEmpty() || savingsNumberValid(text) ? QString() : QStringLiteral("存簿儲金[局號]錯誤!");
    case SenderCheck::SavingsAccount:
        return text.trimmed().isEmpty() || savingsNumberValid(text) ? QString() : QStringLiteral("存簿儲金[帳號]錯誤!");
    case SenderCheck::GiroAccount:
        return giroAccountValid(text) ? QString() : QStringLiteral("劃撥帳號錯誤!");
    case SenderCheck::Identity:
        switch (identityKind(text)) {
        case IdentityKind::Empty:
            return {};
        case IdentityKind::Business:
            return businessNumberValid(text) ? QString() : QStringLiteral("統一編號錯誤!");
        case IdentityKind::National:
            return nationalIdProblem(text);
        case IdentityKind::Other:
            if (text.size() == 10)
                return nationalIdProblem(text);
            return QStringLiteral("身分證字號/統一編號錯誤：請輸入8碼統一編號或10碼身分證字號!");
        }
    }
    return {};
}

bool acceptsCharacter(SenderCheck check, QChar c)
{
    if (c >= u'0' && c <= u'9')
        return true;
    return check == SenderCheck::Identity && c >= u'A' && c <= u'Z';
}

} // namespace veldrin::masterdata
