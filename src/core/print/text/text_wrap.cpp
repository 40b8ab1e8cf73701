#include "text_wrap.h"

#include "core/print/engine/fonts.h"

#include <QFontMetricsF>
#include <QStringEncoder>
#include <vector>

namespace veldrin::print {

bool isHalfWidth(QChar c)
{
    return c.unicode() >= 32 && c.unicode() <= 126;
}

bool isWrapDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19);
}

bool isLatinLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

namespace {
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A letter of a word of a foreign address: A-Z, a-z and the accented
// Latin letters (ü, é, ß, ł, …).
bool isWordLetter(QChar c)
{
    return isLatinLetter(c) || (c.unicode() >= 0xC0 && c.unicode() <= 0x24F && c.isLetter());
}

// A line in Latin script: nothing beyond the Latin blocks.
bool isLatinText(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > 0x24F)
            return false;
    return true;
}

QStringEncoder big5Encoder()
{
    QStringEncoder e("windows-950");
    if (!e.isValid())
        e = QStringEncoder("Big5");
    return e;
}

// Bytes of each UTF-16 unit in the code page 950 form; the second unit of a
// surrogate pair counts 0 (the pair converts as one character).
std::vector<int> byteWidths(const QString &text)
{
    std::vector<int> w(size_t(text.size()), 0);
    QStringEncoder enc = big5Encoder();
    for (int i = 0; i < text.size(); ++i) {
        const int len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray b = enc.encode(QStringView(text).mid(i, len));
        w[size_t(i)] = int(b.size());
        i += len - 1;
    }
    return w;
}

struct Measure {
    QFont font;
    explicit Measure(int points)
        : font(printFont(1, qRound(points * WrapReferenceDpi / 72.0)))
    {
    }
    // The advances the text is drawn with (textAdvance), so that breaks
    // follow the printed width.
    double width(const QString &s) const { return textAdvance(s, font); }
    // The longest prefix of s not wider than limit (0 when even one unit is wider).
    int fitCount(const QString &s, double limit) const
    {
        int lo = 0, hi = int(s.size());
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (width(s.left(mid)) <= limit)
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo;
    }
};
} // namespace

bool isSingleByteText(const QString &text)
{
    return toCodePage950(text).size() == text.size();
}

QByteArray toCodePage950(const QString &text)
{
    QStringEncoder enc = big5Encoder();
    return enc.encode(text);
}

double printedWidth(const QString &text, int points)
{
    return Measure(points).width(text);
}

namespace {
// The units of the next line of n cells: up to the unit that brings the sum
// to 2n half-width units or more, or until one unit would remain.
int cellPrefix(const QString &text, int n)
{
    int sum = 0;
    int i = 0;
    while (true) {
        sum += isHalfWidth(text.at(i)) ? 1 : 2;
        ++i;
        if (sum >= 2 * n || i >= text.size() - 1)
            return i;
    }
}
} // namespace

void SplitByCells(QStringList &list, QString text, int n)
{
    n = qMax(1, n);
    while (text.size() > n) {
        const int i = cellPrefix(text, n);
        list << text.left(i);
        text.remove(0, i);
    }
    list << text;
}

namespace {
bool isNumberDigit(QChar c)
{
    return isWrapDigit(c);
}

// Letters and digits, half- and full-width: "B1", "12F", "Ａ棟".
bool isAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return isWrapDigit(c) || isLatinLetter(c) || (u >= 0xFF21 && u <= 0xFF3A) || (u >= 0xFF41 && u <= 0xFF5A);
}

bool isChineseNumeral(QChar c)
{
    return QStringView(u"〇零一二三四五六七八九十百千兩廿卅").contains(c);
}

// What follows a number in an address.
bool isUnit(QChar c)
{
    return QStringView(u"號号樓巷弄段鄰室衖棟層之").contains(c);
}

// What joins two numbers of one group: 之 (號之3), hyphens, tildes.
bool isJoin(QChar c)
{
    return QStringView(u"之-－~～｜").contains(c); // ｜: a hyphen turned upright
}

// Punctuation that never starts a line, and brackets that never end one.
bool closesText(QChar c)
{
    return QStringView(u")）」』〕】、，。：；！？︶").contains(c);
}
bool opensText(QChar c)
{
    return QStringView(u"(（「『〔【︵").contains(c);
}

// Marks the characters that belong to a number group.
std::vector<bool> numberGroups(const QString &t)
{
    const int n = int(t.size());
    std::vector<bool> g(size_t(n), false);
    // Runs of letters and digits that hold a digit.
    for (int i = 0; i < n;) {
        if (!isAlnum(t.at(i))) {
            ++i;
            continue;
        }
        int j = i;
        bool digit = false;
        for (; j < n && isAlnum(t.at(j)); ++j)
            digit = digit || isNumberDigit(t.at(j));
        for (int k = i; digit && k < j; ++k)
            g[size_t(k)] = true;
        i = j;
    }
    // Chinese numerals before a unit: 一段, 三樓, 十二巷.
    for (int i = 0; i < n;) {
        if (!isChineseNumeral(t.at(i))) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && isChineseNumeral(t.at(j)))
            ++j;
        if (j < n && isUnit(t.at(j)) && t.at(j) != u'之')
            for (int k = i; k < j; ++k)
                g[size_t(k)] = true;
        i = j;
    }
    // Units after a number, and joins between a group and the next number.
    for (int i = 1; i < n; ++i) {
        const QChar c = t.at(i);
        if (g[size_t(i)] || !g[size_t(i - 1)])
            continue;
        if (isUnit(c) && c != u'之') {
            g[size_t(i)] = true;
        } else if (isJoin(c) && i + 1 < n && (isNumberDigit(t.at(i + 1)) || isChineseNumeral(t.at(i + 1)))) {
            g[size_t(i)] = true;
            for (int k = i + 1; k < n && isChineseNumeral(t.at(k)); ++k)
                g[size_t(k)] = true; // 之一
        }
    }
    // The unit of the number after a join: "12-1號".
    for (int i = 1; i < n; ++i)
        if (!g[size_t(i)] && g[size_t(i - 1)] && isUnit(t.at(i)) && t.at(i) != u'之')
            g[size_t(i)] = true;
    return g;
}

bool breakAllowed(const QString &t, const std::vector<bool> &g, int i)
{
    if (i <= 0 || i >= t.size())
        return true;
    if (closesText(t.at(i)) || opensText(t.at(i - 1)))
        return false;
    if (!g[size_t(i - 1)] || !g[size_t(i)])
        return true;
    // Two groups side by side ("一段" "122號"): a new one starts after a
    // unit that no join continues.
    return isUnit(t.at(i - 1)) && t.at(i - 1) != u'之' && !isJoin(t.at(i));
}

// The last place at or before `fit` where the text may break, or `fit`
// when there is none (a group wider than the line).
int breakAtOrBefore(const QString &t, const std::vector<bool> &g, int fit)
{
    for (int b = fit; b > 0; --b)
        if (breakAllowed(t, g, b))
            return b;
    return fit;
}
} // namespace

bool mayBreakBefore(const QString &text, int i)
{
    return breakAllowed(text, numberGroups(text), i);
}

void SplitAddressByCells(QStringList &list, QString text, int n)
{
    n = qMax(1, n);
    while (text.size() > n) {
        const int cut = breakAtOrBefore(text, numberGroups(text), cellPrefix(text, n));
        list << text.left(cut);
        text.remove(0, cut);
    }
    list << text;
}

namespace {
void wrapCharacters(QStringList &list, const QString &text, const Measure &m, double limit)
{
    QString r = text;
    while (m.width(r) > limit) {
        const int fit = qMax(1, m.fitCount(r, limit));
        const int brk = breakAtOrBefore(r, numberGroups(r), fit);
        list << r.left(brk);
        r.remove(0, brk);
    }
    if (!r.isEmpty())
        list << r;
}

void wrapToLimit(QStringList &list, const QString &text, double limit, int size)
{
    if (text.isEmpty())
        return;
    const Measure m(size);

    if (isSingleByteText(text)) {
        // Word mode. A word that would make the line wider goes to the next
        // line; a single word wider than the limit is cut at the limit.
        QStringList words = text.split(u' ');
        int i = 0;
        auto rest = [&] { return QStringList(words.mid(i)).join(u' '); };
        while (i < words.size() && m.width(rest()) > limit) {
            QString line = words.at(i++);
            while (i < words.size() && m.width(line + u' ' + words.at(i)) <= limit)
                line += u' ' + words.at(i++);
            if (m.width(line) > limit) {
                const int k = qMax(1, m.fitCount(line, limit));
                words[--i] = line.mid(k);
                line = line.left(k);
            }
            list << line;
        }
        const QString r = rest();
        if (!r.isEmpty())
            list << r;
        return;
    }

    // Character mode: never inside a number group (a group wider than the
    // whole line is cut at the limit).
    wrapCharacters(list, text, m, limit);
}
} // namespace

void WrapToSample(QStringList &list, const QString &text, const QString &sample, int size)
{
    if (text.isEmpty())
        return;
    wrapToLimit(list, text, Measure(size).width(sample), size);
}

namespace {
FittedLines fitToLimit(const QString &text, double limit, int size, int maxLines, int minSize)
{
    FittedLines out;
    for (int s = size; s >= qMin(size, minSize); --s) {
        out.lines.clear();
        out.size = s;
        wrapToLimit(out.lines, text, limit, s);
        if (out.lines.size() <= maxLines)
            break;
    }
    return out;
}
} // namespace

FittedLines FitToSample(const QString &text, const QString &sample, int size, int maxLines, int minSize)
{
    return fitToLimit(text, Measure(size).width(sample), size, maxLines, minSize);
}

FittedLines FitToWidth(const QString &text, double inches, int size, int maxLines, int minSize)
{
    return fitToLimit(text, inches * WrapReferenceDpi, size, maxLines, minSize);
}

FittedLines FitAddressToCells(const QString &text, int cells, int size, int maxLines, int minSize)
{
    FittedLines out;
    for (int s = size; s >= qMin(size, minSize); --s) {
        out.lines.clear();
        out.size = s;
        if (!text.isEmpty())
            SplitAddressByCells(out.lines, text, cells * size / s);
        if (out.lines.size() <= maxLines)
            break;
    }
    return out;
}

void WrapToSample11(QStringList &list, const QString &text)
{
    WrapToSample(list, text, QStringLiteral("零壹貳參肆伍陸柒捌玖零"), 15);
}

void WrapToSample12(QStringList &list, const QString &text)
{
    WrapToSample(list, text, QStringLiteral("零壹貳參肆伍陸柒捌玖零壹"), 13);
}

void WrapToSample13(QStringList &list, const QString &text)
{
    WrapToSample(list, text, QStringLiteral("零壹貳參肆伍陸柒捌玖零壹貳"), 12);
}

void WrapToSample14(QStringList &list, const QString &text)
{
    WrapToSample(list, text, QStringLiteral("零壹貳參肆伍陸柒捌玖零壹貳參"), 11);
}

void WrapToPixels(QStringList &list, const QString &text, const PixelWrap &rule)
{
    const Measure m(rule.size);
    // Limits are counted at rule.dpi, widths measured at the reference resolution.
    const double scale = WrapReferenceDpi / (rule.dpi > 0 ? rule.dpi : WrapReferenceDpi);
    auto inWord = [&](QChar c) {
        return rule.keepWords ? (isAsciiDigit(c) || isWrapDigit(c) || isWordLetter(c)) : isWrapDigit(c);
    };
    QString r = text;
    bool first = true;
    while (!r.isEmpty()) {
        const double limit = (first ? rule.firstLimit : rule.limit) * scale;
        first = false;
        if (m.width(r) <= limit) {
            list << r;
            return;
        }
        const int fit = qMax(1, m.fitCount(r, limit));
        int cut = fit;
        QString line;
        if (fit < r.size() && r.at(fit) != u' ' && r.at(fit - 1) != u' ') {
            const QChar a = r.at(fit - 1), b = r.at(fit);
            if (inWord(a) && inWord(b)) {
                int s = fit - 1;
                while (s > 0 && inWord(r.at(s - 1)))
                    --s;
                if (s > 0)
                    cut = s; // the run moves to the next line whole
            } else if (isWordLetter(a) && isWordLetter(b) && isLatinText(r.left(fit))
                       && r.left(fit).lastIndexOf(u' ') > 0) {
                cut = int(r.left(fit).lastIndexOf(u' ')); // a Latin address breaks between words
            } else if (isWordLetter(a) && isWordLetter(b)) {
                int c = fit - 1;
                while (c > 1 && m.width(r.left(c) + u'-') > limit)
                    --c;
                if (c >= 1) {
                    line = r.left(c) + u'-';
                    cut = c;
                }
            }
        }
        // A Chinese address keeps a number with its unit (號, 樓之3 …).
        if (line.isEmpty() && !isLatinText(r.left(fit)))
            cut = breakAtOrBefore(r, numberGroups(r), cut);
        if (line.isEmpty())
            line = r.left(cut);
        while (line.endsWith(u' '))
            line.chop(1);
        r.remove(0, cut);
        while (r.startsWith(u' '))
            r.remove(0, 1);
        list << line;
    }
}

void WrapToPixels1(QStringList &list, const QString &text, double dpi) { WrapToPixels(list, text, {9, 400, 630, false, dpi}); }
void WrapToPixels2(QStringList &list, const QString &text, double dpi) { WrapToPixels(list, text, {9, 630, 630, false, dpi}); }
void WrapToPixels3(QStringList &list, const QString &text, double dpi) { WrapToPixels(list, text, {10, 630, 630, false, dpi}); }
void WrapToPixels4(QStringList &list, const QString &text, double dpi) { WrapToPixels(list, text, {14, 620, 620, false, dpi}); }
void WrapToPixels5(QStringList &list, const QString &text, double dpi) { WrapToPixels(list, text, {14, 620, 620, true, dpi}); }
void WrapToPixels6(QStringList &list, const QString &text, double dpi) { WrapToPixels(list, text, {12, 550, 550, true, dpi}); }
void WrapToPixels7(QStringList &list, const QString &text, double dpi) { WrapToPixels(list, text, {12, 530, 530, false, dpi}); }

void SplitAnsiBytes(QStringList &list, QString text, int n)
{
    n = qMax(1, n);
    while (text.size() > n) {
        const std::vector<int> w = byteWidths(text);
        // Is byte n (1-based) of the code page 950 form the first byte of a
        // double-byte character?
        int pos = 0;
        bool lead = false;
        for (size_t i = 0; i < w.size(); ++i) {
            if (pos + w[i] >= n) {
                lead = w[i] == 2 && pos + 1 == n;
                break;
            }
            pos += w[i];
        }
        int take;
        if (lead) {
            take = n + 1;
        } else {
            int d = 0;
            while (d < n && isAsciiDigit(text.at(n - 1 - d)))
                ++d;
            take = d < n ? n - d : n; // a number longer than the line is cut
        }
        take = qMin<int>(take, int(text.size()));
        list << text.left(take);
        text.remove(0, take);
    }
    list << text;
}

void SplitAnsiWords(QStringList &list, QString text, int n)
{
    n = qMax(1, n);
    while (true) {
        const std::vector<int> w = byteWidths(text);
        int bytes = 0;
        for (int b : w)
            bytes += b;
        if (bytes <= n)
            break;
        // The last space within the first n bytes, or right after them.
        int pos = 0, space = -1;
        for (int i = 0; i < text.size() && pos <= n; ++i) {
            if (text.at(i) == u' ')
                space = i;
            pos += w[size_t(i)];
        }
        if (space < 0) {
            list << text;
            return;
        }
        list << text.left(space);
        text.remove(0, space + 1);
    }
    list << text;
}

void SplitAnsi(QStringList &list, const QString &text, int n)
{
    if (isSingleByteText(text))
        SplitAnsiWords(list, text, n);
    else
        SplitAnsiBytes(list, text, n / 2);
}

QString ToVerticalText(const QString &text)
{
    QString out = text;
    for (int d = 0; d < 10; ++d)
        out.replace(QChar(u'0' + d), QChar(0xFF10 + d));
    out.replace(u'-', QChar(0xFF5C));
    out.replace(u'(', QChar(0xFE35));
    out.replace(u')', QChar(0xFE36));
    out.replace(u'x', QChar(0xFF0A));
    return out;
}

} // namespace veldrin::print
