/*
 * Reads worksheets from two file formats and hands each row, as typed cells, to a callback.
 * forEachRow tells the format by the first bytes of the file: a zip package is parsed as streamed
 * XML by XlsxBook and readXlsxSheet, an Excel 97-2003 file is read through FreeXL by XlsBook. Both
 * routes cut empty cells from the end of a row, pass over rows left with nothing, count rows from
 * 1 and stop when the callback returns false. Trouble found on the way is thrown as WorkbookError
 * with a message for the user. readWorkbook puts the passed-over rows back as empty ones, so that
 * a row's index matches its number.
 */
#include "workbook_reader.h"

#include "zip_package.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <cmath>
#include <freexl.h>
#include <memory>
#include <zip.h>

namespace veldrin::office {

QString Cell::toText() const
{
    switch (kind) {
    case Kind::Empty:
        return {};
    case Kind::Text:
    case Kind::Error:
        return text;
    case Kind::Bool:
        return number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Kind::Number:
        // Below 1e15 a whole number fits qint64 exactly, so 42.0 is shown as "42". Anything else
        // gets 15 significant digits, which hides binary remainders: 0.1 + 0.2 is shown as "0.3".
        if (std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 15);
    case Kind::Date: {
        // A date that could not be built falls back to the text the cell came with.
        if (!dateTime.isValid())
            return text;
        const QTime t = dateTime.time();
        // For dates, number also says whether there is a day at all. A serial of 0.75 is shown as
        // "18:00". Readers that have no serial set 1 for a date and 0.5 for a bare time to steer
        // this test.
        if (number < 1 && number >= 0) // a time of day alone
            return t.toString(t.second() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
        // Midnight is taken as no time given, so the date is shown alone.
        if (t == QTime(0, 0))
            return dateTime.date().toString(QStringLiteral("yyyy/MM/dd"));
        return dateTime.toString(t.second() ? QStringLiteral("yyyy/MM/dd HH:mm:ss") : QStringLiteral("yyyy/MM/dd HH:mm"));
    }
    }
    return {};
}

// The whole part of a serial counts days and the fraction is the time of day: 0.5 is noon.
QDateTime serialToDateTime(double serial, bool date1904)
{
    // Outside this range the result is an invalid QDateTime, which makes finishCell keep the cell
    // as a plain number.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) // 9999-12-31
        return {};
    double days = std::floor(serial);
    qint64 seconds = std::llround((serial - days) * 86400.0);
    // Rounding can reach a full day: a fraction of 0.999999 is 86399.91 seconds, rounded to 86400.
    // The day must then move on by one, because QTime::addSecs wraps round to 00:00 and would lose
    // it.
    if (seconds >= 86400) {
        days += 1;
        seconds -= 86400;
    }
    // The 1904 system counts from 0 on 1 January 1904. The 1900 system includes a 29 February 1900
    // that did not exist, so it needs two bases: serial 59 is 28 February counted from 31 December
    // 1899, and serial 61 is 1 March counted from 30 December 1899.
    QDate date;
    if (date1904)
        date = QDate(1904, 1, 1).addDays(qint64(days));
    else if (days >= 61)
        date = QDate(1899, 12, 30).addDays(qint64(days));
    else if (days == 60)
        date = QDate(1900, 2, 28); // Excel's 29 February 1900
    else
        date = QDate(1899, 12, 31).addDays(qint64(days));
    return QDateTime(date, QTime(0, 0).addSecs(int(seconds)));
}

// Goes by content and not by file extension, so a renamed workbook still reaches the right reader.
// Other zip packages also count as Xlsx here and are turned down later, when XlsxBook finds no
// xl/workbook.xml. A file that cannot be opened is Unknown as well.
WorkbookKind workbookKindOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return WorkbookKind::Unknown;
    const QByteArray head = f.read(8);
    if (head.startsWith("PK\x03\x04"))
        return WorkbookKind::Xlsx;
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return WorkbookKind::Xls;
    return WorkbookKind::Unknown;
}

namespace {

// ---- .xlsx

QString damaged(const QString &what)
{
    return QStringLiteral("活頁簿內容有誤（%1），可能已損壞").arg(what);
}

// Owns one libzip handle for reading. It cannot be copied, since two owners would both discard the
// handle.
class ZipArchive {
public:
    explicit ZipArchive(const QString &path)
    {
        int err = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
        if (!m_zip)
            throw WorkbookError(QStringLiteral("無法開啟活頁簿：%1").arg(path));
        m_path = path;
        // The package is checked before any entry is read. The handle must be discarded by hand
        // here, because the destructor does not run when a constructor throws.
        if (const QString problem = packageProblem(m_zip, path); !problem.isEmpty()) {
            zip_discard(m_zip);
            m_zip = nullptr;
            throw WorkbookError(problem);
        }
    }
    ~ZipArchive()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    // libzip gives -1 for a name it cannot find; the comparison is by full name and respects case.
    bool has(const QString &name) const { return zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0; }

    // Streams an entry in pieces; false from fn stops early.
    void stream(const QString &name, const std::function<bool(const QByteArray &, qint64 done, qint64 total)> &fn) const
    {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(m_zip, name.toUtf8().constData(), 0, &st) != 0)
            throw WorkbookError(damaged(QStringLiteral("缺少 %1").arg(name)));
        zip_file_t *f = zip_fopen(m_zip, name.toUtf8().constData(), 0);
        if (!f)
            throw WorkbookError(damaged(QStringLiteral("無法讀取 %1").arg(name)));
        // 0 when the archive does not state the size, so a callback must test total before
        // dividing by it.
        const qint64 total = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        qint64 done = 0;
        QByteArray buf(256 * 1024, Qt::Uninitialized);
        bool failed = false;
        for (;;) {
            const zip_int64_t n = zip_fread(f, buf.data(), zip_uint64_t(buf.size()));
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0)
                break;
            // done counts this entry and m_unpacked everything unpacked through this archive,
            // repeated reads included. Both limits are tested before the piece is passed on, so fn
            // does not get the piece that goes over. The sizes counted are the real ones, not
            // those the archive declares.
            done += n;
            m_unpacked += n;
            // An entry that unpacks to more than it declared (or than any sheet holds).
            if (done > kMaxPackageEntry || m_unpacked > kMaxPackageTotal) {
                zip_fclose(f);
                throw WorkbookError(packageEntryTooLarge(m_path, name));
            }
            if (!fn(QByteArray(buf.constData(), qsizetype(n)), done, total))
                break;
        }
        zip_fclose(f);
        if (failed)
            throw WorkbookError(damaged(QStringLiteral("無法解壓縮 %1").arg(name)));
    }

    QByteArray read(const QString &name) const
    {
        // Holds the whole entry in memory. The smaller parts are read this way, while the
        // worksheet itself goes through stream() piece by piece.
        QByteArray all;
        stream(name, [&all](const QByteArray &piece, qint64, qint64) {
            all += piece;
            return true;
        });
        return all;
    }

private:
    zip_t *m_zip = nullptr;
    QString m_path;
    mutable qint64 m_unpacked = 0; // bytes unpacked from all entries so far
};

// Compares local names only, so "r:id" is found as "id" whatever prefix the file uses. An absent
// attribute gives an empty text.
QString attr(const QXmlStreamReader &x, QStringView localName)
{
    for (const auto &a : x.attributes())
        if (a.name() == localName)
            return a.value().toString();
    return {};
}

// Must follow each parse loop: atEnd() also turns true on an error, so the loop alone ends the
// same way for a broken part as for a complete one.
void checkXml(const QXmlStreamReader &x, const QString &part)
{
    if (x.hasError())
        throw WorkbookError(damaged(part + QStringLiteral("：") + x.errorString()));
}

// "worksheets/sheet1.xml" relative to xl/, or an absolute "/xl/…".
QString resolvePart(const QString &target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    QString t = target;
    QString base = QStringLiteral("xl");
    // Going up once leaves xl for the package root: "../custom/a.xml" becomes "custom/a.xml".
    // Going up again changes nothing, as there is nothing above the root.
    while (t.startsWith(QStringLiteral("../"))) {
        t = t.mid(3);
        base.clear();
    }
    return base.isEmpty() ? t : base + u'/' + t;
}

// Whether a number format shows a date or time.
bool isDateFormat(int id, const QString &code)
{
    // Built-in formats are known by id alone and usually have no code in the styles part; id 14,
    // for one, is the short date.
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
        return true;
    if (code.isEmpty())
        return false;
    // plain collects the characters that really format something. In 0" days" the quoted part is
    // dropped and "0" is left, so the d in it does not make the number a date.
    QString plain;
    bool inQuote = false, inBracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (inQuote) {
            inQuote = c != u'"';
        } else if (inBracket) {
            inBracket = c != u']';
            if (c == u'h' || c == u'H' || c == u'm' || c == u's')
                plain += c; // [h]:mm elapsed time
        } else if (c == u'"') {
            inQuote = true;
        } else if (c == u'[') {
            inBracket = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is shown literally or is padding
        } else {
            plain += c;
        }
    }
    // Has to come before the letter scan, where the e in General would pass for a date letter.
    if (plain.compare(QStringLiteral("General"), Qt::CaseInsensitive) == 0)
        return false;
    // One date letter is enough: "yyyy/mm/dd" answers at its first y, while "#,##0.00" runs to the
    // end and is a number.
    for (const QChar c : plain) {
        switch (c.toLower().unicode()) {
        case u'y': case u'd': case u'h': case u's': case u'm': case u'e': case u'g':
            if (c == u'e' || c == u'E') { // 0.00E+00 is a number
                if (plain.contains(QStringLiteral("E+"), Qt::CaseInsensitive) || plain.contains(QStringLiteral("E-"), Qt::CaseInsensitive))
                    return false;
            }
            if (c.toLower() == u'g' && plain.contains(QStringLiteral("General"), Qt::CaseInsensitive))
                continue;
            return true;
        default:
            break;
        }
    }
    return false;
}

// An opened .xlsx package with its parts located. names and sheetParts run in parallel, so one
// index stands for the same sheet in both.
struct XlsxBook {
    ZipArchive zip;
    QStringList names;
    QStringList sheetParts;
    QString sharedStringsPart, stylesPart;
    bool date1904 = false;

    explicit XlsxBook(const QString &path) : zip(path)
    {
        // The workbook part refers to its sheets by relationship id only, so the relationships
        // must be read first to turn those ids into part names.
        QHash<QString, QString> targets; // relationship id → part
        if (zip.has(QStringLiteral("xl/_rels/workbook.xml.rels"))) {
            QXmlStreamReader x(zip.read(QStringLiteral("xl/_rels/workbook.xml.rels")));
            while (!x.atEnd()) {
                if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"Relationship") {
                    const QString target = resolvePart(attr(x, u"Target"));
                    const QString type = attr(x, u"Type");
                    targets.insert(attr(x, u"Id"), target);
                    // Only the end of the type is compared, because the address before it differs
                    // between the transitional and strict forms of the format.
                    if (type.endsWith(QStringLiteral("/sharedStrings")))
                        sharedStringsPart = target;
                    else if (type.endsWith(QStringLiteral("/styles")))
                        stylesPart = target;
                }
            }
            checkXml(x, QStringLiteral("workbook.xml.rels"));
        }
        if (!zip.has(QStringLiteral("xl/workbook.xml")))
            throw WorkbookError(QStringLiteral("檔案不是 Excel 活頁簿（.xlsx）"));
        QXmlStreamReader x(zip.read(QStringLiteral("xl/workbook.xml")));
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == u"workbookPr") {
                const QString v = attr(x, u"date1904");
                date1904 = v == u"1" || v.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
            } else if (x.name() == u"sheet") {
                names << attr(x, u"name");
                const QString id = attr(x, u"id");
                // names already holds this sheet, so the fallback numbers from 1: the first sheet
                // gets sheet1.xml.
                QString part = targets.value(id);
                if (part.isEmpty()) // no relationships part: the usual name
                    part = QStringLiteral("xl/worksheets/sheet%1.xml").arg(names.size());
                sheetParts << part;
            }
        }
        checkXml(x, QStringLiteral("workbook.xml"));
        // A part that no relationship names is still used when it lies under its customary name.
        if (sharedStringsPart.isEmpty() && zip.has(QStringLiteral("xl/sharedStrings.xml")))
            sharedStringsPart = QStringLiteral("xl/sharedStrings.xml");
        if (stylesPart.isEmpty() && zip.has(QStringLiteral("xl/styles.xml")))
            stylesPart = QStringLiteral("xl/styles.xml");
    }

    QStringList sharedStrings() const
    {
        // Cells refer to these strings by position, so each si element must add one entry, even an
        // empty one. Text split into several runs is joined: runs "Ab" and "c" give "Abc". Without
        // the part the list is empty, and a cell that points into it is told as damage by
        // finishCell.
        QStringList out;
        if (sharedStringsPart.isEmpty() || !zip.has(sharedStringsPart))
            return out;
        QXmlStreamReader x(zip.read(sharedStringsPart));
        QString current;
        int depthPhonetic = 0;
        bool inT = false;
        while (!x.atEnd()) {
            switch (x.readNext()) {
            case QXmlStreamReader::StartElement:
                if (x.name() == u"si")
                    current.clear();
                else if (x.name() == u"rPh")
                    ++depthPhonetic; // reading aids, not part of the text
                else if (x.name() == u"t")
                    inT = depthPhonetic == 0;
                break;
            case QXmlStreamReader::EndElement:
                if (x.name() == u"si")
                    out << current;
                else if (x.name() == u"rPh")
                    --depthPhonetic;
                else if (x.name() == u"t")
                    inT = false;
                break;
            case QXmlStreamReader::Characters:
                if (inT)
                    current += x.text();
                break;
            default:
                break;
            }
        }
        checkXml(x, QStringLiteral("sharedStrings.xml"));
        return out;
    }

    // For each cell style index: whether it shows a date.
    QVector<bool> dateStyles() const
    {
        QVector<bool> out;
        if (stylesPart.isEmpty() || !zip.has(stylesPart))
            return out;
        QXmlStreamReader x(zip.read(stylesPart));
        QHash<int, QString> codes;
        // Only the xf elements inside cellXfs count. The styles part has others, in cellStyleXfs,
        // and adding those would shift the indexes that the cells' s attribute uses.
        bool inCellXfs = false;
        while (!x.atEnd()) {
            const auto t = x.readNext();
            if (t == QXmlStreamReader::StartElement) {
                if (x.name() == u"numFmt")
                    codes.insert(attr(x, u"numFmtId").toInt(), attr(x, u"formatCode"));
                else if (x.name() == u"cellXfs")
                    inCellXfs = true;
                else if (inCellXfs && x.name() == u"xf") {
                    const int id = attr(x, u"numFmtId").toInt();
                    out << isDateFormat(id, codes.value(id));
                }
            } else if (t == QXmlStreamReader::EndElement && x.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
        checkXml(x, QStringLiteral("styles.xml"));
        return out;
    }
};

// "BC12" → 54 (from 0); -1 when the reference has no letters.
int columnOf(QStringView ref)
{
    // Letters are digits in base 26 with A as 1: B is 2, C makes 2 * 26 + 3 = 55, less 1 is 54.
    // Column 16384 (XFD) is the last one allowed; testing inside the loop also keeps a long run of
    // letters from overflowing col.
    int col = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t c = ref[i].toUpper().unicode();
        if (c < u'A' || c > u'Z')
            break;
        col = col * 26 + (c - u'A' + 1);
        if (col > 16384)
            return -1;
    }
    return i == 0 ? -1 : col - 1;
}

void readXlsxSheet(const QString &path, int sheet, const std::function<bool(int, const CellRow &)> &fn,
                   const std::function<void(double)> &progress)
{
    // Shared strings and styles are loaded ahead of the sheet, because its cells hold only indexes
    // into them.
    XlsxBook book(path);
    if (sheet < 0 || sheet >= book.sheetParts.size())
        throw WorkbookError(QStringLiteral("活頁簿沒有第 %1 個工作表").arg(sheet + 1));
    const QStringList strings = book.sharedStrings();
    const QVector<bool> dateStyle = book.dateStyles();

    // The parser is fed in pieces that may end in the middle of any element. Its whole state
    // therefore lives in these variables, which outlast the single call of handle().
    QXmlStreamReader x;
    CellRow row;
    int rowNumber = 0;
    bool inRow = false, inCell = false, inValue = false, inInline = false, inText = false;
    int phonetic = 0;
    int col = -1, nextCol = 0;
    QString type, value, inlineText;
    int style = 0;
    bool stop = false;

    // Runs at the end of a cell element, when its value is complete, and turns the type attribute
    // and the collected text into a Cell.
    const auto finishCell = [&] {
        Cell c;
        if (type == u"s") {
            bool ok = false;
            // An index that is no number or points outside the list is told as damage with its
            // row, not passed over as a blank cell.
            const int i = value.trimmed().toInt(&ok);
            if (!ok || i < 0 || i >= strings.size())
                throw WorkbookError(damaged(QStringLiteral("第 %1 列的共用字串編號 %2").arg(rowNumber).arg(value)));
            c.kind = Cell::Kind::Text;
            c.text = strings[i];
        } else if (type == u"inlineStr") {
            c.kind = Cell::Kind::Text;
            c.text = inlineText;
        } else if (type == u"str") {
            c.kind = Cell::Kind::Text;
            c.text = value;
        } else if (type == u"b") {
            c.kind = Cell::Kind::Bool;
            c.number = value.trimmed() == u"1" ? 1 : 0;
        } else if (type == u"e") {
            c.kind = Cell::Kind::Error;
            c.text = value;
        } else if (type == u"d") {
            c.kind = Cell::Kind::Date;
            c.dateTime = QDateTime::fromString(value.trimmed(), Qt::ISODate);
            c.text = value;
            // Keeps toText from taking the date for a bare time of day.
            c.number = 1;
        } else if (!value.trimmed().isEmpty()) {
            // Reached for cells marked as numbers or not marked at all. Text that does not parse
            // stays text, and a number becomes a date only through its cell style.
            bool ok = false;
            c.number = value.trimmed().toDouble(&ok);
            if (!ok) {
                c.kind = Cell::Kind::Text;
                c.text = value;
            } else if (style >= 0 && style < dateStyle.size() && dateStyle[style]) {
                c.kind = Cell::Kind::Date;
                c.dateTime = serialToDateTime(c.number, book.date1904);
                // A serial outside the calendar, such as -3 in a date format, stays a number and
                // is not lost.
                if (!c.dateTime.isValid())
                    c.kind = Cell::Kind::Number;
            } else {
                c.kind = Cell::Kind::Number;
            }
        }
        // A cell without a usable reference takes the column after the one before it: after C
        // comes D. nextCol moves on for empty cells too, so their neighbours keep their places.
        const int at = col >= 0 ? col : nextCol;
        nextCol = at + 1;
        if (c.kind == Cell::Kind::Empty)
            return;
        // Growing the row fills the gap with default cells: a row with only A and D gets four
        // entries.
        if (at >= row.size())
            row.resize(at + 1);
        row[at] = std::move(c);
    };

    // Works through the tokens available so far. Invalid means either that more data is needed or
    // that the XML is broken; the stream callback below tells the two apart, and the parser
    // carries on after the next addData.
    const auto handle = [&] {
        while (!stop) {
            const auto t = x.readNext();
            if (t == QXmlStreamReader::Invalid)
                return;
            if (t == QXmlStreamReader::StartElement) {
                const auto name = x.name();
                if (name == u"row") {
                    inRow = true;
                    row.clear();
                    nextCol = 0;
                    const QStringView r = x.attributes().value(QLatin1String("r"));
                    // A row without a number follows the one before it. A number that does not
                    // parse comes out as 0 and is refused together with negative ones.
                    rowNumber = r.isEmpty() ? rowNumber + 1 : r.toInt();
                    if (rowNumber <= 0)
                        throw WorkbookError(damaged(QStringLiteral("列號 %1").arg(r)));
                } else if (inRow && name == u"c") {
                    inCell = true;
                    const QXmlStreamAttributes attrs = x.attributes();
                    // -1 when the reference is missing, which sends finishCell to nextCol.
                    col = columnOf(attrs.value(QLatin1String("r")));
                    type = attrs.value(QLatin1String("t")).toString();
                    style = attrs.value(QLatin1String("s")).toInt();
                    value.clear();
                    inlineText.clear();
                } else if (inCell && name == u"v") {
                    inValue = true;
                } else if (inCell && name == u"is") {
                    inInline = true;
                } else if (inInline && name == u"rPh") {
                    ++phonetic;
                } else if (inInline && name == u"t") {
                    inText = phonetic == 0;
                }
            } else if (t == QXmlStreamReader::EndElement) {
                const auto name = x.name();
                if (name == u"v") {
                    inValue = false;
                } else if (name == u"t") {
                    inText = false;
                } else if (name == u"rPh") {
                    --phonetic;
                } else if (name == u"is") {
                    inInline = false;
                } else if (name == u"c" && inCell) {
                    inCell = false;
                    finishCell();
                } else if (name == u"row" && inRow) {
                    inRow = false;
                    // Cells holding empty text may stand at the end and are cut off. A row left
                    // with nothing is not handed to fn, so the caller sees a jump in the row
                    // numbers.
                    while (!row.isEmpty() && row.last().isEmpty())
                        row.removeLast();
                    if (!row.isEmpty() && !fn(rowNumber, row))
                        stop = true;
                } else if (name == u"sheetData") {
                    stop = true; // nothing after the cells is needed
                }
            } else if (t == QXmlStreamReader::Characters) {
                if (inValue)
                    value += x.text();
                else if (inText)
                    inlineText += x.text();
            }
        }
    };

    const QString part = book.sheetParts[sheet];
    book.zip.stream(part, [&](const QByteArray &piece, qint64 done, qint64 total) {
        x.addData(piece);
        handle();
        // Running out of input between two pieces is reported as a premature end and is normal
        // here; any other error is real.
        if (x.hasError() && x.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            checkXml(x, part);
        if (progress && total > 0)
            progress(double(done) / double(total));
        return !stop;
    });
    if (!stop && x.hasError() && x.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        checkXml(x, part);
    // Input that ends in the middle of a row is told as damage, with the row it reached.
    if (!stop && inRow)
        throw WorkbookError(damaged(QStringLiteral("工作表在第 %1 列中斷").arg(rowNumber)));
}

// ---- .xls

class XlsBook {
public:
    explicit XlsBook(const QString &path)
    {
        const int rc = freexl_open(QFile::encodeName(path).constData(), &m_handle);
        // A handle may be set even when opening failed. It is closed here because the destructor
        // does not run after a throw in the constructor.
        if (rc != FREEXL_OK) {
            if (m_handle)
                freexl_close(m_handle);
            m_handle = nullptr;
            if (rc == FREEXL_FILE_NOT_FOUND)
                throw WorkbookError(QStringLiteral("找不到活頁簿：%1").arg(path));
            throw WorkbookError(QStringLiteral("無法讀取 Excel 97-2003 活頁簿（.xls），檔案可能已損壞或格式不支援（代碼 %1）").arg(rc));
        }
        // A protected workbook can open with FREEXL_OK, so protection has to be asked for
        // separately.
        unsigned int protection = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &protection) == FREEXL_OK && protection == FREEXL_BIFF_OBFUSCATED) {
            freexl_close(m_handle);
            m_handle = nullptr;
            throw WorkbookError(QStringLiteral("活頁簿有密碼保護，請先在 Excel 取消密碼再匯入"));
        }
    }
    ~XlsBook()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    XlsBook(const XlsBook &) = delete;
    XlsBook &operator=(const XlsBook &) = delete;

    QStringList names() const
    {
        unsigned int count = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
            throw WorkbookError(damaged(QStringLiteral("工作表數")));
        QStringList out;
        // A name that cannot be read still adds an empty entry, so the list index stays the sheet
        // number that read() expects.
        for (unsigned short i = 0; i < count; ++i) {
            const char *name = nullptr;
            if (freexl_get_worksheet_name(m_handle, i, &name) == FREEXL_OK && name)
                out << QString::fromUtf8(name);
            else
                out << QString();
        }
        return out;
    }

    void read(int sheet, const std::function<bool(int, const CellRow &)> &fn, const std::function<void(double)> &progress)
    {
        const QStringList all = names();
        if (sheet < 0 || sheet >= all.size())
            throw WorkbookError(QStringLiteral("活頁簿沒有第 %1 個工作表").arg(sheet + 1));
        // The size and cell calls below work on the active worksheet, so the selection must come
        // first.
        if (freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(sheet)) != FREEXL_OK)
            throw WorkbookError(damaged(QStringLiteral("工作表 %1").arg(sheet + 1)));
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(m_handle, &rows, &cols) != FREEXL_OK)
            throw WorkbookError(damaged(QStringLiteral("工作表大小")));
        CellRow row;
        for (unsigned int r = 0; r < rows; ++r) {
            row.clear();
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(m_handle, r, c, &v) != FREEXL_OK)
                    throw WorkbookError(damaged(QStringLiteral("儲存格 %1,%2").arg(r + 1).arg(c + 1)));
                Cell cell = convert(v);
                // The sheet is read over its full width, and only cells with content are stored.
                // Those before or between them come from the resize, as in the .xlsx route.
                if (cell.kind == Cell::Kind::Empty)
                    continue;
                if (c >= row.size())
                    row.resize(c + 1);
                row[c] = std::move(cell);
            }
            while (!row.isEmpty() && row.last().isEmpty())
                row.removeLast();
            // FreeXL counts rows from 0 and the callback from 1.
            if (!row.isEmpty() && !fn(int(r) + 1, row))
                return;
            // Reported every 256 rows and at the last one: for 600 rows at r = 0, 256, 512 and
            // 599. Empty rows count too.
            if (progress && (r % 256 == 0 || r + 1 == rows))
                progress(double(r + 1) / double(rows));
        }
    }

private:
    const void *m_handle = nullptr;

    static Cell convert(const FreeXL_CellValue &v)
    {
        Cell c;
        switch (v.type) {
        case FREEXL_CELL_INT:
            c.kind = Cell::Kind::Number;
            c.number = v.value.int_value;
            break;
        case FREEXL_CELL_DOUBLE:
            c.kind = Cell::Kind::Number;
            c.number = v.value.double_value;
            break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            c.kind = Cell::Kind::Text;
            c.text = QString::fromUtf8(v.value.text_value);
            break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME: {
            c.kind = Cell::Kind::Date;
            c.text = QString::fromUtf8(v.value.text_value);
            if (v.type == FREEXL_CELL_TIME) {
                // The day is only a filler to make a valid QDateTime. The 0.5 below is not the
                // time itself but a value under 1, which makes toText show the time alone.
                c.dateTime = QDateTime(QDate(1899, 12, 31), QTime::fromString(c.text, QStringLiteral("HH:mm:ss")));
                c.number = 0.5; // a time of day alone
            } else {
                c.dateTime = QDateTime::fromString(c.text, v.type == FREEXL_CELL_DATE ? QStringLiteral("yyyy-MM-dd")
                                                                                      : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                if (v.type == FREEXL_CELL_DATE)
                    c.dateTime.setTime(QTime(0, 0));
                c.number = 1;
            }
            // When FreeXL's text does not fit the expected pattern, the cell keeps that text as
            // ordinary text.
            if (!c.dateTime.isValid())
                c.kind = Cell::Kind::Text;
            break;
        }
        default:
            break;
        }
        return c;
    }
};

} // namespace

// Opens the book only for the length of the call. For an .xlsx this reads the workbook part and
// its relationships, no sheet.
QStringList sheetNames(const QString &path)
{
    switch (workbookKindOf(path)) {
    case WorkbookKind::Xlsx:
        return XlsxBook(path).names;
    case WorkbookKind::Xls:
        return XlsBook(path).names();
    case WorkbookKind::Unknown:
        break;
    }
    // Unknown also covers a file that is not there, so existence is tested only now, to choose the
    // message.
    if (!QFile::exists(path))
        throw WorkbookError(QStringLiteral("找不到活頁簿：%1").arg(path));
    throw WorkbookError(QStringLiteral("檔案不是 Excel 活頁簿：%1").arg(path));
}

// sheet counts from 0, while the row numbers given to fn count from 1. The book is closed again
// when the call ends, by return or by exception.
void forEachRow(const QString &path, int sheet, const std::function<bool(int, const CellRow &)> &fn,
                const std::function<void(double)> &progress)
{
    switch (workbookKindOf(path)) {
    case WorkbookKind::Xlsx:
        readXlsxSheet(path, sheet, fn, progress);
        return;
    case WorkbookKind::Xls: {
        XlsBook book(path);
        book.read(sheet, fn, progress);
        return;
    }
    case WorkbookKind::Unknown:
        break;
    }
    if (!QFile::exists(path))
        throw WorkbookError(QStringLiteral("找不到活頁簿：%1").arg(path));
    throw WorkbookError(QStringLiteral("檔案不是 Excel 活頁簿：%1").arg(path));
}

QVector<CellRow> readWorkbook(const QString &path, int sheet)
{
    QVector<CellRow> rows;
    forEachRow(path, sheet, [&rows](int number, const CellRow &cells) {
        // Restores the rows that forEachRow passed over. If row 4 follows row 1, the list grows
        // from 1 to 3 entries and row 4 is added at index 3. This relies on the row numbers
        // rising.
        if (rows.size() < number - 1)
            rows.resize(number - 1);
        rows << cells;
        return true;
    });
    return rows;
}

} // namespace veldrin::office
