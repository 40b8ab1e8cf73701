// veldrin-cli sender list | show ID | set ID --field NAME=VALUE … | add [--field NAME=VALUE …]
// Values go through the sender form's checks and the record rules; a
// refused value is reported with the form's message and nothing is written.
#include "cli.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/database_files.h"
#include "core/masterdata/command_session.h"
#include "core/masterdata/senders.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

using namespace veldrin;
using namespace veldrin::masterdata;

namespace {

const char *kList = "sender list [--folder DIR | --connection CONN]";
const char *kShow = "sender show ID [--folder DIR | --connection CONN]";
const char *kSet = "sender set ID --field NAME=VALUE … [--folder DIR | --connection CONN] [--yes]\n"
                   "    NAME: a field of 寄件人資料設定, or A1 … A5 = 1|0, the parts of the blank-paper note (print or not)";
const char *kAdd = "sender add [--field NAME=VALUE …] [--folder DIR | --connection CONN] [--yes]";

// Nothing but the options a command takes may remain.
void requireNoMore(const QStringList &args)
{
    for (const QString &a : args)
        if (a.startsWith(QLatin1String("-")))
            throw std::runtime_error(("unknown option: " + a).toStdString());
    if (!args.isEmpty())
        throw std::runtime_error(("unexpected argument: " + args.first()).toStdString());
}

FieldValues takeFields(QStringList &args)
{
    FieldValues values;
    for (const QString &f : cli::takeRepeated(args, QStringLiteral("--field"))) {
        const qsizetype eq = f.indexOf(u'=');
        if (eq <= 0)
            throw std::runtime_error(("--field takes NAME=VALUE: " + f).toStdString());
        values.push_back({f.left(eq).trimmed(), f.mid(eq + 1).trimmed()});
    }
    return values;
}

Database openReadOnly(QStringList &args)
{
    return cli::mainDatabase(args).open(true);
}

int fail(const MasterDataError &e)
{
    // An empty message: the rule that refused has said why already.
    return e.message().isEmpty() ? 2 : cli::fail(e.message());
}

void printWarnings(const FieldValues &values)
{
    for (const QString &w : senderValueWarnings(values))
        std::fprintf(stderr, "veldrin-cli: 注意：%s\n", qUtf8Printable(w));
}

int runList(const QStringList &all)
{
    QStringList args = all;
    Database db = openReadOnly(args);
    requireNoMore(args);
    QSqlQuery q = db.query(QStringLiteral("select 使用單位編號, 公司名稱, 原寄局號, 原寄局名 from 寄件人資料 order by 使用單位編號"));
    while (q.next())
        cli::out(QStringLiteral("%1\t%2\t%3\t%4")
                     .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()));
    return 0;
}

int runShow(const QStringList &all)
{
    QStringList args = all;
    Database db = openReadOnly(args);
    if (args.isEmpty() || args.first().startsWith(QLatin1String("-")))
        return cli::fail(QStringLiteral("usage: %1").arg(QString::fromUtf8(kShow)));
    const QString id = args.takeFirst();
    requireNoMore(args);
    QSqlQuery q = db.query(QStringLiteral("select * from 寄件人資料 where 使用單位編號 = :id"), {{QStringLiteral("id"), id}});
    if (!q.next())
        return cli::fail(QStringLiteral("找不到寄件人：%1").arg(id));
    for (const SenderField &f : senderFields())
        cli::out(QStringLiteral("%1\t%2").arg(f.field, q.value(f.field).toString()));
    // The parts of the blank-paper note: 1 printed, 0 not, empty never chosen.
    for (const QString &part : senderPartFields()) {
        const QVariant v = q.value(part);
        cli::out(QStringLiteral("%1\t%2").arg(part, v.isNull() ? QString() : v.toBool() ? QStringLiteral("1") : QStringLiteral("0")));
    }
    const QString inUse = db.scalar(QStringLiteral("select 使用單位編號 from 使用單位")).toString();
    cli::out(QStringLiteral("使用中\t%1").arg(inUse == id ? QStringLiteral("是") : QStringLiteral("否")));
    return 0;
}

int runSet(const QStringList &all)
{
    QStringList args = all;
    const cli::MainDatabase where = cli::mainDatabase(args);
    const bool yes = cli::takeFlag(args, QStringLiteral("--yes"));
    const FieldValues values = takeFields(args);
    if (args.isEmpty() || args.first().startsWith(QLatin1String("-")))
        return cli::fail(QStringLiteral("usage: %1").arg(QString::fromUtf8(kSet)));
    const QString id = args.takeFirst();
    requireNoMore(args);
    if (values.isEmpty())
        return cli::fail(QStringLiteral("sender set: at least one --field NAME=VALUE is needed"));
    ConsolePrompt prompt(yes);
    try {
        // The checks come first: a refused value never opens the database for writing.
        for (const auto &[field, value] : values)
            if (const QString p = senderValueProblem(field, value); !p.isEmpty())
                return cli::fail(p);
        auto dm = openForCommand(prompt, [&where](Dm &d) { where.setUp(d); });
        setSenderFields(*dm, id, values);
        printWarnings(values);
        cli::out(QStringLiteral("updated %1").arg(id));
        return 0;
    } catch (const MasterDataError &e) {
        return fail(e);
    }
}

int runAdd(const QStringList &all)
{
    QStringList args = all;
    const cli::MainDatabase where = cli::mainDatabase(args);
    const bool yes = cli::takeFlag(args, QStringLiteral("--yes"));
    const FieldValues values = takeFields(args);
    requireNoMore(args);
    ConsolePrompt prompt(yes);
    try {
        for (const auto &[field, value] : values)
            if (const QString p = senderValueProblem(field, value); !p.isEmpty())
                return cli::fail(p);
        auto dm = openForCommand(prompt, [&where](Dm &d) { where.setUp(d); });
        const QString code = addSender(*dm, values);
        printWarnings(values);
        cli::out(QStringLiteral("added %1").arg(code));
        return 0;
    } catch (const MasterDataError &e) {
        return fail(e);
    }
}

cli::Command listCommand("sender", "list", kList, runList);
cli::Command showCommand("sender", "show", kShow, runShow);
cli::Command setCommand("sender", "set", kSet, runSet);
cli::Command addCommand("sender", "add", kAdd, runAdd);

} // namespace
