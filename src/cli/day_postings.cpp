#include "day_postings.h"

#include "core/common/prompt.h"
#include "core/data/mail_classes.h"

namespace veldrin::cli {

// The options every subcommand shares; removes them from args.
std::optional<Day> takeDay(QStringList &args, const char *usage, QString *error)
{
    Day d;
    d.where = mainDatabase(args);
    const auto date = takeOption(args, QStringLiteral("--date"));
    const auto cls = takeOption(args, QStringLiteral("--class"));
    d.sender = takeOption(args, QStringLiteral("--sender"));
    if (!date || !cls) {
        *error = QStringLiteral("--date and --class are required; usage: %1").arg(QString::fromUtf8(usage));
        return std::nullopt;
    }
    d.date = toDate(*date).value_or(QDate());
    if (!d.date.isValid()) {
        *error = QStringLiteral("--date must be YYYY-MM-DD: %1").arg(*date);
        return std::nullopt;
    }
    const auto k = toInt(*cls);
    if (!k || *k < 0 || *k > 999) {
        *error = QStringLiteral("--class must be a class number: %1").arg(*cls);
        return std::nullopt;
    }
    d.mailClass = *k;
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
        return QStringLiteral("no mail class %1").arg(day.mailClass);
    // Only for this run: another sender goes into the sender-parameter record, which is not saved.
    if (!dm.selectDay({day.date, day.sender.value_or(dm.CurrentSenderNo()), *mailClass}))
        return QStringLiteral("使用單位資料不存在");
    return {};
}

} // namespace veldrin::cli
