#include "posting_export.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/posting_columns.h"
#include "core/office/xlsx_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace veldrin::workspace {

namespace {

enum class Kind { Date, Text, Number };

struct Column {
    QString title;
    QString field;
    Kind kind;
    double width;
};

const QList<Column> &columns()
{
    static const QList<Column> cols = {
        {QStringLiteral("交寄日期"), column::Date, Kind::Date, 11},
        {QStringLiteral("客戶編號"), column::Customer, Kind::Text, 10},
        {QStringLiteral("客戶名稱"), column::Name, Kind::Text, 16},
        {QStringLiteral("電話"), column::Phone, Kind::Text, 14},
        {QStringLiteral("郵遞區號"), column::Zip, Kind::Text, 9},
        {QStringLiteral("地址"), column::Address, Kind::Text, 40},
        {QStringLiteral("內裝物品Memo"), column::Contents, Kind::Text, 20},
        {QStringLiteral("件數編號"), column::Pieces, Kind::Text, 9},
        {QStringLiteral("備註(出貨單編號)"), column::Remarks, Kind::Text, 18},
        {QStringLiteral("使用單位編號"), column::Sender, Kind::Text, 12},
        {QStringLiteral("託運單編號"), column::ConsignmentNumber, Kind::Text, 24},
        {QStringLiteral("手機"), column::Mobile, Kind::Text, 14},
        {QStringLiteral("代收貨價"), column::CodAmount, Kind::Number, 10},
        {QStringLiteral("重量"), column::Weight, Kind::Number, 8},
        {QStringLiteral("資費"), column::Postage, Kind::Number, 8},
    };
    return cols;
}

QString proposedFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !docs.isEmpty() && QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

} // namespace

QStringList postingExportTitles()
{
    QStringList t;
    for (const Column &c : columns())
        t << c.title;
    return t;
}

bool writePostingWorkbook(const Dataset &postings, const QString &path, QString *error,
                          const std::function<bool(int row)> &step)
{
    office::XlsxWriter book(path);
    book.addSheet(QStringLiteral("交寄資料"));
    const QList<Column> &cols = columns();
    for (int c = 0; c < cols.size(); ++c) {
        book.text(0, c, cols[c].title, {true, false, {}});
        book.columnWidth(c, c, cols[c].width);
    }
    book.freezeRows(1);
    // Printed from the spreadsheet: every column on the page, the titles on each.
    office::PageSetup page;
    page.landscape = true;
    page.fitWidth = true;
    page.repeatRows = 1;
    book.pageSetup(page);
    QVector<int> index(cols.size(), -1);
    for (int c = 0; c < cols.size(); ++c)
        index[c] = postings.fieldIndex(cols[c].field);
    for (int r = 0; r < postings.recordCount(); ++r) {
        if (step && !step(r + 1)) {
            if (error)
                error->clear();
            return false;
        }
        for (int c = 0; c < cols.size(); ++c) {
            if (index[c] < 0)
                continue;
            const QVariant v = postings.valueAt(r, index[c]);
            if (v.isNull())
                continue;
            switch (cols[c].kind) {
            case Kind::Date:
                book.date(r + 1, c, v.toDate());
                break;
            case Kind::Number: {
                bool ok = false;
                const double n = v.toDouble(&ok);
                if (ok)
                    book.number(r + 1, c, n);
                else
                    book.text(r + 1, c, v.toString());
                break;
            }
            case Kind::Text:
                book.text(r + 1, c, v.toString());
                break;
            }
        }
    }
    return book.save(error);
}

QString postingExportName(const QString &className, const QDate &day)
{
    QString name = QStringLiteral("交寄資料");
    if (!className.isEmpty())
        name += u'_' + className;
    if (day.isValid())
        name += u'_' + day.toString(QStringLiteral("yyyyMMdd"));
    for (QChar bad : QStringLiteral("/\\:*?\"<>|"))
        name.replace(bad, u'_');
    return name + QStringLiteral(".xlsx");
}

std::optional<QString> exportPostings(Dm &dm, Prompt &prompt)
{
    Dataset &p = dm.cdsPostalStory;
    if (!p.isOpen() || p.isEmpty()) {
        prompt.warn(QStringLiteral("沒有資料可匯出!"));
        return std::nullopt;
    }
    if (p.isEditing())
        p.post();
    const QString suggested = QDir(proposedFolder()).filePath(postingExportName(dm.MailClassName, dm.PostingDate));
    const auto answer = prompt.saveFile(QStringLiteral("匯出交寄資料"), suggested, QStringLiteral("Excel 活頁簿 (*.xlsx)"));
    if (!answer || answer->trimmed().isEmpty())
        return std::nullopt;
    QString path = QFileInfo(*answer).isAbsolute() ? QDir::cleanPath(*answer)
                                                   : QDir::cleanPath(QFileInfo(suggested).absolutePath() + u'/' + *answer);
    if (QFileInfo(path).suffix().compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".xlsx");

    prompt.progressStart(QStringLiteral("匯出"), p.recordCount());
    QString error;
    const bool written = writePostingWorkbook(p, path, &error, [&prompt](int row) { return prompt.progressStep(row); });
    prompt.progressFinish();
    if (!written) {
        if (!error.isEmpty())
            prompt.error(QStringLiteral("無法寫入檔案 %1：%2").arg(QDir::toNativeSeparators(path), error));
        return std::nullopt;
    }
    return path;
}

} // namespace veldrin::workspace
