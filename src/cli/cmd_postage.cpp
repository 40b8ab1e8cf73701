// veldrin-cli postage …: the postage rule, the declared-value fee and the
// cash-on-delivery service fee over the tariff table of a database folder,
// or over the delivered tariffs when no folder is given.
#include "cli.h"

#include "core/data/database.h"
#include "core/data/database_files.h"
#include "core/data/postage.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace veldrin;

namespace {

const char *kUsage = "postage --class K [--sub S] [--method M] [--range R] [--grade G] [--folder DIR | --connection CONN] VALUE"
                     " | postage declared-value AMOUNT [--legal-tender]"
                     " | postage cod AMOUNT --class K [--folder DIR | --connection CONN]";

// A weight or an amount: a finite number of 0 or more (thousands
// separators allowed); nothing else.
std::optional<double> toAmount(QString text)
{
    text.remove(u',');
    text = text.trimmed();
    for (const QChar c : std::as_const(text))
        if (!(c.isDigit() && c.unicode() < 0x80) && c != u'.')
            return std::nullopt; // signs, exponents, "nan" and "inf" are not amounts
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) && v >= 0 ? std::optional<double>(v) : std::nullopt;
}

// A class, sub-class, method, range or grade: a whole number of 0 or more.
std::optional<int> toIndex(const QString &text)
{
    const auto v = cli::toWhole(text, 0, std::numeric_limits<int>::max());
    return v ? std::optional<int>(int(*v)) : std::nullopt;
}

Database tariffDatabase(QStringList &args)
{
    // Without either option the delivered tariffs, not the configured database.
    if (args.contains(QStringLiteral("--folder")) || args.contains(QStringLiteral("--connection")))
        return cli::mainDatabase(args).open(true);
    return openDeliveredMemoryDatabase();
}

// The fee on stdout; a refusal (no fee, or nothing to change) as its message on stderr.
int report(const FeeResult &r)
{
    if (!r.apply || (r.fee == 0 && !r.message.isEmpty()))
        return cli::fail(r.message.isEmpty() ? QStringLiteral("not priced") : r.message);
    if (!r.message.isEmpty())
        std::fprintf(stderr, "%s\n", qUtf8Printable(r.message));
    cli::out(QString::number(r.fee));
    return 0;
}

// An option given as one of its codes (whole numbers 0 to last), or the
// class's default from 郵件種類.
int intOption(QStringList &args, const QString &name, const Database &db, int mailClass,
              const QString &classField, int last)
{
    if (const auto n = cli::takeWhole(args, name, 0, last))
        return int(*n);
    if (classField.isEmpty())
        return 0;
    const QVariant d = db.scalar(QStringLiteral("select \"%1\" from 郵件種類 where 序號 = :序號").arg(classField),
                                 {{QStringLiteral("序號"), mailClass}});
    return d.isValid() ? d.toInt() : 0;
}

int declaredValue(QStringList args)
{
    const bool legal = cli::takeFlag(args, QStringLiteral("--legal-tender"));
    if (args.size() != 1)
        return cli::fail(QStringLiteral("usage: postage declared-value AMOUNT [--legal-tender]"));
    const auto a = toAmount(args.first());
    if (!a)
        return cli::fail(QStringLiteral("amount must be a number of 0 or more: %1").arg(args.first()));
    return report(declaredValueFee(*a, legal));
}

int cod(QStringList args)
{
    const auto cls = cli::takeOption(args, QStringLiteral("--class"));
    const Database db = tariffDatabase(args);
    if (!cls || args.size() != 1)
        return cli::fail(QStringLiteral("usage: postage cod AMOUNT --class K [--folder DIR | --connection CONN]"));
    const auto k = toIndex(*cls);
    const auto b = toAmount(args.first());
    if (!k || !b)
        return cli::fail(QStringLiteral("class and amount must be numbers of 0 or more: %1, %2").arg(*cls, args.first()));
    return report(codServiceFee(tariffsOf(db), *k, *b));
}

int runPostage(const QStringList &all)
{
    QStringList args = all;
    if (!args.isEmpty() && args.first() == QLatin1String("declared-value"))
        return declaredValue(args.mid(1));
    if (!args.isEmpty() && args.first() == QLatin1String("cod"))
        return cod(args.mid(1));

    const auto cls = cli::takeOption(args, QStringLiteral("--class"));
    const Database db = tariffDatabase(args);
    if (!cls)
        return cli::fail(QStringLiteral("usage: %1").arg(QString::fromUtf8(kUsage)));
    const auto k = toIndex(*cls);
    if (!k)
        return cli::fail(QStringLiteral("class must be a class number (0 or more): %1").arg(*cls));
    if (!db.scalar(QStringLiteral("select count(*) from 郵件種類 where 序號 = :k"), {{QStringLiteral("k"), *k}}).toInt())
        return cli::fail(QStringLiteral("--class must be a mail class of the class table (郵件種類): %1").arg(*cls));
    // The coded fields as the workspace offers them: 郵件種類小 0–4 (the
    // cash-on-delivery kinds), 資費計算方式 0–2, 尺寸大小級 0–2.
    const bool rangeGiven = args.contains(QStringLiteral("--range"));
    PostingFeeState p;
    p.subClass = intOption(args, QStringLiteral("--sub"), db, *k, QStringLiteral("郵件種類小"), 4);
    p.method = intOption(args, QStringLiteral("--method"), db, *k, QStringLiteral("資費計算方式"), 2);
    p.range = intOption(args, QStringLiteral("--range"), db, *k, QStringLiteral("運送範圍"), std::numeric_limits<int>::max());
    p.grade = intOption(args, QStringLiteral("--grade"), db, *k, QString(), 2);
    // A range given is one the tariff table prices (its bands by 運送範圍).
    if (rangeGiven) {
        QStringList ranges;
        bool known = false;
        QSqlQuery q = db.query(QStringLiteral("select distinct ClassTwo from 郵件資費 where ClassOne in (:a, :b, :c) order by ClassTwo"),
                               {{QStringLiteral("a"), int(ParcelByWeight)}, {QStringLiteral("b"), int(ParcelBySize)},
                                {QStringLiteral("c"), int(ExpressByWeight)}});
        while (q.next()) {
            ranges << q.value(0).toString();
            known = known || q.value(0).toInt() == p.range;
        }
        if (!known)
            return cli::fail(QStringLiteral("--range must be a 運送範圍 of the tariff table (%1): %2")
                                 .arg(ranges.join(QStringLiteral(", ")))
                                 .arg(p.range));
    }
    if (args.size() != 1)
        return cli::fail(QStringLiteral("usage: %1").arg(QString::fromUtf8(kUsage)));
    const auto v = toAmount(args.first());
    if (!v)
        return cli::fail(QStringLiteral("weight or value must be a number of 0 or more: %1").arg(args.first()));
    return report(postageFor(tariffsOf(db), *k, p, *v));
}

cli::Command command("postage", kUsage, runPostage);

} // namespace
