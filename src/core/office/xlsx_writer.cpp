#include "xlsx_writer.h"

#include "core/common/output_file.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <xlsxwriter.h>
#include <zip.h>

namespace veldrin::office {

namespace {
constexpr int kMaxCellText = 32767; // characters a cell holds
constexpr int kMaxRow = 1048575;
constexpr int kMaxCol = 16383;

bool inRange(int row, int col)
{
    return row >= 0 && row <= kMaxRow && col >= 0 && col <= kMaxCol;
}

// libxlsxwriter does not notice every failed write of its scratch file (a
// full disk left a cut-off workbook): the package is read back whole, every
// entry to its end, so that libzip checks the sizes and CRCs. Empty when
// complete, otherwise what is wrong.
QString incompletePackage(const QByteArray &bytes)
{
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t *src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &ze);
    if (!src)
        return QString::fromUtf8(zip_error_strerror(&ze));
    zip_t *za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze);
    if (!za) {
        const QString why = QString::fromUtf8(zip_error_strerror(&ze));
        zip_source_free(src);
        zip_error_fini(&ze);
        return why;
    }
    QString why;
    char buf[65536];
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n && why.isEmpty(); ++i) {
        zip_file_t *f = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!f) {
            why = QString::fromUtf8(zip_strerror(za));
            break;
        }
        zip_int64_t got = 0;
        while ((got = zip_fread(f, buf, sizeof buf)) > 0) {
        }
        if (got < 0)
            why = QString::fromUtf8(zip_file_strerror(f));
        zip_fclose(f);
    }
    if (n <= 0)
        why = QStringLiteral("沒有內容");
    zip_discard(za);
    return why;
}
} // namespace

struct XlsxWriter::Impl {
    QString target;
    QString scratch; // libxlsxwriter writes here; copied to the target on save
    lxw_workbook *book = nullptr;
    lxw_worksheet *sheet = nullptr;
    QHash<QString, lxw_format *> formats;
    QString firstError;
    QString fontName;
    std::vector<std::shared_ptr<std::vector<lxw_row_t>>> keep;
    bool saved = false;

    void note(lxw_error e, const char *what)
    {
        if (e != LXW_NO_ERROR && firstError.isEmpty())
            firstError = QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromUtf8(lxw_strerror(e)));
    }

    lxw_format *format(const CellStyle &s, const QString &defaultNumberFormat)
    {
        const QString numberFormat = s.numberFormat.isEmpty() ? defaultNumberFormat : s.numberFormat;
        if (!s.bold && !s.wrap && numberFormat.isEmpty() && !s.border && !s.fontSize && s.align == CellStyle::General
            && fontName.isEmpty())
            return nullptr;
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                                .arg(int(s.bold))
                                .arg(int(s.wrap))
                                .arg(numberFormat)
                                .arg(int(s.border))
                                .arg(s.fontSize)
                                .arg(int(s.align));
        if (lxw_format *f = formats.value(key))
            return f;
        lxw_format *f = workbook_add_format(book);
        if (s.bold)
            format_set_bold(f);
        if (s.wrap)
            format_set_text_wrap(f);
        if (!numberFormat.isEmpty())
            format_set_num_format(f, numberFormat.toUtf8().constData());
        if (s.border)
            format_set_border(f, LXW_BORDER_THIN);
        if (s.fontSize > 0)
            format_set_font_size(f, s.fontSize);
        if (!fontName.isEmpty())
            format_set_font_name(f, fontName.toUtf8().constData());
        static const uint8_t aligns[] = {LXW_ALIGN_NONE, LXW_ALIGN_LEFT, LXW_ALIGN_CENTER, LXW_ALIGN_RIGHT};
        if (s.align != CellStyle::General) {
            format_set_align(f, aligns[s.align]);
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        }
        formats.insert(key, f);
        return f;
    }

    lxw_worksheet *current()
    {
        if (!sheet && book)
            sheet = workbook_add_worksheet(book, nullptr);
        return sheet;
    }
};

XlsxWriter::XlsxWriter(const QString &path) : d(std::make_unique<Impl>())
{
    d->target = path;
    QTemporaryFile tmp(QDir(QDir::tempPath()).filePath(QStringLiteral("veldrin-xlsx-XXXXXX.xlsx")));
    tmp.setAutoRemove(false);
    if (!tmp.open()) {
        d->firstError = QStringLiteral("無法建立暫存檔：%1").arg(tmp.errorString());
        return;
    }
    d->scratch = tmp.fileName();
    tmp.close();
    d->book = workbook_new(QFile::encodeName(d->scratch).constData());
    if (!d->book)
        d->firstError = QStringLiteral("無法建立活頁簿");
}

XlsxWriter::~XlsxWriter()
{
    if (d->book && !d->saved) {
        // workbook_close also frees; the half-made scratch file goes away below.
        workbook_close(d->book);
    }
    if (!d->scratch.isEmpty())
        QFile::remove(d->scratch);
}

QString XlsxWriter::sheetName(const QString &name)
{
    QString n = name;
    for (QChar c : QStringLiteral("[]:*?/\\"))
        n.remove(c);
    n = n.trimmed();
    if (n.startsWith(u'\''))
        n.remove(0, 1);
    if (n.endsWith(u'\''))
        n.chop(1);
    if (n.isEmpty())
        n = QStringLiteral("Sheet1");
    return n.left(31);
}

void XlsxWriter::addSheet(const QString &name)
{
    if (!d->book)
        return;
    d->sheet = workbook_add_worksheet(d->book, sheetName(name).toUtf8().constData());
    if (!d->sheet && d->firstError.isEmpty())
        d->firstError = QStringLiteral("無法新增工作表：%1").arg(name);
}

QString XlsxWriter::cellText(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\r') {
            // CR LF and a lone CR both become one line feed
            if (i + 1 < value.size() && value.at(i + 1) == u'\n')
                continue;
            out += u'\n';
        } else if (c.unicode() < 0x20 && c != u'\t' && c != u'\n') {
            continue; // not allowed in the sheet's XML
        } else if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) {
            continue;
        } else {
            out += c;
        }
    }
    if (out.size() > kMaxCellText) {
        out.truncate(kMaxCellText);
        if (out.back().isHighSurrogate())
            out.chop(1);
    }
    return out;
}

void XlsxWriter::text(int row, int col, const QString &value, CellStyle style)
{
    lxw_worksheet *s = d->current();
    if (!s || !inRange(row, col))
        return;
    const QString t = cellText(value);
    lxw_format *f = d->format(style, QStringLiteral("@"));
    if (t.isEmpty()) {
        if (f)
            d->note(worksheet_write_blank(s, lxw_row_t(row), lxw_col_t(col), f), "blank");
        return;
    }
    d->note(worksheet_write_string(s, lxw_row_t(row), lxw_col_t(col), t.toUtf8().constData(), f), "text");
}

void XlsxWriter::number(int row, int col, double value, CellStyle style)
{
    lxw_worksheet *s = d->current();
    if (!s || !inRange(row, col))
        return;
    d->note(worksheet_write_number(s, lxw_row_t(row), lxw_col_t(col), value, d->format(style, {})), "number");
}

void XlsxWriter::date(int row, int col, const QDate &value, CellStyle style)
{
    lxw_worksheet *s = d->current();
    if (!s || !inRange(row, col) || !value.isValid() || value.year() < 1900 || value.year() > 9999)
        return;
    lxw_datetime dt{value.year(), value.month(), value.day(), 0, 0, 0.0};
    d->note(worksheet_write_datetime(s, lxw_row_t(row), lxw_col_t(col), &dt,
                                     d->format(style, QStringLiteral("yyyy/mm/dd"))),
            "date");
}

void XlsxWriter::columnWidth(int firstCol, int lastCol, double width)
{
    lxw_worksheet *s = d->current();
    if (!s || !inRange(0, firstCol) || !inRange(0, lastCol) || lastCol < firstCol)
        return;
    d->note(worksheet_set_column(s, lxw_col_t(firstCol), lxw_col_t(lastCol), width, nullptr), "column");
}

void XlsxWriter::freezeRows(int rows)
{
    if (lxw_worksheet *s = d->current(); s && rows > 0 && rows <= kMaxRow)
        worksheet_freeze_panes(s, lxw_row_t(rows), 0);
}

void XlsxWriter::rowHeight(int row, double points)
{
    if (lxw_worksheet *s = d->current(); s && inRange(row, 0))
        d->note(worksheet_set_row(s, lxw_row_t(row), points, nullptr), "row");
}

void XlsxWriter::merge(int row, int firstCol, int lastCol, const QString &value, CellStyle style)
{
    lxw_worksheet *s = d->current();
    if (!s || !inRange(row, firstCol) || !inRange(row, lastCol) || lastCol < firstCol)
        return;
    if (lastCol == firstCol) {
        text(row, firstCol, value, style);
        return;
    }
    d->note(worksheet_merge_range(s, lxw_row_t(row), lxw_col_t(firstCol), lxw_row_t(row), lxw_col_t(lastCol),
                                  cellText(value).toUtf8().constData(), d->format(style, QStringLiteral("@"))),
            "merge");
}

void XlsxWriter::pageSetup(const PageSetup &p)
{
    lxw_worksheet *s = d->current();
    if (!s)
        return;
    d->fontName = p.fontName;
    if (p.landscape)
        worksheet_set_landscape(s);
    else
        worksheet_set_portrait(s);
    worksheet_set_paper(s, uint8_t(p.paper));
    worksheet_set_margins(s, p.left, p.right, p.top, p.bottom);
    if (p.fitWidth)
        worksheet_fit_to_pages(s, 1, 0);
    if (p.repeatRows > 0)
        d->note(worksheet_repeat_rows(s, 0, lxw_row_t(p.repeatRows - 1)), "repeated rows");
    if (!p.breaksBefore.isEmpty()) {
        // libxlsxwriter keeps the array until the workbook is closed.
        auto breaks = std::make_shared<std::vector<lxw_row_t>>();
        for (int r : p.breaksBefore)
            if (r > 0 && r <= kMaxRow)
                breaks->push_back(lxw_row_t(r));
        breaks->push_back(0);
        d->keep.push_back(breaks);
        d->note(worksheet_set_h_pagebreaks(s, breaks->data()), "page breaks");
    }
}

bool XlsxWriter::save(QString *error)
{
    const auto failed = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (d->saved)
        return failed(QStringLiteral("活頁簿已經寫過"));
    if (!d->book)
        return failed(d->firstError);
    d->current(); // a workbook needs at least one sheet
    d->saved = true;
    errno = 0;
    const lxw_error closed = workbook_close(d->book);
    const int closeErrno = errno; // the system's reason when a write of the scratch file failed
    d->book = nullptr;
    if (!d->firstError.isEmpty())
        return failed(d->firstError);
    if (closed != LXW_NO_ERROR)
        return failed(closeErrno ? QStringLiteral("無法寫入暫存檔 %1：%2").arg(d->scratch, QString::fromLocal8Bit(std::strerror(closeErrno)))
                                 : QString::fromUtf8(lxw_strerror(closed)));
    QFile in(d->scratch);
    if (!in.open(QIODevice::ReadOnly))
        return failed(in.errorString());
    const QByteArray bytes = in.readAll();
    in.close();
    if (const QString broken = incompletePackage(bytes); !broken.isEmpty())
        return failed(QStringLiteral("活頁簿暫存檔不完整（%1），磁碟可能已滿：%2").arg(broken, d->scratch));
    QString why;
    if (!writeOutputFile(d->target, bytes, &why))
        return failed(why);
    return true;
}

} // namespace veldrin::office
