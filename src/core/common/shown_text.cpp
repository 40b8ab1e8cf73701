/*
 * Tests text one UTF-16 unit at a time against a single list of invisible and direction-changing
 * characters. The two checks report the first offender so that a caller can refuse the text, while
 * terminalSafe refuses nothing and rewrites each offender as a visible escape.
 */
#include "shown_text.h"

namespace veldrin {

namespace {

bool breakOrTab(char16_t u)
{
    return u == u'\n' || u == u'\r' || u == u'\t';
}

// Characters that change how the text around them is shown, or show nothing.
bool hiddenControl(char16_t u)
{
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E)
        || (u >= 0x2066 && u <= 0x2069) || u == 0x2028 || u == 0x2029 || u == 0xFEFF;
}

QString hex(uint u, int width)
{
    return QString::number(u, 16).rightJustified(width, u'0').toUpper();
}

QString codeOf(char16_t u)
{
    return QStringLiteral("U+") + hex(u, 4);
}

} // namespace

QString unshowableCharacter(const QString &text, bool lineBreaks)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        // A valid pair is one character outside the basic plane and is skipped whole; a half
        // without its partner falls through and is reported as a surrogate below.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        if (lineBreaks && breakOrTab(u))
            continue;
        if (hiddenControl(u) || QChar::isSurrogate(u) || u == 0xFFFD || u == 0xFFFE || u == 0xFFFF)
            return codeOf(u);
    }
    return {};
}

QString unshowableTextProblem(const QString &field, const QString &text, bool lineBreaks)
{
    const QString c = unshowableCharacter(text, lineBreaks);
    return c.isEmpty() ? QString() : QStringLiteral("%1含有無法顯示的字元（%2）").arg(field, c);
}

QString terminalSafe(const QString &text)
{
    // A carriage return alone would let the rest of a line overwrite its start.
    const auto shown = [](char16_t u) { return u == u'\n' || u == u'\t' || !hiddenControl(u); };
    // CRLF becomes a plain line feed first, so that only a carriage return standing alone is later
    // escaped as \x0D.
    QString t = text;
    if (t.contains(u'\r'))
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    bool clean = true;
    for (const QChar c : std::as_const(t))
        clean = clean && shown(c.unicode());
    // Text that needs no escape returns here without being rebuilt. Surrogates count as shown, so
    // pairs pass through both loops intact.
    if (clean)
        return t;
    QString out;
    out.reserve(t.size() + 16);
    for (const QChar c : std::as_const(t)) {
        const char16_t u = c.unicode();
        if (shown(u))
            out += c;
        else if (u < 0x100)
            out += QStringLiteral("\\x") + hex(u, 2);
        else
            out += QStringLiteral("\\u") + hex(u, 4);
    }
    return out;
}

} // namespace veldrin
