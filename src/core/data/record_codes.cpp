/*
 * Works out the next free record code, translates between stored numbers and their shown texts,
 * and decides whether a postal code must be looked up. Code generation steps the digits at the end
 * of the last code and repeats while a callback reports the result as taken. The text tables are
 * built on first use and then shared, and one pair of functions searches them in both directions.
 * Failure is reported as an empty string or nullopt, which callers have to test.
 */
#include "record_rules.h"

#include "mail_classes.h"

// The parts of the record rules that need no dataset: code arithmetic, the
// text forms of coded fields and the postal-code flag.

namespace veldrin {

// "A09" gives "A10", and "A99" wraps to "A00" because the carry never reaches the prefix. With no
// last code, counting starts after emptyStart, so "A00" yields "A01". A code without trailing
// digits gives an empty string.
QString incrementCode(const QString &last, const QString &emptyStart)
{
    const QString code = last.isEmpty() ? emptyStart : last;
    qsizetype start = code.size();
    // isDigit also accepts digits of other scripts; the bound of 128 keeps the tail to ASCII,
    // which the '9' and '0' arithmetic below relies on.
    while (start > 0 && code.at(start - 1).isDigit() && code.at(start - 1).unicode() < 128)
        --start;
    if (start == code.size())
        return {};
    QString tail = code.mid(start);
    // Decimal add-one on the text itself: any width, overflow dropped.
    for (qsizetype i = tail.size() - 1; i >= 0; --i) {
        if (tail[i] == u'9') {
            tail[i] = u'0';
            continue;
        }
        tail[i] = QChar(tail[i].unicode() + 1);
        break;
    }
    return code.left(start) + tail;
}

QString nextFreeCode(const QString &last, const QString &emptyStart, const std::function<bool(const QString &)> &inUse)
{
    QString code = incrementCode(last, emptyStart);
    if (code.isEmpty())
        return {};
    const QString first = code;
    // At most every code of the width once; a very wide tail stops early.
    for (int tries = 0; tries < 100000; ++tries) {
        if (!inUse || !inUse(code))
            return code;
        code = incrementCode(code, emptyStart);
        // Back at the first candidate means the whole cycle is taken: with two digits, after 100
        // codes. The caller then gets an empty string.
        if (code == first)
            break;
    }
    return {};
}

const QVector<CodedText> &mailKindTexts()
{
    static const QVector<CodedText> t = [] {
        QVector<CodedText> v;
        for (int k = 0; k < BuiltInMailClassCount; ++k)
            v.push_back({k, mailClassText(k)});
        v.push_back({CashOnDelivery, kLegacyCodClassText}); // read only: the name above is shown
        return v;
    }();
    return t;
}

const QVector<CodedText> &arrivalTimeTexts()
{
    static const QVector<CodedText> t = [] {
        QVector<CodedText> v;
        const QStringList names = arrivalTimeNames();
        // The position in the list is the stored number, so reordering the names would change what
        // saved rows mean.
        for (int i = 0; i < names.size(); ++i)
            v.push_back({i, names[i]});
        return v;
    }();
    return t;
}

const QVector<CodedText> &envelopeFormatTexts()
{
    static const QVector<CodedText> t = [] {
        QVector<CodedText> v;
        for (int n : {1, 2, 3, 4, 8, 10, 12, 24, 36, 33})
            v.push_back({n, QStringLiteral("1頁%1筆").arg(n)});
        return v;
    }();
    return t;
}

// Null, non-numeric and unlisted values all give an empty text. The first entry with the number
// wins, so table order matters where a number occurs twice.
QString codedText(const QVector<CodedText> &table, const QVariant &value)
{
    if (value.isNull())
        return {};
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok)
        return {};
    for (const auto &c : table)
        if (c.value == n)
            return c.text;
    return {};
}

// The text must match exactly, including case and spaces. Where a number has two texts, both lead
// back to it.
std::optional<int> codedValue(const QVector<CodedText> &table, const QString &text)
{
    for (const auto &c : table)
        if (c.text == text)
            return c.value;
    return std::nullopt;
}

QString kindCodeOfClass(int mailClass)
{
    return kindCodeForClass(mailClass).value_or(QString());
}

// True means the code needs attention. "100" and "100045" are both judged by the prefix "100",
// while a five-character code is flagged without asking. The callback is called unchecked, so it
// must not be empty.
bool postalCodeNeedsLookup(const QString &code, const std::function<bool(const QString &)> &isKnownZip3)
{
    if (code.isEmpty() || code == QLatin1String("00000"))
        return true;
    if (code.size() != 3 && code.size() != 6)
        return true;
    return !isKnownZip3(code.left(3));
}

} // namespace veldrin
