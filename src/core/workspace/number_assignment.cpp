#include "number_assignment.h"

#include "posting_workspace.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/mail_classes.h"
#include "core/data/number_pools.h"
#include "core/data/posting_numbers.h"
#include "core/shell/login.h"

#include <QHash>
#include <utility>

namespace veldrin::workspace {

namespace {

const QString kSerial = QStringLiteral("郵件編號");
const QString kDigit = QStringLiteral("管理編號註記");
const QString kRec = QStringLiteral("Rec");
const QString kSerialRefused = QStringLiteral("流水編號必須為8碼數字!");
const QString kCountRefused = QStringLiteral("筆數必須為數字!");
constexpr qint64 kLastSerial = 99999999;
// Postings numbered in one transaction: enough to spread the commit over
// many, few enough that another workstation numbering at the same time
// waits only moments for the pool.
constexpr int kPostingsPerTransaction = 200;

// Keys of the listed rows in their current order. The rows are addressed by
// key, not position: with the list sorted by 郵件編號 a numbered row moves.
QVariantList keysFrom(const Dataset &p, int first, int count)
{
    QVariantList keys;
    // Near the end of the list fewer keys than asked for come back: with 10 rows, first 8 and
    // count 5 give rows 8 and 9.
    for (int r = first; r < p.recordCount() && r < first + count; ++r)
        keys << p.valueAt(r, kRec);
    return keys;
}

// Null, empty and blank-only values all count as no number.
bool hasNumber(const QVariant &v)
{
    return !v.toString().trimmed().isEmpty();
}

// Only the day's postings of the listed class and sender are numbered: a
// row dated another day, or changed to another class, waits for its own list.
bool ofTheList(const Dm &dm, const Dataset &p, int row)
{
    const QVariant date = p.valueAt(row, QStringLiteral("交寄日期"));
    const QVariant k = p.valueAt(row, QStringLiteral("郵件種類大"));
    const QVariant sender = p.valueAt(row, QStringLiteral("使用單位編號"));
    return (date.isNull() || date.toDate() == dm.postingDate()) && (k.isNull() || k.toInt() == dm.mailClass().index)
        && (sender.isNull() || sender.toString() == dm.CurrentSenderNo());
}

QString numberedMessage(const NumberingResult &r, int elsewhere)
{
    QStringList lines{QStringLiteral("已配號 %1 筆").arg(r.numbered)};
    if (elsewhere > 0)
        lines << QStringLiteral("%1 筆不是本日這個郵件種類與寄件人的交寄資料，未配號").arg(elsewhere);
    return lines.join(u'\n');
}

QString officeMismatchMessage(const QString &name, const QString &postingOffice, const QString &office)
{
    return QStringLiteral("交寄資料「%1」的原寄局郵務局號【%2】不是寄件人的【%3】，無法配號：號碼會與其他郵局的號碼混淆。\n"
                          "請確認「寄件人資料設定」的原寄局郵務局號，刪除這筆交寄資料再重新產生。")
        .arg(name, postingOffice, office);
}

} // namespace

namespace {

// A posting of a list refused, with its place in the list.
struct RefusedAt {
    qsizetype index;
    QString message;
};

// The first `count` postings of `recs` in one transaction, none written when
// one of them is refused (RefusedAt).
NumberedPostings numberFirst(const Database &db, const QString &kindCode, const QString &office, const QVariantList &recs,
                             qsizetype count, bool skipping)
{
    return db.transaction([&] {
        NumberedPostings out;
        struct Stored {
            QVariant serial, digit;
            NumberFields fields;
            QString name;
        };
        QHash<qint64, Stored> stored;
        if (count > 0) {
            Params keys;
            QStringList marks;
            for (qsizetype i = 0; i < count; ++i) {
                keys.push_back({QString(), recs[i]});
                marks << QStringLiteral("?");
            }
            // locked: two workstations numbering one posting give it one number
            const auto rows = db.rows(QStringLiteral("select Rec, 郵件編號, 管理編號註記, 原寄局郵務局號, 種類代號, 郵件種類大, 客戶名稱"
                                                     " from 交寄郵件歷史檔 where Rec in (%1) order by Rec")
                                          .arg(marks.join(QStringLiteral(", ")))
                                          + (skipping ? db.forUpdateSkipLocked() : db.forUpdate()),
                                      keys);
            for (const QVector<QVariant> &row : rows) {
                Stored s;
                s.serial = row[1];
                s.digit = row[2];
                s.fields.office = row[3].toString().trimmed();
                s.fields.kindCode = row[4].toString();
                s.fields.mailClass = row[5].toInt();
                s.name = row[6].toString();
                stored.insert(row[0].toLongLong(), s);
            }
        }
        out.numbers.reserve(size_t(count));
        std::optional<PoolRow> pool; // drawn from in this transaction
        for (qsizetype i = 0; i < count; ++i) {
            const QVariant &rec = recs[i];
            PostingNumber n;
            const auto it = stored.find(rec.toLongLong());
            if (it == stored.end()) {
                // left out when held elsewhere, else no longer stored
                if (skipping)
                    n.outcome = PostingNumber::Outcome::Busy;
                out.numbers.push_back(n);
                continue;
            }
            Stored &posting = it.value();
            if (hasNumber(posting.serial)) {
                n.outcome = PostingNumber::Outcome::AlreadyNumbered;
                n.serial = posting.serial.toString();
                n.cycleDigit = posting.digit;
                out.numbers.push_back(n);
                continue;
            }
            try {
                // The number is made of the posting's own office: one that is
                // not the pool's would give a number of another office's range.
                if (posting.fields.office != office.trimmed())
                    throw NumberingRefused(officeMismatchMessage(posting.name, posting.fields.office, office));
                const DrawnSerial s = nextPoolNumberWithin(db, kindCode, office, &pool);
                NumberFields f = posting.fields;
                f.serial = s.serial;
                f.cycleDigit = s.cycleDigit;
                // The draw has made sure its number is free under the pool's kind
                // code; a posting of another kind code (報值包裹) is checked under its own.
                if (f.kindCode.trimmed() != kindCode) {
                    const QString identity = numberIdentity(f);
                    lockNumber(db, identity);
                    if (const auto holder = numberHolder(db, f, rec))
                        throw NumberingRefused(poolNumberTakenMessage(identity, *holder, kindCode, office));
                }
                db.exec(QStringLiteral("update 交寄郵件歷史檔 set 郵件編號 = :郵件編號, 管理編號註記 = :管理編號註記 where Rec = :Rec"),
                        {{kSerial, s.serial}, {kDigit, s.cycleDigit}, {kRec, rec}});
                n.outcome = PostingNumber::Outcome::Drawn;
                n.serial = s.serial;
                n.cycleDigit = s.cycleDigit;
            } catch (const NumberingRefused &e) {
                throw RefusedAt{i, e.message()};
            }
            // listed twice: the second time it is numbered already
            posting.serial = n.serial;
            posting.digit = n.cycleDigit;
            out.numbers.push_back(n);
        }
        return out;
    });
}

} // namespace

NumberedPostings numberStoredPostings(const Database &db, const QString &kindCode, const QString &office,
                                      const QVariantList &recs, bool passBusy)
{
    const bool skipping = passBusy && db.isPostgres();
    // No savepoint per posting (on a server each one is two more round trips,
    // and hundreds in one transaction slow down every other session's reads):
    // when a posting is refused the whole transaction is undone, and the
    // postings before it are numbered again in a new one.
    qsizetype count = recs.size();
    QString refusal;
    while (true) {
        try {
            NumberedPostings out = numberFirst(db, kindCode, office, recs, count, skipping);
            out.refusal = refusal;
            return out;
        } catch (const RefusedAt &r) {
            refusal = r.message;
            count = r.index;
        }
    }
}

std::optional<SerialQuestion> internationalSerialQuestion(int k)
{
    // The question asks for the first eight of the nine digits: from CC249907388TW it takes
    // 24990738 and leaves off the last 8. Classes without such a serial give nullopt, which
    // assignInternational() reports as an error.
    switch (k) {
    case InternationalParcel:
        return SerialQuestion{QStringLiteral("請輸入國際包裹郵件流水編號"), QStringLiteral("(如 CC249907388TW)->請輸入 24990738 共8碼")};
    case InternationalExpress:
        return SerialQuestion{QStringLiteral("請輸入國際快捷郵件流水編號"), QStringLiteral("(如 EE713389257TW)->請輸入 71338925 共8碼")};
    case CrossStraitExpress:
        return SerialQuestion{QStringLiteral("請輸入兩岸速遞郵件流水編號"), QStringLiteral("(如 FT010690296TW)->請輸入 01069029 共8碼")};
    case CrossStraitPacket:
        return SerialQuestion{QStringLiteral("請輸入兩岸小包郵件流水編號"), QStringLiteral("(如 LH000717856TW)->請輸入 00071785 共8碼")};
    case InternationalEPacket:
        return SerialQuestion{QStringLiteral("請輸入國際e小包郵件流水編號"), QStringLiteral("(如 LX000717856TW)->請輸入 00071785 共8碼")};
    default:
        return std::nullopt;
    }
}

std::optional<qint64> parseInternationalSerial(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() != 8)
        return std::nullopt;
    // Checked digit by digit because toLongLong() alone would accept a sign, as in "+1234567".
    // "00000000" is valid and gives 0, so callers must test the optional and not the number.
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return t.toLongLong();
}

// The default password check holds a reference to dm, which must therefore outlive this object.
NumberAssignment::NumberAssignment(Dm &dm, Prompt &prompt)
    : m_dm(dm), m_prompt(prompt), m_passwordCheck([&dm](const QString &typed) { return confirmLoginPassword(dm, typed); })
{
}

bool NumberAssignment::saveRows()
{
    // Every listed row is stored (and so has its key) before numbers are written.
    return m_dm.SaveChanges(m_dm.cdsPostalStory);
}

std::optional<NumberingResult> NumberAssignment::assign()
{
    if (m_dm.mailGroup() == InternationalGroup)
        return assignInternational();
    return assignFromPools();
}

std::optional<NumberingResult> NumberAssignment::assignFromPools()
{
    if (!checkEditRight(m_dm, m_prompt))
        return std::nullopt;
    Dataset &p = m_dm.cdsPostalStory;
    NumberingResult result;
    if (!p.isOpen())
        return result;
    if (!saveRows())
        return std::nullopt;

    // The pool list shows what the database holds; edits of it are kept first.
    Dataset &pools = m_dm.cdsVeldrinNOmag;
    if (pools.isOpen()) {
        if ((pools.isEditing() || pools.hasPendingChanges()) && !m_dm.SaveChanges(pools))
            return std::nullopt;
        pools.refresh();
        // Shows the pool drawn from. Without a usable pool the first draw
        // creates one, inside its transaction, so that two programs starting
        // at once do not both create a pool.
        filterUsablePools(m_dm, m_dm.mailClass().code);
    }

    QVariantList todo;
    int otherDays = 0;
    for (int r = 0; r < p.recordCount(); ++r) {
        if (hasNumber(p.valueAt(r, kSerial)))
            continue;
        if (ofTheList(m_dm, p, r))
            todo << p.valueAt(r, kRec);
        else
            ++otherDays;
    }
    if (todo.isEmpty()) {
        m_prompt.info(numberedMessage(result, otherDays));
        return result;
    }

    const QString code = m_dm.mailClass().code;
    const QString office = senderOfficeNo(m_dm);
    // Refused before the first draw, so that nothing is numbered.
    if (const QString problem = poolKeyProblem(code, office); !problem.isEmpty()) {
        m_prompt.error(problem);
        return std::nullopt;
    }
    {
        int others = 0;
        QString firstName, firstOffice;
        for (int r = 0; r < p.recordCount(); ++r) {
            const QString o = p.valueAt(r, QStringLiteral("原寄局郵務局號")).toString().trimmed();
            if (hasNumber(p.valueAt(r, kSerial)) || o == office || !ofTheList(m_dm, p, r))
                continue;
            if (others++ == 0) {
                firstName = p.valueAt(r, QStringLiteral("客戶名稱")).toString();
                firstOffice = o;
            }
        }
        if (others > 0) {
            m_prompt.error(QStringLiteral("有 %1 筆交寄資料的原寄局郵務局號不是寄件人的【%2】（例如「%3」為【%4】），全部未配號。\n"
                                          "請確認「寄件人資料設定」的原寄局郵務局號，刪除這些交寄資料再重新產生。")
                               .arg(others)
                               .arg(office, firstName, firstOffice));
            return std::nullopt;
        }
    }
    QString refusal;
    {
        // The list shows what is stored now: the numbers of every
        // transaction committed, also when a later one fails.
        QVector<Dataset::StoredRow> stored;
        const auto show = [&] {
            ControlsOff quiet(p);
            p.takeStoredValues({kSerial, kDigit}, stored);
            stored.clear();
        };
        ProgressScope progress(m_prompt, QStringLiteral("配號"), int(todo.size()));
        try {
            // Postings another workstation is numbering at this moment are
            // passed over, and asked for again (waiting this time) at the end.
            QVariantList queue = todo, busy;
            bool passBusy = true;
            qsizetype next = 0;
            int done = 0;
            while (true) {
                if (next >= queue.size()) {
                    if (!passBusy || busy.isEmpty())
                        break;
                    queue = std::exchange(busy, {});
                    next = 0;
                    passBusy = false;
                }
                // asked between transactions, never inside one
                if (!progress.step(done)) {
                    result.stopped = true;
                    break;
                }
                const QVariantList recs = queue.mid(next, kPostingsPerTransaction);
                const NumberedPostings batch = numberStoredPostings(m_dm.db(), code, office, recs, passBusy);
                next += qsizetype(batch.numbers.size());
                for (size_t i = 0; i < batch.numbers.size(); ++i) {
                    const PostingNumber &n = batch.numbers[i];
                    if (n.outcome == PostingNumber::Outcome::Busy) {
                        busy << recs[qsizetype(i)];
                        continue;
                    }
                    ++done;
                    switch (n.outcome) {
                    case PostingNumber::Outcome::Busy:
                    case PostingNumber::Outcome::Missing:
                        ++result.missing;
                        continue;
                    case PostingNumber::Outcome::AlreadyNumbered:
                        ++result.numberedElsewhere;
                        break;
                    case PostingNumber::Outcome::Drawn:
                        ++result.numbered;
                        m_dm.CycleDigit = n.cycleDigit.toInt();
                        break;
                    }
                    stored.push_back({recs[qsizetype(i)], {n.serial, n.cycleDigit}});
                }
                if (!batch.refusal.isEmpty()) {
                    refusal = batch.refusal;
                    break;
                }
            }
            if (!result.stopped && refusal.isEmpty())
                progress.step(done);
        } catch (...) {
            show();
            throw;
        }
        show();
    }
    if (pools.isOpen() && !pools.isEditing() && !pools.hasPendingChanges()) {
        pools.refresh();
        filterUsablePools(m_dm, code);
    }
    m_dm.SaveChanges(pools);

    if (!refusal.isEmpty()) {
        if (result.numbered > 0)
            refusal += QStringLiteral("\n（停止前已配號 %1 筆，其餘未配號。）").arg(result.numbered);
        m_prompt.error(refusal);
        return std::nullopt;
    }
    {
        QStringList notes{numberedMessage(result, otherDays)};
        if (result.numberedElsewhere > 0)
            notes << QStringLiteral("%1 筆已由其他程式配號，保留其郵件編號").arg(result.numberedElsewhere);
        if (result.missing > 0)
            notes << QStringLiteral("%1 筆已被其他程式刪除，未配號").arg(result.missing);
        m_prompt.info(notes.join(u'\n'));
    }
    return result;
}

std::optional<NumberingResult> NumberAssignment::assignInternational()
{
    if (!checkEditRight(m_dm, m_prompt))
        return std::nullopt;
    const auto question = internationalSerialQuestion(m_dm.mailClass().index);
    if (!question) {
        m_prompt.error(QStringLiteral("此郵件種類沒有國際郵件流水編號"));
        return std::nullopt;
    }
    const auto serial = m_prompt.input(question->caption, question->text, {});
    if (!serial)
        return std::nullopt;
    if (!parseInternationalSerial(*serial)) {
        m_prompt.error(kSerialRefused);
        return std::nullopt;
    }
    const auto count = m_prompt.input(QStringLiteral("填入筆數  "), QStringLiteral("【請輸入筆數】->"), QStringLiteral("1"));
    if (!count)
        return std::nullopt;
    return assignInternational(*serial, *count);
}

std::optional<NumberingResult> NumberAssignment::assignInternational(const QString &serialText, const QString &countText)
{
    if (!checkEditRight(m_dm, m_prompt))
        return std::nullopt;
    const auto serial = parseInternationalSerial(serialText);
    if (!serial) {
        m_prompt.error(kSerialRefused);
        return std::nullopt;
    }
    bool ok = false;
    const int count = countText.trimmed().toInt(&ok);
    if (!ok) {
        m_prompt.error(kCountRefused);
        return std::nullopt;
    }
    Dataset &p = m_dm.cdsPostalStory;
    NumberingResult result;
    if (!p.isOpen() || p.isEmpty() || count <= 0)
        return result;
    if (!saveRows())
        return std::nullopt;
    QVariantList rows;
    QList<int> reached; // the list's rows the count reaches from the current one
    int otherDays = 0;
    for (int r = p.recNo(); r < p.recordCount() && rows.size() < count; ++r) {
        if (ofTheList(m_dm, p, r)) {
            rows << p.valueAt(r, kRec);
            reached << r;
        } else {
            ++otherDays;
        }
    }
    // A posting numbered already may have its form printed: its number is
    // replaced only when the clerk says so; otherwise the serials go to the
    // postings without a number, from the current one on.
    const std::optional<bool> replace = replaceNumberedPostings(reached);
    if (!replace)
        return std::nullopt;
    if (!*replace) {
        rows.clear();
        otherDays = 0;
        for (int r = p.recNo(); r < p.recordCount() && rows.size() < count; ++r) {
            if (!ofTheList(m_dm, p, r))
                ++otherDays;
            else if (hasNumber(p.valueAt(r, kSerial)))
                ++result.keptNumbered;
            else
                rows << p.valueAt(r, kRec);
        }
    }
    if (*serial + rows.size() - 1 > kLastSerial) {
        m_prompt.error(QStringLiteral("流水編號 %1 起的 %2 筆會超過 99999999，請確認流水編號與筆數!")
                           .arg(serialText.trimmed())
                           .arg(rows.size()));
        return std::nullopt;
    }
    // A number another posting holds is refused before any row is written
    // (the save checks again, inside its transaction).
    for (int i = 0; i < rows.size(); ++i) {
        const int row = p.find(kRec, {rows[i]}, 0);
        if (row < 0)
            continue;
        NumberFields f;
        f.serial = QStringLiteral("%1").arg(*serial + i, 8, 10, QLatin1Char('0'));
        f.mailClass = p.valueAt(row, QStringLiteral("郵件種類大")).toInt();
        if (const auto holder = numberHolder(m_dm.db(), f, rows[i])) {
            m_prompt.error(QStringLiteral("流水編號 %1 起的 %2 筆未配號：%3")
                               .arg(serialText.trimmed())
                               .arg(rows.size())
                               .arg(numberHeldMessage(numberIdentity(f), *holder)));
            return std::nullopt;
        }
    }
    const Bookmark here = p.bookmark();
    {
        ControlsOff quiet(p);
        qint64 next = *serial;
        for (const QVariant &rec : rows) {
            if (!p.locate(kRec, {rec}, 0))
                continue;
            p.edit();
            p.setValue(kSerial, QStringLiteral("%1").arg(next, 8, 10, QLatin1Char('0')));
            p.post();
            ++next;
            ++result.numbered;
        }
    }
    p.gotoBookmark(here);
    if (!m_dm.SaveChanges(p))
        return std::nullopt;
    QString done = numberedMessage(result, otherDays);
    if (result.keptNumbered > 0)
        done += QStringLiteral("\n%1 筆已有郵件編號，保留原號未改。").arg(result.keptNumbered);
    m_prompt.info(done);
    return result;
}

std::optional<bool> NumberAssignment::replaceNumberedPostings(const QList<int> &reached)
{
    const Dataset &p = m_dm.cdsPostalStory;
    const int count = int(reached.size());
    QStringList numbered;
    for (int r : reached)
        if (hasNumber(p.valueAt(r, kSerial)))
            numbered << QStringLiteral("第 %1 筆 %2：郵件編號 %3")
                            .arg(r + 1)
                            .arg(p.valueAt(r, QStringLiteral("客戶名稱")).toString().trimmed(),
                                 p.valueAt(r, kSerial).toString().trimmed());
    if (numbered.isEmpty())
        return true;
    if (replaceNumbered)
        return *replaceNumbered;
    constexpr int listed = 10;
    QString text = QStringLiteral("從目前這筆起的 %1 筆中，有 %2 筆已經有郵件編號，表單可能已經印好：\n").arg(count).arg(numbered.size())
        + numbered.mid(0, listed).join(u'\n');
    if (numbered.size() > listed)
        text += QStringLiteral("\n…另有 %1 筆").arg(numbered.size() - listed);
    const std::optional<int> choice =
        m_prompt.choose(QStringLiteral("配號"), text,
                        {QStringLiteral("保留原有的郵件編號，只為還沒有號碼的郵件配號"),
                         QStringLiteral("改用新號碼，取代原有的郵件編號")},
                        0);
    if (!choice)
        return std::nullopt;
    return *choice == 1;
}

// Needs both a confirmation and the password. Returns how many rows were emptied, 0 for a closed
// or empty list, and nullopt when refused, cancelled or not saved.
std::optional<int> NumberAssignment::clear()
{
    if (!checkEditRight(m_dm, m_prompt))
        return std::nullopt;
    if (m_prompt.box(QStringLiteral("請再確認一次要清除配號嗎？"), QStringLiteral("您確定要清除配號？"), Buttons::OkCancel,
                     Icon::Question)
        != Answer::Ok)
        return std::nullopt;
    const auto typed = m_prompt.input(QStringLiteral("請輸入密碼 "), QStringLiteral("請輸入密碼"), {}, true);
    if (!typed)
        return std::nullopt;
    // With no check function set, the password counts as wrong.
    if (!m_passwordCheck || !m_passwordCheck(*typed)) {
        m_prompt.box(QStringLiteral("密碼錯誤無法刪除"), QStringLiteral("請注意"), Buttons::Ok, Icon::Warning);
        return std::nullopt;
    }
    Dataset &p = m_dm.cdsPostalStory;
    if (!p.isOpen() || p.isEmpty())
        return 0;
    if (!saveRows())
        return std::nullopt;
    const QVariantList rows = keysFrom(p, 0, p.recordCount());
    const Bookmark here = p.bookmark();
    int cleared = 0;
    {
        ControlsOff quiet(p);
        for (const QVariant &rec : rows) {
            // The order of the two tests matters: locate() makes the row current, and text() then
            // reads that row. Rows without a number are neither edited nor counted.
            if (!p.locate(kRec, {rec}, 0) || p.text(kSerial).isEmpty())
                continue;
            p.edit();
            p.setValue(kSerial, QString());
            p.post();
            ++cleared;
        }
    }
    p.gotoBookmark(here);
    if (!m_dm.SaveChanges(p))
        return std::nullopt;
    return cleared;
}

} // namespace veldrin::workspace
