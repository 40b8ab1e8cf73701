#include "scope_import.h"

#include "zip_database.h"
#include "zip_lookup.h"

#include "core/common/private_files.h"
#include "core/common/resources.h"
#include "core/data/database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <filesystem>

namespace veldrin::address {

namespace {

constexpr int kCopiesKept = 3;

const QRegularExpression &copyName()
{
    static const QRegularExpression re(QStringLiteral("^Zip33-\\d{8}-\\d{6}(-\\d+)?\\.db$"));
    return re;
}

QStringList fields(const QString &line)
{
    QStringList out;
    for (const QString &f : line.split(u','))
        out << f.trimmed().remove(u'"').toUpper();
    return out;
}

// The first line of the table, decoded as the table will be.
QString firstLine(const QByteArray &csv)
{
    QByteArray line = csv.left(csv.indexOf('\n') < 0 ? csv.size() : csv.indexOf('\n'));
    if (line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    if (line.endsWith('\r'))
        line.chop(1);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(line);
    if (!utf8.hasError())
        return text;
    QStringDecoder big5("windows-950", QStringDecoder::Flag::Stateless);
    if (big5.isValid()) {
        text = big5.decode(line);
        if (!big5.hasError())
            return text;
    }
    return QString::fromLatin1(line);
}

QString normalisedCity(QString city)
{
    return city.replace(u'台', u'臺');
}

QStringList counties()
{
    QStringList out;
    const QString text = QString::fromUtf8(dataFile(deliveredDistrictTable()));
    for (QStringView line : QStringView(text).split(u'\n')) {
        const QStringList f = line.toString().split(u',');
        if (f.size() < 2 || f.at(0).trimmed().isEmpty() || !f.at(0).trimmed().at(0).isDigit())
            continue;
        const QString city = normalisedCity(f.at(1).trimmed());
        if (!out.contains(city))
            out << city;
    }
    return out;
}

qsizetype distinctScopes(const std::vector<ScopeRecord> &records)
{
    QSet<QString> keys;
    for (const ScopeRecord &r : records)
        keys.insert(r.zipCode + u'\x1f' + r.city + u'\x1f' + r.area + u'\x1f' + r.road + u'\x1f' + r.scope);
    return keys.size();
}

// Scopes of the edition in use; -1 when there is none to compare with.
qint64 scopesInUse(const QString &path)
{
    if (!QFileInfo::exists(path))
        return -1;
    try {
        const Database db = Database::open(path, Database::Mode::ReadOnly);
        if (!db.tableExists(QStringLiteral("RALL1")))
            return -1;
        return db.scalar(QStringLiteral("select count(*) from (select distinct ZIPCODE, CITY, AREA, ROAD, SCOOP from RALL1)"))
            .toLongLong();
    } catch (const DbError &) {
        return -1; // a damaged file in use is no measure
    }
}

QString newCopyPath(const QString &folder)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = QDir(folder).filePath(QStringLiteral("Zip33-%1.db").arg(stamp));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("Zip33-%1-%2.db").arg(stamp).arg(n));
    return path;
}

bool hardLinkOrCopy(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::create_hard_link(std::filesystem::path(from.toStdU16String()),
                                      std::filesystem::path(to.toStdU16String()), ec);
    return !ec || QFile::copy(from, to);
}

// Before anything is built: a table without every county is no edition.
void checkCounties(const std::vector<ScopeRecord> &records)
{
    QSet<QString> present;
    for (const ScopeRecord &r : records)
        present.insert(normalisedCity(r.city));
    QStringList missing;
    for (const QString &c : counties())
        if (!present.contains(c))
            missing << c;
    if (!missing.isEmpty())
        throw ScopeImportError(QStringLiteral("投遞範圍檔缺少縣市：%1（共 %2 筆資料，不是完整的投遞範圍表）")
                                   .arg(missing.join(QStringLiteral("、")))
                                   .arg(records.size()));
}

// Scope texts no rule can express: listed for the user, and too many of
// them mean the file is no delivery-scope table (or a damaged one).
void checkScopeTexts(const std::vector<ScopeRecord> &records, QString *notes)
{
    QMap<QString, int> unparsed;
    int count = 0;
    for (const ScopeRecord &r : records) {
        if (parseDeliveryScope(r.scope).kind == DeliveryScope::Kind::Unparsed) {
            ++unparsed[r.scope.simplified()];
            ++count;
        }
    }
    if (count == 0)
        return;
    QStringList examples;
    for (auto it = unparsed.begin(); it != unparsed.end() && examples.size() < 10; ++it)
        examples << QStringLiteral("「%1」×%2").arg(it.key()).arg(it.value());
    const QString more = unparsed.size() > examples.size() ? QStringLiteral("…") : QString();
    *notes = QStringLiteral("無法辨識的投遞範圍 %1 筆（這些地址只查得到三碼）：%2%3").arg(count).arg(examples.join(QStringLiteral("、")), more);
    if (double(count) / double(records.size()) > kMaxUnparsedShare)
        throw ScopeImportError(QStringLiteral("投遞範圍檔有 %1 筆（%2%）的投遞範圍無法辨識，超過 %3%，未匯入：%4%5")
                                   .arg(count)
                                   .arg(100.0 * count / double(records.size()), 0, 'f', 1)
                                   .arg(kMaxUnparsedShare * 100, 0, 'f', 0)
                                   .arg(examples.join(QStringLiteral("、")), more));
}

void checkRowCount(const std::vector<ScopeRecord> &records, qint64 inUse, bool force)
{
    const qsizetype rows = distinctScopes(records);
    if (inUse > 0 && rows < kMinRowShare * double(inUse) && !force)
        throw ScopeImportError(QStringLiteral("投遞範圍檔只有 %1 筆投遞範圍，比使用中的版本（%2 筆）少了 %3%；"
                                              "確定要匯入請加上 --force")
                                   .arg(rows)
                                   .arg(inUse)
                                   .arg(100.0 * double(inUse - rows) / double(inUse), 0, 'f', 0));
}

void pruneCopies(const QString &folder)
{
    const QStringList copies = keptScopeEditions(folder);
    for (qsizetype i = kCopiesKept; i < copies.size(); ++i)
        QFile::remove(copies.at(i));
}

} // namespace

bool isScopeTableHeader(const QString &line)
{
    static const QList<QStringList> headers = {
        {QStringLiteral("ZIPCODE"), QStringLiteral("CITY"), QStringLiteral("AREA"), QStringLiteral("ROAD"), QStringLiteral("SCOOP")},
        {QStringLiteral("郵遞區號"), QStringLiteral("縣市名稱"), QStringLiteral("鄉鎮市區"), QStringLiteral("原始路名"),
         QStringLiteral("投遞範圍")},
    };
    return headers.contains(fields(line));
}

ScopeImportResult importScopeEdition(const QString &folder, const QByteArray &csv, bool force)
{
    const QString header = firstLine(csv);
    if (!isScopeTableHeader(header))
        throw ScopeImportError(QStringLiteral("投遞範圍檔的第一行應為欄位名稱 ZIPCODE,CITY,AREA,ROAD,SCOOP"
                                              "（或 郵遞區號,縣市名稱,鄉鎮市區,原始路名,投遞範圍），實為：%1")
                                   .arg(header.left(80)));
    // Every check before anything is built: a refusal is quick and leaves
    // nothing behind.
    const std::vector<ScopeRecord> records = readDeliveryScopes(csv);
    checkCounties(records);
    QString notes;
    checkScopeTexts(records, &notes);
    const QString target = QDir(folder).filePath(zipDatabaseFileName());
    checkRowCount(records, scopesInUse(target), force);
    removeStaleBuildFiles(folder);

    ScopeImportResult result;
    buildZipDatabase(
        target, csv, &result.report, [&](const ZipBuildStats &, const std::vector<ScopeRecord> &) {
            // The new file is complete: keep the one it replaces.
            if (QFileInfo::exists(target)) {
                const QString copy = newCopyPath(folder);
                if (!hardLinkOrCopy(target, copy))
                    throw ScopeImportError(QStringLiteral("無法保留目前的郵遞區號資料庫：%1").arg(copy));
                makeOwnerOnlyFile(copy);
                result.keptCopy = copy;
            }
        });
    pruneCopies(folder);
    // The summary names every scope text not understood; the note keeps it short.
    QStringList lines = result.report.split(u'\n');
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString &l) { return l.startsWith(QStringLiteral("無法辨識的投遞範圍")); }),
                lines.end());
    if (!notes.isEmpty())
        lines << notes;
    if (!result.keptCopy.isEmpty())
        lines << QStringLiteral("原資料庫保留為 %1（zip import-scopes --undo 可還原）").arg(QFileInfo(result.keptCopy).fileName());
    result.report = lines.join(u'\n');
    return result;
}

QStringList keptScopeEditions(const QString &folder)
{
    QStringList out;
    const QDir dir(folder);
    QStringList names = dir.entryList({QStringLiteral("Zip33-*.db")}, QDir::Files);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        // Newest first: the stamp, then the counter of copies of one second.
        const auto key = [](const QString &n) {
            const QStringList parts = n.chopped(3).split(u'-');
            return std::make_pair(parts.mid(1, 2).join(u'-'), parts.size() > 3 ? parts.at(3).toInt() : 1);
        };
        return key(a) > key(b);
    });
    for (const QString &n : names)
        if (copyName().match(n).hasMatch())
            out << dir.filePath(n);
    return out;
}

QString undoScopeImport(const QString &folder)
{
    const QStringList copies = keptScopeEditions(folder);
    if (copies.isEmpty())
        throw ScopeImportError(QStringLiteral("%1 沒有保留的郵遞區號資料庫可還原").arg(folder));
    const QString copy = copies.first();
    try {
        const Database db = Database::open(copy, Database::Mode::ReadOnly);
        if (!db.tableExists(QStringLiteral("RALL1")))
            throw ScopeImportError(QStringLiteral("保留的檔案不是郵遞區號資料庫：%1").arg(copy));
    } catch (const DbError &e) {
        throw ScopeImportError(QStringLiteral("保留的檔案無法讀取：%1").arg(e.message()));
    }
    const QString target = QDir(folder).filePath(zipDatabaseFileName());
    if (QFileInfo::exists(target)) {
        const QString aside = copy.chopped(3) + QStringLiteral("-undone.db");
        QFile::remove(aside);
        if (!hardLinkOrCopy(target, aside))
            throw ScopeImportError(QStringLiteral("無法保留目前的郵遞區號資料庫：%1").arg(aside));
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(copy.toStdU16String()), std::filesystem::path(target.toStdU16String()), ec);
    if (ec)
        throw ScopeImportError(QStringLiteral("無法還原 %1：%2").arg(copy, QString::fromStdString(ec.message())));
    return copy;
}

} // namespace veldrin::address
