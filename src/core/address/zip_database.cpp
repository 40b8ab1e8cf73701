/*
 * Turns a CSV table of delivery scopes into an SQLite database of rule rows, together with a
 * district table. buildZipDatabase drives the work: the bytes become ScopeRecords, these become
 * CompiledScopes with their rule rows, and the rows go into a temporary file that is renamed over
 * the target at the end. Compiling takes two passes, because how far a range reaches can depend on
 * other scopes of the same road and lane. Reading and compiling finish before a file is created,
 * and a failure after that removes the temporary file and leaves the target alone.
 */
#include "zip_database.h"

#include "core/common/private_files.h"
#include "core/common/resources.h"
#include "core/data/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <filesystem>
#include <stdexcept>
#include <tuple>

namespace veldrin::address {

QString deliveredScopeTable()
{
    return QStringLiteral("zip/zip33-delivery-scopes-2021-02.csv");
}

QString deliveredDistrictTable()
{
    return QStringLiteral("zip/zip3-districts.csv");
}

namespace {

// A stateless decoder reports a character cut off at the end of the data
// as an error; a stateful one would silently hold it back.
bool decodes(QStringDecoder &&decoder, const QByteArray &data, QString *text)
{
    // A codec that this Qt does not offer counts the same as data that does not decode, so the
    // caller goes on to its next encoding. The caller's text is written only on success.
    if (!decoder.isValid())
        return false;
    // decode() returns a lazy object; turning it into a QString is what runs the decoder. With
    // auto here, hasError() would be asked before a byte had been read.
    const QString t = decoder.decode(data);
    if (decoder.hasError())
        return false;
    if (text)
        *text = t;
    return true;
}

QStringDecoder big5Decoder()
{
    // Which codec names exist depends on the platform and on how Qt was built, hence the second
    // name. When neither is known the decoder comes back invalid, and decodes() answers false for
    // it.
    QStringDecoder big5("windows-950", QStringDecoder::Flag::Stateless);
    if (!big5.isValid())
        big5 = QStringDecoder("Big5", QStringDecoder::Flag::Stateless);
    return big5;
}

QString decodeTable(const QByteArray &bytes)
{
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QString text;
    // UTF-8 has to be tried first. It is strict, so Big5 text with Chinese characters hardly ever
    // passes for it, while UTF-8 bytes can pass for Big5 and come out as wrong characters.
    if (decodes(QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless), data, &text))
        return text;
    // A file cut short inside a character: everything before the last few
    // bytes reads cleanly, the rest is the start of a character.
    for (int cut = 1; cut <= 3 && cut < data.size(); ++cut) {
        // 0xC2 to 0xF4 are the bytes that can start a UTF-8 character of several bytes, and a cut
        // one leaves at most three of its four. Example: 區 is E5 8D 80; if the file ends after 8D,
        // cut 1 sees 8D, which is no lead byte, and cut 2 sees E5, so the text before it is tested
        // and the error names the truncation.
        const auto lead = static_cast<unsigned char>(data.at(data.size() - cut));
        if (lead >= 0xC2 && lead <= 0xF4
            && decodes(QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless), data.chopped(cut), nullptr))
            throw std::runtime_error("投遞範圍檔在一個字的中間被截斷（檔案不完整）");
    }
    // Older downloads of the post office come in Big5 (code page 950).
    if (decodes(big5Decoder(), data, &text))
        return text;
    // A Big5 character has two bytes, so a cut can leave only a single lead byte. A complete
    // character may also end in a byte this high, but such a file has already decoded above and
    // does not get here.
    if (data.size() > 1 && static_cast<unsigned char>(data.back()) >= 0x81 && decodes(big5Decoder(), data.chopped(1), nullptr))
        throw std::runtime_error("投遞範圍檔在一個字的中間被截斷（檔案不完整）");
    throw std::runtime_error("投遞範圍檔的文字編碼無法辨識（應為 UTF-8 或 Big5）");
}

// One CSV line; quotes may hold commas and doubled quotes.
QStringList splitCsvLine(QStringView line)
{
    // One pass with a single state, inside or outside quotes. The line a,"b,""c""", gives three
    // fields: a, then b,"c" and then an empty one, because the last field is added after the loop
    // even when nothing follows the comma. An empty line therefore gives one empty field, not an
    // empty list.
    QStringList out;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < line.size() && line[i + 1] == u'"') {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            out << field;
            field.clear();
        } else {
            field += c;
        }
    }
    out << field;
    return out;
}

// Accepts ASCII digits only; QChar::isDigit would also take full-width ones such as ５. An empty
// string is not a number, so a row with an empty code is refused or, before the first data row,
// skipped as a header.
bool allDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return false;
    }
    return true;
}

} // namespace

std::vector<ScopeRecord> readDeliveryScopes(const QByteArray &csv)
{
    const QString text = decodeTable(csv);
    std::vector<ScopeRecord> out;
    int lineNo = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Counted before blank and header lines are skipped, so the number in an error message is
        // the line the user sees in the file.
        ++lineNo;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const QStringList f = splitCsvLine(line);
        const QString zip = f.value(0).trimmed();
        // Until the first row with a numeric code is taken, lines without one are passed over,
        // however many there are. After it, the same kind of line is an error, so a damaged row in
        // the middle cannot vanish unnoticed.
        if (out.empty() && !allDigits(zip))
            continue; // header
        if (f.size() != 5)
            throw std::runtime_error(QStringLiteral("投遞範圍檔第 %1 行應有 5 個欄位，實有 %2 個")
                                         .arg(lineNo)
                                         .arg(f.size())
                                         .toStdString());
        if (!allDigits(zip))
            throw std::runtime_error(
                QStringLiteral("投遞範圍檔第 %1 行的郵遞區號不是數字：%2").arg(lineNo).arg(zip).toStdString());
        // The scope text is the one field kept untrimmed: it goes into the SCOOP column as the
        // table has it.
        out.push_back({zip, f[1].trimmed(), f[2].trimmed(), f[3].trimmed(), f[4], lineNo});
    }
    if (out.empty())
        throw std::runtime_error("投遞範圍檔沒有資料");
    return out;
}

QString townshipOf(const QString &city, const QString &area)
{
    // For example 苗栗縣 with 竹南鎮 gives 竹南鎮, while 臺北市 with 中正區 gives 臺北市.
    if (area.endsWith(u'鎮') || area.endsWith(u'鄉') || area.endsWith(u'市'))
        return area;
    return city;
}

QString storedRoadName(const QString &city, const QString &area, const QString &road)
{
    // What the parser makes of the road when the address names it plainly.
    AddressParts p;
    QString rest;
    // The added 1號 makes the road a full address. The test below then expects house number 1 and
    // zero in the other number fields; any other value means that part of the road's name was read
    // as a number.
    parseAddress(city + area + road + QStringLiteral("1號"), p, &rest);
    // Taken when nothing of the name was read as a number and no part of it
    // was dropped (a road that ends without 路 or 街 comes back as Road2).
    const bool placesAgree = p.City == city && p.Area1 == townshipOf(city, area)
        && p.Area == (area.endsWith(u'區') ? area : QString());
    // A village in front (新南村興農路) stays: roads of one name in several
    // villages of a township are different roads with different codes.
    bool villageDropped = false;
    // k is the length of a possible village name including its 里 or 村, and at least one character
    // must follow it. For 新南村興農路 the loop stops at k = 3, and the village counts as dropped unless
    // the parsed road still starts with 新南村.
    for (qsizetype k = 2; k <= 4 && k < road.size(); ++k) {
        if (road[k - 1] == u'里' || road[k - 1] == u'村') {
            villageDropped = !p.Road.startsWith(road.left(k));
            break;
        }
    }
    if (placesAgree && !villageDropped && !p.Road.isEmpty() && (rest.isEmpty() || p.Road2 == rest) && p.Number == 1
        && p.SubNumber == 0 && p.Lane == 0 && p.Alley == 0 && p.Lin == 0 && p.Floor == 0)
        return p.Road;
    // Otherwise keep the name, only the final section in full-width digits.
    if (!road.endsWith(u'段'))
        return road;
    // The loops below use positions of road in this string too, so asciiDigits must keep the
    // length, one character for one.
    const QString ascii = asciiDigits(road);
    const qsizetype end = road.size() - 1;
    qsizetype digits = 0, numerals = 0;
    // Counts backwards from the character before 段. For 中山路12段, end is 5, positions 4 and 3 are
    // digits and 路 stops the loop: two digits, value 12, and the result is 中山路 followed by １２段.
    while (end - 1 - digits >= 0 && ascii[end - 1 - digits].unicode() >= u'0' && ascii[end - 1 - digits].unicode() <= u'9')
        ++digits;
    while (end - 1 - numerals >= 0 && isChineseNumeral(road[end - 1 - numerals]))
        ++numerals;
    int value = 0;
    qsizetype len = 0;
    if (digits > 0) {
        value = ascii.mid(end - digits, digits).toInt();
        len = digits;
    } else if (numerals > 0) {
        value = chineseNumeralValue(QStringView(road).mid(end - numerals, numerals));
        len = numerals;
    }
    // Nothing numeric stands before 段, or its value came out as zero; the 段 then belongs to the
    // name and the road stays as it is.
    if (value <= 0)
        return road;
    return road.left(end - len) + fullWidthNumber(value) + u'段';
}

namespace {

// The group within which scopes affect each other's upper ends: one road together with one lane
// and alley. Scopes in a lane do not count for the road itself, whose key has zeros there.
struct LaneKey {
    QString city, area, road;
    qint32 laneMain, lane, alley;
    bool operator==(const LaneKey &o) const
    {
        return std::tie(city, area, road, laneMain, lane, alley)
            == std::tie(o.city, o.area, o.road, o.laneMain, o.lane, o.alley);
    }
};

// Has to cover the same fields as operator==, so that equal keys hash alike. QHash finds it by
// argument-dependent lookup, which is why it stands in LaneKey's namespace.
size_t qHash(const LaneKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.city, k.area, k.road, k.laneMain, k.lane, k.alley);
}

} // namespace

std::vector<CompiledScope> compileDeliveryScopes(const std::vector<ScopeRecord> &records)
{
    std::vector<CompiledScope> out;
    out.reserve(records.size());
    // Each road is put through the address parser once and its stored name reused for its other
    // scopes.
    QHash<QString, QString> roadNames; // city|area|road → stored ROAD
    QHash<LaneKey, QSet<qint32>> namedSubNumbers;
    QHash<QString, int> scopesPerRoad;

    for (const ScopeRecord &r : records) {
        CompiledScope c;
        c.record = r;
        c.area1 = townshipOf(r.city, r.area);
        const QString key = r.city + u'|' + r.area + u'|' + r.road;
        auto it = roadNames.find(key);
        if (it == roadNames.end())
            it = roadNames.insert(key, storedRoadName(r.city, r.area, r.road));
        c.road = *it;
        c.scope = parseDeliveryScope(r.scope);
        const DeliveryScope &d = c.scope;
        if (d.kind == DeliveryScope::Kind::Point || d.kind == DeliveryScope::Kind::Range) {
            QSet<qint32> &named = namedSubNumbers[{r.city, r.area, c.road, d.laneMain, d.lane, d.alley}];
            // Only the two ends are asked about, since they are the only house numbers a scope
            // holds.
            for (qint32 n : {d.lo.n, d.hi.n}) {
                if (d.namesSubNumbersOf(n))
                    named.insert(n);
            }
        }
        // Counted under the stored name, not the table's: two spellings that end up as the same
        // ROAD share their rows in the database, so neither is a lone scope.
        ++scopesPerRoad[r.city + u'|' + r.area + u'|' + c.road];
        out.push_back(std::move(c));
    }

    // The second pass can start only now, as the scope that names a number's sub-numbers may stand
    // later in the table than the range ending at that number.
    const QSet<qint32> none;
    for (CompiledScope &c : out) {
        DeliveryScope &d = c.scope;
        const auto named = namedSubNumbers.constFind({c.record.city, c.record.area, c.road, d.laneMain, d.lane, d.alley});
        // Example: a range ending at 14號 has hi (14, 0). If no scope of this road and lane names
        // sub-numbers of 14, hi becomes (14, kOpenEnd) and takes in 14之3; otherwise it stays at
        // (14, 0). This must come before compileScope, which builds the rows from hi.
        resolveUpperEnd(d, named == namedSubNumbers.constEnd() ? none : *named);
        c.rows = compileScope(d);
        if (scopesPerRoad.value(c.record.city + u'|' + c.record.area + u'|' + c.road) == 1)
            c.rows.resize(1); // a lone row answers without its rule being tested
        for (Rall1Row &row : c.rows)
            row.ZIPCODE = c.record.zipCode;
    }
    return out;
}

namespace {
const std::vector<std::pair<unsigned, QString>> &approximationNames()
{
    // The counting in buildZipDatabase goes through this list, so a new Approximation flag needs
    // an entry here to appear in the summary.
    static const std::vector<std::pair<unsigned, QString>> names = {
        {DeliveryScope::FloorIgnored, QStringLiteral("樓層不比對")},
        {DeliveryScope::NoteIgnored, QStringLiteral("門牌後的註記不比對")},
        {DeliveryScope::SubNumberedLane, QStringLiteral("附號巷（之巷）")},
        {DeliveryScope::RoadAlleyBound, QStringLiteral("路旁的弄為界")},
    };
    return names;
}
} // namespace

QString ZipBuildStats::summary() const
{
    QStringList lines;
    lines << QStringLiteral("投遞範圍 %1 筆（%2 碼郵遞區號），寫入規則 %3 筆，範圍樣式 %4 種，行政區 %5 筆")
                 .arg(scopeRows)
                 .arg(codeLength)
                 .arg(rall1Rows)
                 .arg(patterns.size())
                 .arg(areaRows);
    // The number of kinds, used only to see whether there are any. Rows are not added up across
    // kinds, because one scope can count under several; unparsed scopes count once each, so their
    // sum is a number of rows.
    const int approx = int(approximated.size());
    int bad = 0;
    for (int n : unparsed)
        bad += n;
    if (approx > 0) {
        QStringList parts;
        for (auto it = approximated.begin(); it != approximated.end(); ++it)
            parts << QStringLiteral("%1 %2 筆").arg(it.key()).arg(it.value());
        lines << QStringLiteral("未能完全表示的投遞範圍：%1").arg(parts.join(QStringLiteral("、")));
    }
    if (bad > 0) {
        QStringList parts;
        for (auto it = unparsed.begin(); it != unparsed.end(); ++it)
            parts << QStringLiteral("%1 ×%2").arg(it.key()).arg(it.value());
        lines << QStringLiteral("無法辨識的投遞範圍 %1 筆：%2").arg(bad).arg(parts.join(QStringLiteral("、")));
    }
    return lines.join(u'\n');
}

bool isOutlyingIsland(const QString &city, const QString &area)
{
    static const QSet<QString> islandCounties = {QStringLiteral("澎湖縣"), QStringLiteral("金門縣"),
                                                 QStringLiteral("連江縣")};
    static const QSet<QString> islandDistricts = {QStringLiteral("綠島鄉"), QStringLiteral("蘭嶼鄉"),
                                                  QStringLiteral("琉球鄉"), QStringLiteral("東沙群島"),
                                                  QStringLiteral("南沙群島"), QStringLiteral("釣魚臺列嶼")};
    // The districts are matched by name alone, whatever the city; the three counties count as a
    // whole.
    return islandCounties.contains(city) || islandDistricts.contains(area);
}

namespace {

void createTables(const Database &db)
{
    // ZIPCODE is text, so codes keep their length and any leading zero. The lane and number
    // columns are integers and so compare by value, where text would put 10 before 9.
    db.exec(QStringLiteral(
        "create table RALL1 (ZIPCODE text, CITY text, AREA text, AREA1 text, ROAD text, SCOOP text, "
        "CMP_LABLE text, LANE integer, LANE1 integer, ALLEY integer, ALLEY1 integer, "
        "NO_BGN integer, NO_BGN1 integer, NO_END integer, NO_END1 integer, EVEN integer)"));
    db.exec(QStringLiteral(
        "create table Area (ZIPCODE text, CITYID integer, 本離島 integer, CITY text, AREA text)"));
}

void createIndexes(const Database &db)
{
    // Equal keys keep the order of the rows, so each query walks its rows in
    // the order of the post office's table.
    db.exec(QStringLiteral("create index RALL1_CITY_AREA_ROAD on RALL1 (CITY, AREA, ROAD)"));
    db.exec(QStringLiteral("create index RALL1_AREA1_ROAD on RALL1 (AREA1, ROAD)"));
    db.exec(QStringLiteral("create index Area_ZIPCODE on Area (ZIPCODE)"));
}

} // namespace

void createZipSchema(const Database &db)
{
    createTables(db);
    createIndexes(db);
}

namespace {

int writeRall1(const Database &db, const std::vector<CompiledScope> &scopes)
{
    QSqlQuery ins(db.handle());
    if (!ins.prepare(QStringLiteral(
            "insert into RALL1 (ZIPCODE, CITY, AREA, AREA1, ROAD, SCOOP, CMP_LABLE, LANE, LANE1, ALLEY, ALLEY1, "
            "NO_BGN, NO_BGN1, NO_END, NO_END1, EVEN) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")))
        throw DbError(QStringLiteral("無法建立郵遞區號資料庫"), ins.lastError().text(), db.path());
    int n = 0;
    for (const CompiledScope &c : scopes) {
        for (const Rall1Row &r : c.rows) {
            // The order must be that of the column list in the statement above, since values are
            // bound by position. Place and road come from the compiled scope, the code and the
            // bounds from the rule row.
            const QVariant values[] = {r.ZIPCODE, c.record.city, c.record.area, c.area1, c.road, c.record.scope,
                                       r.CMP_LABLE, r.LANE, r.LANE1, r.ALLEY, r.ALLEY1,
                                       r.NO_BGN, r.NO_BGN1, r.NO_END, r.NO_END1, r.EVEN};
            for (int i = 0; i < 16; ++i)
                ins.bindValue(i, values[i]);
            if (!ins.exec())
                throw DbError(QStringLiteral("無法建立郵遞區號資料庫"), ins.lastError().text(), db.path());
            ++n;
        }
    }
    return n;
}

int writeAreas(const Database &db)
{
    const QString text = QString::fromUtf8(dataFile(deliveredDistrictTable()));
    // Ids start at 1 and are given when a city first appears; its later districts reuse the id.
    QHash<QString, int> cityIds;
    int n = 0;
    QSqlQuery ins(db.handle());
    if (!ins.prepare(QStringLiteral("insert into Area (ZIPCODE, CITYID, 本離島, CITY, AREA) values (?,?,?,?,?)")))
        throw DbError(QStringLiteral("無法建立郵遞區號資料庫"), ins.lastError().text(), db.path());
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Trimming the whole line first also removes a carriage return at its end.
        const QStringList f = splitCsvLine(line.trimmed());
        // Header, blank and short lines are skipped without an error, unlike in the delivery-scope
        // table.
        if (f.size() < 3 || !allDigits(f[0].trimmed()))
            continue;
        const QString city = f[1].trimmed();
        const QString area = f[2].trimmed();
        // counties and cities numbered in the order of the district list
        const int cityId = cityIds.contains(city) ? cityIds.value(city) : cityIds.insert(city, int(cityIds.size()) + 1).value();
        ins.bindValue(0, f[0].trimmed());
        ins.bindValue(1, cityId);
        ins.bindValue(2, isOutlyingIsland(city, area) ? 1 : 0);
        ins.bindValue(3, city);
        ins.bindValue(4, area);
        if (!ins.exec())
            throw DbError(QStringLiteral("無法建立郵遞區號資料庫"), ins.lastError().text(), db.path());
        ++n;
    }
    return n;
}

// SQLite may keep side files next to a database, and they have to go with it. Removing one that is
// not there merely returns false, which is ignored here.
void removeDatabaseFiles(const QString &path)
{
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        QFile::remove(path + suffix);
}

} // namespace

ZipBuildStats buildZipDatabase(const QString &dbPath, const QByteArray &scopeCsv, QString *report,
                               const BeforeSwap &beforeSwap)
{
    const std::vector<ScopeRecord> records = readDeliveryScopes(scopeCsv);
    const std::vector<CompiledScope> scopes = compileDeliveryScopes(records);

    ZipBuildStats stats;
    stats.scopeRows = int(scopes.size());
    QHash<qsizetype, int> lengths;
    for (const CompiledScope &c : scopes) {
        ++lengths[c.record.zipCode.size()];
        ++stats.patterns[c.scope.pattern];
        // floors read from the scope text are compared by the lookup
        const unsigned approximations =
            c.scope.approximations & ~(c.scope.hasFloors() ? unsigned(DeliveryScope::FloorIgnored) : 0u);
        // simplified() collapses runs of blanks, so texts that differ only in spacing are counted
        // together.
        if (c.scope.kind == DeliveryScope::Kind::Unparsed)
            ++stats.unparsed[c.record.scope.simplified()];
        else if (approximations) {
            // With readable floors, flags 3 (FloorIgnored and NoteIgnored) have become 2 by now,
            // so the scope counts only for its note. With FloorIgnored alone nothing is left and
            // it counts as exact.
            ++stats.approximatedPatterns[c.scope.pattern];
            for (const auto &[flag, name] : approximationNames()) {
                if (approximations & flag)
                    ++stats.approximated[name];
            }
        }
    }
    int best = 0;
    // Picks the most frequent length, not the longest, so a few odd codes do not decide which
    // edition is reported.
    for (auto it = lengths.begin(); it != lengths.end(); ++it) {
        if (it.value() > best) {
            best = it.value();
            stats.codeLength = int(it.key());
        }
    }

    const QFileInfo target(dbPath);
    if (!QDir().mkpath(target.absolutePath()))
        throw std::runtime_error(QStringLiteral("無法建立資料夾：%1").arg(target.absolutePath()).toStdString());
    QString tmpPath;
    {
        // The template sits beside the target because a rename cannot move a file across volumes.
        QTemporaryFile tmp(target.absoluteFilePath() + QStringLiteral(".XXXXXX.tmp"));
        // The object closes the file at the end of this block, yet the file must stay for SQLite
        // to open by its path. From here on, each failure has to remove it explicitly.
        tmp.setAutoRemove(false);
        if (!tmp.open())
            throw std::runtime_error(
                QStringLiteral("無法寫入資料夾：%1（%2）").arg(target.absolutePath(), tmp.errorString()).toStdString());
        tmpPath = tmp.fileName();
    }
    // Locked while it is built: a start meanwhile must not take it for the
    // leftover of an interrupted import.
    const BuildLock lock(tmpPath);
    if (!lock.locked()) {
        // The try block has not begun, so its cleanup does not cover this exit.
        removeDatabaseFiles(tmpPath);
        throw std::runtime_error(QStringLiteral("無法鎖定暫存檔：%1").arg(tmpPath).toStdString());
    }
    try {
        {
            Database db = Database::open(tmpPath, Database::Mode::Create);
            // Within one transaction the inserts do not each need a commit of their own, which
            // would be very slow for a table of this kind.
            db.transaction([&] {
                createTables(db);
                stats.rall1Rows = writeRall1(db, scopes);
                stats.areaRows = writeAreas(db);
                // Created after the rows, so each index is built once over the full table and not
                // updated at every insert.
                createIndexes(db);
            });
            // Needs the rows and indexes in place: it records the statistics by which SQLite's
            // planner chooses an index.
            db.exec(QStringLiteral("analyze"));
            // one self-contained file: no write-ahead log beside it
            db.scalar(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        // Done before the rename, so the file has these permissions from the moment it appears at
        // dbPath.
        makeOwnerOnlyFile(tmpPath);
        // The database is closed by now and the row counts in stats are final. An exception from
        // the callback lands in the catch below, which deletes the temporary file and passes it
        // on.
        if (beforeSwap)
            beforeSwap(stats, records); // may refuse by throwing
        // With an error_code the rename reports failure without throwing, so the message can name
        // the target. The UTF-16 strings carry folder names with Chinese characters over unchanged
        // on every platform.
        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(tmpPath.toStdU16String()),
                                std::filesystem::path(target.absoluteFilePath().toStdU16String()), ec);
        if (ec)
            throw std::runtime_error(QStringLiteral("無法更新郵遞區號資料庫 %1：%2")
                                         .arg(target.absoluteFilePath(), QString::fromStdString(ec.message()))
                                         .toStdString());
    } catch (...) {
        removeDatabaseFiles(tmpPath);
        throw;
    }
    // Reached only after the swap; on failure the caller's report string is left as it was.
    if (report)
        *report = stats.summary();
    return stats;
}

ZipBuildStats createDeliveredZipDatabase(const QString &folder)
{
    return buildZipDatabase(QDir(folder).filePath(zipDatabaseFileName()), dataFile(deliveredScopeTable()));
}

ZipDatabaseMaker zipDatabaseMaker()
{
    // The lambda discards the build figures, as the caller of the maker gets only the finished
    // file.
    return {createZipSchema, [](const QString &folder) { createDeliveredZipDatabase(folder); }};
}

} // namespace veldrin::address
