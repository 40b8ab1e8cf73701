#include "texts.h"

#include <array>

namespace veldrin {

namespace {

const std::array<QString, 10> kCapitalDigits = {
    QStringLiteral("零"), QStringLiteral("壹"), QStringLiteral("貳"), QStringLiteral("參"),
    QStringLiteral("肆"), QStringLiteral("伍"), QStringLiteral("陸"), QStringLiteral("柒"),
    QStringLiteral("捌"), QStringLiteral("玖"),
};
// Place words inside a group of four digits, units first.
const std::array<QString, 4> kPlaces = {
    QString(), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"),
};
// Words of the groups of four digits, lowest group first.
const std::array<QString, 5> kGroups = {
    QString(), QStringLiteral("萬"), QStringLiteral("億"), QStringLiteral("兆"), QStringLiteral("京"),
};

constexpr std::array<int, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

} // namespace

QString fixedDigits(qint64 n, int width)
{
    if (width <= 0)
        return {};
    // Unsigned, so that the lowest value of qint64 has a magnitude too.
    quint64 m = n < 0 ? 0 - quint64(n) : quint64(n);
    QString out(width, u'0');
    for (int i = width - 1; i >= 0 && m != 0; --i, m /= 10)
        out[i] = QChar(u'0' + int(m % 10));
    return out;
}

QString rocDate(const QDate &date)
{
    if (!date.isValid())
        return {};
    return fixedDigits(date.year() - 1911, 3) + u'年' + fixedDigits(date.month(), 2) + u'月'
        + fixedDigits(date.day(), 2) + u'日';
}

QString amountInWords(qint64 amount)
{
    if (amount == 0)
        return QStringLiteral("零元整");
    QString out;
    quint64 n = amount;
    if (amount < 0) {
        out = QStringLiteral("負");
        n = 0 - quint64(amount);
    }

    // Groups of four digits, read from the highest. Zeros between two
    // spoken digits become one 零, also across groups (壹億零壹萬); zeros at
    // the end of a group and groups of zeros under nothing are not spoken,
    // and a group of zeros carries no group word (no 零萬).
    std::array<int, kGroups.size()> groups{};
    int top = 0;
    for (int g = 0; n != 0; ++g, n /= 10000) {
        groups[g] = int(n % 10000);
        top = g;
    }
    bool started = false;
    bool pendingZero = false;
    for (int g = top; g >= 0; --g) {
        const int group = groups[g];
        if (group == 0) {
            pendingZero = started;
            continue;
        }
        for (int p = 3, div = 1000; p >= 0; --p, div /= 10) {
            const int d = group / div % 10;
            if (d != 0) {
                if (pendingZero)
                    out += kCapitalDigits[0];
                pendingZero = false;
                out += kCapitalDigits[d] + kPlaces[p];
                started = true;
            } else if (started) {
                pendingZero = true;
            }
        }
        out += kGroups[g];
        pendingZero = false;
    }
    return out + QStringLiteral("元整");
}

int daysInMonth(int rocYear, int month)
{
    if (month < 1 || month > 12)
        return 0;
    int days = kMonthDays[month - 1];
    const int y = rocYear + 1911;
    if (month == 2 && y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))
        ++days;
    return days;
}

} // namespace veldrin
