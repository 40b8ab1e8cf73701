#pragma once
// No consignment number is given to two postings. Every write of a posting's
// number (a serial drawn from a pool, an international serial, a number
// typed into the list) asks here, inside the transaction that writes it,
// whether another stored posting already holds that number.
#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>

namespace veldrin {

class Database;
class Record;

// The posting fields its consignment number is made of.
struct NumberFields {
    QString serial;                   // 郵件編號
    QString office;                   // 原寄局郵務局號
    std::optional<qint64> cycleDigit; // 管理編號註記
    QString kindCode;                 // 種類代號
    int mailClass = 0;                // 郵件種類大
};
NumberFields numberFieldsOf(const Record &row);

// The number the post office tells the posting by: serial, office with
// management digit and kind code (the 14 characters a 20-digit number
// starts with; the postal area and check digit follow from the posting),
// the 13-character international number, or a full number as typed. Empty
// when the posting has no number.
QString numberIdentity(const NumberFields &posting);

struct NumberHolder {
    QVariant rec;
    QDate date;     // 交寄日期
    QString name;   // 客戶名稱
    QString number; // its number (numberIdentity)
};

// The stored posting other than exceptRec that holds the same number: the
// same identity, or a 20-digit number typed in full that begins with the
// 14 characters of a drawn one. Call it inside the writing transaction after
// lockNumber, so that two writers of one number cannot both find it free.
std::optional<NumberHolder> numberHolder(const Database &db, const NumberFields &posting, const QVariant &exceptRec);

// Holds other writers of the same number off until the transaction ends.
void lockNumber(const Database &db, const QString &identity);

// "託運單編號 … 已經屬於 …" naming the number and the posting that holds it.
QString numberHeldMessage(const QString &identity, const NumberHolder &holder);

// The rule of the posting datasets, run inside the transaction that writes
// a row (Dataset::beforeApplyRow): a row whose number or number fields
// change to a number another posting holds is refused with
// NumberingRefused, and nothing of the save is written.
void refuseHeldNumber(const Database &db, const Record &row, const Record *original);

} // namespace veldrin
