// veldrin-cli export l021|l058: the day's postings of a class as the files
// for the post office, written into a folder.
#include "cli.h"

#include "core/common/prompt.h"
#include "core/data/database.h"
#include "core/transmit/export_files.h"
#include "core/transmit/posting_source.h"

#include <QDir>
#include <QFileInfo>
#include <limits>

using namespace veldrin;
using namespace veldrin::transmit;

namespace {

int runExport(const QStringList &arguments)
{
    QStringList args = arguments;
    if (args.isEmpty())
        return cli::fail(QStringLiteral("export: l021 or l058 expected"));
    const QString kind = args.takeFirst();
    if (kind != QLatin1String("l021") && kind != QLatin1String("l058"))
        return cli::fail(QStringLiteral("export: unknown kind %1 (l021 or l058)").arg(kind));

    const cli::MainDatabase where = cli::mainDatabase(args);
    const auto dateText = cli::takeOption(args, QStringLiteral("--date"));
    const auto classText = cli::takeOption(args, QStringLiteral("--class"));
    const auto sender = cli::takeText(args, QStringLiteral("--sender"));
    const auto batchText = cli::takeOption(args, QStringLiteral("--batch"));
    const auto outText = cli::takeText(args, QStringLiteral("--out"));
    if (!args.isEmpty())
        return cli::fail(QStringLiteral("export: unexpected argument %1").arg(args.first()));
    if (!dateText || !classText || !outText)
        return cli::fail(QStringLiteral("export: --date, --class and --out are required"));
    const QDate date = cli::toDate(*dateText).value_or(QDate());
    if (!date.isValid())
        return cli::fail(QStringLiteral("export: --date must be YYYY-MM-DD: %1").arg(*dateText));
    const auto classNumber = cli::toWhole(*classText, 0, 99);
    if (!classNumber)
        return cli::fail(QStringLiteral("export: --class must be a class number: %1").arg(*classText));
    const int mailClass = int(*classNumber);
    std::optional<int> batch;
    if (batchText) {
        const auto b = cli::toWhole(*batchText, 0, std::numeric_limits<int>::max());
        if (!b)
            return cli::fail(QStringLiteral("export: --batch must be 0 or more: %1").arg(*batchText));
        batch = int(*b);
    }
    const QString out = QFileInfo(*outText).absoluteFilePath();
    if (!QDir().mkpath(out))
        return cli::fail(QStringLiteral("export: cannot create %1").arg(out));

    Database db = where.open(true);
    const SenderParameters params = readSenderParameters(db);
    const QVector<ExportPosting> postings =
        loadDayPostings(db, date, mailClass, sender.value_or(params.senderId), params.twentyDigit);

    // Files go straight into the folder: the save "dialog" takes the proposed name.
    ConsolePrompt prompt;
    QString lastFolder = out;
    ExportContext ctx{prompt, postings, date, mailClass, batch.has_value(),
                      [batch] { return batch; }, lastFolder};
    const ExportOutcome result = kind == QLatin1String("l021") ? writeL021(ctx) : writeL058(ctx);
    for (const QString &path : result.written)
        cli::out(path);
    if (result.failed)
        return 1;
    return result.written.isEmpty() ? 1 : 0;
}

veldrin::cli::Command exportCommand(
    "export",
    "export l021|l058 --date YYYY-MM-DD --class K [--sender ID] [--batch N] --out DIR [--folder DIR | --connection CONN]",
    runExport);

} // namespace
