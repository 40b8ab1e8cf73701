/*
 * Reads one row of 使用單位 by column position; a null or zero switch becomes false, and without a row
 * the struct's defaults are returned.
 */
#include "sender_parameters.h"

#include "database.h"

#include <QSqlQuery>

namespace veldrin {

SenderParameters readSenderParameters(const Database &db)
{
    SenderParameters p;
    QSqlQuery q = db.query(QStringLiteral(
        "select 使用單位編號, 啟動二十碼郵件編號, 啟動託運總表批次功能 from 使用單位 limit 1"));
    if (q.next()) {
        p.senderId = q.value(0).toString();
        p.twentyDigit = q.value(1).toInt() != 0;
        p.batchFunction = q.value(2).toInt() != 0;
    }
    return p;
}

} // namespace veldrin
