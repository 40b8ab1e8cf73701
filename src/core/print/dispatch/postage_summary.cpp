#include "postage_summary.h"

#include "core/common/config_keys.h"
#include "core/common/prompt.h"
#include "core/data/data_module.h"

namespace veldrin::print {

QStringList periodKindNames()
{
    return {QStringLiteral("日報"), QStringLiteral("月報"), QStringLiteral("自訂")};
}

QStringList groupingNames()
{
    return {QStringLiteral("依各寄件人郵資彙計   "), QStringLiteral("依各寄件人彙計  "), QStringLiteral("全部彙計(含其他郵件種類)")};
}

PostageSummaryOptions loadSummaryOptions(const IniFile &ini, const QDate &today)
{
    PostageSummaryOptions o;
    o.periodKind = qBound(0, config::SummaryReportClass.read(ini), 2);
    o.grouping = qBound(0, config::SummarySelectClass.read(ini), 2);
    o.day = today;
    o.rocYear = today.year() - 1911;
    o.month = today.month();
    o.from = today;
    o.to = today;
    return o;
}

void storeSummaryOptions(IniFile &ini, const PostageSummaryOptions &o)
{
    config::SummaryReportClass.write(ini, o.periodKind);
    config::SummarySelectClass.write(ini, o.grouping);
}

Period summaryPeriod(const PostageSummaryOptions &o)
{
    switch (o.periodKind) {
    case 0:
        return {o.day, o.day};
    case 1: {
        const QDate first(o.rocYear + 1911, o.month, 1);
        return {first, first.isValid() ? first.addMonths(1).addDays(-1) : QDate()};
    }
    default:
        return {o.from, o.to};
    }
}

int runPostageSummary(Dm &dm, Prompt &prompt, const PostageSummaryOptions &o)
{
    const Period period = summaryPeriod(o);
    if (!period.valid()) {
        prompt.error(QStringLiteral("日期區間有誤，請重新選擇。"));
        return -1;
    }
    if (dm.cdsPostalStory.isOpen() && !dm.SaveChanges(dm.cdsPostalStory))
        return -1;
    dm.QueryFrom = period.first;
    dm.QueryTo = period.last;
    dm.LoadPostings(o.grouping == 2 ? 2 : 1);
    const int count = dm.cdsPostalStory.recordCount();
    prompt.info(QStringLiteral("已讀取 %1 至 %2 的交寄資料 %3 筆。\n郵資彙計報表還不能產生。")
                    .arg(period.first.toString(QStringLiteral("yyyy/MM/dd")), period.last.toString(QStringLiteral("yyyy/MM/dd")))
                    .arg(count));
    dm.LoadPostings(0);
    return count;
}

} // namespace veldrin::print
