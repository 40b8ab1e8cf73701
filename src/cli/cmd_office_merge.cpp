// veldrin-cli office merge: the envelope and label merge (print mode 10) of
// one day's marked postings of a class into a new .docx from a template of
// the DOC folder; the merged postings are unmarked once the file is written.
#include "cli.h"

#include "core/common/prompt.h"
#include "core/common/resources.h"
#include "core/data/database.h"
#include "core/data/database_files.h"
#include "core/data/mail_classes.h"
#include "core/office/docx_templates.h"
#include "core/office/envelope_merge.h"
#include "core/office/template_list.h"
#include "core/print/dispatch/db_print_source.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

using namespace veldrin;

namespace {

const char *const kUsage =
    "office merge --date YYYY-MM-DD --class K --template NAME [--start-cell N] [--sender ID] --out OUT.docx "
    "[--folder DIR | --connection CONN] [--yes]\n"
    "    merges the day's postings of class K marked 是否列印 into OUT.docx with the template NAME of the\n"
    "    database folder's DOC folder (its labels per page from 信封套表), then clears their marks.";

int runMerge(const QStringList &arguments)
{
    QStringList args = arguments;
    const bool yes = cli::takeFlag(args, QStringLiteral("--yes"));
    const cli::MainDatabase where = cli::mainDatabase(args);
    const QString folder = where.absoluteFolder();
    const auto dateText = cli::takeOption(args, QStringLiteral("--date"));
    const auto classText = cli::takeOption(args, QStringLiteral("--class"));
    const auto templateName = cli::takeOption(args, QStringLiteral("--template"));
    const auto startText = cli::takeOption(args, QStringLiteral("--start-cell"));
    const auto sender = cli::takeOption(args, QStringLiteral("--sender"));
    const auto out = cli::takeOption(args, QStringLiteral("--out"));
    if (!args.isEmpty())
        return cli::fail(QStringLiteral("office merge: unexpected argument %1").arg(args.first()));
    if (!dateText || !classText || !templateName || !out)
        return cli::fail(QStringLiteral("office merge: --date, --class, --template and --out are required"));
    const QDate date = cli::toDate(*dateText).value_or(QDate());
    if (!date.isValid())
        return cli::fail(QStringLiteral("office merge: --date must be YYYY-MM-DD: %1").arg(*dateText));
    const std::optional<int> mailClass = cli::toInt(*classText);
    if (!mailClass || *mailClass < 0 || *mailClass > 9999)
        return cli::fail(QStringLiteral("office merge: --class must be a class number: %1").arg(*classText));
    std::optional<int> start;
    if (startText) {
        start = cli::toInt(*startText);
        if (!start)
            return cli::fail(QStringLiteral("office merge: --start-cell must be a number: %1").arg(*startText));
    }
    if (!office::templateNameAllowed(*templateName))
        return cli::fail(office::kTemplateNameRefused + *templateName);
    if (!out->endsWith(QStringLiteral(".docx"), Qt::CaseInsensitive))
        return cli::fail(QStringLiteral("office merge: --out must name a .docx file"));

    try {
        Database db = where.open(false);
        // The shipped templates are there for a new folder too.
        QString error;
        if (!office::installShippedTemplates(office::templateFolder(folder), nullptr, &error))
            return cli::fail(error);
        office::MergeChoice choice{templateName->trimmed(), 1};
        if (const std::optional<int> listed = office::listedLabelsPerPage(db, choice.templateName)) {
            choice.labelsPerPage = *listed;
        } else {
            bool shipped = false;
            for (const office::ShippedTemplate &t : office::shippedTemplates())
                if (t.name == choice.templateName) {
                    choice.labelsPerPage = t.labelsPerPage;
                    shipped = true;
                }
            if (!shipped)
                return cli::fail(QStringLiteral("套表 %1 不在信封套表中").arg(choice.templateName));
        }
        ConsolePrompt prompt(yes);
        const QString senderId = sender.value_or(print::senderInUse(db));
        print::DatabasePrintSource source(db, prompt, date, *mailClass, senderId);
        if (!source.senderFound())
            return cli::fail(QStringLiteral("找不到寄件人：%1").arg(senderId));
        QString className = *mailClass < BuiltInMailClassCount ? MailClassNames[size_t(*mailClass)].toString() : QString();
        if (className.isEmpty())
            className = db.scalar(QStringLiteral("select 郵件名稱 from 郵件種類 where 序號 = :k"), {{QStringLiteral("k"), *mailClass}})
                            .toString()
                            .trimmed();
        Database scratch;
        const QString scratchPath = QDir(folder).filePath(kScratchDatabaseFile);
        if (QFileInfo::exists(scratchPath)) {
            scratch = Database::open(scratchPath, Database::Mode::ReadWrite);
        } else {
            scratch = Database::open(scratchPath, Database::Mode::Create);
            executeScript(scratch, QString::fromUtf8(dataFile(QStringLiteral("schema/report_scratch.sql"))));
        }
        office::EnvelopeMerge merge(prompt, source, folder, className);
        merge.scratch = scratch.isOpen() ? &scratch : nullptr;
        merge.startCell = start;
        merge.outPath = *out;
        bool anyMarked = false;
        for (int i = 0; i < source.count(); ++i)
            anyMarked = anyMarked || source.isMarked(i);
        if (!anyMarked)
            return cli::fail(QStringLiteral("沒有可列印的資料，「是否列印」是否忘了勾選!"));
        const print::PrintOutcome outcome = merge.run(true, choice);
        if (!outcome.printed)
            return 1;
        cli::out(QStringLiteral("%1: %2 page(s), %3 posting(s) merged with %4 (%5)")
                     .arg(*out)
                     .arg(outcome.pages)
                     .arg(outcome.postings)
                     .arg(choice.templateName, office::labelsPerPageText(choice.labelsPerPage)));
        return 0;
    } catch (const DbError &e) {
        return cli::fail(e.message());
    }
}

cli::Command mergeCommand("office", "merge", kUsage, runMerge);

} // namespace
