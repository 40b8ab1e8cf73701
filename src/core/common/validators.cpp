/*
 * Decides whether identity, business and account numbers are well formed and whether their check
 * digits agree. The silent functions test length and digits first, because digitAt and the fixed
 * positions in the sums rely on both. The variants that take a Prompt call the silent ones and add
 * a message on refusal. What an empty text means differs from one number to the next.
 */
#include "validators.h"

#include "prompt.h"

#include <array>

namespace veldrin {

namespace {

const QString kAttention = QStringLiteral("請注意!");

// QChar::isDigit would also accept full-width and other Unicode digits, for which digitAt gives no
// value from 0 to 9.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// True for an empty text, so callers test the length themselves.
bool allAsciiDigits(const QString &s)
{
    for (QChar c : s)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

int digitAt(const QString &s, int i)
{
    return s.at(i).unicode() - u'0';
}

// Values of the first letter of a national ID, A to Z.
constexpr std::array<int, 26> kLetterValues = {
    10, 11, 12, 13, 14, 15, 16, 17, 34, 18, 19, 20, 21, // A–M
    22, 35, 23, 24, 25, 26, 27, 28, 29, 32, 30, 31, 33, // N–Z
};

// Each product counts by the sum of its digits: a 6 weighed by 4 gives 24 and counts 2 + 4 = 6.
constexpr std::array<int, 8> kBusinessWeights = {1, 2, 1, 2, 1, 2, 4, 1};

constexpr std::array<const char *, 23> kOfficePrefixes = {
    "100", "200", "220", "241", "260", "300", "320", "330", "360", "400", "420", "500",
    "540", "600", "640", "704", "730", "800", "830", "880", "900", "950", "970",
};

// Check digit shared by the giro and savings numbers: weights start at
// `firstWeight` and rise by one per digit.
int elevenCheck(const QString &s, int count, int firstWeight)
{
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += digitAt(s, i) * (firstWeight + i);
    // The outer remainder folds 10 to 0 and 11 to 1. For 1234567 with weights 2 to 8 the sum is
    // 168, the remainder 3 and the check digit 8.
    return (11 - sum % 11) % 10;
}

QString withoutBlanks(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!c.isSpace())
            out.append(c);
    return out;
}

} // namespace

// ---- national ID

QString nationalIdProblem(const QString &id)
{
    if (id.size() != 10)
        return QStringLiteral("身分證字號長度錯誤!");
    const QChar first = id.at(0);
    if (first < u'A' || first > u'Z')
        return QStringLiteral("身分證字號第一碼必須為大寫英文字母!");
    if (!allAsciiDigits(id.mid(1)))
        return QStringLiteral("身分證字號格式錯誤!");
    const int v = kLetterValues[first.unicode() - u'A'];
    // The letter's value counts as two digits weighed 1 and 9, then the digits follow with weights
    // 8 down to 1 and the last with 1. A123456789 gives 1 + 120 + 9 = 130, which ends in 0 and
    // passes.
    int sum = v / 10 + 9 * (v % 10);
    for (int i = 1; i <= 8; ++i)
        sum += (9 - i) * digitAt(id, i);
    sum += digitAt(id, 9);
    if (sum % 10 != 0)
        return QStringLiteral("身分證字號錯誤!");
    return {};
}

bool nationalIdValid(const QString &id)
{
    return nationalIdProblem(id).isEmpty();
}

bool checkNationalId(const QString &id, Prompt &prompt)
{
    const QString problem = nationalIdProblem(id);
    if (problem.isEmpty())
        return true;
    prompt.warn(problem, kAttention);
    return false;
}

// ---- business number

bool businessNumberValid(const QString &number)
{
    // Only eight digits are weighed; anything else would pass or fail by
    // accident, so it is refused outright.
    if (number.size() != 8 || !allAsciiDigits(number))
        return false;
    int sum = 0;
    bool seventhIsSeven = false;
    for (int p = 0; p < 8; ++p) {
        if (p == 6 && number.at(p) == u'7') {
            // 7 × 4 = 28 → 10 → either 1 or 0; decided below.
            seventhIsSeven = true;
            continue;
        }
        const int product = digitAt(number, p) * kBusinessWeights[p];
        sum += product / 10 + product % 10;
    }
    // A 7 in the seventh place may add 0 or 1, so a sum of 19 passes as 20 while 18 fails both
    // ways.
    return sum % 5 == 0 || (seventhIsSeven && (sum + 1) % 5 == 0);
}

bool checkBusinessNumber(const QString &number, Prompt &prompt)
{
    // An empty number is refused without a message, unlike the giro and savings checks, which
    // accept it.
    if (number.isEmpty())
        return false;
    if (businessNumberValid(number))
        return true;
    prompt.warn(QStringLiteral("統一編號錯誤!"), kAttention);
    return false;
}

// ---- giro account

bool giroAccountValid(const QString &account)
{
    if (account.isEmpty())
        return true;
    if (account.size() != 8 || !allAsciiDigits(account))
        return false;
    return digitAt(account, 7) == elevenCheck(account, 7, 2);
}

bool checkGiroAccount(const QString &account, Prompt &prompt)
{
    if (giroAccountValid(account))
        return true;
    prompt.warn(QStringLiteral("劃撥帳號錯誤!"), kAttention);
    return false;
}

// ---- savings number

bool savingsNumberValid(const QString &number)
{
    const QString s = withoutBlanks(number);
    if (s.size() != 7 || !allAsciiDigits(s))
        return false;
    return digitAt(s, 6) == elevenCheck(s, 6, 2);
}

bool checkSavingsNumber(const QString &number, SavingsKind kind, Prompt &prompt)
{
    // A text of blanks alone counts as empty here and is accepted, although savingsNumberValid
    // refuses it.
    if (savingsNumberValid(number) || withoutBlanks(number).isEmpty())
        return true;
    prompt.error(kind == SavingsKind::OfficeNumber ? QStringLiteral("存簿儲金[局號]錯誤!")
                                                   : QStringLiteral("存簿儲金[帳號]錯誤!"));
    return false;
}

// ---- office number prefix

bool officeNumberValid(const QString &officeNumber)
{
    return officeNumber.size() == 6 && allAsciiDigits(officeNumber);
}

// Looks at the first three characters only; the full length and the remaining characters are left
// to officeNumberValid.
bool officeNumberPrefixKnown(const QString &officeNumber)
{
    if (officeNumber.size() < 3)
        return false;
    const QString prefix = officeNumber.left(3);
    for (const char *known : kOfficePrefixes)
        if (prefix == QLatin1String(known))
            return true;
    return false;
}

} // namespace veldrin
