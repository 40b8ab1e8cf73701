// veldrin-cli recipient list [--search TEXT] | import FILE.csv
// The search matches as the recipient form's name search does, the text
// taken literally. The import checks every row before it writes any.
#include "cli.h"

#include "core/common/input_file.h"
#include "core/data/database_files.h"
#include "core/data/database.h"
#include "core/masterdata/recipient_import.h"
#include "core/masterdata/recipients.h"

using namespace veldrin;
using namespace veldrin::masterdata;

namespace {

// Prints one recipient a line with tabs between the cells. A missing --search or --category is
// handed on as an empty optional.
int runList(cli::Args &args)
{
    const Database db = cli::mainDatabase(args).open(true);
    // `cells` is a copy, since the loop below changes it before printing.
    for (QStringList cells : listRecipients(db, args.value("search"), args.value("category"))) {
        // A tab or line feed inside a field would shift the columns or split the record, so each
        // becomes a blank: "Road 1\nFloor 2" prints as "Road 1 Floor 2".
        for (QString &c : cells)
            c.replace(u'\t', u' ').replace(u'\n', u' ');
        cli::out(cells.join(u'\t'));
    }
    return cli::Done;
}

// Settles the options, then reads the whole file, and only then opens the database for writing, so
// a wrong option or an unreadable file leaves the database unopened.
int runImport(cli::Args &args)
{
    const cli::MainDatabase where = cli::mainDatabase(args);
    RecipientImportOptions options;
    options.createCategories = args.flag("new-categories");
    // Without --encoding the default in RecipientImportOptions stands and the encoding is found
    // out from the file. The names are compared in lower case, so "UTF-8" and "CP950" are accepted
    // too.
    if (const auto encoding = args.value("encoding")) {
        const QString e = encoding->toLower();
        if (e == QLatin1String("utf8") || e == QLatin1String("utf-8"))
            options.encoding = TextEncoding::Utf8;
        else if (e == QLatin1String("big5") || e == QLatin1String("cp950"))
            options.encoding = TextEncoding::Big5;
        else
            throw cli::UsageError(QStringLiteral("--encoding must be utf8 or big5: %1").arg(*encoding));
    }
    where.requireExisting();
    QByteArray bytes;
    QString readError;
    if (!readInputFile(args.operand(0), kMaxDocumentInput, &bytes, &readError))
        return cli::fail(readError);
    // Covers both opening and importing: a MasterDataError from either becomes a failure message.
    // The UsageError above is thrown outside this block and goes on to the caller.
    try {
        const Database db = where.open(false);
        // The bytes go in undecoded, because the import itself settles the encoding and reports it
        // in the result.
        const RecipientImportResult r = importRecipients(db, bytes, options);
        for (const QString &c : r.newCategories)
            cli::out(QStringLiteral("new category %1").arg(c));
        // Shows the encoding from the result, not the option, so the user sees which one was used
        // when none was given.
        cli::out(QStringLiteral("imported %1 recipients (%2)")
                     .arg(r.added)
                     .arg(r.encoding == TextEncoding::Big5 ? QStringLiteral("Big5") : QStringLiteral("UTF-8")));
        return cli::Done;
    } catch (const MasterDataError &e) {
        return cli::fail(e.message());
    }
}

const cli::Command listCommand{{
    .path = "recipient list",
    .synopsis = "[--search TEXT] [--category NAME]",
    .summary = "the recipients, one a line: 客戶編號 客戶名稱 客戶類別 郵遞區號5 地址 電話 手機",
    .options = {{"search", "TEXT", "Only recipients whose name or code contains TEXT (taken literally)."},
                {"category", "NAME", "Only recipients of this category (客戶類別)."}},
    .common = cli::DatabaseOptions,
    .handler = runList,
}};
// The one operand declared here is what runImport reads as operand(0).
const cli::Command importCommand{{
    .path = "recipient import",
    .synopsis = "FILE.csv [--encoding utf8|big5] [--new-categories]",
    .summary = "recipients added from a CSV file (first line: the field names)",
    .options = {{"encoding", "utf8|big5", "The file's encoding (default: found out from the file)."},
                {"new-categories", nullptr, "Categories the file names that do not exist yet are made."}},
    .operands = {{"FILE.csv", "The CSV file, UTF-8 or Big5."}},
    .common = cli::DatabaseOptions,
    .details = "Every row is checked before any is written: one refused row refuses the file.",
    .handler = runImport,
}};

} // namespace
