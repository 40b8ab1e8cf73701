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

void SplitByCells(QStringList &list, QString text, int n)
{
    n = qMax(1, n);
    while (text.size() > n) {
        int sum = 0;
        int i = 0;
        while (true) {
            sum += isHalfWidth(text.at(i)) ? 1 : 2;
            ++i;
            if (sum >= 2 * n || i >= text.size() - 1)
                break;
        }
        list << text.left(i);
        text.remove(0, i);
    }
    list << text;
}

void WrapToSample(QStringList &list, const QString &text, const QString &sample, int size)
{
    if (text.isEmpty())
        return;
    const Measure m(size);
    const double limit = m.width(sample);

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

    // Character mode.
    QString r = text;
    while (m.width(r) > limit) {
        const int fit = m.fitCount(r, limit);
        int brk = qMax(1, fit);
        if (fit > 0) {
            while (brk > 0 && isWrapDigit(r.at(brk - 1)) && isWrapDigit(r.at(brk)))
                --brk;
            if (brk == 0)
                brk = fit; // a number wider than the whole limit is cut at the limit
        }
        list << r.left(brk);
        r.remove(0, brk);
    }
    if (!r.isEmpty())
        list << r;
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
