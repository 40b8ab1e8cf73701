#pragma once
// RFC 4180 style CSV: fields separated by commas, optionally quoted with
// double quotes ("" inside a quoted field is one quote); quoted fields may
// hold commas and line breaks. A UTF-8 byte-order mark is skipped.
//
// Files from outside (order exports) are read record by record with
// CsvReader: the encoding is taken from the byte-order mark (UTF-8, UTF-16)
// or, without one, UTF-8 when the bytes are valid UTF-8 and Big5 (code page
// 950) otherwise; a quote left open at the end of the file or bytes that are
// no text at all make the file malformed.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <deque>
#include <memory>

class QIODevice;

namespace veldrin {

QVector<QStringList> parseCsv(const QString &text, QChar separator = u',');
QVector<QStringList> parseCsvUtf8(const QByteArray &bytes, QChar separator = u',');
// One field written for CSV: quoted when it holds a separator, quote or line break.
QString csvField(const QString &value, QChar separator = u',');

// The record splitter behind parseCsv, fed with text in pieces of any size.
// A field that starts with a quote is quoted up to the next lone quote;
// text after the closing quote, or a quote inside an unquoted field, is
// kept as it stands (what spreadsheet programs do). Empty lines give no record.
class CsvParser {
public:
    struct Record {
        QStringList fields;
        int line = 0; // physical line (from 1) the record starts on
    };

    explicit CsvParser(QChar separator = u',') : m_separator(separator) {}
    void setSeparator(QChar separator) { m_separator = separator; }
    void feed(QStringView text);
    // End of input: the last record without a line break is completed.
    // False when a quoted field is still open (m_openQuoteLine tells where).
    bool finish();
    bool hasRecord() const { return !m_ready.empty(); }
    Record take();
    int openQuoteLine() const { return m_quoteLine; }

private:
    QChar m_separator;
    std::deque<Record> m_ready;
    QStringList m_row;
    QString m_field;
    bool m_quoted = false;
    bool m_afterQuote = false;  // a quoted field was closed; more text may follow
    bool m_fieldStarted = false;
    bool m_pendingCr = false;   // a CR was the last character fed
    bool m_bomChecked = false;
    int m_line = 1;             // line of the next character
    int m_rowLine = 1;          // line the current record started on
    int m_quoteLine = 0;        // line an open quote started on
    void endField();
    void endRow();
};

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Big5 };
QString encodingName(TextEncoding e); // "UTF-8", "UTF-16LE", "UTF-16BE", "Big5"

// Reads records from a text file (or any device). The device must stay open
// while the reader is used; a seekable device is scanned once first to tell
// UTF-8 from Big5 and is then read from its start.
class CsvReader {
public:
    explicit CsvReader(QIODevice &device, QChar separator = u',');
    ~CsvReader();
    CsvReader(const CsvReader &) = delete;
    CsvReader &operator=(const CsvReader &) = delete;

    TextEncoding encoding() const;
    // Changes the separator before the first record is read (e.g. after
    // looking at the first line with peekFirstLine()).
    void setSeparator(QChar separator);
    // The first physical line of the file, decoded (without its line break).
    QString peekFirstLine();

    // The next record; false at the end of the file or when the file turned
    // out to be malformed (error() then says why).
    bool next(CsvParser::Record &record);
    QString error() const;
    // Bytes consumed so far and the device's size (0 when unknown), for progress.
    qint64 position() const;
    qint64 size() const;
    // Characters that could not be decoded in the chosen encoding.
    int undecodable() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The separator an order file's first line suggests: a tab when the line
// holds more tabs than commas outside quotes, a comma otherwise.
QChar guessSeparator(const QString &firstLine);

} // namespace veldrin
