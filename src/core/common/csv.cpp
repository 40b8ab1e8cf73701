/*
 * Turns CSV text into records, from a string in one go or from a device in chunks. CsvParser is a
 * state machine whose state outlives each feed(), so quotes, line breaks and fields may be split
 * between pieces. CsvReader settles the encoding in its constructor; next() then pumps chunks
 * through the decoder, the character check and the parser until a record is queued. An error stops
 * the reader for good. parseCsv() closes an open quote itself, where CsvReader reports it as an
 * error.
 */
#include "csv.h"

#include <QIODevice>
#include <QStringDecoder>

namespace veldrin {

// ---- the record splitter

void CsvParser::endField()
{
    m_row << m_field;
    m_field.clear();
    m_fieldStarted = false;
    m_afterQuote = false;
}

void CsvParser::endRow()
{
    endField();
    // A row of one empty field is a blank line and is dropped; a line holding only "" looks the
    // same here and goes too.
    if (!(m_row.size() == 1 && m_row.first().isEmpty()))
        m_ready.push_back(Record{std::move(m_row), m_rowLine});
    m_row = QStringList();
}

void CsvParser::feed(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Looked at once, on the first piece that is not empty; later U+FEFF characters are kept as
    // data.
    if (!m_bomChecked && n > 0) {
        m_bomChecked = true;
        if (text[0] == QChar(0xFEFF))
            i = 1;
    }
    for (; i < n; ++i) {
        const QChar c = text[i];
        // Remembered across calls, since a chunk may end between CR and LF. Outside quotes the LF
        // is swallowed; inside, it joins the field, but the line is not counted twice.
        if (m_pendingCr) {
            // CR LF is one line break; a lone CR is one too
            m_pendingCr = false;
            if (c == u'\n' && !m_quoted)
                continue;
            if (c == u'\n' && m_quoted) {
                m_field += c;
                continue;
            }
        }
        if (m_quoted) {
            // Each quote closes the field for now; only the next character shows whether it was
            // half of a doubled one. "a""b" closes after a, reopens with one quote added, and ends
            // as a"b.
            if (c == u'"') {
                m_quoted = false;
                m_afterQuote = true;
                continue;
            }
            if (c == u'\r' || c == u'\n') {
                ++m_line;
                m_pendingCr = c == u'\r';
            }
            m_field += c;
            continue;
        }
        if (c == u'"' && m_afterQuote) {
            // "" inside a quoted field: the quote closed a moment ago reopens
            m_field += u'"';
            m_quoted = true;
            m_afterQuote = false;
        } else if (c == u'"' && !m_fieldStarted && m_field.isEmpty()) {
            m_quoted = true;
            m_fieldStarted = true;
            m_quoteLine = m_line;
        } else if (c == m_separator) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            endRow();
            ++m_line;
            // A record carries the line it starts on, which differs from a record count once
            // quoted fields hold line breaks.
            m_rowLine = m_line;
            m_pendingCr = c == u'\r';
        } else {
            m_field += c;
            m_fieldStarted = true;
            m_afterQuote = false;
        }
    }
}

bool CsvParser::finish()
{
    // An open quote changes nothing here, so the caller may feed more and finish again, as
    // parseCsv() does.
    if (m_quoted)
        return false;
    // Completes a last line without a line break. After "a," the field is empty but the row is
    // not, so the record gets its empty second field.
    if (!m_field.isEmpty() || !m_row.isEmpty() || m_fieldStarted)
        endRow();
    return true;
}

CsvParser::Record CsvParser::take()
{
    Record r = std::move(m_ready.front());
    m_ready.pop_front();
    return r;
}

QVector<QStringList> parseCsv(const QString &text, QChar separator)
{
    CsvParser parser(separator);
    parser.feed(text);
    QVector<QStringList> rows;
    const bool complete = parser.finish();
    while (parser.hasRecord())
        rows << parser.take().fields;
    if (!complete) {
        // Forgiving for delivered data: an open quote runs to the end.
        parser.feed(u"\"");
        parser.finish();
        while (parser.hasRecord())
            rows << parser.take().fields;
    }
    return rows;
}

QVector<QStringList> parseCsvUtf8(const QByteArray &bytes, QChar separator)
{
    return parseCsv(QString::fromUtf8(bytes), separator);
}

QString csvField(const QString &value, QChar separator)
{
    // Quotes only where the parser would otherwise split or misread the value: a"b becomes "a""b",
    // while plain text stays as it is.
    if (value.contains(separator) || value.contains(u'"') || value.contains(u'\n') || value.contains(u'\r')) {
        QString q = value;
        q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return u'"' + q + u'"';
    }
    return value;
}

// Separators inside quotes do not count. A doubled quote flips the state twice and so changes
// nothing. A tie, or a line with neither, gives the comma.
QChar guessSeparator(const QString &firstLine)
{
    int commas = 0, tabs = 0;
    bool quoted = false;
    for (const QChar c : firstLine) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u',')
            ++commas;
        else if (!quoted && c == u'\t')
            ++tabs;
    }
    return tabs > commas ? QChar(u'\t') : QChar(u',');
}

QString encodingName(TextEncoding e)
{
    switch (e) {
    case TextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TextEncoding::Utf16LE:
        return QStringLiteral("UTF-16LE");
    case TextEncoding::Utf16BE:
        return QStringLiteral("UTF-16BE");
    case TextEncoding::Big5:
        return QStringLiteral("Big5");
    }
    return {};
}

// ---- the file reader

namespace {

constexpr qint64 kChunk = 256 * 1024;

// Code page 950 with the Microsoft additions (碁, 銹, €); ICU's "CP950" is
// IBM's table and garbles those.
QStringDecoder big5Decoder()
{
    QStringDecoder d("windows-950");
    // Which names the decoder knows depends on how Qt was built, hence the second try.
    if (!d.isValid())
        d = QStringDecoder("Big5");
    return d;
}

bool isZipOrOle(const QByteArray &head)
{
    return head.startsWith("PK\x03\x04") || head.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
}

// UTF-16 without a byte-order mark: plain-ASCII text shows as every other
// byte zero. Returns 1 for little-endian, 2 for big-endian, 0 otherwise.
int utf16Without(const QByteArray &sample)
{
    // Rounded down to whole pairs, so that sample[i + 1] stays in range.
    const qsizetype n = sample.size() & ~qsizetype(1);
    if (n < 4)
        return 0;
    int evenZero = 0, oddZero = 0;
    for (qsizetype i = 0; i < n; i += 2) {
        evenZero += sample[i] == 0;
        oddZero += sample[i + 1] == 0;
    }
    const int pairs = int(n / 2);
    // A third is enough, so text mixed with Chinese still passes. "a,b" and a line feed in
    // little-endian make 4 pairs with 4 odd zeros and no even one: 4 > 1 gives 1. Zeros on both
    // sides give 0, which detect() takes for binary data.
    if (oddZero > pairs / 3 && evenZero == 0)
        return 1;
    if (evenZero > pairs / 3 && oddZero == 0)
        return 2;
    return 0;
}

// Strict UTF-8 (no overlong forms, no surrogates), fed in pieces.
struct Utf8Check {
    bool ok = true;
    int pending = 0;     // continuation bytes still expected
    uchar low = 0x80, high = 0xBF; // range of the next continuation byte

    void feed(QByteArrayView bytes)
    {
        for (const char ch : bytes) {
            const uchar b = uchar(ch);
            if (pending > 0) {
                if (b < low || b > high) {
                    ok = false;
                    return;
                }
                // Only the first byte after the lead has a narrowed range; the rest take 80 to BF.
                // After E0, for example, 9F is refused as overlong and A0 accepted.
                low = 0x80;
                high = 0xBF;
                --pending;
                continue;
            }
            if (b < 0x80)
                continue;
            if (b >= 0xC2 && b <= 0xDF) {
                pending = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                pending = 2;
                if (b == 0xE0)
                    low = 0xA0;
                else if (b == 0xED)
                    high = 0x9F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                pending = 3;
                if (b == 0xF0)
                    low = 0x90;
                else if (b == 0xF4)
                    high = 0x8F;
            } else {
                ok = false;
                return;
            }
        }
    }
};

} // namespace

struct CsvReader::Impl {
    // Not owned: the device must outlive the reader, and nobody else should move its position
    // meanwhile.
    QIODevice &dev;
    CsvParser parser;
    TextEncoding encoding = TextEncoding::Utf8;
    QStringDecoder decoder;
    QString error;
    qint64 start = 0;    // where the text starts (after a byte-order mark)
    qint64 consumed = 0; // bytes fed so far, counted from the device start
    qint64 total = 0;
    qint64 decodedChars = 0;
    int bad = 0;         // undecodable or control characters
    bool finished = false;
    bool started = false;
    QString firstLine;
    bool firstLineRead = false;

    Impl(QIODevice &d, QChar sep) : dev(d), parser(sep) {}

    // The order matters: byte-order marks are certain and come first, then known binary
    // signatures, then zero bytes. UTF-8 is tried before Big5 because its rules are strict, while
    // Big5 text seldom fits them by chance. The peek leaves the position alone.
    void detect()
    {
        total = dev.isSequential() ? 0 : dev.size();
        const QByteArray head = dev.peek(kChunk);
        if (head.startsWith("\xEF\xBB\xBF")) {
            encoding = TextEncoding::Utf8;
            start = 3;
        } else if (head.startsWith("\xFF\xFE")) {
            encoding = TextEncoding::Utf16LE;
            start = 2;
        } else if (head.startsWith("\xFE\xFF")) {
            encoding = TextEncoding::Utf16BE;
            start = 2;
        } else if (isZipOrOle(head)) {
            error = QStringLiteral("檔案是 Excel 活頁簿或壓縮檔，不是文字檔");
            return;
        } else if (const int u16 = utf16Without(head)) {
            encoding = u16 == 1 ? TextEncoding::Utf16LE : TextEncoding::Utf16BE;
        } else if (head.contains('\0')) {
            error = QStringLiteral("檔案含有二進位資料，不是文字檔");
            return;
        } else {
            encoding = validUtf8() ? TextEncoding::Utf8 : TextEncoding::Big5;
        }
        switch (encoding) {
        case TextEncoding::Utf8:
            decoder = QStringDecoder(QStringConverter::Utf8);
            break;
        case TextEncoding::Utf16LE:
            decoder = QStringDecoder(QStringConverter::Utf16LE);
            break;
        case TextEncoding::Utf16BE:
            decoder = QStringDecoder(QStringConverter::Utf16BE);
            break;
        case TextEncoding::Big5:
            decoder = big5Decoder();
            break;
        }
        if (start > 0)
            dev.read(start);
        consumed = start;
    }

    // Whether the whole device (or, when it cannot be re-read, its start)
    // is UTF-8. Plain ASCII counts as UTF-8.
    bool validUtf8()
    {
        Utf8Check check;
        if (dev.isSequential()) {
            check.feed(dev.peek(kChunk));
            return check.ok; // a character cut at the end of the sample is no error
        }
        // Reads to the end, as the first telling byte may come late in the file, then goes back
        // for the real read. A character cut off at the very end means not UTF-8.
        const qint64 here = dev.pos();
        while (check.ok && !dev.atEnd()) {
            const QByteArray chunk = dev.read(kChunk);
            if (chunk.isEmpty())
                break;
            check.feed(chunk);
        }
        dev.seek(here);
        return check.ok && check.pending == 0;
    }

    void account(const QString &text)
    {
        decodedChars += text.size();
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            // Tab, line breaks, form feed and Ctrl-Z are tolerated among the control characters.
            if (u == 0xFFFD || (u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n' && u != 0x0C && u != 0x1A))
                ++bad;
        }
        // A few odd characters happen in real files; many mean it is no text.
        if (bad >= 16 && bad * 50 > decodedChars)
            error = QStringLiteral("檔案內容無法以 %1 解讀，可能不是文字檔").arg(encodingName(encoding));
    }

    // Feeds the next chunk; false at the end of the device.
    bool pump()
    {
        if (finished || !error.isEmpty())
            return false;
        const QByteArray chunk = dev.read(kChunk);
        if (chunk.isEmpty()) {
            finished = true;
            if (!parser.finish())
                error = QStringLiteral("第 %1 行開始的雙引號沒有結束，檔案可能不完整").arg(parser.openQuoteLine());
            // finish() may have queued the last line, which next() still has to hand out.
            return parser.hasRecord();
        }
        consumed += chunk.size();
        // The decoder is kept between chunks, so a character split at the border is joined again.
        const QString text = decoder(chunk);
        account(text);
        // Checked before the parser sees the text: no record comes from the failing chunk, though
        // those of earlier chunks are already out.
        if (!error.isEmpty())
            return false;
        parser.feed(text);
        return true;
    }
};

CsvReader::CsvReader(QIODevice &device, QChar separator) : d(std::make_unique<Impl>(device, separator))
{
    d->detect();
}

CsvReader::~CsvReader() = default;

TextEncoding CsvReader::encoding() const
{
    return d->encoding;
}

// Call before the first next(), which parses a whole chunk with the separator then set.
void CsvReader::setSeparator(QChar separator)
{
    d->parser.setSeparator(separator);
}

// Call before the first next(): the peek starts where the device stands. The result is kept, and a
// line longer than the peeked 64 KiB comes back cut.
QString CsvReader::peekFirstLine()
{
    if (d->firstLineRead || !d->error.isEmpty())
        return d->firstLine;
    d->firstLineRead = true;
    // Decoded on its own from a peek, so the real read is not disturbed.
    const QByteArray head = d->dev.peek(64 * 1024);
    QStringDecoder dec;
    switch (d->encoding) {
    case TextEncoding::Utf8:
        dec = QStringDecoder(QStringConverter::Utf8);
        break;
    case TextEncoding::Utf16LE:
        dec = QStringDecoder(QStringConverter::Utf16LE);
        break;
    case TextEncoding::Utf16BE:
        dec = QStringDecoder(QStringConverter::Utf16BE);
        break;
    case TextEncoding::Big5:
        dec = big5Decoder();
        break;
    }
    QString text = dec(head);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    qsizetype end = 0;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    d->firstLine = text.left(end);
    return d->firstLine;
}

// False means the end or an error; error() tells which.
bool CsvReader::next(CsvParser::Record &record)
{
    if (!d->error.isEmpty())
        return false;
    while (!d->parser.hasRecord()) {
        if (!d->pump())
            break;
    }
    if (!d->error.isEmpty() || !d->parser.hasRecord())
        return false;
    record = d->parser.take();
    return true;
}

QString CsvReader::error() const
{
    return d->error;
}

// Counts whole chunks, so it runs ahead of the records handed out.
qint64 CsvReader::position() const
{
    return d->consumed;
}

// 0 for a sequential device, whose length is unknown; check before dividing by it.
qint64 CsvReader::size() const
{
    return d->total;
}

int CsvReader::undecodable() const
{
    return d->bad;
}

} // namespace veldrin
