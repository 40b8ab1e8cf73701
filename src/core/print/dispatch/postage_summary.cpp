#include "postage_summary.h"

#include "core/common/config_keys.h"
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/office/postage_statement.h"
#include "core/office/statement_source.h"

#include <QDir>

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

int runPostageSummary(Dm &dm, Prompt &prompt, const PostageSummaryOptions &o, const std::function<bool(const QString &)> &openDocument)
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
    // The workspace lists its working day again however the statement ends.
    struct Relist {
        Dm &dm;
        ~Relist() { dm.LoadPostings(0); }
    } relist{dm};

    bool stop = false;
    const bool batchOn = dm.cdsdefaultSet.isOpen() && !dm.cdsdefaultSet.isEmpty()
                         && dm.cdsdefaultSet.hasField(QStringLiteral("啟動託運總表批次功能"))
                         && dm.cdsdefaultSet.boolean(QStringLiteral("啟動託運總表批次功能"));
    const std::optional<int> batch = office::askStatementBatch(batchOn, prompt, &stop);
    if (stop)
        return -1;
    office::StatementInput in = office::statementFrame(dm, o.grouping, office::statementPeriodText(o.periodKind, period.first, period.last));
    in.lines = office::buildPostageSummary(office::loadedPostings(dm), o.grouping, batch);
    if (in.lines.isEmpty()) {
        prompt.warn(office::kNothingToPrint, QStringLiteral("請注意!"));
        return 0;
    }
    const QString suggested = QDir(QDir::homePath())
                                  .filePath(QStringLiteral("郵費單_%1-%2.xlsx")
                                                .arg(period.first.toString(QStringLiteral("yyyyMMdd")),
                                                     period.last.toString(QStringLiteral("yyyyMMdd"))));
    const std::optional<QString> out =
        prompt.saveFile(QStringLiteral("儲存郵資彙計報表"), suggested, QStringLiteral("Excel 活頁簿 (*.xlsx)"));
    if (!out)
        return -1;
    QString path = *out;
    if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    QString error;
    // A template that cannot be written (a read-only folder) leaves our own frame.
    const QString templatePath = office::statementTemplatePath(dm.DatabaseFolder);
    const std::optional<office::StatementTotals> totals = office::writePostageStatement(path, in, templatePath, &error);
    if (!totals) {
        prompt.error(error);
        return -1;
    }
    QString done = QStringLiteral("郵資彙計報表已儲存：\n%1\n共 %2 頁，%3 件，郵資 %4 元。")
                       .arg(QDir::toNativeSeparators(path))
                       .arg(totals->pages)
                       .arg(totals->count)
                       .arg(totals->amount);
    if (openDocument && !openDocument(path))
        done += QStringLiteral("\n\n這台電腦沒有可以開啟 .xlsx 的程式，請把檔案複製到有試算表程式的電腦開啟。");
    prompt.info(done);
    return count;
}

} // namespace veldrin::print
