/*
 * Runs two parameterized selects against the database and copies the rows into the plain structs
 * the transmission works with. A sender that is not found is reported by a flag, while a day
 * without postings gives an empty list. The posting query returns the parts of each consignment
 * number, and the number itself is put together row by row under the shared number rules. Values
 * are read by column position, so a select list and the indexes below it must change together.
 */
#include "posting_source.h"

#include "core/data/database.h"
#include "core/data/mail_classes.h"
#include "core/data/mail_numbers.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace veldrin::transmit {

SenderInfo readSender(const Database &db, const QString &senderId)
{
    SenderInfo s;
    QSqlQuery q = db.query(QStringLiteral("select 使用單位編號, 公司名稱, 電話, 手機, 特約戶編號 from 寄件人資料 "
                                          "where 使用單位編號 = :使用單位編號 order by Rec limit 1"),
                           {{QStringLiteral("使用單位編號"), senderId}});
    // Of several rows with the same ID, the one with the lowest Rec is used; without a row, found
    // stays false and the texts stay empty.
    if (q.next()) {
        s.found = true;
        s.id = q.value(0).toString();
        s.companyName = q.value(1).toString();
        s.phone = q.value(2).toString();
        s.mobile = q.value(3).toString();
        s.contractNumber = q.value(4).toString().trimmed();
    }
    return s;
}

QVector<ExportPosting> loadDayPostings(const Database &db, const QDate &date, int mailClassIndex,
                                       const QString &senderId, bool twentyDigit)
{
    QVector<ExportPosting> out;
    // A range rather than equality: stored dates may carry a time part.
    QSqlQuery q = db.query(
        QStringLiteral("select 郵件編號, 原寄局郵務局號, 管理編號註記, 種類代號, 郵遞區號, 託運總表批號, 交寄日期 "
                       "from 交寄郵件歷史檔 where 交寄日期 >= :起日 and 交寄日期 < :迄日 "
                       "and 郵件種類大 = :郵件種類大 and 使用單位編號 = :使用單位編號 order by Rec"),
        {{QStringLiteral("起日"), date.toString(Qt::ISODate)},
         {QStringLiteral("迄日"), date.addDays(1).toString(Qt::ISODate)},
         {QStringLiteral("郵件種類大"), mailClassIndex},
         {QStringLiteral("使用單位編號"), senderId}});
    // One context serves every row, since the query admits a single mail class.
    const NumberContext context{mailClassIndex, isInternationalClass(mailClassIndex) ? InternationalGroup : DomesticGroup,
                                twentyDigit};
    while (q.next()) {
        PostingNumberFields f;
        f.serial = q.value(0).toString();
        f.office = q.value(1).toString();
        // Converting a blank mark would give 0, which reads as a real digit, so null and blank
        // leave cycleDigit at its default.
        if (!q.value(2).isNull() && !q.value(2).toString().trimmed().isEmpty())
            f.cycleDigit = q.value(2).toLongLong();
        f.kindCode = q.value(3).toString();
        f.zip = q.value(4).toString();
        ExportPosting p;
        p.number = calculatePostingFields(f, context).consignmentNumber;
        p.batch = q.value(5).toInt();
        // Ten characters are the date part: "2024-03-05T09:30:00" gives 2024-03-05.
        p.date = QDate::fromString(q.value(6).toString().left(10), Qt::ISODate);
        out << p;
    }
    return out;
}

} // namespace veldrin::transmit
