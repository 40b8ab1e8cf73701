#include "postage_statement.h"

#include "spreadsheet.h"
#include "workbook_reader.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <cmath>

namespace veldrin::office {

namespace {

constexpr int kColumns = 20;
constexpr int kFirstLineRow = 7;  // within a page
constexpr int kHeaderRow = 6;
constexpr int kTotalsRow = 32;

// Cells of a framed row shown as one; the statement writes into the first.
struct Span {
    int first, last;
    CellStyle::Align align;
};
constexpr Span kSpans[] = {{1, 3, CellStyle::Center},   {4, 7, CellStyle::Left},    {8, 9, CellStyle::Right},
                           {10, 12, CellStyle::Right}, {13, 17, CellStyle::Right}, {18, 20, CellStyle::Left}};

bool framed(int pageRow)
{
    return pageRow >= kHeaderRow && pageRow <= kTotalsRow;
}

CellStyle spanStyle(const Span &s, int pageRow)
{
    CellStyle st;
    st.border = true;
    st.align = pageRow == kHeaderRow ? CellStyle::Center : s.align;
    st.bold = pageRow == kHeaderRow || pageRow == kTotalsRow;
    return st;
}

// The style of a cell the statement writes (row within the page).
CellStyle cellStyle(int pageRow, int col)
{
    if (framed(pageRow))
        for (const Span &s : kSpans)
            if (s.first == col)
                return spanStyle(s, pageRow);
    return {};
}

QString textAt(const QVector<QStringList> &texts, int row, int col)
{
    if (row < 1 || row > texts.size() || col < 1 || col > texts[row - 1].size())
        return {};
    return texts[row - 1][col - 1];
}

// Our statement form: titles, the column heads, the line numbers, the totals
// label and the signature line of one page.
QVector<QStringList> builtInTexts()
{
    QVector<QStringList> rows(36, QStringList(kColumns, QString()));
    rows[0][0] = QStringLiteral("中華郵政股份有限公司");
    rows[1][0] = QStringLiteral("特約郵件郵費單");
    const int h = kHeaderRow - 1;
    rows[h][0] = QStringLiteral("項次");
    rows[h][3] = QStringLiteral("郵件種類");
    rows[h][7] = QStringLiteral("件數");
    rows[h][9] = QStringLiteral("郵資");
    rows[h][12] = QStringLiteral("金額");
    rows[h][17] = QStringLiteral("寄件人");
    for (int j = 0; j < StatementLinesPerPage; ++j)
        rows[kFirstLineRow - 1 + j][0] = QString::number(j + 1);
    rows[kTotalsRow - 1][0] = QStringLiteral("合計");
    rows[34][0] = QStringLiteral("寄件人簽章：");
    rows[34][9] = QStringLiteral("收寄局經辦員：");
    rows[34][15] = QStringLiteral("主管：");
    return rows;
}

// The frame and the template's texts of page k (from 1).
void drawFrame(Spreadsheet &sheet, int page, const QVector<QStringList> &texts)
{
    XlsxWriter &w = sheet.writer();
    const int base = StatementPageRows * (page - 1);
    for (int r = 1; r <= StatementPageRows; ++r) {
        const int row = base + r;
        if (r <= 2) {
            CellStyle title;
            title.bold = true;
            title.align = CellStyle::Center;
            title.fontSize = r == 1 ? 14 : 18;
            w.merge(row - 1, 0, kColumns - 1, textAt(texts, r, 1), title);
            w.rowHeight(row - 1, r == 1 ? 20 : 26);
            continue;
        }
        w.rowHeight(row - 1, 13.5);
        if (framed(r)) {
            for (const Span &s : kSpans)
                w.merge(row - 1, s.first - 1, s.last - 1, textAt(texts, r, s.first), spanStyle(s, r));
            continue;
        }
        const int cols = r <= texts.size() ? int(texts[r - 1].size()) : 0;
        for (int c = 1; c <= cols; ++c)
            if (const QString t = textAt(texts, r, c); !t.isEmpty())
                sheet.setCell(row, c, t);
    }
}

void setUpSheet(Spreadsheet &sheet, int pages)
{
    XlsxWriter &w = sheet.writer();
    w.addSheet(QStringLiteral("郵費單"));
    PageSetup setup;
    setup.fontName = QStringLiteral("新細明體");
    for (int k = 2; k <= pages; ++k)
        setup.breaksBefore << StatementPageRows * (k - 1);
    w.pageSetup(setup);
    w.columnWidth(0, 2, 2.2);
    w.columnWidth(3, 6, 4.2);
    w.columnWidth(7, 8, 4.0);
    w.columnWidth(9, 11, 3.0);
    w.columnWidth(12, 16, 2.6);
    w.columnWidth(17, 19, 9.0);
}

} // namespace

QVector<SummaryLine> buildPostageSummary(const QVector<SummaryPosting> &postings, int grouping, std::optional<int> batch)
{
    QVector<SummaryLine> lines;
    QHash<QString, int> index;
    for (const SummaryPosting &p : postings) {
        if (batch && p.batch != *batch)
            continue;
        const QString key = grouping == 2 ? QStringLiteral("%1\x1f%2").arg(p.mailClass).arg(p.postage)
                                          : QStringLiteral("%1\x1f%2").arg(p.senderNumber).arg(p.postage);
        if (const auto it = index.constFind(key); it != index.cend()) {
            SummaryLine &l = lines[*it];
            ++l.count;
            l.amount += p.postage;
            continue;
        }
        SummaryLine l;
        l.senderNumber = grouping == 2 ? QString() : p.senderNumber;
        l.unitPostage = p.postage;
        l.count = 1;
        l.amount = p.postage;
        l.mailClass = p.mailClass;
        index.insert(key, int(lines.size()));
        lines << l;
    }
    return lines;
}

QString statementPeriodText(int periodKind, const QDate &from, const QDate &to)
{
    const QString full = QStringLiteral("yyyy/MM/dd");
    switch (periodKind) {
    case 0:
        return to.toString(full);
    case 1: {
        // The short date of a Taiwanese system (2024/5/1).
        const QLocale tw(QLocale::Chinese, QLocale::Taiwan);
        return tw.toString(from, QLocale::ShortFormat) + u'~' + tw.toString(to, QLocale::ShortFormat);
    }
    default:
        return from.toString(full) + u'~' + to.toString(full);
    }
}

StatementTotals fillPostageStatement(Spreadsheet &sheet, const StatementInput &in, const QVector<QStringList> &templateTexts)
{
    StatementTotals totals;
    const int n = int(in.lines.size());
    totals.pages = (n + StatementLinesPerPage - 1) / StatementLinesPerPage;
    const auto put = [&](int row, int col, const QString &text) {
        sheet.setCell(row, col, text, cellStyle((row - 1) % StatementPageRows + 1, col));
    };
    int lineRow = 0;
    for (int i = 1; i <= n; ++i) {
        if (i % StatementLinesPerPage == 1 || StatementLinesPerPage == 1) {
            const int k = (i - 1) / StatementLinesPerPage + 1;
            const int base = StatementPageRows * (k - 1);
            drawFrame(sheet, k, templateTexts);
            lineRow = base + kFirstLineRow;
            put(base + 3, 1, QStringLiteral("公司名稱:") + in.companyName);
            put(base + 4, 1, QStringLiteral("特約戶編號:") + in.contractNumber);
            put(base + 4, 9, QStringLiteral("交寄日期:") + in.periodText);
            put(base + 4, 18, QStringLiteral("第 %1 頁 共 %2 頁 ").arg(k).arg(totals.pages));
        }
        const SummaryLine &l = in.lines[i - 1];
        put(lineRow, 4, in.className ? in.className(l.mailClass) : QString::number(l.mailClass));
        put(lineRow, 8, QString::number(l.count));
        if (in.grouping != 1)
            put(lineRow, 10, QString::number(l.unitPostage));
        put(lineRow, 13, QString::number(l.amount));
        // Grouping 2 has no sender per line: the name of the sender in use.
        const QString name = l.senderNumber.isEmpty() ? in.companyName : in.senderNames.value(l.senderNumber, in.companyName);
        put(lineRow, 18, l.senderNumber + name);
        ++lineRow;
        totals.count += l.count;
        totals.amount += l.amount;
    }
    if (totals.pages > 0) {
        const int row = StatementPageRows * (totals.pages - 1) + kTotalsRow;
        put(row, 8, QString::number(totals.count));
        put(row, 13, QString::number(totals.amount));
    }
    return totals;
}

bool writeStatementTemplate(const QString &path, QString *error)
{
    Spreadsheet sheet(path);
    setUpSheet(sheet, 1);
    drawFrame(sheet, 1, builtInTexts());
    return sheet.save(error);
}

QString existingStatementTemplate(const QString &databaseFolder)
{
    const QDir dir(databaseFolder);
    for (const char *ext : {".xlsx", ".xls"})
        if (const QString path = dir.filePath(kStatementTemplateName + QLatin1String(ext)); QFileInfo::exists(path))
            return path;
    return {};
}

QString statementTemplatePath(const QString &databaseFolder, QString *error)
{
    if (const QString existing = existingStatementTemplate(databaseFolder); !existing.isEmpty())
        return existing;
    const QString xlsx = QDir(databaseFolder).filePath(kStatementTemplateName + QStringLiteral(".xlsx"));
    if (!writeStatementTemplate(xlsx, error))
        return {};
    return xlsx;
}

std::optional<StatementTotals> writePostageStatement(const QString &outPath, const StatementInput &input,
                                                     const QString &templatePath, QString *error)
{
    if (input.lines.isEmpty()) {
        if (error)
            *error = kNothingToPrint;
        return std::nullopt;
    }
    QVector<QStringList> texts = builtInTexts();
    if (!templatePath.isEmpty()) {
        try {
            texts = sheetTexts(templatePath, 0);
        } catch (const WorkbookError &e) {
            if (error)
                *error = QStringLiteral("無法讀取郵費單範本 %1：%2").arg(QFileInfo(templatePath).fileName(), e.message());
            return std::nullopt;
        }
        if (texts.size() > StatementPageRows)
            texts.resize(StatementPageRows);
    }
    Spreadsheet sheet(outPath);
    const int pages = (int(input.lines.size()) + StatementLinesPerPage - 1) / StatementLinesPerPage;
    setUpSheet(sheet, pages);
    const StatementTotals totals = fillPostageStatement(sheet, input, texts);
    QString why;
    if (!sheet.save(&why)) {
        if (error)
            *error = QStringLiteral("無法儲存 %1：%2").arg(outPath, why);
        return std::nullopt;
    }
    return totals;
}

} // namespace veldrin::office
