#include "day_postings.h"

#include "core/common/prompt.h"
#include "core/data/mail_classes.h"

namespace veldrin::cli {

std::vector<Option> dayOptions()
{
    return {{"date", "YYYY-MM-DD", "The posting day.", Required},
            {"class", "K", "The mail class (0-11, or a Word-merge class of the class table).", Required},
            {"sender", "ID", "The sender (使用單位編號); default: the sender in use."}};
}

Day dayOf(const Args &args)
{
    Day d;
    d.where = mainDatabase(args);
    d.date = *args.date("date");
    d.mailClass = *args.mailClass("class", 999);
    d.sender = args.value("sender");
    return d;
}

QString DayPostings::open(const Day &day)
{
    day.where.setUp(dm);
    dm.EditRight = 1;
    for (Dataset *ds : {&dm.cdsSender, &dm.cdsdefaultSet, &dm.cdsVeldrinNOmag, &dm.cdsPostalClass})
        if (!ds->isOpen())
            ds->open(dm.db());
    dm.TwentyDigitNumbers = dm.cdsdefaultSet.boolean(QStringLiteral("啟動二十碼郵件編號"));
    if (day.sender) {
        if (dm.cdsSender.find(QStringLiteral("使用單位編號"), {*day.sender}, 0) < 0)
            return QStringLiteral("找不到寄件人：%1").arg(*day.sender);
        if (dm.cdsdefaultSet.isEmpty())
            return QStringLiteral("使用單位資料不存在");
        // Only for this run: the sender-parameter record is not saved.
        if (dm.CurrentSenderNo() != *day.sender) {
            dm.cdsdefaultSet.setValue(QStringLiteral("使用單位編號"), *day.sender);
            dm.cdsdefaultSet.post();
        }
    }
    dm.cdsSender.locate(QStringLiteral("使用單位編號"), {dm.CurrentSenderNo()}, 0);
    if (day.mailClass < BuiltInMailClassCount) {
        dm.MailClassIndex = day.mailClass;
        dm.MailClassCode = MailClassCodes[size_t(day.mailClass)].toString();
        dm.MailClassName = MailClassNames[size_t(day.mailClass)].toString();
        dm.MailGroup = mailGroupOf(day.mailClass);
    } else {
        // A Word-merge class of the class table.
        const int row = dm.cdsPostalClass.find(QStringLiteral("序號"), {day.mailClass}, 0);
        if (row < 0 || dm.cdsPostalClass.valueAt(row, QStringLiteral("AppClass")).toInt() != WordMergeGroup)
            return QStringLiteral("沒有郵件種類 %1").arg(day.mailClass);
        dm.MailClassIndex = day.mailClass;
        dm.MailClassCode = dm.cdsPostalClass.valueAt(row, QStringLiteral("郵件代號")).toString();
        dm.MailClassName = dm.cdsPostalClass.valueAt(row, QStringLiteral("郵件名稱")).toString();
        dm.MailGroup = WordMergeGroup;
    }
    dm.PostingDate = day.date;
    dm.LoadPostings(0);
    return {};
}

} // namespace veldrin::cli
