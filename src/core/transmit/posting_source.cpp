#include "posting_source.h"

#include "core/data/database.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace veldrin::transmit {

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

SenderInfo readSender(const Database &db, const QString &senderId)
{
    SenderInfo s;
    QSqlQuery q = db.query(QStringLiteral("select 使用單位編號, 公司名稱, 電話, 手機, 特約戶編號 from 寄件人資料 "
                                          "where 使用單位編號 = :使用單位編號 order by Rec limit 1"),
                           {{QStringLiteral("使用單位編號"), senderId}});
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

QString domesticCheckDigit(const QString &text)
{
    if (text.size() < 19)
        return {};
    int sum = 0;
    for (int i = 0; i < 19; ++i) {
        const QChar c = text.at(i);
        const int d = (c >= u'0' && c <= u'9') ? c.unicode() - u'0' : 0;
        sum += (i % 2 == 0) ? 3 * d : d; // positions 1, 3, … 19 weigh 3
    }
    return QString::number((10 - sum % 10) % 10);
}

QString internationalNumber(const QString &serial, int mailClassIndex)
{
    static const char *prefixes[] = {"CC", "EE", "FT", "LH", "LX"};
    if (mailClassIndex < 7 || mailClassIndex > 11 || serial.size() < 8)
        return {};
    static const int weights[] = {8, 6, 4, 2, 3, 5, 9, 7};
    int sum = 0;
    for (int i = 0; i < 8; ++i) {
        const QChar c = serial.at(i);
        sum += weights[i] * ((c >= u'0' && c <= u'9') ? c.unicode() - u'0' : 0);
    }
    const int r = sum % 11;
    const int check = r == 0 ? 5 : r == 1 ? 0 : 11 - r;
    return QLatin1String(prefixes[mailClassIndex - 7]) + serial.left(8) + QString::number(check) + QStringLiteral("TW");
}

QString consignmentNumber(const NumberFields &f, int mailClassIndex, bool twentyDigit)
{
    const bool domestic = mailClassIndex < 7 || mailClassIndex > 11;
    const QString s = f.serial;
    QString number;
    QString numberText = s;
    if (s.size() > 6) {
        if (domestic)
            number = s;
    } else {
        QString z = f.postalCode;
        static const QString strip = QStringLiteral("?\n\t';\" ") + QChar(0xA0);
        for (QChar c : strip)
            z.remove(c);
        if (z.size() > 4)
            z = z.left(3) + QStringLiteral("00");
        else
            z = (z + QStringLiteral("00000")).left(5);
        long long o = 0;
        if (!f.office.trimmed().isEmpty())
            o = f.office.trimmed().toLongLong();
        if (!f.management.trimmed().isEmpty())
            o += 1000 * f.management.trimmed().toLongLong();
        QString n = s + QString::number(o) + f.kindCode;
        if (twentyDigit || mailClassIndex == 2) {
            n += z;
            n += domesticCheckDigit(n);
        }
        if (domestic)
            number = n;
        numberText = n;
    }
    if (!domestic && numberText.size() == 8)
        number = internationalNumber(numberText, mailClassIndex);
    return number;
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
    while (q.next()) {
        NumberFields f;
        f.serial = q.value(0).toString();
        f.office = q.value(1).toString();
        f.management = q.value(2).isNull() ? QString() : q.value(2).toString();
        f.kindCode = q.value(3).toString();
        f.postalCode = q.value(4).toString();
        ExportPosting p;
        p.number = consignmentNumber(f, mailClassIndex, twentyDigit);
        p.batch = q.value(5).toInt();
        p.date = QDate::fromString(q.value(6).toString().left(10), Qt::ISODate);
        out << p;
    }
    return out;
}

} // namespace veldrin::transmit
