// veldrin-cli recipient list [--search TEXT] | import FILE.csv
// The search matches as the recipient form's name search does, the text
// taken literally. The import checks every row before it writes any.
#include "cli.h"

#include "core/common/input_file.h"
#include "core/data/database_files.h"
#include "core/data/dataset.h"
#include "core/masterdata/recipient_import.h"
#include "core/masterdata/senders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace veldrin;
using namespace veldrin::masterdata;

namespace {

const char *kList = "recipient list [--search TEXT] [--category NAME] [--folder DIR | --connection CONN]";
const char *kImport = "recipient import FILE.csv [--encoding utf8|big5] [--new-categories] [--folder DIR | --connection CONN] [--yes]";

void requireNoMore(const QStringList &args)
{
    for (const QString &a : args)
        if (a.startsWith(QLatin1String("-")))
            throw std::runtime_error(("unknown option: " + a).toStdString());
    if (!args.isEmpty())
        throw std::runtime_error(("unexpected argument: " + args.first()).toStdString());
}

int runList(const QStringList &all)
{
    QStringList args = all;
    const cli::MainDatabase where = cli::mainDatabase(args);
    const auto search = cli::takeOption(args, QStringLiteral("--search"));
    const auto category = cli::takeOption(args, QStringLiteral("--category"));
    requireNoMore(args);
    const Database db = where.open(true);
    // The dataset's own filter, as the forms use it.
    Dataset customers;
    customers.setSql(QStringLiteral("select 客戶編號, 客戶名稱, 客戶類別, 郵遞區號5, 地址, 電話, 手機 from 收件人資料"));
    customers.open(db);
    customers.setIndexFieldNames(QStringLiteral("客戶編號"));
    QStringList filter;
    if (search)
        filter << QStringLiteral("(客戶名稱 like %1 or 客戶編號 like %1)").arg(Dataset::likeContains(*search));
    if (category)
        filter << QStringLiteral("客戶類別 = ") + Dataset::quote(*category);
    if (!filter.isEmpty()) {
        customers.setFilter(filter.join(QStringLiteral(" and ")));
        customers.setFiltered(true);
    }
    customers.forEachRow([](const Record &r) {
        QStringList cells;
        for (const char *f : {"客戶編號", "客戶名稱", "客戶類別", "郵遞區號5", "地址", "電話", "手機"})
            cells << r.text(QString::fromUtf8(f)).replace(u'\t', u' ').replace(u'\n', u' ');
        cli::out(cells.join(u'\t'));
    });
    return 0;
}

int runImport(const QStringList &all)
{
    QStringList args = all;
    const cli::MainDatabase where = cli::mainDatabase(args);
    where.requireExisting();
    cli::takeFlag(args, QStringLiteral("--yes")); // nothing is asked
    const bool newCategories = cli::takeFlag(args, QStringLiteral("--new-categories"));
    const auto encodingText = cli::takeOption(args, QStringLiteral("--encoding"));
    if (args.isEmpty() || args.first().startsWith(QLatin1String("-")))
        return cli::fail(QStringLiteral("usage: %1").arg(QString::fromUtf8(kImport)));
    const QString file = args.takeFirst();
    requireNoMore(args);
    RecipientImportOptions options;
    options.createCategories = newCategories;
    if (encodingText) {
        const QString e = encodingText->toLower();
        if (e == QLatin1String("utf8") || e == QLatin1String("utf-8"))
            options.encoding = TextEncoding::Utf8;
        else if (e == QLatin1String("big5") || e == QLatin1String("cp950"))
            options.encoding = TextEncoding::Big5;
        else
            return cli::fail(QStringLiteral("--encoding must be utf8 or big5: %1").arg(*encodingText));
    }
    QByteArray bytes;
    QString readError;
    if (!readInputFile(file, kMaxDocumentInput, &bytes, &readError))
        return cli::fail(readError);
    try {
        const Database db = where.open(false);
        const RecipientImportResult r = importRecipients(db, bytes, options);
        for (const QString &c : r.newCategories)
            cli::out(QStringLiteral("new category %1").arg(c));
        cli::out(QStringLiteral("imported %1 recipients (%2)")
                     .arg(r.added)
                     .arg(r.encoding == TextEncoding::Big5 ? QStringLiteral("Big5") : QStringLiteral("UTF-8")));
        return 0;
    } catch (const MasterDataError &e) {
        return cli::fail(e.message());
    }
}

cli::Command listCommand("recipient", "list", kList, runList);
cli::Command importCommand("recipient", "import", kImport, runImport);

} // namespace
