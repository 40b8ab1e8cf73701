#include "import_format.h"

#include "core/common/input_file.h"
#include "core/common/output_file.h"
#include "core/common/prompt.h"
#include "core/data/data_module.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace veldrin::import {

namespace {
const QString kFileMark = QStringLiteral("# Veldrin 匯入格式");
const QString kName = QStringLiteral("格式名稱");
const QString kMerge = QStringLiteral("併檔欄位");
const QString kHeading = QStringLiteral("首行行數");
constexpr qint64 kMaxFormatFile = 64 * 1024;
} // namespace

const std::array<QString, kFormatFieldCount> &formatFields()
{
    static const std::array<QString, kFormatFieldCount> fields = {
        QStringLiteral("收件人名稱"), QStringLiteral("地址"), QStringLiteral("郵遞區號"), QStringLiteral("電話"),
        QStringLiteral("手機"), QStringLiteral("內裝物品"), QStringLiteral("備註"), QStringLiteral("收件人編號"),
        QStringLiteral("代收金額"), QStringLiteral("訂單編號"), QStringLiteral("件數"), QStringLiteral("國名"),
        QStringLiteral("重量"), QStringLiteral("資費"), QStringLiteral("報值金額"), QStringLiteral("寄件人編號"),
        QStringLiteral("銷貨單編號"), QStringLiteral("交寄日期"), QStringLiteral("希望到達時間"), QStringLiteral("長"),
        QStringLiteral("寬"), QStringLiteral("高"), QStringLiteral("保價金額"), QStringLiteral("品名"),
        QStringLiteral("淨重"), QStringLiteral("數量"), QStringLiteral("申報價值"), QStringLiteral("原產地"),
    };
    return fields;
}

int formatFieldIndex(const QString &name)
{
    const auto &f = formatFields();
    for (int i = 0; i < kFormatFieldCount; ++i)
        if (f[i] == name)
            return i;
    return -1;
}

bool isUsableMergeKey(const QString &key)
{
    // "收件人地址" is offered by the hidden combo but is no import-row field.
    return key.isEmpty() || formatFieldIndex(key) >= 0;
}

int ImportFormat::column(const QString &field) const
{
    const int i = formatFieldIndex(field);
    return i < 0 ? -1 : columns[i];
}

void ImportFormat::setColumn(const QString &field, int column)
{
    const int i = formatFieldIndex(field);
    if (i >= 0)
        columns[i] = column;
}

bool ImportFormat::isSet() const
{
    for (int c : columns)
        if (c >= 0)
            return true;
    return false;
}

QStringList ImportFormat::columnsOutOfRange() const
{
    QStringList out;
    for (int i = 0; i < kFormatFieldCount; ++i)
        if (columns[i] > kMaxColumn)
            out << QStringLiteral("%1(%2)").arg(formatFields()[i]).arg(columns[i]);
    return out;
}

ImportFormat formatOf(const Dataset &formats)
{
    ImportFormat f;
    if (!formats.isOpen() || formats.isEmpty())
        return f;
    f.rec = formats.text(QStringLiteral("Rec"));
    f.name = formats.text(kName);
    f.mergeKey = formats.text(kMerge).trimmed();
    if (!formats.isNull(kHeading))
        f.headingLines = formats.integer(kHeading);
    for (int i = 0; i < kFormatFieldCount; ++i) {
        const QString &field = formatFields()[i];
        // an older table may lack the newer columns: not imported
        f.columns[i] = formats.hasField(field) && !formats.isNull(field) ? formats.integer(field) : -1;
    }
    return f;
}

std::optional<ImportFormat> findFormat(const Dataset &formats, const QString &name)
{
    if (!formats.isOpen() || name.isEmpty())
        return std::nullopt;
    std::optional<ImportFormat> found;
    formats.forEachRow([&](const Record &r) {
        if (found || r.text(kName) != name)
            return;
        ImportFormat f;
        f.rec = r.text(QStringLiteral("Rec"));
        f.name = r.text(kName);
        f.mergeKey = r.text(kMerge).trimmed();
        if (!r.value(kHeading).isNull())
            f.headingLines = r.integer(kHeading);
        for (int i = 0; i < kFormatFieldCount; ++i) {
            const QVariant v = formats.hasField(formatFields()[i]) ? r.value(formatFields()[i]) : QVariant();
            f.columns[i] = v.isNull() ? -1 : v.toInt();
        }
        found = f;
    });
    return found;
}

QVector<ImportFormat> storedFormats(const Database &db)
{
    Dataset formats;
    formats.setSql(QStringLiteral("select * from 資料匯入格式 order by 格式名稱"));
    formats.setReadOnly(true);
    formats.open(db);
    QVector<ImportFormat> out;
    for (const QString &name : formatNames(formats))
        if (const auto f = findFormat(formats, name))
            out << *f;
    return out;
}

QStringList formatNames(const Dataset &formats)
{
    QStringList names;
    if (!formats.isOpen())
        return names;
    formats.forEachRow([&](const Record &r) {
        const QString n = r.text(kName);
        if (!n.isEmpty() && !names.contains(n))
            names << n;
    });
    return names;
}

// ---- text file

QString formatText(const ImportFormat &format)
{
    QString out = kFileMark + u'\n';
    // A line break in the name would end the line early.
    QString name = format.name;
    name.replace(u'\r', u' ').replace(u'\n', u' ');
    out += kName + u'=' + name + u'\n';
    out += kMerge + u'=' + format.mergeKey + u'\n';
    if (format.headingLines)
        out += kHeading + u'=' + QString::number(*format.headingLines) + u'\n';
    for (int i = 0; i < kFormatFieldCount; ++i)
        if (format.columns[i] >= 0)
            out += formatFields()[i] + u'=' + QString::number(format.columns[i]) + u'\n';
    return out;
}

std::optional<ImportFormat> parseFormatText(const QString &text, QString *error)
{
    ImportFormat f;
    bool named = false, marked = false;
    const QStringList lines = text.split(u'\n');
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (n == 0 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith(u'#')) {
            marked = marked || trimmed == kFileMark;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        const auto fail = [&](const QString &why) {
            if (error)
                *error = QStringLiteral("第 %1 行：%2").arg(n + 1).arg(why);
            return std::nullopt;
        };
        if (eq < 0)
            return fail(QStringLiteral("不是「欄位=位置」的格式"));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == kName) {
            f.name = value;
            named = true;
        } else if (key == kMerge) {
            if (!isUsableMergeKey(value))
                return fail(QStringLiteral("併檔欄位「%1」不是匯入資料的欄位").arg(value));
            f.mergeKey = value;
        } else if (key == kHeading) {
            bool ok = false;
            const int h = value.toInt(&ok);
            if (!ok || h < 0 || h > 100)
                return fail(QStringLiteral("首行行數「%1」不是 0 到 100 的整數").arg(value));
            f.headingLines = h;
        } else if (const int i = formatFieldIndex(key); i >= 0) {
            bool ok = false;
            const int c = value.toInt(&ok);
            if (!ok || c < -1)
                return fail(QStringLiteral("%1 的位置「%2」不是 -1 或以上的整數").arg(key, value));
            if (c > kMaxColumn)
                return fail(QStringLiteral("%1 的位置 %2 超過 %3（欄位從 0 開始算，最多 A%3）").arg(key).arg(c).arg(kMaxColumn));
            f.columns[i] = c;
        } else {
            return fail(QStringLiteral("不認得的欄位「%1」").arg(key));
        }
    }
    if (!marked && !named) {
        if (error)
            *error = QStringLiteral("檔案不是匯入格式檔");
        return std::nullopt;
    }
    if (f.name.isEmpty()) {
        if (error)
            *error = QStringLiteral("請填入 格式名稱");
        return std::nullopt;
    }
    return f;
}

// ---- commands

QString fieldOfButton(int button)
{
    return button >= 0 && button < kFormatFieldCount ? formatFields()[button] : QString();
}

bool stepColumn(Dm &dm, int button, int delta)
{
    Dataset &ds = dm.cds資料匯入格式;
    const QString field = fieldOfButton(button);
    if (field.isEmpty() || !ds.isOpen() || ds.isEmpty() || !ds.hasField(field))
        return false;
    const int now = ds.isNull(field) ? -1 : ds.integer(field);
    const int next = now + delta;
    if (delta > 0 && next > kMaxColumn) {
        dm.prompt().info(QStringLiteral("%1 的位置不能超過 %2（欄位從 0 開始算，最多 A%2）").arg(field).arg(kMaxColumn));
        return false;
    }
    try {
        ds.edit();
        ds.setValue(field, next);
        ds.post();
    } catch (const Abort &) {
        return false;
    }
    return true;
}

namespace {

// Puts f into the dataset: the row named f.name, or a new one.
void writeFormat(Dataset &ds, const ImportFormat &f, bool onlyGivenColumns, const QVector<int> &given)
{
    if (ds.locate(kName, {f.name}, 0))
        ds.edit();
    else
        ds.append();
    ds.setValue(kName, f.name);
    if (!onlyGivenColumns) {
        ds.setValue(kMerge, f.mergeKey.isEmpty() ? QVariant() : QVariant(f.mergeKey));
        ds.setValue(kHeading, f.headingLines ? QVariant(*f.headingLines) : QVariant());
    }
    for (int i = 0; i < kFormatFieldCount; ++i) {
        if (onlyGivenColumns && !given.contains(i))
            continue;
        if (ds.hasField(formatFields()[i]))
            ds.setValue(formatFields()[i], f.columns[i]);
    }
    ds.post();
}

} // namespace

bool setFormatColumns(Dm &dm, const QString &name, const QVector<QPair<QString, int>> &columns, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (name.trimmed().isEmpty())
        return fail(QStringLiteral("請填入 格式名稱"));
    Dataset &ds = dm.cds資料匯入格式;
    if (ds.isReadOnly())
        return fail(QStringLiteral("查詢模式不能修改匯入格式"));
    ImportFormat f;
    f.name = name.trimmed();
    QVector<int> given;
    for (const auto &[field, column] : columns) {
        const int i = formatFieldIndex(field);
        if (i < 0)
            return fail(QStringLiteral("不認得的欄位「%1」；可用的欄位：%2")
                            .arg(field, QStringList(formatFields().begin(), formatFields().end()).join(u'、')));
        if (!ds.hasField(field))
            return fail(QStringLiteral("資料庫的匯入格式沒有欄位「%1」").arg(field));
        if (column > kMaxColumn)
            return fail(QStringLiteral("%1 的位置 %2 超過 %3（欄位從 0 開始算，最多 A%3）").arg(field).arg(column).arg(kMaxColumn));
        if (column < -1)
            return fail(QStringLiteral("%1 的位置 %2 不能小於 -1").arg(field).arg(column));
        f.columns[i] = column;
        given << i;
    }
    try {
        writeFormat(ds, f, true, given);
    } catch (const Abort &) {
        ds.cancel();
        return fail(QStringLiteral("匯入格式未儲存"));
    }
    if (!dm.TrySaveChanges(ds))
        return fail(QStringLiteral("資料儲存發生錯誤!"));
    return true;
}

bool exportFormatTo(const ImportFormat &format, const QString &path, QString *error)
{
    return writeOutputFile(path, formatText(format).toUtf8(), error);
}

bool exportFormat(Dm &dm, Prompt &prompt, const QString &folder)
{
    const Dataset &ds = dm.cds資料匯入格式;
    if (!ds.isOpen() || ds.isEmpty()) {
        prompt.info(QStringLiteral("沒有可匯出的匯入格式"));
        return false;
    }
    const ImportFormat f = formatOf(ds);
    QString fileName = f.name;
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        fileName.replace(c, u'_');
    const auto path = prompt.saveFile(QStringLiteral("匯出匯入格式"), QDir(folder).filePath(fileName + QStringLiteral(".txt")),
                                      QStringLiteral("匯入格式 (*.txt);;所有檔案 (*)"));
    if (!path || path->isEmpty())
        return false;
    QString error;
    if (!exportFormatTo(f, *path, &error)) {
        prompt.error(QStringLiteral("無法寫入 %1\n%2").arg(*path, error));
        return false;
    }
    prompt.info(QStringLiteral("匯入格式【%1】已匯出至 %2").arg(f.name, QDir::toNativeSeparators(*path)));
    return true;
}

bool importFormatFrom(Dm &dm, Prompt &prompt, const QString &path)
{
    QByteArray bytes;
    QString readError;
    if (!readInputFile(path, kMaxFormatFile, &bytes, &readError)) {
        const bool tooLarge = readError == inputTooLarge(path, kMaxFormatFile);
        prompt.error(tooLarge ? QStringLiteral("檔案不是匯入格式檔") : QStringLiteral("開啟檔案發生問題\n%1").arg(readError));
        return false;
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError()) { // saved by a Windows editor in the ANSI code page
        QStringDecoder big5("windows-950");
        text = big5.isValid() ? big5(bytes) : QStringDecoder("Big5")(bytes);
    }
    QString error;
    const auto f = parseFormatText(text, &error);
    if (!f) {
        prompt.error(QStringLiteral("無法匯入格式：%1").arg(error));
        return false;
    }
    Dataset &ds = dm.cds資料匯入格式;
    if (ds.isReadOnly()) {
        prompt.error(QStringLiteral("查詢模式不能修改匯入格式"));
        return false;
    }
    if (ds.find(kName, {f->name}, 0) >= 0
        && !prompt.confirm(QStringLiteral("已有匯入格式【%1】，是否要以檔案內容取代?").arg(f->name)))
        return false;
    try {
        writeFormat(ds, *f, false, {});
    } catch (const Abort &) {
        ds.cancel();
        return false;
    }
    if (!dm.SaveChanges(ds))
        return false;
    prompt.info(QStringLiteral("已匯入格式【%1】").arg(f->name));
    return true;
}

bool importFormat(Dm &dm, Prompt &prompt, const QString &folder)
{
    const auto path = prompt.openFile(QStringLiteral("匯入匯入格式"), folder, QStringLiteral("匯入格式 (*.txt);;所有檔案 (*)"));
    if (!path || path->isEmpty())
        return false;
    return importFormatFrom(dm, prompt, *path);
}

} // namespace veldrin::import
