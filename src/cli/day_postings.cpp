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
    }
    const auto mailClass = mailClassOf(dm.cdsPostalClass, day.mailClass);
    if (!mailClass)
        return QStringLiteral("沒有郵件種類 %1").arg(day.mailClass);
    // Only for this run: another sender goes into the sender-parameter record, which is not saved.
    if (!dm.selectDay({day.date, day.sender.value_or(dm.CurrentSenderNo()), *mailClass}))
        return QStringLiteral("使用單位資料不存在");
    return {};
}

} // namespace veldrin::cli
