/*
 * Takes one customer file from reading to a set of import rows ready for posting. open loads the
 * file into m_raw, convert maps its columns onto the rows of 資料匯入暫存檔, prepare supplies or checks
 * postal codes, and later steps drop rows that are wrong or already posted. convert needs a
 * successful open, and it sets the target and postal-code switches the later steps read. Rows are
 * tied to their file lines through m_lines, keyed by Rec, while m_dropped gathers what was left
 * out. The flag field marks a row whose code is not valid; filtering, counting and dropping work
 * from it.
 */
#include "import_session.h"

#include "field_values.h"

#include "core/address/zip_lookup.h"
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/mail_classes.h"
#include "core/data/record_rules.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <utility>

namespace veldrin::import {

namespace {

// convert looks for a cancel only at rows 0, 500, 1000 and so on, so up to 499 more rows may be
// converted before a cancel takes effect.
constexpr int kProgressEvery = 500;

// These names serve both as format fields and as dataset fields, so a spelling must match on both
// sides.
const QString kName = QStringLiteral("收件人名稱");
const QString kAddress = QStringLiteral("地址");
const QString kZip = QStringLiteral("郵遞區號");
const QString kFlag = QStringLiteral("flag");
const QString kContents = QStringLiteral("內裝物品");

// Used only to refuse generating codes. convert has a wider range, 7 to 11, for switching code
// checks off, so the two tests are not interchangeable.
bool isLetterClassInternational(int k)
{
    return k >= 7 && k <= 10;
}

// The class's default sub-class (郵件種類小) from its row of 郵件種類.
int defaultSubClass(const Dm &dm, int mailClassIndex)
{
    // Stays 0 when the table is closed or has no row for the class; if several rows match, the
    // last one counts.
    int sub = 0;
    if (dm.cdsPostalClass.isOpen())
        dm.cdsPostalClass.forEachRow([&](const Record &r) {
            // The null test comes first so that a row without a 序號 cannot match, whatever integer
            // gives for a null.
            if (!r.value(QStringLiteral("序號")).isNull() && r.integer(QStringLiteral("序號")) == mailClassIndex)
                sub = r.integer(QStringLiteral("郵件種類小"));
        });
    return sub;
}

// One file value turned into the value of its import-row field; nullopt
// with the reason when it does not fit. An empty cell gives a null value.
std::optional<QVariant> fieldValue(const QString &field, FieldType type, const QString &raw, bool grams, QString *reason)
{
    const bool memo = field == kContents || field == QStringLiteral("備註");
    const QString text = cleanCell(raw, memo);
    if (text.isEmpty())
        return QVariant();
    // Stores the reason and returns nullopt in one step. All three texts go into a single arg
    // call, which fills the places in one pass, so a cell containing something like %3 is shown as
    // written.
    const auto refuse = [&](const QString &what) -> std::optional<QVariant> {
        *reason = QStringLiteral("%1「%2」%3").arg(field, text.left(40), what);
        return std::nullopt;
    };
    if (field == QStringLiteral("電話") || field == QStringLiteral("手機"))
        return QVariant(normalizePhone(text));
    if (field == kZip)
        return QVariant(normalizePostalCode(text));
    // A count that parses is stored as plain decimal text; one that does not is kept as the
    // customer wrote it instead of refusing the line.
    if (field == QStringLiteral("件數")) {
        if (const auto n = parseWhole(text))
            return QVariant(QString::number(*n));
        return QVariant(text);
    }
    // Accepts the wording or the bare code 0 to 3. The wording is tried first, and anything else
    // refuses the line.
    if (field == QStringLiteral("希望到達時間")) {
        if (const auto v = codedValue(arrivalTimeTexts(), text))
            return QVariant(*v);
        const auto n = parseWhole(text);
        if (n && *n >= 0 && *n <= 3)
            return QVariant(int(*n));
        return refuse(QStringLiteral("不是 不指定/上午/下午/晚上"));
    }
    // The fields handled above return before this point, so their dataset type plays no part; the
    // rest are read by type.
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo:
        return QVariant(text);
    case FieldType::Date: {
        const auto d = parseDateText(text);
        if (!d)
            return refuse(QStringLiteral("不是日期"));
        return QVariant(*d);
    }
    case FieldType::Double: {
        // Only the two weight fields go through parseWeight, with grams telling it that the class
        // does not weigh in kilograms. Other decimals are plain numbers.
        const auto v = field == QStringLiteral("淨重") || field == QStringLiteral("重量") ? parseWeight(text, grams)
                                                                                         : parseNumber(text);
        if (!v)
            return refuse(QStringLiteral("不是數字"));
        if (*v < 0)
            return refuse(QStringLiteral("不能是負數"));
        return QVariant(*v);
    }
    case FieldType::Short:
    case FieldType::Long: {
        const auto v = parseNumber(text);
        if (!v)
            return refuse(QStringLiteral("不是數字"));
        // The range is tested before rounding: for a Short, 32766.6 is stored as 32767, but
        // 32767.4 is refused, and so is -0.4. Halves round away from zero, so 2.5 becomes 3.
        const double limit = type == FieldType::Short ? 32767 : 2147483647;
        if (*v < 0 || *v > limit)
            return refuse(QStringLiteral("超出範圍"));
        return QVariant(qint64(std::llround(*v)));
    }
    default:
        return QVariant(text);
    }
}

// Switches the import rows' field rule off for a batch: the batch sets the
// code's mark itself by the same rule, from a set of the district codes
// rather than a search of the district table for every row.
class FieldRulePause {
public:
    // Takes the handler out of the dataset and leaves it empty. The destructor puts it back on
    // every way out, including an early return or an exception. Nested pauses work too: the inner
    // one saves and restores an empty handler, the outer one the real one.
    explicit FieldRulePause(Dataset &ds) : m_ds(ds), m_saved(std::exchange(ds.onFieldChanged, {})) {}
    ~FieldRulePause() { m_ds.onFieldChanged = std::move(m_saved); }
    // A copy would have a second destructor writing to the same dataset's handler.
    FieldRulePause(const FieldRulePause &) = delete;
    FieldRulePause &operator=(const FieldRulePause &) = delete;

private:
    Dataset &m_ds;
    std::function<void(Dataset &, const QString &)> m_saved;
};

} // namespace

// Builds the text shown before an import. A sender that is not found, or a class outside the
// built-in ones, leaves its place blank instead of stopping.
QString importQuestion(const Dm &dm, int mailClass, const QString &senderNo, const QString &formatName, bool hasHeading)
{
    const Dataset &senders = dm.cdsSender;
    const int r = senders.isOpen() ? senders.find(QStringLiteral("使用單位編號"), {senderNo}, 0) : -1;
    const QString company = r >= 0 ? senders.valueAt(r, QStringLiteral("公司名稱")).toString() : QString();
    const QString className =
        mailClass >= 0 && mailClass < BuiltInMailClassCount ? MailClassNames[size_t(mailClass)].toString() : QString();
    return QStringLiteral("寄  件  人： %1\n郵件種類： %2\n交寄日期： %3\n匯入格式： %4\n首        行： %5\n")
        .arg(company, className, dm.PostingDate.toString(QStringLiteral("yyyy/MM/dd")), formatName,
             hasHeading ? QStringLiteral("含欄位名稱") : QStringLiteral("不含欄位名稱"));
}

QString issueLine(const RowIssue &issue)
{
    QString where = issue.line > 0 ? QStringLiteral("第 %1 行").arg(issue.line) : QString();
    if (!issue.name.isEmpty())
        where += (where.isEmpty() ? QString() : QStringLiteral(" ")) + issue.name;
    return where.isEmpty() ? issue.reason : where + QStringLiteral("：") + issue.reason;
}

void makeClassCurrent(Dm &dm, int k)
{
    // The index and the group follow k in every case, but for a k outside the built-in classes
    // MailClassCode and MailClassName keep what they held.
    dm.MailClassIndex = k;
    if (k >= 0 && k < BuiltInMailClassCount) {
        dm.MailClassCode = MailClassCodes[k].toString();
        dm.MailClassName = MailClassNames[k].toString();
    }
    dm.MailGroup = mailGroupOf(k);
}

// Wraps the lookup object so that it can be built on the first address needing it, by the function
// set in useDatabaseLookup.
struct ImportSession::LookupHolder {
    address::LookUpZIP33xe4 lookup;
    explicit LookupHolder(const Database &db) : lookup(db) {}
};

ImportSession::ImportSession(Dm &dm, Prompt &prompt) : m_dm(dm), m_prompt(prompt) {}

// Defined here because destroying m_holder needs the complete LookupHolder type.
ImportSession::~ImportSession() = default;

ReadResult ImportSession::open(const QString &path, const ReadOptions &options)
{
    // Cleared before reading, so a read that fails or throws leaves the session closed and
    // checkConvert turns a conversion away, even if an earlier file had been opened.
    m_opened = false;
    const ReadResult r = readSource(path, options, m_raw, m_prompt);
    m_opened = r.ok;
    return r;
}

// ---- conversion

QString ImportSession::checkConvert(const ImportFormat &format) const
{
    // Returns the first obstacle found, or an empty string when conversion may start. The opened
    // test has to precede the column comparison below, which relies on the contents of m_raw.
    if (format.name.isEmpty())
        return QStringLiteral("匯入格式未選擇");
    if (!m_opened)
        return QStringLiteral("請先開啟檔案");
    if (!format.isSet())
        return QStringLiteral("您選擇的匯入格式尚未設定!");
    if (const QStringList over = format.columnsOutOfRange(); !over.isEmpty())
        return QStringLiteral("匯入格式【%1】的欄位位置超過 %2（欄位從 0 開始算，最多 A%2）：%3")
            .arg(format.name)
            .arg(kMaxColumn)
            .arg(over.join(u'、'));
    if (!isUsableMergeKey(format.mergeKey))
        return QStringLiteral("併檔欄位「%1」不是匯入資料的欄位，無法併檔").arg(format.mergeKey);
    QStringList missing;
    // Columns count from 0, so a file of 5 columns has 0 to 4 and a format asking for 5 is
    // reported. A field with no column is negative and passes.
    for (int i = 0; i < kFormatFieldCount; ++i)
        if (format.columns[i] >= m_raw.columnCount())
            missing << QStringLiteral("%1 在 %2").arg(formatFields()[i], RawTable::fieldName(format.columns[i]));
    // The max keeps the last column's number from becoming -1 for a file without columns.
    if (!missing.isEmpty())
        return QStringLiteral("檔案只有 %1 欄（A00～%2），匯入格式【%3】卻要讀：%4\n請確認選擇的匯入格式與檔案相符")
            .arg(m_raw.columnCount())
            .arg(RawTable::fieldName(std::max(0, m_raw.columnCount() - 1)), format.name, missing.join(u'、'));
    if (m_dm.EditRight == 0)
        return QStringLiteral("查詢模式不能匯入資料");
    return {};
}

// Each file line ends in one of three ways: refused with a reason, merged into the earlier row
// with the same key, or appended as a new row. When checkConvert objects, nothing has been touched
// yet, so earlier rows and the earlier target remain.
ConvertResult ImportSession::convert(const ImportFormat &format, const ImportTarget &target)
{
    ConvertResult result;
    result.error = checkConvert(format);
    if (!result.error.isEmpty())
        return result;
    m_target = target;
    m_saved = false;
    m_dropped.clear();
    const int k = target.mailClassIndex;
    // These two switches steer prepare: for classes 7 to 11 both end up false and it leaves the
    // codes alone; otherwise m_hasZipCodes decides between checking the file's codes and
    // generating them all.
    m_hasZipCodes = format.column(kZip) >= 0;
    m_checksZipCodes = !(k >= 7 && k <= 11);
    if (!m_checksZipCodes)
        m_hasZipCodes = false;
    // The unit comes from the class's default sub-class and holds for the whole file.
    const bool grams = !weighsInKilograms(k, defaultSubClass(m_dm, k));

    // Which file column feeds which field; 淨重 falls back on a 重量 column.
    struct Mapping {
        QString field;
        int column;
        FieldType type;
    };
    Dataset &rows = m_dm.cds資料匯入暫存檔;
    if (rows.isOpen())
        rows.close();
    rows.createDataSet();
    m_lines.clear();
    QVector<Mapping> map;
    for (int i = 0; i < kFormatFieldCount; ++i) {
        const QString &field = formatFields()[i];
        int column = format.columns[i];
        // With no 淨重 column and 重量 in column 4, the field 淨重 is filled from column 4.
        if (field == QStringLiteral("淨重") && column < 0)
            column = format.column(QStringLiteral("重量"));
        // A format field that the dataset does not have is passed over without a message.
        if (column < 0 || !rows.hasField(field))
            continue;
        map.push_back({field, column, rows.fields()[rows.fieldIndex(field)].type});
    }
    const int mergeColumn = format.mergeKey.isEmpty() ? -1 : format.column(format.mergeKey);
    // The demand for a name or an address applies only when the format maps at least one of them;
    // otherwise every line would be refused.
    const bool namesMapped = format.column(kName) >= 0 || format.column(kAddress) >= 0;
    const int headingWidth = m_raw.hasHeading() ? int(m_raw.heading().size()) : 0;

    QHash<QString, Bookmark> byKey;
    const FieldRulePause pause(rows); // every row's mark is cleared below
    rows.disableControls();
    m_prompt.progressStart(QStringLiteral("轉換資料"), m_raw.rowCount());
    // Pairs with the progressStart and disableControls above, so each way out from here on has to
    // call it, the cancel and exception paths included.
    const auto finish = [&] {
        m_prompt.progressFinish();
        rows.enableControls();
        rows.first();
    };
    try {
        for (int i = 0; i < m_raw.rowCount(); ++i) {
            if (i % kProgressEvery == 0 && !m_prompt.progressStep(i, QStringLiteral("轉換筆數：%1").arg(i))) {
                // A cancel discards the rows converted so far, along with their line numbers, so
                // no half-converted file can be carried on with.
                rows.close();
                rows.createDataSet();
                m_lines.clear();
                finish();
                result.cancelled = true;
                return result;
            }
            const QStringList cells = m_raw.row(i);
            const int line = m_raw.sourceLine(i);
            const auto cellAt = [&cells](int c) { return c < cells.size() ? cells[c] : QString(); };
            RowIssue issue{line, cleanCell(cellAt(format.column(kName))), QString()};
            // With a heading of 8 columns, a line of 9 cells is refused. A shorter line passes,
            // its absent cells reading as empty, and a heading of a single column is not used for
            // this test.
            if (headingWidth >= 2 && cells.size() > headingWidth) {
                issue.reason = QStringLiteral("這一行有 %1 欄，比標題的 %2 欄多（可能是沒有加引號的逗號），欄位會錯位")
                                   .arg(cells.size())
                                   .arg(headingWidth);
                result.refused << issue;
                continue;
            }
            QVector<QVariant> values(map.size());
            bool bad = false;
            // Every value is read before the dataset is touched, so a refused line leaves no
            // partial row and does not alter the order it would have merged into. Reading stops at
            // the first bad value, giving one reason per line.
            for (int m = 0; m < map.size() && !bad; ++m) {
                const auto v = fieldValue(map[m].field, map[m].type, cellAt(map[m].column), grams, &issue.reason);
                if (!v)
                    bad = true;
                else
                    values[m] = *v;
            }
            if (bad) {
                result.refused << issue;
                continue;
            }
            // An empty key never merges, so lines without one each become a row of their own.
            const QString key = mergeColumn >= 0 ? cleanCell(cellAt(mergeColumn)) : QString();
            const bool merging = !key.isEmpty() && byKey.contains(key);
            // A merging line may lack both name and address, because the row it joins has already
            // passed this test.
            if (!merging && namesMapped) {
                bool any = false;
                for (int m = 0; m < map.size(); ++m)
                    if ((map[m].field == kName || map[m].field == kAddress) && !values[m].toString().isEmpty())
                        any = true;
                if (!any) {
                    issue.reason = QStringLiteral("沒有收件人名稱和地址");
                    result.refused << issue;
                    continue;
                }
            }
            if (merging) {
                rows.gotoBookmark(byKey.value(key));
                rows.edit();
                ++result.merged;
            } else {
                rows.append();
                // The target's sender and date go in first, so a value the file itself supplies
                // for the same field replaces them in the loop below.
                if (!target.senderNo.isEmpty())
                    rows.setValue(QStringLiteral("寄件人編號"), target.senderNo);
                if (target.postingDate.isValid())
                    rows.setValue(QStringLiteral("交寄日期"), target.postingDate);
            }
            for (int m = 0; m < map.size(); ++m) {
                const QVariant &v = values[m];
                if (v.isNull())
                    continue; // an empty cell keeps the default (or what an earlier line of the order said)
                if (merging && map[m].field == kContents) {
                    // the items of one order listed together
                    const QString before = rows.text(kContents);
                    const QString item = v.toString();
                    // Whole items are compared: A、B followed by B stays as it is, followed by C it
                    // becomes A、B、C. For other fields a later non-empty cell replaces the earlier
                    // value.
                    if (!before.isEmpty() && !before.split(u'、').contains(item))
                        rows.setValue(kContents, before + u'、' + item);
                    else if (before.isEmpty())
                        rows.setValue(kContents, item);
                    continue;
                }
                rows.setValue(map[m].field, v);
            }
            rows.setValue(kFlag, false);
            rows.post();
            if (!merging) {
                // A merged order keeps the number of the line that first created its row.
                m_lines.insert(rows.value(QStringLiteral("Rec")).toLongLong(), line);
                if (!key.isEmpty())
                    byKey.insert(key, rows.bookmark());
                ++result.rows;
            }
        }
    } catch (...) {
        // The half-entered row is cancelled before the screen is released and the exception passed
        // on; rows posted before it remain.
        if (rows.isEditing())
            rows.cancel();
        finish();
        throw;
    }
    finish();
    result.ok = true;
    // The refused lines open the list that later steps add to, so droppedRows can report on the
    // whole import.
    m_dropped = result.refused;
    return result;
}

// ---- postal codes

void ImportSession::useDatabaseLookup()
{
    // The lookup object is created on first use, so a session that never looks up an address never
    // asks for the postal database. The function holds this, so it must not outlive the session.
    m_lookup = [this](const QString &address) {
        if (!m_holder)
            m_holder = std::make_unique<LookupHolder>(m_dm.zipDb());
        return m_holder->lookup.GetZipCode(address);
    };
}

const QSet<QString> &ImportSession::zip3() const
{
    // Filled once and then reused, so later changes to the district table are not seen. While the
    // set is empty, as when the table is closed, each call tries again.
    if (m_zip3.isEmpty() && m_dm.cdsZip3.isOpen())
        m_dm.cdsZip3.forEachRow([this](const Record &r) { m_zip3.insert(r.text(QStringLiteral("郵遞區號")).trimmed()); });
    return m_zip3;
}

bool ImportSession::isValidCode(const QString &code) const
{
    // Classes without code checks accept any text, so callers must not read true as proof of a
    // real code unless m_checksZipCodes is set.
    if (!m_checksZipCodes)
        return true;
    return !postalCodeNeedsLookup(code, [this](const QString &z) { return zip3().contains(z); });
}

QString ImportSession::lookUp(const QString &address)
{
    const QString key = address.trimmed();
    if (key.isEmpty())
        return {};
    const auto it = m_lookupCache.constFind(key);
    // A remembered empty code is an answer too: an address that was not found is not looked up
    // again.
    if (it != m_lookupCache.constEnd())
        return *it;
    QString code = m_lookup ? m_lookup(addressForLookup(key)) : QString();
    if (code.isEmpty()) {
        // the code the customer wrote before the address, when it is a valid one
        const QString written = leadingPostalCode(key);
        // m_checksZipCodes is tested separately because isValidCode accepts everything when checks
        // are off, and any leading digits would then be taken.
        if (!written.isEmpty() && m_checksZipCodes && isValidCode(written))
            code = written;
    }
    m_lookupCache.insert(key, code);
    return code;
}

// Works on the row the dataset stands on, which must exist. An address without a result gets
// 000000. The mark is written after the code, so it has the last word even when the field rule
// ran, as it can from generateCurrent.
void ImportSession::generateRow()
{
    Dataset &rows = m_dm.cds資料匯入暫存檔;
    const QString found = lookUp(rows.text(kAddress));
    const QString code = found.isEmpty() ? QStringLiteral("000000") : found;
    if (rows.text(kZip) != code)
        rows.setValue(kZip, code);
    rows.setValue(kFlag, !isValidCode(code));
    rows.post();
}

// True means that the user has been told and the caller must stop.
bool ImportSession::refuseInternational()
{
    if (!isLetterClassInternational(m_target.mailClassIndex))
        return false;
    m_prompt.info(QStringLiteral("國際郵件無法產生郵遞區號!"));
    return true;
}

// Overwrites the code of every row, valid or not. False means refused or stopped by the user;
// having no rows counts as success.
bool ImportSession::generateAll()
{
    if (refuseInternational())
        return false;
    Dataset &rows = m_dm.cds資料匯入暫存檔;
    if (!rows.isOpen() || rows.isEmpty())
        return true;
    if (rows.isEditing())
        rows.post();
    const bool filtered = rows.isFiltered();
    // generateRow changes the mark, and under a filter on that mark rows could drop out during the
    // walk. The filter state is put back at the end.
    rows.setFiltered(false);
    const int total = rows.recordCount();
    const FieldRulePause pause(rows);
    rows.disableControls();
    m_prompt.progressStart(QStringLiteral("產生3+3郵遞區號"), total);
    bool stopped = false;
    int i = 0;
    for (rows.first(); !rows.eof(); rows.next(), ++i) {
        // Stopping keeps the codes already generated; the remaining rows are left as they were.
        if (i % 200 == 0 && !m_prompt.progressStep(i, QStringLiteral("產生郵遞區號：%1 / %2").arg(i).arg(total))) {
            stopped = true;
            break;
        }
        generateRow();
    }
    m_prompt.progressFinish();
    rows.first();
    rows.setFiltered(filtered);
    rows.enableControls();
    return !stopped;
}

// Runs without pausing the field rule, since only one row is changed.
bool ImportSession::generateCurrent()
{
    if (refuseInternational())
        return false;
    Dataset &rows = m_dm.cds資料匯入暫存檔;
    if (!rows.isOpen() || rows.isEmpty())
        return false;
    generateRow();
    return true;
}

// Meant to follow convert, whose switches it obeys and whose cleared marks it builds on. It leaves
// the rows unfiltered.
void ImportSession::prepare()
{
    Dataset &rows = m_dm.cds資料匯入暫存檔;
    if (!rows.isOpen())
        return;
    if (rows.isEditing())
        rows.post();
    rows.setFiltered(false);
    if (!m_checksZipCodes)
        return;
    if (!m_hasZipCodes) {
        generateAll();
        return;
    }
    // The file's codes stand, but a code that is not valid (empty, the old
    // 3+2 form, a typo) is replaced by the one the address gives, and a
    // three-digit code is completed to 3+3 when the address agrees with it.
    const FieldRulePause pause(rows);
    rows.disableControls();
    const int total = rows.recordCount();
    m_prompt.progressStart(QStringLiteral("產生3+3郵遞區號"), total);
    // When the user stops, only the address lookups end. The walk goes on to the last row so that
    // each invalid code still gets its mark.
    bool looking = true;
    int i = 0;
    for (rows.first(); !rows.eof(); rows.next(), ++i) {
        if (looking && i % 200 == 0)
            looking = m_prompt.progressStep(i, QStringLiteral("檢查郵遞區號：%1 / %2").arg(i).arg(total));
        const QString code = rows.text(kZip);
        bool valid = isValidCode(code);
        if (looking && (!valid || code.size() == 3)) {
            const QString found = lookUp(rows.text(kAddress));
            // A valid 106 gives way to a found 106012, but not to 110012, in which case 106 stays.
            // An invalid code is replaced by whatever was found.
            if (!found.isEmpty() && found != code && (!valid || found.startsWith(code))) {
                rows.setValue(kZip, found);
                valid = isValidCode(found);
            }
        }
        // Only true is ever written here; a valid row relies on the false that convert stored.
        if (!valid)
            rows.setValue(kFlag, true);
        // A row on which nothing was set is not being edited and needs no post.
        if (rows.isEditing())
            rows.post();
    }
    m_prompt.progressFinish();
    rows.first();
    rows.enableControls();
}

int ImportSession::wrongCount() const
{
    int n = 0;
    const Dataset &rows = m_dm.cds資料匯入暫存檔;
    // Without code checks nothing counts as wrong, whatever the flags hold.
    if (!m_checksZipCodes || !rows.isOpen())
        return 0;
    rows.forEachRow([&n](const Record &r) { n += r.value(QStringLiteral("flag")).toBool(); });
    return n;
}

// dropWrongRows reports this list and then removes rows by the same flag, so both must keep using
// one test.
QVector<RowIssue> ImportSession::wrongRows() const
{
    QVector<RowIssue> out;
    const Dataset &rows = m_dm.cds資料匯入暫存檔;
    if (!m_checksZipCodes || !rows.isOpen())
        return out;
    rows.forEachRow([&](const Record &r) {
        if (!r.value(QStringLiteral("flag")).toBool())
            return;
        const QString address = r.text(QStringLiteral("地址"));
        const qint64 rec = r.value(QStringLiteral("Rec")).toLongLong();
        out.push_back({lineOf(rec), r.text(QStringLiteral("收件人名稱")),
                       address.isEmpty() ? QStringLiteral("沒有地址，無法產生郵遞區號")
                                         : QStringLiteral("郵遞區號「%1」錯誤，地址「%2」找不到郵遞區號")
                                               .arg(r.text(QStringLiteral("郵遞區號")), address),
                       rec});
    });
    return out;
}

void ImportSession::setFilter(int index)
{
    Dataset &rows = m_dm.cds資料匯入暫存檔;
    if (!rows.isOpen())
        return;
    // A pending edit is stored first, so the filter judges the row by its new values.
    if (rows.isEditing())
        rows.post();
    switch (index) {
    case 1:
        rows.applyFilter(QStringLiteral("flag = 'false'"));
        break;
    case 2:
        rows.applyFilter(QStringLiteral("flag = 'true'"));
        break;
    default:
        // The expression is cleared as well as switched off, so an old one cannot return when
        // filtering is turned on again.
        rows.setFiltered(false);
        rows.setFilter(QString());
        break;
    }
}

bool ImportSession::deleteRows(QList<Bookmark> marks)
{
    Dataset &rows = m_dm.cds資料匯入暫存檔;
    if (!rows.isOpen() || rows.isEmpty())
        return false;
    if (rows.isEditing())
        rows.post();
    // With nothing selected, the current row is the one to delete.
    if (marks.isEmpty())
        marks << rows.bookmark();
    QStringList names;
    const Bookmark here = rows.bookmark();
    // A bookmark that no longer leads to a row is passed over, so the question gives the number of
    // rows actually found.
    for (Bookmark b : marks)
        if (rows.gotoBookmark(b))
            names << rows.text(kName);
    // Back to the user's row before asking, so declining leaves the position unchanged.
    rows.gotoBookmark(here);
    if (!m_prompt.confirm(QStringLiteral("確定要刪除: %1，共 %2 筆資料?").arg(names.join(u' ')).arg(names.size())))
        return false;
    rows.disableControls();
    for (Bookmark b : marks)
        if (rows.gotoBookmark(b)) {
            const qint64 rec = rows.value(QStringLiteral("Rec")).toLongLong();
            // Recorded before the removal, because the name is read from the row itself.
            m_dropped.push_back({lineOf(rec), rows.text(kName), QStringLiteral("在「產生3+3郵遞區號」中刪除"), rec});
            m_lines.remove(rec);
            rows.remove();
        }
    rows.enableControls();
    return true;
}

QVector<RowIssue> ImportSession::dropWrongRows()
{
    const QVector<RowIssue> wrong = wrongRows();
    Dataset &rows = m_dm.cds資料匯入暫存檔;
    if (wrong.isEmpty() || !rows.isOpen())
        return wrong;
    m_dropped += wrong;
    // Lifts a filter that may be hiding the wrong rows, such as the one showing only valid codes.
    rows.setFiltered(false);
    rows.disableControls();
    rows.first();
    // Counts on remove leaving the dataset at the following row; calling next after it as well
    // would skip one.
    while (!rows.eof()) {
        if (rows.boolean(kFlag))
            rows.remove();
        else
            rows.next();
    }
    rows.first();
    rows.enableControls();
    return wrong;
}

// Finds rows whose order number was already posted on the same day in the same class. False means
// only that the user closed the question without choosing, and the rows are then all still there.
bool ImportSession::skipPostedOrders()
{
    Dataset &rows = m_dm.cds資料匯入暫存檔;
    if (!rows.isOpen() || rows.isEmpty())
        return true;
    if (rows.isEditing())
        rows.post();
    rows.setFiltered(false);
    const QString kOrder = QStringLiteral("訂單編號");
    // A row without its own date is judged by the target's date, or by the program's posting date
    // when the target has none.
    const QDate fallback = m_target.postingDate.isValid() ? m_target.postingDate : m_dm.PostingDate;
    const auto dayOf = [&](const Record &r) {
        const QVariant d = r.value(QStringLiteral("交寄日期"));
        return d.isNull() ? fallback : d.toDate();
    };
    // The days the rows are for, and what was posted on them in this class.
    QDate first, last;
    // Narrows the history query to the span of days in use. If no row has both an order number and
    // a valid day, the query is not run.
    rows.forEachRow([&](const Record &r) {
        if (r.text(kOrder).trimmed().isEmpty())
            return;
        const QDate d = dayOf(r);
        if (!d.isValid())
            return;
        first = first.isValid() ? qMin(first, d) : d;
        last = last.isValid() ? qMax(last, d) : d;
    });
    if (!first.isValid())
        return true;
    QSet<QString> posted; // "yyyy-MM-dd|order"
    {
        // The upper bound is the day after the last one, exclusive: rows for the 1st to the 3rd
        // ask for everything before the 4th, which includes texts with a time on the 3rd.
        QSqlQuery q = m_dm.db().query(QStringLiteral("select 交寄日期, 銷貨單編號 from 交寄郵件歷史檔 where 郵件種類大 = :k "
                                                     "and 交寄日期 >= :from and 交寄日期 < :to and 銷貨單編號 is not null"),
                                      {{QStringLiteral("k"), m_target.mailClassIndex},
                                       {QStringLiteral("from"), first.toString(Qt::ISODate)},
                                       {QStringLiteral("to"), last.addDays(1).toString(Qt::ISODate)}});
        while (q.next()) {
            const QString order = q.value(1).toString().trimmed();
            // A date column, or a text that may carry a time part.
            const QVariant v = q.value(0);
            const QDate day = v.typeId() == QMetaType::QDate       ? v.toDate()
                              : v.typeId() == QMetaType::QDateTime ? v.toDateTime().date()
                                                                   : QDate::fromString(v.toString().left(10), Qt::ISODate);
            // Day and order together form the key, so the same order number posted on another day
            // is not a repeat.
            if (!order.isEmpty())
                posted.insert(day.toString(Qt::ISODate) + u'|' + order);
        }
    }
    struct Found {
        Bookmark row;
        QString order;
        RowIssue issue;
    };
    // Matches are only collected here and removed after the question, so that backing out costs
    // nothing.
    QVector<Found> found;
    const QString className = mailClassText(m_target.mailClassIndex);
    for (rows.first(); !rows.eof(); rows.next()) {
        const QString order = rows.text(kOrder).trimmed();
        const QVariant d = rows.value(QStringLiteral("交寄日期"));
        const QDate day = d.isNull() ? fallback : d.toDate();
        if (order.isEmpty() || !posted.contains(day.toString(Qt::ISODate) + u'|' + order))
            continue;
        const qint64 rec = rows.value(QStringLiteral("Rec")).toLongLong();
        found.push_back({rows.bookmark(), order,
                         {lineOf(rec), rows.text(kName),
                          QStringLiteral("訂單編號 %1 已是 %2 %3的交寄資料，略過未匯入")
                              .arg(order, day.toString(QStringLiteral("yyyy/MM/dd")), className),
                          rec}});
    }
    rows.first();
    if (found.isEmpty())
        return true;

    // A preset importPostedOrders decides without asking; the question comes up only when it has
    // no value.
    bool again = importPostedOrders.value_or(false);
    if (!importPostedOrders) {
        QStringList lines;
        constexpr int listed = 12;
        for (int i = 0; i < found.size() && i < listed; ++i) {
            const RowIssue &f = found[i].issue;
            lines << QStringLiteral("%1%2 %3").arg(f.line > 0 ? QStringLiteral("第 %1 行 ").arg(f.line) : QString(),
                                                   found[i].order, f.name);
        }
        // With 15 matches, 12 are listed and this line says 3 more.
        if (found.size() > listed)
            lines << QStringLiteral("…另有 %1 筆").arg(found.size() - listed);
        const std::optional<int> choice = m_prompt.choose(
            QStringLiteral("訂單已交寄"),
            QStringLiteral("這個檔案有 %1 筆訂單的訂單編號，已經是同一天%2交寄資料的銷貨單編號（可能重複匯入）：\n%3\n\n要怎麼處理？")
                .arg(found.size())
                .arg(className, lines.join(u'\n')),
            {QStringLiteral("略過這些訂單，不再匯入"), QStringLiteral("仍然匯入，再交寄一次")}, 0);
        if (!choice)
            return false;
        again = *choice == 1;
    }
    if (again)
        return true;
    rows.disableControls();
    for (const Found &f : found)
        if (rows.gotoBookmark(f.row)) {
            m_lines.remove(f.issue.rec);
            rows.remove();
        }
    rows.first();
    rows.enableControls();
    // Reached only when the orders are really skipped; those imported again never enter the
    // dropped list.
    m_dropped += [&found] {
        QVector<RowIssue> out;
        for (const Found &f : found)
            out << f.issue;
        return out;
    }();
    return true;
}

QVector<RowIssue> ImportSession::droppedRows() const
{
    QVector<RowIssue> out = m_dropped;
    // The list was built step by step, so it is put back into file order; the stable sort keeps
    // entries of one line in the order they were dropped.
    std::stable_sort(out.begin(), out.end(), [](const RowIssue &a, const RowIssue &b) { return a.line < b.line; });
    return out;
}

bool ImportSession::abandon()
{
    // Saved rows can be left without a question. convert clears m_saved, so a new conversion asks
    // again.
    if (m_saved)
        return true;
    return m_prompt.confirm(QStringLiteral("您匯入的資料未儲存，是否要放棄資料? 選擇《確定:放棄》、《取消:繼續》"));
}

} // namespace veldrin::import
