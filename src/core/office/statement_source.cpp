#include "statement_source.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/database.h"
#include "core/data/mail_classes.h"
#include "core/data/postage.h"
#include "core/data/sender_parameters.h"
#include "core/print/dispatch/dm_print_source.h"

#include <QSqlQuery>

namespace veldrin::office {

namespace {
std::function<QString(int)> classNamer(QHash<int, QString> stored)
{
    return [stored](int cls) {
        if (cls >= 0 && cls < BuiltInMailClassCount)
            return MailClassNames[size_t(cls)].toString();
        return stored.value(cls, QString::number(cls));
    };
}
} // namespace

QVector<SummaryPosting> periodPostings(const Database &db, const QDate &from, const QDate &to, int grouping, int mailClass)
{
    QString sql = QStringLiteral("select 使用單位編號, 郵件種類大, 資費, 報值費, 代收服務費, 託運總表批號 from 交寄郵件歷史檔 "
                                 "where 交寄日期 >= :起日 and 交寄日期 < :迄日");
    Params params = {{QStringLiteral("起日"), from.toString(Qt::ISODate)}, {QStringLiteral("迄日"), to.addDays(1).toString(Qt::ISODate)}};
    if (grouping != 2) {
        sql += QStringLiteral(" and 郵件種類大 = :郵件種類大");
        params.emplace_back(QStringLiteral("郵件種類大"), mailClass);
    }
    // The order LoadPostings lists them in: as entered.
    sql += QStringLiteral(" order by Rec");
    QSqlQuery q = db.query(sql, params);
    QVector<SummaryPosting> out;
    while (q.next()) {
        SummaryPosting p;
        p.senderNumber = q.value(0).toString();
        p.mailClass = q.value(1).toInt();
        p.postage = postageTotal(q.value(2).toDouble(), q.value(3).toDouble(), q.value(4).toDouble());
        p.batch = q.value(5).toInt();
        out << p;
    }
    return out;
}

StatementInput statementFrame(const Database &db, int grouping, const QString &periodText)
{
    StatementInput in;
    in.grouping = grouping;
    in.periodText = periodText;
    const QString inUse = readSenderParameters(db).senderId;
    QSqlQuery s = db.query(QStringLiteral("select 使用單位編號, 公司名稱, 特約戶編號 from 寄件人資料 order by Rec"));
    while (s.next()) {
        const QString number = s.value(0).toString();
        if (!in.senderNames.contains(number))
            in.senderNames.insert(number, s.value(1).toString());
        if (number == inUse && in.companyName.isEmpty()) {
            in.companyName = s.value(1).toString();
            in.contractNumber = s.value(2).toString().trimmed();
        }
    }
    QHash<int, QString> names;
    QSqlQuery c = db.query(QStringLiteral("select 序號, 郵件名稱 from 郵件種類"));
    while (c.next())
        names.insert(c.value(0).toInt(), c.value(1).toString().trimmed());
    in.className = classNamer(names);
    return in;
}

QVector<SummaryPosting> loadedPostings(const Dm &dm)
{
    QVector<SummaryPosting> out;
    const Dataset &ds = dm.cdsPostalStory;
    if (!ds.isOpen())
        return out;
    const int sender = ds.fieldIndex(QStringLiteral("使用單位編號"));
    const int cls = ds.fieldIndex(QStringLiteral("郵件種類大"));
    const int total = ds.fieldIndex(QStringLiteral("資費合計"));
    const int batch = ds.fieldIndex(QStringLiteral("託運總表批號"));
    for (int i = 0, n = ds.recordCount(); i < n; ++i) {
        SummaryPosting p;
        p.senderNumber = sender < 0 ? QString() : ds.valueAt(i, sender).toString();
        p.mailClass = cls < 0 ? 0 : ds.valueAt(i, cls).toInt();
        p.postage = total < 0 ? 0 : qRound64(ds.valueAt(i, total).toDouble());
        p.batch = batch < 0 ? 0 : ds.valueAt(i, batch).toInt();
        out << p;
    }
    return out;
}

StatementInput statementFrame(const Dm &dm, int grouping, const QString &periodText)
{
    StatementInput in;
    in.grouping = grouping;
    in.periodText = periodText;
    const print::SenderRecord current = print::senderRecordOf(dm);
    in.companyName = current.companyName;
    in.contractNumber = current.contractNumber;
    const Dataset &s = dm.cdsSender;
    if (s.isOpen())
        for (int i = 0, n = s.recordCount(); i < n; ++i) {
            const QString number = s.valueAt(i, QStringLiteral("使用單位編號")).toString();
            if (!in.senderNames.contains(number))
                in.senderNames.insert(number, s.valueAt(i, QStringLiteral("公司名稱")).toString());
        }
    QHash<int, QString> names;
    const Dataset &c = dm.cdsPostalClass;
    if (c.isOpen())
        for (int i = 0, n = c.recordCount(); i < n; ++i)
            names.insert(c.valueAt(i, QStringLiteral("序號")).toInt(), c.valueAt(i, QStringLiteral("郵件名稱")).toString().trimmed());
    in.className = classNamer(names);
    return in;
}

std::optional<int> askStatementBatch(bool batchFunction, Prompt &prompt, bool *stop)
{
    *stop = false;
    if (!batchFunction)
        return std::nullopt;
    const std::optional<QString> answer = prompt.input(QStringLiteral("請輸入批號  "), QStringLiteral("【請輸入批號】--->"), QStringLiteral("0"));
    if (!answer) {
        *stop = true;
        return std::nullopt;
    }
    bool ok = false;
    const int batch = answer->trimmed().toInt(&ok);
    if (!ok) {
        prompt.error(QStringLiteral("批號必須是整數：") + *answer);
        *stop = true;
        return std::nullopt;
    }
    return batch;
}

} // namespace veldrin::office
