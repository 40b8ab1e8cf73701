// veldrin-cli office merge: the envelope and label merge (print mode 10) of
// one day's marked postings of a class into a new .docx from a template of
// the DOC folder; the merged postings are unmarked once the file is written.
#include "cli.h"

#include "core/common/prompt.h"
#include "core/common/resources.h"
#include "core/data/database.h"
#include "core/data/database_files.h"
#include "core/data/mail_classes.h"
#include "core/data/sender_parameters.h"
#include "core/office/docx_templates.h"
#include "core/office/envelope_merge.h"
#include "core/office/template_list.h"
#include "core/print/dispatch/db_print_source.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <limits>

using namespace veldrin;

namespace {

// Merges one day's marked postings into a document by running EnvelopeMerge over a
// DatabasePrintSource. Before that it settles what the merge depends on: the template and its
// labels per page, the sender, the class name and a scratch database in the same folder. The merge
// holds references or pointers to several of these locals, so they are declared before it and live
// until the run is over. The outcome is then mapped to an exit status: nothing to merge, refused,
// or done with a summary line.
int runMerge(cli::Args &args)
{
    const cli::MainDatabase where = cli::mainDatabase(args);
    const QString folder = where.absoluteFolder();
    const QDate date = *args.date("date");
    const int mailClass = *args.mailClass("class", 9999);
    const QString templateName = *args.value("template");
    const auto start = args.whole("start-cell", std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    const auto sender = args.value("sender");
    const QString out = *args.value("out");
    // The name and the extension are checked outside the try block, so a usage error comes up
    // before the database or the template folder is touched.
    if (!office::templateNameAllowed(templateName))
        throw cli::UsageError(office::kTemplateNameRefused + templateName);
    if (!out.endsWith(QStringLiteral(".docx"), Qt::CaseInsensitive))
        throw cli::UsageError(QStringLiteral("--out must name a .docx file"));

    try {
        // Opened with false, unlike the statement command: the run clears the marks of the merged
        // postings.
        Database db = where.open(false);
        // The shipped templates are there for a new folder too.
        QString error;
        if (!office::installShippedTemplates(office::templateFolder(folder), nullptr, &error))
            return cli::fail(error);
        // The 1 is a placeholder. Each way past the lookup below replaces it, and a template found
        // in neither list ends the command.
        office::MergeChoice choice{templateName.trimmed(), 1};
        // The database's own list wins over the shipped one. If a shipped template has 8 labels
        // per page but the list says 10, the merge uses 10.
        if (const std::optional<int> listed = office::listedLabelsPerPage(db, choice.templateName)) {
            choice.labelsPerPage = *listed;
        } else {
            bool shipped = false;
            for (const office::ShippedTemplate &t : office::shippedTemplates())
                if (t.name == choice.templateName) {
                    // Reached only for a template that the database does not list; the name must
                    // match a shipped one exactly, upper and lower case included.
                    choice.labelsPerPage = t.labelsPerPage;
                    shipped = true;
                }
            if (!shipped)
                return cli::fail(QStringLiteral("套表 %1 不在信封套表中").arg(choice.templateName));
        }
        ConsolePrompt prompt;
        // Without --sender the sender set in the database's parameters is used; the test below
        // covers both, so a stale default is reported like a mistyped number.
        const QString senderId = sender.value_or(readSenderParameters(db).senderId);
        print::DatabasePrintSource source(db, prompt, date, mailClass, senderId);
        if (!source.senderFound())
            return cli::fail(QStringLiteral("找不到寄件人：%1").arg(senderId));
        // Built-in classes take their name from the table in the program; the index is the class
        // number, so the bound must be tested first. Classes beyond it are looked up in the
        // database.
        const QString className =
            mailClass < BuiltInMailClassCount ? MailClassNames[size_t(mailClass)].toString() : mailClassName(db, mailClass);
        // Declared outside the branches because the merge keeps a pointer to it until run() has
        // returned.
        Database scratch;
        const QString scratchPath = QDir(folder).filePath(kScratchDatabaseFile);
        if (QFileInfo::exists(scratchPath)) {
            scratch = Database::open(scratchPath, Database::Mode::ReadWrite);
        } else {
            // The schema script runs only when the file is created here; an existing scratch file
            // is opened as it is and keeps its tables and contents.
            scratch = Database::open(scratchPath, Database::Mode::Create);
            executeScript(scratch, QString::fromUtf8(dataFile(QStringLiteral("schema/report_scratch.sql"))));
        }
        office::EnvelopeMerge merge(prompt, source, folder, className);
        merge.scratch = scratch.isOpen() ? &scratch : nullptr;
        // Set only when given, so that otherwise the start cell EnvelopeMerge begins with stays in
        // force.
        if (start)
            merge.startCell = int(*start);
        merge.outPath = out;
        const print::PrintOutcome outcome = merge.run(true, choice);
        // Asked before printed: a day without marked postings is not a refusal and has its own
        // status.
        if (outcome.nothing)
            return cli::NothingToDo;
        // Nothing was written although there were postings to merge; no success line may follow.
        if (!outcome.printed)
            return cli::Refused;
        cli::out(QStringLiteral("%1: %2 page(s), %3 posting(s) merged with %4 (%5)")
                     .arg(out)
                     .arg(outcome.pages)
                     .arg(outcome.postings)
                     .arg(choice.templateName, office::labelsPerPageText(choice.labelsPerPage)));
        return cli::Done;
    } catch (const DbError &e) {
        return cli::fail(e.message());
    }
}

const cli::Command mergeCommand{{
    .path = "office merge",
    .synopsis = "--date YYYY-MM-DD --class K --template NAME [--start-cell N] [--sender ID] --out OUT.docx",
    .summary = "the envelope and label merge of the day's marked postings into a new .docx",
    .options = {{"date", "YYYY-MM-DD", "The posting day.", cli::Required},
                {"class", "K", "The mail class.", cli::Required},
                {"template", "NAME", "The template of the database folder's DOC folder (its labels per page from 信封套表).",
                 cli::Required},
                {"start-cell", "N", "The label to start at on the first page (from 1)."},
                {"sender", "ID", "The sender (使用單位編號); default: the sender in use."},
                {"out", "OUT.docx", "The document to write.", cli::Required}},
    .common = cli::DatabaseOptions | cli::Asks,
    .details = "Merges the postings marked 是否列印 (print mode 10) and clears their marks once the document is\n"
               "written; exit status 3 when none is marked.",
    .handler = runMerge,
}};

} // namespace
