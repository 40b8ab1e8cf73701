#pragma once
// Consignment number pools (託運單號管理) and the allocation master
// (託運單號配發主檔). Serials are drawn inside one immediate transaction each:
// the pool row is read, advanced, restarted or finished, and committed before
// the serial is handed out. Two program instances on one database file never
// get the same serial, and a serial survives a crash only as "used".
#include "database.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace veldrin {

class Dataset;
class Dm;
class Record;

// A draw refused by a rule (a kind code or office numbers cannot be drawn
// for, a number another posting holds): nothing was drawn or written.
class NumberingRefused : public DbError {
public:
    explicit NumberingRefused(const QString &message) : DbError(message) {}
};

// Why no serial may be drawn for this kind code and office, or empty when
// they are fine: the code must be two digits and the office (the sender's
// 原寄局號) six, ASCII digits only. Anything else would key a pool that no
// draw finds again (an empty office is stored as NULL), so each draw would
// start a pool of its own at a random number and numbers would repeat.
QString poolKeyProblem(const QString &code, const QString &office);

struct NumberHolder;
// The refusal of a draw whose number a posting holds already ("配號停止：…"),
// naming the number, the posting and the pool to mend.
QString poolNumberTakenMessage(const QString &identity, const NumberHolder &holder, const QString &code, const QString &office);

// Uniform random integer in [0, bound). The default draws from the operating
// system's entropy source.
using RandomBelow = std::function<quint32(quint32 bound)>;
RandomBelow systemRandom();

// A new key for a pool row: a GUID in text form cut to the field's 32 characters.
QString newPoolKey();

// 可用號數: the serials left in the current use of a pool.
inline qint64 availableCount(qint64 start, qint64 end) { return end - start + 1; }

// The lowest six digits of a serial, zero-padded.
QString sixDigitSerial(qint64 serial);

struct PoolRow {
    QString rec;
    QString code;   // 郵件代號
    QString office; // 收寄局號
    qint64 start = 0; // 起號
    qint64 end = 0;   // 迄號
    qint64 cycles = 0;     // 循環次數
    qint64 cycleIndex = 0; // 循環索引
    QDateTime issued;      // 配發日期
    bool usable = false;   // 可用
};

// The first usable pool of a kind code and office in table order.
std::optional<PoolRow> selectPool(const Database &db, const QString &code, const QString &office);
std::optional<PoolRow> poolByKey(const Database &db, const QString &rec);

struct ReservedRange {
    qint64 start = 0;
    int cycleDigit = 0; // 0–8
};

// Reserves `count` numbers (below 1 counts as 1) in the allocation master of
// the kind code and office and draws a management digit (0–8, avoiding the
// digits the other pools of that code and office are using while one is free).
ReservedRange reservePoolRange(const Database &db, const QString &code, const QString &office, int count,
                               const RandomBelow &random = systemRandom());

// Adds a pool of 1,000,000 serials from a range of 1000 reserved in the
// allocation master; returns the new pool.
PoolRow createPool(const Database &db, const QString &code, const QString &office,
                   const RandomBelow &random = systemRandom());

struct DrawnSerial {
    QString serial;     // six digits
    int cycleDigit = 0; // 管理編號註記 (CycleDigit)
    QString poolRec;
};

// Draws the next serial of the kind code and office. A used-up pool starts
// over from the allocation master's number with the next management digit,
// or is finished when its cycle count reaches 循環索引's management digit
// again (so no digit, and no number, is used twice; a pool lasts ten uses
// at most) or nothing is left to start over from; a finished pool passes on
// to the next usable one, and
// when none is left a new pool is created. Throws NumberingRefused when
// poolKeyProblem refuses the code or office, or when a posting holds the
// number the draw would give (the pool was set back; nothing is drawn),
// DbError on a database failure.
DrawnSerial nextPoolNumber(const Database &db, const QString &code, const QString &office,
                           const RandomBelow &random = systemRandom());
// The same inside a transaction the caller holds, so that the draw and what
// the caller writes with it are committed, or undone, together. `held`
// keeps the pool drawn from between the draws of that transaction (locked
// until it ends), so that each draw need not read it again: it must not
// outlive the transaction, nor a rollback of a draw.
DrawnSerial nextPoolNumberWithin(const Database &db, const QString &code, const QString &office,
                                 std::optional<PoolRow> *held = nullptr, const RandomBelow &random = systemRandom());

// `count` serials, each drawn in its own transaction.
std::vector<DrawnSerial> drawPoolNumbers(const Database &db, const QString &code, const QString &office,
                                         int count, const RandomBelow &random = systemRandom());

// ---- on the data module (cdsVeldrinNOmag)

// 原寄局號 of the sender in use (its row in cdsSender, else the sender-parameter record).
QString senderOfficeNo(const Dm &dm);
// Filters cdsVeldrinNOmag to the usable pools of the code and the sender's
// office; true when there is one.
bool filterUsablePools(Dm &dm, const QString &code);

// Record rules of the pool dataset: a new row gets its key, 可用 and
// 循環次數 0; 可用號數 is calculated.
void newPoolRow(Dataset &pools);
void calcPoolFields(Record &row);
// Hangs those two rules on cdsVeldrinNOmag where no other handler is set.
void ensureNumberPoolRules(Dm &dm);

} // namespace veldrin
