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
            return QStringLiteral("no mail class %1").arg(day.mailClass);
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
