/*
 * Turns the text of imported cells into numbers, weights, dates, phone numbers, postal codes and
 * addresses. Most parsers first pass the cell through cleanCell and toHalfWidth, so their patterns
 * need only deal with plain ASCII digits and signs. Numbers, weights and dates that cannot be read
 * give nullopt, while phone numbers and postal codes fall back to their text. The functions share
 * no changing state and can be called in any order.
 */
#include "field_values.h"

#include "core/office/workbook_reader.h"

#include <QRegularExpression>
#include <cmath>

namespace veldrin::import {

QString toHalfWidth(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // The full-width forms lie at a constant distance from ASCII, so １ (0xFF11) becomes 1
        // (0x31). One character replaces one, which keeps the length; addressForLookup relies on
        // that.
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFF01 + 0x21));
        else if (u == 0x3000)
            c = QChar(u' ');
    }
    return out;
}

namespace {

bool isBlank(QChar c)
{
    // The byte order mark and the zero-width space are listed separately because isSpace does not
    // count them as blanks.
    return c.isSpace() || c == QChar(0x3000) || c == QChar(0x00A0) || c == QChar(0xFEFF) || c == QChar(0x200B);
}

QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

} // namespace

QString cleanCell(const QString &raw, bool keepLineBreaks)
{
    QString s = trimBlanks(raw);
    // ="0912345678": a formula that keeps the zeros when Excel opens the CSV
    if (s.size() >= 3 && s.startsWith(QStringLiteral("=\"")) && s.endsWith(u'"'))
        s = trimBlanks(s.mid(2, s.size() - 3));
    // '0912345678: the spreadsheet's mark for "text, not a number"
    if (s.size() >= 2 && (s[0] == u'\'' || s[0] == QChar(0x2019)) && (s[1].isDigit() || s[1] == u'+'))
        s.remove(0, 1);
    if (keepLineBreaks) {
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        s.replace(u'\r', u'\n');
    } else if (s.contains(u'\n') || s.contains(u'\r') || s.contains(u'\t')) {
        // Runs of blanks are collapsed only in cells that held a break or tab; other cells keep
        // their inner spacing.
        for (QChar &c : s)
            if (c == u'\n' || c == u'\r' || c == u'\t')
                c = u' ';
        s = s.simplified();
    }
    return s;
}

std::optional<double> parseNumber(const QString &text)
{
    // Full-width signs are converted first, so the currency and comma tests see one form:
    // "ＮＴ＄１，２３４元" gives 1234. A misplaced comma, as in "1,23", makes the text no number.
    QString s = toHalfWidth(cleanCell(text));
    s.remove(u' ');
    if (s.startsWith(QStringLiteral("NT$"), Qt::CaseInsensitive))
        s.remove(0, 3);
    else if (s.startsWith(QStringLiteral("NTD"), Qt::CaseInsensitive))
        s.remove(0, 3);
    else if (s.startsWith(u'$'))
        s.remove(0, 1);
    if (s.endsWith(u'元'))
        s.chop(1);
    if (s.isEmpty())
        return std::nullopt;
    // thousands separators only between groups of three digits
    static const QRegularExpression grouped(QStringLiteral("^[-+]?\\d{1,3}(,\\d{3})+(\\.\\d*)?$"));
    if (s.contains(u',')) {
        if (!grouped.match(s).hasMatch())
            return std::nullopt;
        s.remove(u',');
    }
    static const QRegularExpression plain(QStringLiteral("^[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?$"));
    if (!plain.match(s).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<qint64> parseWhole(const QString &text)
{
    const auto v = parseNumber(text);
    // Below 9e15 a double still holds every whole number exactly, so the conversion loses nothing.
    // "12.0" is accepted, "12.5" is not.
    if (!v || std::floor(*v) != *v || std::fabs(*v) > 9e15)
        return std::nullopt;
    return qint64(*v);
}

std::optional<double> parseWeight(const QString &text, bool grams)
{
    QString s = toHalfWidth(cleanCell(text)).remove(u' ');
    double factor = 1;
    const auto cut = [&s](const QString &unit) {
        if (s.endsWith(unit, Qt::CaseInsensitive)) {
            s.chop(unit.size());
            return true;
        }
        return false;
    };
    // Longer units are tried before the shorter ones they end with, or "kg" would be cut as "g".
    // "1.5kg" gives 1500 when grams are wanted, and "500g" gives 0.5 when they are not. A number
    // without a unit is taken to be in the wanted unit already.
    if (cut(QStringLiteral("kgs")) || cut(QStringLiteral("kg")) || cut(QStringLiteral("公斤")))
        factor = grams ? 1000 : 1;
    else if (cut(QStringLiteral("公克")) || cut(QStringLiteral("克")) || cut(QStringLiteral("g")))
        factor = grams ? 1 : 0.001;
    const auto v = parseNumber(s);
    if (!v)
        return std::nullopt;
    return *v * factor;
}

std::optional<QDate> parseDateText(const QString &text)
{
    QString s = toHalfWidth(cleanCell(text));
    if (s.isEmpty())
        return std::nullopt;
    // a time after the date is not needed
    static const QRegularExpression timePart(QStringLiteral("[T ]\\d{1,2}:\\d{2}(:\\d{2}(\\.\\d+)?)?\\s*([AaPp][Mm])?$"));
    // The date patterns are anchored at the end, so the time must be removed before they are
    // tried.
    s.remove(timePart);
    static const QRegularExpression chineseTime(QStringLiteral("\\s*(上午|下午)\\s*\\d{1,2}:\\d{2}(:\\d{2})?$"));
    s.remove(chineseTime);
    s = s.trimmed();
    const auto make = [](int y, int m, int d) -> std::optional<QDate> {
        // Years below 1000 count from 1911, so 113 becomes 2024. This includes two-digit years:
        // 99/1/2 is read as 2010.
        if (y > 0 && y < 1000) // ROC year
            y += 1911;
        const QDate date(y, m, d);
        if (!date.isValid() || y < 1912 || y > 2200)
            return std::nullopt;
        return date;
    };
    static const QRegularExpression ymd(QStringLiteral("^(\\d{2,4})\\s*[/\\-.年]\\s*(\\d{1,2})\\s*[/\\-.月]\\s*(\\d{1,2})\\s*日?$"));
    // Once a pattern fits, its result is final: an impossible date such as 2024/13/1 gives nullopt
    // and is not tried in another order.
    if (const auto m = ymd.match(s); m.hasMatch())
        return make(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    static const QRegularExpression mdy(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    if (const auto m = mdy.match(s); m.hasMatch())
        return make(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    static const QRegularExpression compact(QStringLiteral("^(\\d{3,4})(\\d{2})(\\d{2})$"));
    // Seven digits are a three-digit ROC year with month and day (1130501 is 2024-05-01); eight
    // start with a four-digit year.
    if (const auto m = compact.match(s); m.hasMatch() && (s.size() == 7 || s.size() == 8))
        return make(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // a serial day number that lost its date format on the way
    if (const auto v = parseNumber(s); v && *v >= 20000 && *v < 80000) {
        const QDateTime dt = office::serialToDateTime(*v);
        if (dt.isValid())
            return dt.date();
    }
    return std::nullopt;
}

QString spreadsheetDigits(const QString &text)
{
    // 9.12345678E+8 is exact; 8.86912E+11 lost digits and is no number any more
    static const QRegularExpression sci(QStringLiteral("^(\\d)(?:\\.(\\d+))?[eE]\\+?(\\d{1,2})$"));
    static const QRegularExpression decimal(QStringLiteral("^(\\d+)\\.0+$"));
    const QString s = toHalfWidth(text).trimmed();
    if (const auto m = decimal.match(s); m.hasMatch())
        return m.captured(1);
    const auto m = sci.match(s);
    if (!m.hasMatch())
        return {};
    const QString fraction = m.captured(2);
    const int exponent = m.captured(3).toInt();
    // The fraction must supply every digit the exponent calls for. 9.12345678E+8 has eight and
    // gives 912345678, while 8.86912E+11 has five of eleven, and padding with zeros would invent a
    // number.
    if (fraction.size() < exponent)
        return {};
    if (fraction.mid(exponent).contains(QRegularExpression(QStringLiteral("[1-9]"))))
        return {}; // not a whole number
    return m.captured(1) + fraction.left(exponent);
}

QString restoreLeadingZero(const QString &phone)
{
    const QString s = toHalfWidth(phone).trimmed();
    if (s.size() != 9)
        return phone;
    for (const QChar c : s)
        if (!c.isDigit())
            return phone;
    // Nine digits starting with 2 to 9 are taken for a number that lost its 0: 912345678 becomes
    // 0912345678. Anything else is returned exactly as it came in.
    if (s[0] >= u'2' && s[0] <= u'9')
        return u'0' + s;
    return phone;
}

QString normalizePhone(const QString &phone)
{
    QString s = toHalfWidth(phone).trimmed();
    if (s.isEmpty())
        return s;
    // Scientific notation is resolved before the country code is looked for, so 8.86912345678E+11
    // first becomes 886912345678 and then 0912345678.
    if (const QString digits = spreadsheetDigits(s); !digits.isEmpty())
        s = digits;
    // the country code of Taiwan in front: +886 912…, (+886)2…, 00886…, 886912345678
    static const QRegularExpression country(QStringLiteral("^\\(?\\s*(?:\\+\\s*|00)886\\s*\\)?[\\s\\-.]*"));
    // Without a plus or 00 in front, 886 counts as the country code only when eight or nine digits
    // starting with 2 to 9 follow.
    static const QRegularExpression bare(QStringLiteral("^886(?=[2-9]\\d{7,8}$)"));
    QRegularExpressionMatch m = country.match(s);
    if (!m.hasMatch())
        m = bare.match(s);
    if (m.hasMatch()) {
        QString rest = s.mid(m.capturedLength());
        if (rest.startsWith(u'(') && rest.size() > 1 && rest[1] != u'0')
            rest.insert(1, u'0'); // +886 (2) 2345-6789
        else if (!rest.startsWith(u'0') && !rest.startsWith(u'('))
            rest.prepend(u'0');
        return rest;
    }
    // a mobile number whose 0 a spreadsheet dropped, written in groups: 912-345-678
    static const QRegularExpression mobile(QStringLiteral("^9\\d{2}[-\\s]\\d{3}[-\\s]?\\d{3}$"));
    if (mobile.match(s).hasMatch())
        return u'0' + s;
    return restoreLeadingZero(s);
}

QString normalizePostalCode(const QString &text)
{
    QString s = toHalfWidth(cleanCell(text));
    // This undoes a numeric cell first, so "100.0" gives 100. Otherwise blanks and hyphens are
    // dropped (100-01 becomes 10001), and any other character returns the cleaned text whole.
    if (const QString number = spreadsheetDigits(s); !number.isEmpty())
        return number;
    QString digits;
    for (const QChar c : s) {
        if (c.isDigit())
            digits += c;
        else if (c != u' ' && c != u'-')
            return s;
    }
    return digits;
}

QString addressForLookup(const QString &address)
{
    QString s = cleanCell(address);
    // "台灣大道三段" is a road: the country goes only when a county, city or
    // district follows
    static const QRegularExpression country(QStringLiteral(
        "^(?:中華民國|台灣省|臺灣省|台灣|臺灣|Taiwan|TAIWAN)[\\s,，]*"
        "(?=(?:[(（]?\\d{3,6}[)）]?\\s*)?(?:[^\\s\\d]{2}[市縣]|[^\\s\\d]{1,3}[區鄉鎮]))"));
    // matched on plain digits (１００ too); one character for one, so the cut fits the original
    if (const auto m = country.match(toHalfWidth(s)); m.hasMatch())
        s.remove(0, m.capturedLength());
    static const QRegularExpression trailing(
        QStringLiteral("[\\s,，]*(?:台灣|臺灣|中華民國|Taiwan(?:\\s*\\(?R\\.?O\\.?C\\.?\\)?)?|TAIWAN|TW)\\s*$"));
    // The country is cut from the end only when the address names a 市 or 縣, so an address written
    // entirely in English keeps it.
    if (s.contains(u'市') || s.contains(u'縣'))
        s.remove(trailing);
    return s.trimmed();
}

QString leadingPostalCode(const QString &address)
{
    // Accepts three, five or six digits, with or without brackets. The final lookahead refuses
    // longer runs and four digits, so "1234" gives an empty result rather than 123.
    static const QRegularExpression code(QStringLiteral("^\\s*[(（]?(\\d{3}(?:\\d{2,3})?)[)）]?(?!\\d)"));
    const auto m = code.match(toHalfWidth(address));
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace veldrin::import
