#include "posting_numbers.h"

#include "database.h"
#include "dataset.h"
#include "mail_classes.h"
#include "mail_numbers.h"
#include "number_pools.h"

namespace veldrin {

namespace {

constexpr int kCoreLength = 14;   // serial 6 + office with digit 6 + kind code 2
constexpr int kTwentyLength = 20; // the core + postal area 5 + check digit 1

bool allDigits(const QString &s)
{
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return !s.isEmpty();
}

// One number written twice: the same identity, or a full 20-digit number
// and the 14 characters it begins with.
bool sameNumber(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    const QString &longer = a.size() > b.size() ? a : b;
    const QString &shorter = a.size() > b.size() ? b : a;
    return shorter.size() == kCoreLength && longer.size() == kTwentyLength && allDigits(longer)
        && longer.startsWith(shorter);
}

// The next text of the same length in digit order ("…78" → "…79"); empty
// when there is none (all nines).
QString nextDigitText(QString s)
{
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        if (s[i] != u'9') {
            s[i] = QChar(s[i].unicode() + 1);
            return s;
        }
        s[i] = u'0';
    }
    return {};
}

std::optional<qint64> digitOf(const QVariant &v)
{
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 d = v.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(d) : std::nullopt;
}

const QString kColumns = QStringLiteral("select Rec, 郵件編號, 原寄局郵務局號, 管理編號註記, 種類代號, 郵件種類大, 交寄日期, 客戶名稱"
                                        " from 交寄郵件歷史檔 where ");

} // namespace

NumberFields numberFieldsOf(const Record &row)
{
    NumberFields f;
    f.serial = row.text(QStringLiteral("郵件編號"));
    f.office = row.text(QStringLiteral("原寄局郵務局號"));
    f.cycleDigit = digitOf(row.value(QStringLiteral("管理編號註記")));
    f.kindCode = row.text(QStringLiteral("種類代號"));
    f.mailClass = row.integer(QStringLiteral("郵件種類大"));
    return f;
}

QString numberIdentity(const NumberFields &p)
{
    const QString s = p.serial.trimmed();
    if (s.isEmpty())
        return {};
    if (isInternationalClass(p.mailClass) && s.size() == 8 && allDigits(s))
        return internationalNumber(s, p.mailClass);
    if (s.size() > 6)
        return s;
    if (const QString n = domesticNumber(s, p.office, p.cycleDigit, p.kindCode.trimmed(), false); !n.isEmpty())
        return n;
    // An office that is not a number: no number the post office could read,
    // but still one posting's own.
    return QStringLiteral("%1/%2/%3/%4").arg(s, p.office.trimmed(), p.cycleDigit ? QString::number(*p.cycleDigit) : QString(),
                                             p.kindCode.trimmed());
}

std::optional<NumberHolder> numberHolder(const Database &db, const NumberFields &posting, const QVariant &exceptRec)
{
    const QString id = numberIdentity(posting);
    if (id.isEmpty())
        return std::nullopt;
    const QString serial = posting.serial.trimmed();
    // Where another posting's number can be: its serial (drawn or typed
    // short), the same full number, the 14 characters a full 20-digit
    // number begins with, and 20-digit numbers that begin with these 14.
    QStringList equal{id};
    if (serial != id)
        equal << serial; // drawn, or an international serial
    else if (allDigits(id) && (id.size() == kCoreLength || id.size() == kTwentyLength))
        equal << id.left(6); // typed in full: the drawn ones of that serial
    if (id.size() == kTwentyLength && allDigits(id))
        equal << id.left(kCoreLength);
    equal.removeDuplicates();

    // The serials and numbers asked for first, then the full numbers that begin with one.
    const auto check = [&](const std::vector<QVector<QVariant>> &rows, bool asked) -> std::optional<NumberHolder> {
        for (const QVector<QVariant> &row : rows) {
            if (equal.contains(row[1].toString()) != asked)
                continue;
            const QVariant rec = row[0];
            if (!exceptRec.isNull() && rec.toLongLong() == exceptRec.toLongLong())
                continue;
            NumberFields other;
            other.serial = row[1].toString();
            other.office = row[2].toString();
            other.cycleDigit = digitOf(row[3]);
            other.kindCode = row[4].toString();
            other.mailClass = row[5].toInt();
            const QString otherId = numberIdentity(other);
            if (!sameNumber(id, otherId))
                continue;
            NumberHolder h;
            h.rec = rec;
            h.date = row[6].toDate();
            if (!h.date.isValid())
                h.date = QDate::fromString(row[6].toString().left(10), Qt::ISODate);
            h.name = row[7].toString();
            h.number = otherId;
            return h;
        }
        return std::nullopt;
    };

    Params params;
    QStringList marks;
    for (const QString &e : std::as_const(equal)) {
        marks << QStringLiteral(":v%1").arg(marks.size());
        params.push_back({QStringLiteral("v%1").arg(marks.size() - 1), e});
    }
    QString where = QStringLiteral("郵件編號 in (%1)").arg(marks.join(QStringLiteral(", ")));
    if (id.size() == kCoreLength && allDigits(id)) {
        // Digit texts of one length compare digit by digit under any
        // collation, so the range holds exactly the numbers that begin with id.
        // One statement: the draw of each posting asks here.
        const QString upper = nextDigitText(id);
        params.push_back({QStringLiteral("lo"), id});
        if (upper.isEmpty()) {
            where += QStringLiteral(" or 郵件編號 > :lo");
        } else {
            where += QStringLiteral(" or (郵件編號 > :lo and 郵件編號 < :hi)");
            params.push_back({QStringLiteral("hi"), upper});
        }
    }
    const auto rows = db.rows(kColumns + where, params);
    if (auto h = check(rows, true))
        return h;
    return check(rows, false);
}

void lockNumber(const Database &db, const QString &identity)
{
    // A full 20-digit number and the 14 characters it begins with are one number.
    const bool digits = allDigits(identity) && identity.size() >= kCoreLength;
    db.lockName(QStringLiteral("郵件編號|") + (digits ? identity.left(kCoreLength) : identity));
}

QString numberHeldMessage(const QString &identity, const NumberHolder &holder)
{
    return QStringLiteral("託運單編號 %1 已經屬於 %2 交寄的「%3」（Rec %4），同一個號碼不能給兩筆交寄資料。")
        .arg(identity, holder.date.toString(QStringLiteral("yyyy/MM/dd")), holder.name, holder.rec.toString());
}

void refuseHeldNumber(const Database &db, const Record &row, const Record *original)
{
    const NumberFields now = numberFieldsOf(row);
    const QString id = numberIdentity(now);
    if (id.isEmpty())
        return;
    // Other changes of a numbered posting (a weight, an address) leave its number as it was.
    if (original && numberIdentity(numberFieldsOf(*original)) == id)
        return;
    lockNumber(db, id);
    if (const auto holder = numberHolder(db, now, row.value(QStringLiteral("Rec"))))
        throw NumberingRefused(numberHeldMessage(id, *holder));
}

} // namespace veldrin
