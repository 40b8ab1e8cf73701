#include "number_pools.h"

#include "database.h"
#include "posting_numbers.h"

#include "core/common/validators.h"

#include <QRandomGenerator>
#include <QUuid>

namespace veldrin {

namespace {

constexpr qint64 kPoolSize = 1000000;  // serials in one use of a pool
constexpr int kReservedPerPool = 1000; // numbers taken from the allocation master per new pool

const QString kPoolColumns = QStringLiteral(
    "select Rec, 郵件代號, 收寄局號, 起號, 迄號, 循環次數, 循環索引, 配發日期, 可用 from 託運單號管理 ");

// Creating a pool of a code and office: one transaction at a time. A lock on
// the name, not on the pool table: a draw already holds a row lock there, and
// two draws raising theirs to a table lock at once deadlocked each other.
void lockPoolCreation(const Database &db, const QString &code, const QString &office)
{
    db.lockName(QStringLiteral("託運單號管理|%1|%2").arg(code, office));
}

void refuseUnusableKey(const QString &code, const QString &office)
{
    if (const QString problem = poolKeyProblem(code, office); !problem.isEmpty())
        throw NumberingRefused(problem);
}

// A pool set back (edited, or restored from a backup) hands out numbers
// postings already hold. The draw is refused, not skipped: skipping would
// hide a pool that is wrong and run on through numbers of unknown use; the
// whole draw is undone, so the pool stays where it is until it is mended.
void refuseHeldSerial(const Database &db, const QString &code, const QString &office, const DrawnSerial &d)
{
    NumberFields f;
    f.serial = d.serial;
    f.office = office;
    f.cycleDigit = d.cycleDigit;
    f.kindCode = code;
    const QString identity = numberIdentity(f);
    lockNumber(db, identity);
    if (const auto holder = numberHolder(db, f, QVariant()))
        throw NumberingRefused(poolNumberTakenMessage(identity, *holder, code, office));
}

PoolRow readPool(const QVector<QVariant> &row)
{
    PoolRow p;
    p.rec = row[0].toString();
    p.code = row[1].toString();
    p.office = row[2].toString();
    p.start = row[3].toLongLong();
    p.end = row[4].toLongLong();
    p.cycles = row[5].toLongLong();
    p.cycleIndex = row[6].toLongLong();
    p.issued = QDateTime::fromString(row[7].toString(), Qt::ISODate);
    p.usable = row[8].toLongLong() != 0;
    return p;
}

std::optional<PoolRow> firstUsable(const Database &db, const QString &code, const QString &office)
{
    // The oldest usable pool: SQLite's rowid is the order rows were added;
    // a server has no such column, there the issue date and key stand in.
    // On a server the pool row stays locked until the draw's transaction
    // ends, so that a second workstation drawing at once waits for the
    // advanced start and never hands out the same serial.
    static const QString sqlite = kPoolColumns
        + QStringLiteral("where 郵件代號 = :郵件代號 and 收寄局號 = :收寄局號 and 可用 <> :no order by rowid limit 1");
    static const QString server = kPoolColumns
        + QStringLiteral("where 郵件代號 = :郵件代號 and 收寄局號 = :收寄局號 and 可用 <> :no order by 配發日期, Rec limit 1 for update");
    const auto rows = db.rows(db.isPostgres() ? server : sqlite,
                              {{QStringLiteral("郵件代號"), code}, {QStringLiteral("收寄局號"), office}, {QStringLiteral("no"), false}});
    if (rows.empty())
        return std::nullopt;
    return readPool(rows.front());
}

int modPositive(qint64 v, qint64 m)
{
    return static_cast<int>(((v % m) + m) % m);
}

// Management digit for a new pool: random among 0–8, leaving out the digits
// the code's other pools at this office are on, as long as one remains.
int drawCycleDigit(const Database &db, const QString &code, const QString &office, const RandomBelow &random)
{
    std::vector<int> free;
    {
        bool used[10] = {};
        QSqlQuery q = db.query(QStringLiteral("select 循環次數 from 託運單號管理 where 郵件代號 = :郵件代號"
                                              " and 收寄局號 = :收寄局號"),
                               {{QStringLiteral("郵件代號"), code}, {QStringLiteral("收寄局號"), office}});
        while (q.next())
            used[modPositive(q.value(0).toLongLong(), 10)] = true;
        for (int d = 0; d <= 8; ++d)
            if (!used[d])
                free.push_back(d);
    }
    if (free.empty())
        return static_cast<int>(random(9));
    return free[random(static_cast<quint32>(free.size()))];
}

ReservedRange reserveLocked(const Database &db, const QString &code, const QString &office, int count,
                            const RandomBelow &random)
{
    if (count < 1)
        count = 1;
    ReservedRange r;
    // A range is handed out by one workstation at a time: the master row may
    // not exist yet, so the whole table is held, not just a row.
    db.lockTable(QStringLiteral("託運單號配發主檔"));
    r.cycleDigit = drawCycleDigit(db, code, office, random);
    std::optional<qint64> key, current;
    {
        QSqlQuery q = db.query(QStringLiteral("select 識別碼, 起迄號碼 from 託運單號配發主檔"
                                              " where 郵件種類 = :郵件種類 and 收寄局號 = :收寄局號 order by 識別碼"),
                               {{QStringLiteral("郵件種類"), code}, {QStringLiteral("收寄局號"), office}});
        if (q.next()) {
            key = q.value(0).toLongLong();
            current = q.value(1).toLongLong();
        }
    }
    if (!key) {
        r.start = count + static_cast<qint64>(random(static_cast<quint32>(kPoolSize)));
        db.exec(QStringLiteral("insert into 託運單號配發主檔 (郵件種類, 收寄局號, 起迄號碼) values"
                               " (:郵件種類, :收寄局號, :起迄號碼)"),
                {{QStringLiteral("郵件種類"), code},
                 {QStringLiteral("收寄局號"), office},
                 {QStringLiteral("起迄號碼"), r.start}});
    } else {
        r.start = *current + count;
        db.exec(QStringLiteral("update 託運單號配發主檔 set 起迄號碼 = :起迄號碼 where 識別碼 = :識別碼"),
                {{QStringLiteral("起迄號碼"), r.start}, {QStringLiteral("識別碼"), *key}});
    }
    return r;
}

PoolRow createLocked(const Database &db, const QString &code, const QString &office, const RandomBelow &random)
{
    const ReservedRange r = reserveLocked(db, code, office, kReservedPerPool, random);
    PoolRow p;
    p.rec = newPoolKey();
    p.code = code;
    p.office = office;
    p.start = r.start;
    p.end = r.start + kPoolSize - 1;
    p.cycles = r.cycleDigit;
    p.cycleIndex = r.cycleDigit;
    p.issued = QDateTime(QDate::currentDate(), QTime(0, 0));
    p.usable = true;
    db.exec(QStringLiteral("insert into 託運單號管理 (Rec, 郵件代號, 收寄局號, 起號, 迄號, 循環次數, 配發日期, 可用, 循環索引)"
                           " values (:Rec, :郵件代號, :收寄局號, :起號, :迄號, :循環次數, :配發日期, :可用, :循環索引)"),
            {{QStringLiteral("Rec"), p.rec},
             {QStringLiteral("郵件代號"), p.code},
             {QStringLiteral("收寄局號"), p.office},
             {QStringLiteral("起號"), p.start},
             {QStringLiteral("迄號"), p.end},
             {QStringLiteral("循環次數"), p.cycles},
             {QStringLiteral("配發日期"), p.issued},
             {QStringLiteral("可用"), true},
             {QStringLiteral("循環索引"), p.cycleIndex}});
    return p;
}

void finishPool(const Database &db, const QString &rec)
{
    db.exec(QStringLiteral("update 託運單號管理 set 可用 = :no where Rec = :Rec"), {{QStringLiteral("no"), false}, {QStringLiteral("Rec"), rec}});
}

DrawnSerial drawLocked(const Database &db, const QString &code, const QString &office, const RandomBelow &random,
                       std::optional<PoolRow> *held = nullptr)
{
    refuseUnusableKey(code, office);
    // Each pass either draws, or finishes a pool, or creates a fresh one
    // (which can always be drawn from), so the loop ends; the bound only
    // guards against a table changed under us in some unforeseen way.
    for (int guard = 0; guard < 100000; ++guard) {
        std::optional<PoolRow> pool;
        if (held && *held && (*held)->start <= (*held)->end)
            pool = **held; // drawn from before in this transaction, and still locked
        else
            pool = firstUsable(db, code, office);
        if (!pool) {
            // Creating a pool: one workstation at a time, and the pool another
            // one created while this waited is used rather than a second.
            lockPoolCreation(db, code, office);
            pool = firstUsable(db, code, office);
        }
        if (!pool)
            pool = createLocked(db, code, office, random);
        PoolRow &p = *pool;
        if (p.end < p.start) { // used up
            p.cycles += 1;
            db.exec(QStringLiteral("update 託運單號管理 set 循環次數 = :循環次數 where Rec = :Rec"),
                    {{QStringLiteral("循環次數"), p.cycles}, {QStringLiteral("Rec"), p.rec}});
            // The pool starts over under the management digit 循環次數 mod 10,
            // so it must end before a digit it already used comes round
            // again: at the latest ten uses after it started, which is when
            // the count reaches 循環索引's digit again. This also finishes
            // it where the count returns to 循環索引 itself.
            if (modPositive(p.cycles - p.cycleIndex, 10) == 0) {
                finishPool(db, p.rec);
                continue;
            }
            const QVariant restart = db.scalar(
                QStringLiteral("select 起迄號碼 from 託運單號配發主檔 where 郵件種類 = :郵件種類"
                               " and 收寄局號 = :收寄局號 order by 識別碼"),
                {{QStringLiteral("郵件種類"), code}, {QStringLiteral("收寄局號"), office}});
            // Starting over beyond the pool's last serial would hand out that
            // one number again and again under the next digits: finish instead.
            if (!restart.isValid() || restart.isNull() || restart.toLongLong() > p.end) {
                finishPool(db, p.rec);
                continue;
            }
            p.start = restart.toLongLong();
        }
        DrawnSerial d;
        d.serial = sixDigitSerial(p.start);
        d.cycleDigit = modPositive(p.cycles, 10);
        d.poolRec = p.rec;
        refuseHeldSerial(db, code, office, d);
        db.exec(QStringLiteral("update 託運單號管理 set 起號 = :起號 where Rec = :Rec"),
                {{QStringLiteral("起號"), p.start + 1}, {QStringLiteral("Rec"), p.rec}});
        if (held) {
            p.start += 1;
            *held = p;
        }
        return d;
    }
    throw DbError(QStringLiteral("託運單號管理無法配號"));
}

} // namespace

QString poolNumberTakenMessage(const QString &identity, const NumberHolder &holder, const QString &code, const QString &office)
{
    return QStringLiteral("配號停止：%1\n託運單號管理中郵件代號 %2、收寄局號 %3 的號碼池的下一個號碼已經用過，"
                          "號碼池可能被重設或由備份還原。請主管在「託運單號管理」把起號改到未用過的號碼後再配號。")
        .arg(numberHeldMessage(identity, holder), code, office);
}

QString poolKeyProblem(const QString &code, const QString &office)
{
    const auto digits = [](const QString &s, int n) {
        if (s.size() != n)
            return false;
        for (QChar c : s)
            if (c < u'0' || c > u'9')
                return false;
        return true;
    };
    if (office.trimmed().isEmpty())
        return QStringLiteral("寄件人沒有原寄局郵務局號，無法配號：請在「寄件人資料設定」輸入6碼的原寄局郵務局號。");
    if (!officeNumberValid(office))
        return QStringLiteral("原寄局郵務局號【%1】不是6碼數字，無法配號：請在「寄件人資料設定」更正。").arg(office);
    if (code.trimmed().isEmpty())
        return QStringLiteral("此郵件種類沒有郵件代號，無法配號。");
    if (!digits(code, 2))
        return QStringLiteral("郵件代號【%1】不是2碼數字，無法配號。").arg(code);
    return {};
}

RandomBelow systemRandom()
{
    return [](quint32 bound) { return bound == 0 ? 0u : QRandomGenerator::system()->bounded(bound); };
}

QString newPoolKey()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper().left(32);
}

QString sixDigitSerial(qint64 serial)
{
    return QStringLiteral("%1").arg(modPositive(serial, kPoolSize), 6, 10, QLatin1Char('0'));
}

std::optional<PoolRow> selectPool(const Database &db, const QString &code, const QString &office)
{
    return firstUsable(db, code, office);
}

std::optional<PoolRow> poolByKey(const Database &db, const QString &rec)
{
    const auto rows = db.rows(kPoolColumns + QStringLiteral("where Rec = :Rec"), {{QStringLiteral("Rec"), rec}});
    if (rows.empty())
        return std::nullopt;
    return readPool(rows.front());
}

ReservedRange reservePoolRange(const Database &db, const QString &code, const QString &office, int count,
                               const RandomBelow &random)
{
    refuseUnusableKey(code, office);
    return db.transaction([&] { return reserveLocked(db, code, office, count, random); });
}

PoolRow createPool(const Database &db, const QString &code, const QString &office, const RandomBelow &random)
{
    refuseUnusableKey(code, office);
    return db.transaction([&] {
        lockPoolCreation(db, code, office);
        return createLocked(db, code, office, random);
    });
}

DrawnSerial nextPoolNumber(const Database &db, const QString &code, const QString &office, const RandomBelow &random)
{
    return db.transaction([&] { return drawLocked(db, code, office, random); });
}

DrawnSerial nextPoolNumberWithin(const Database &db, const QString &code, const QString &office,
                                 std::optional<PoolRow> *held, const RandomBelow &random)
{
    if (!db.inTransaction())
        throw DbError(QStringLiteral("配號必須在資料庫交易中進行"));
    return drawLocked(db, code, office, random, held);
}

std::vector<DrawnSerial> drawPoolNumbers(const Database &db, const QString &code, const QString &office, int count,
                                         const RandomBelow &random)
{
    std::vector<DrawnSerial> out;
    out.reserve(count > 0 ? count : 0);
    for (int i = 0; i < count; ++i)
        out.push_back(nextPoolNumber(db, code, office, random));
    return out;
}

} // namespace veldrin
