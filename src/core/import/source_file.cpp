#include "source_file.h"

#include "core/common/csv.h"
#include "core/common/input_file.h"
#include "core/common/prompt.h"
#include "core/office/workbook_reader.h"

#include <QFile>
#include <QFileInfo>

namespace veldrin::import {

namespace {
constexpr QChar kSep = QChar(0x1F); // unit separator: never part of a cell once appended
constexpr int kProgressEvery = 500;  // rows between progress updates
} // namespace

SourceKind sourceKindOf(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == u"csv" || ext == u"txt")
        return SourceKind::Text;
    if (ext == u"xls" || ext == u"xlsx")
        return SourceKind::Workbook;
    return SourceKind::Unsupported;
}

// ---- raw rows

void RawTable::clear()
{
    m_heading.clear();
    m_hasHeading = false;
    m_columns = 0;
    m_rows.clear();
    m_lines.clear();
}

void RawTable::setHeading(const QStringList &heading, bool hasHeading)
{
    m_heading = heading;
    m_hasHeading = hasHeading;
    m_columns = std::max(m_columns, int(heading.size()));
}

void RawTable::append(QStringList fields, int line)
{
    while (!fields.isEmpty() && fields.last().trimmed().isEmpty())
        fields.removeLast();
    for (QString &f : fields)
        f.replace(kSep, u' ');
    m_columns = std::max(m_columns, int(fields.size()));
    m_rows.push_back(fields.join(kSep));
    m_lines.push_back(line);
}

QStringList RawTable::row(int i) const
{
    const QString &packed = m_rows[i];
    if (packed.isEmpty())
        return {};
    return packed.split(kSep);
}

QString RawTable::cell(int i, int column) const
{
    if (i < 0 || i >= m_rows.size() || column < 0)
        return {};
    const QString &packed = m_rows[i];
    qsizetype start = 0;
    for (int c = 0; c < column; ++c) {
        start = packed.indexOf(kSep, start);
        if (start < 0)
            return {};
        ++start;
    }
    const qsizetype end = packed.indexOf(kSep, start);
    return packed.mid(start, end < 0 ? -1 : end - start);
}

QString RawTable::fieldName(int column)
{
    return QStringLiteral("A%1").arg(column, 2, 10, QLatin1Char('0'));
}

QString RawTable::caption(int column) const
{
    if (m_hasHeading && column < m_heading.size() && !m_heading[column].trimmed().isEmpty())
        return QStringLiteral("%1|%2").arg(column, 2, 10, QLatin1Char('0')).arg(m_heading[column].trimmed());
    return fieldName(column);
}

QString readCountMessage(const RawTable &table)
{
    if (table.hasHeading())
        return QStringLiteral("共讀入：%1筆").arg(table.rowCount());
    return QStringLiteral("不含首行(欄位名稱)共讀入：%1筆").arg(table.rowCount());
}

// ---- reading

namespace {

bool allEmpty(const QStringList &fields)
{
    for (const QString &f : fields)
        if (!f.trimmed().isEmpty())
            return false;
    return true;
}

// The first record is the heading when the file has one; empty records
// (blank lines, rows of bare separators) are left out.
class RowSink {
public:
    RowSink(RawTable &t, bool heading) : m_table(t), m_wantHeading(heading) {}
    void add(QStringList fields, int line)
    {
        if (allEmpty(fields))
            return;
        if (m_wantHeading) {
            for (QString &f : fields)
                f = f.trimmed();
            m_table.setHeading(fields, true);
            m_wantHeading = false;
            return;
        }
        m_table.append(std::move(fields), line);
    }

private:
    RawTable &m_table;
    bool m_wantHeading;
};

bool looksLikeHtml(const QByteArray &head)
{
    const QByteArray lower = head.left(2048).trimmed().toLower();
    return lower.startsWith('<') && (lower.contains("<html") || lower.contains("<table") || lower.contains("<!doctype"));
}

ReadResult readText(const QString &path, const ReadOptions &options, RawTable &table, Prompt &prompt)
{
    ReadResult r;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        r.error = QStringLiteral("開啟檔案發生問題\n%1").arg(file.errorString());
        return r;
    }
    CsvReader reader(file);
    if (!reader.error().isEmpty()) {
        r.error = QStringLiteral("開啟檔案發生問題\n%1").arg(reader.error());
        return r;
    }
    const QChar sep = guessSeparator(reader.peekFirstLine());
    reader.setSeparator(sep);
    r.format = QStringLiteral("%1 (%2)").arg(sep == u'\t' ? QStringLiteral("Tab 分隔文字") : QStringLiteral("CSV"),
                                             encodingName(reader.encoding()));
    RowSink sink(table, options.hasHeading);
    const qint64 size = std::max<qint64>(reader.size(), 1);
    {
        ProgressScope progress(prompt, QStringLiteral("讀入檔案"), 1000);
        CsvParser::Record rec;
        int n = 0;
        while (reader.next(rec)) {
            sink.add(std::move(rec.fields), rec.line);
            if (++n % kProgressEvery == 0
                && !progress.step(int(reader.position() * 1000 / size), QStringLiteral("讀入筆數：%1").arg(table.rowCount()))) {
                table.clear();
                r.cancelled = true;
                return r;
            }
        }
    }
    if (!reader.error().isEmpty()) {
        table.clear();
        r.error = QStringLiteral("開啟檔案發生問題\n%1").arg(reader.error());
        return r;
    }
    r.ok = true;
    return r;
}

ReadResult readBook(const QString &path, const ReadOptions &options, RawTable &table, Prompt &prompt)
{
    ReadResult r;
    const bool xlsx = office::workbookKindOf(path) == office::WorkbookKind::Xlsx;
    r.format = xlsx ? QStringLiteral("Excel 活頁簿 (.xlsx)") : QStringLiteral("Excel 97-2003 活頁簿 (.xls)");
    RowSink sink(table, options.hasHeading);
    double done = 0;
    bool stopped = false;
    int n = 0;
    try {
        ProgressScope progress(prompt, QStringLiteral("讀入檔案"), 1000);
        office::forEachRow(
            path, options.sheet,
            [&](int rowNumber, const office::CellRow &cells) {
                QStringList fields;
                fields.reserve(cells.size());
                for (const office::Cell &c : cells)
                    fields << c.toText();
                sink.add(std::move(fields), rowNumber);
                if (++n % kProgressEvery == 0
                    && !progress.step(int(done * 1000), QStringLiteral("讀入筆數：%1").arg(table.rowCount())))
                    stopped = true;
                return !stopped;
            },
            [&done](double d) { done = d; });
    } catch (const office::WorkbookError &e) {
        table.clear();
        r.error = QStringLiteral("開啟檔案發生問題\n%1").arg(e.message());
        return r;
    }
    if (stopped) {
        table.clear();
        r.cancelled = true;
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace

ReadResult readSource(const QString &path, const ReadOptions &options, RawTable &table, Prompt &prompt)
{
    table.clear();
    ReadResult r;
    if (path.trimmed().isEmpty()) {
        r.error = QStringLiteral("來源檔名不能空白");
        return r;
    }
    const SourceKind kind = sourceKindOf(path);
    if (kind == SourceKind::Unsupported) {
        const QString ext = QFileInfo(path).suffix();
        r.error = ext.isEmpty() ? QStringLiteral("無法辨識檔案類型（沒有副檔名），請選擇 .csv、.txt、.xls 或 .xlsx 檔")
                                : QStringLiteral("不支援的檔案類型「.%1」，請選擇 .csv、.txt、.xls 或 .xlsx 檔").arg(ext);
        return r;
    }
    const QFileInfo info(path);
    if (const QString problem = inputPathProblem(path); !problem.isEmpty()) {
        r.error = problem;
        return r;
    }
    if (!info.isFile()) {
        r.error = QStringLiteral("%1 不是一般檔案").arg(path);
        return r;
    }
    if (info.size() > kMaxBatchInput) {
        r.error = inputTooLarge(path, kMaxBatchInput);
        return r;
    }
    // The content decides: shop systems hand out workbooks named .csv and
    // text or web pages named .xls.
    const office::WorkbookKind book = office::workbookKindOf(path);
    if (book != office::WorkbookKind::Unknown) {
        r = readBook(path, options, table, prompt);
        if (r.ok && kind == SourceKind::Text)
            r.note = QStringLiteral("檔案內容是 Excel 活頁簿，已依活頁簿讀入");
        return r;
    }
    if (kind == SourceKind::Workbook) {
        QFile f(path);
        QByteArray head;
        if (f.open(QIODevice::ReadOnly))
            head = f.read(4096);
        if (looksLikeHtml(head)) {
            r.error = QStringLiteral("檔案內容是網頁（HTML）而不是 Excel 活頁簿；請用 Excel 開啟後另存為 .xlsx 或 .csv 再匯入");
            return r;
        }
        r = readText(path, options, table, prompt);
        if (r.ok)
            r.note = QStringLiteral("檔案內容是文字檔，已依 %1 讀入").arg(r.format);
        else if (!r.cancelled)
            r.error = QStringLiteral("開啟檔案發生問題\n檔案不是 Excel 活頁簿");
        return r;
    }
    return readText(path, options, table, prompt);
}

} // namespace veldrin::import
