#include "recipient_import.h"

#include "senders.h"

#include "core/common/csv.h"
#include "core/common/shown_text.h"
#include "core/data/database.h"
#include "core/data/record_rules.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>

namespace veldrin::masterdata {

namespace {

struct ImportField {
    const char16_t *name;
    int size;
};

// 收件人資料's text fields a file may fill, with their lengths.
constexpr ImportField kFields[] = {
    {u"客戶編號", 15}, {u"客戶名稱", 100}, {u"客戶類別", 16}, {u"郵遞區號", 10}, {u"郵遞區號5", 10},
    {u"地址", 255},    {u"電話", 16},      {u"手機", 20},     {u"傳真", 16},     {u"E-Mail", 30},
    {u"備註", 255},    {u"國名", 30},      {u"收件人繳納特約戶編號", 30},
};

int fieldSize(const QString &name)
{
    for (const ImportField &f : kFields)
        if (name == QString::fromUtf16(f.name))
            return f.size;
    return -1;
}

QString line(int n, const QString &text)
{
    return QStringLiteral("第 %1 行：%2").arg(n).arg(text);
}

// Line number of each parsed row: rows may span lines inside quotes.
QVector<int> rowLines(const QString &text)
{
    QVector<int> lines;
    int lineNo = 1;
    bool quoted = false;
    bool rowStarted = false;
    int rowStart = 1;
    bool rowHasText = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!rowStarted) {
            rowStarted = true;
            rowStart = lineNo;
            rowHasText = false;
        }
        if (c == u'"')
            quoted = !quoted;
        if (c == u'\n' || (c == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'))) {
            ++lineNo;
            if (!quoted) {
                if (rowHasText)
                    lines << rowStart;
                rowStarted = false;
            }
            continue;
        }
        if (c != u'\r')
            rowHasText = true;
    }
    if (rowStarted && rowHasText)
        lines << rowStart;
    return lines;
}

} // namespace

QString decodeText(const QByteArray &bytes, TextEncoding encoding, TextEncoding *found)
{
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    if (encoding != TextEncoding::Big5) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bom ? bytes.mid(3) : bytes);
        if (!utf8.hasError()) {
            if (found)
                *found = TextEncoding::Utf8;
            return text;
        }
        if (encoding == TextEncoding::Utf8 || bom)
            throw MasterDataError(QStringLiteral("檔案不是有效的 UTF-8 文字"));
    }
    // ICU's Big5 (code page 950), not its IBM-950, which garbles 碁 and €.
    QStringDecoder big5("Big5", QStringDecoder::Flag::Stateless);
    if (!big5.isValid())
        throw MasterDataError(QStringLiteral("本機無法讀取 Big5 編碼的檔案"));
    QString text = big5.decode(bytes);
    if (big5.hasError() || text.contains(QChar::ReplacementCharacter))
        throw MasterDataError(QStringLiteral("檔案不是有效的 UTF-8 或 Big5 文字"));
    if (found)
        *found = TextEncoding::Big5;
    return text;
}

QStringList recipientImportFields()
{
    QStringList out;
    for (const ImportField &f : kFields)
        out << QString::fromUtf16(f.name);
    return out;
}

RecipientImportResult importRecipients(const Database &db, const QByteArray &bytes, const RecipientImportOptions &options)
{
    RecipientImportResult result;
    // As the order import: a NUL byte means a binary file (or UTF-16, which
    // this import does not read), whose text would be cut at it.
    if (bytes.contains('\0'))
        throw MasterDataError(QStringLiteral("檔案含有二進位資料，不是文字檔"));
    const QString text = decodeText(bytes, options.encoding, &result.encoding);
    // In RFC 4180 quotes come in pairs; an odd count means a field was never
    // closed and would swallow the rest of the file.
    if (text.count(u'"') % 2 != 0)
        throw MasterDataError(QStringLiteral("檔案中有未結束的引號（\"）"));
    const QVector<QStringList> rows = parseCsv(text);
    const QVector<int> lines = rowLines(text);
    const auto lineOf = [&](int row) { return row < lines.size() ? lines[row] : row + 1; };
    if (rows.isEmpty())
        throw MasterDataError(QStringLiteral("檔案是空的：第一行應為欄位名稱"));

    // Heading
    QStringList heading;
    for (const QString &h : rows.first()) {
        const QString name = h.trimmed();
        if (fieldSize(name) < 0)
            throw MasterDataError(line(lineOf(0), QStringLiteral("不認得的欄位「%1」（可用的欄位：%2）")
                                                      .arg(name, recipientImportFields().join(QStringLiteral("、")))));
        if (heading.contains(name))
            throw MasterDataError(line(lineOf(0), QStringLiteral("欄位「%1」重複").arg(name)));
        heading << name;
    }
    if (!heading.contains(QStringLiteral("客戶名稱")))
        throw MasterDataError(line(lineOf(0), QStringLiteral("缺少欄位「客戶名稱」")));

    // Categories that exist: by exact name, else by name ignoring case.
    QHash<QString, std::pair<QString, qint64>> categories; // folded name → (name, ClassNO)
    {
        QSqlQuery q = db.query(QStringLiteral("select ClassNO, 客戶類別 from 收件人類別 order by ClassNO"));
        while (q.next()) {
            const QString name = q.value(1).toString();
            if (!name.isEmpty() && !categories.contains(name.toCaseFolded()))
                categories.insert(name.toCaseFolded(), {name, q.value(0).toLongLong()});
        }
    }

    // Codes in use, compared without case like the record rules.
    QSet<QString> usedCodes;
    {
        QSqlQuery q = db.query(QStringLiteral("select 客戶編號 from 收件人資料 where 客戶編號 is not null"));
        while (q.next())
            usedCodes.insert(q.value(0).toString().toCaseFolded());
    }

    struct NewRow {
        QHash<QString, QString> values;
    };
    QVector<NewRow> newRows;
    QStringList missingCategories;
    for (int r = 1; r < rows.size(); ++r) {
        const QStringList &cells = rows[r];
        const int at = lineOf(r);
        if (cells.size() < heading.size())
            throw MasterDataError(line(at, QStringLiteral("欄位數 %1 少於標題的 %2 欄").arg(cells.size()).arg(heading.size())));
        for (int i = heading.size(); i < cells.size(); ++i)
            if (!cells[i].trimmed().isEmpty())
                throw MasterDataError(line(at, QStringLiteral("欄位數 %1 多於標題的 %2 欄").arg(cells.size()).arg(heading.size())));
        NewRow row;
        for (int i = 0; i < heading.size(); ++i) {
            const QString value = cells[i].trimmed();
            const int size = fieldSize(heading[i]);
            if (value.size() > size)
                throw MasterDataError(line(at, QStringLiteral("%1最多 %2 個字").arg(heading[i]).arg(size)));
            if (const QString p = unshowableTextProblem(heading[i], value, true); !p.isEmpty())
                throw MasterDataError(line(at, p));
            if (!value.isEmpty())
                row.values.insert(heading[i], value);
        }
        if (row.values.value(QStringLiteral("客戶名稱")).isEmpty())
            throw MasterDataError(line(at, QStringLiteral("客戶名稱不可空白")));
        const QString code = row.values.value(QStringLiteral("客戶編號"));
        if (!code.isEmpty()) {
            if (usedCodes.contains(code.toCaseFolded()))
                throw MasterDataError(line(at, QStringLiteral("客戶代號【%1】已經有人使用，請換一個代號").arg(code)));
            usedCodes.insert(code.toCaseFolded());
        }
        const QString category = row.values.value(QStringLiteral("客戶類別"));
        if (!category.isEmpty()) {
            if (const auto it = categories.constFind(category.toCaseFolded()); it != categories.constEnd()) {
                row.values.insert(QStringLiteral("客戶類別"), it->first);
            } else if (!options.createCategories) {
                throw MasterDataError(line(at, QStringLiteral("客戶類別【%1】不存在（請先在「收件人類別設定」建立，"
                                                              "或加上 --new-categories）").arg(category)));
            } else if (!missingCategories.contains(category, Qt::CaseInsensitive)) {
                missingCategories << category;
            }
        }
        newRows << row;
    }

    // The generated codes: after the last recipient's code, as the record rule does.
    QString last = db.scalar(QStringLiteral("select 客戶編號 from 收件人資料 order by Rec desc limit 1")).toString();

    db.transaction([&] {
        for (const QString &name : missingCategories) {
            db.exec(QStringLiteral("insert into 收件人類別 (客戶類別) values (:n)"), {{QStringLiteral("n"), name}});
            categories.insert(name.toCaseFolded(), {name, db.lastInsertId()});
            result.newCategories << name;
        }
        const QStringList fields = recipientImportFields();
        for (NewRow &row : newRows) {
            QString code = row.values.value(QStringLiteral("客戶編號"));
            if (code.isEmpty()) {
                code = nextFreeCode(last, QStringLiteral("A0000"),
                                    [&](const QString &c) { return usedCodes.contains(c.toCaseFolded()); });
                if (code.isEmpty())
                    throw MasterDataError(QStringLiteral("無法產生新的客戶代號（最後一個代號「%1」沒有數字結尾）").arg(last));
                usedCodes.insert(code.toCaseFolded());
                row.values.insert(QStringLiteral("客戶編號"), code);
            }
            last = code;
            QStringList columns, marks;
            Params params;
            int n = 0;
            for (const QString &f : fields) {
                if (!row.values.contains(f))
                    continue;
                const QString p = QStringLiteral("p%1").arg(n++);
                columns << QStringLiteral("\"%1\"").arg(f);
                marks << u':' + p;
                params.push_back({p, row.values.value(f)});
            }
            const QString category = row.values.value(QStringLiteral("客戶類別"));
            if (!category.isEmpty()) {
                columns << QStringLiteral("ClassNO");
                marks << QStringLiteral(":classno");
                params.push_back({QStringLiteral("classno"), categories.value(category.toCaseFolded()).second});
            }
            db.exec(QStringLiteral("insert into 收件人資料 (%1) values (%2)").arg(columns.join(u','), marks.join(u',')), params);
            result.codes << code;
            ++result.added;
        }
    });
    return result;
}

} // namespace veldrin::masterdata
