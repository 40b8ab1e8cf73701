// veldrin-cli postage …: the postage rule, the declared-value fee and the
// cash-on-delivery service fee over the tariff table of a database folder,
// or over the delivered tariffs when no folder is given.
#include "cli.h"

#include "core/data/database.h"
#include "core/data/database_files.h"
#include "core/data/postage.h"

#include <cmath>
#include <cstdio>
#include <limits>

using namespace veldrin;

namespace {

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

Database tariffDatabase(const cli::Args &args)
{
    // Without either option the delivered tariffs, not the configured database.
    if (args.given("folder") || args.given("connection"))
        return cli::mainDatabase(args).open(true);
    return openDeliveredMemoryDatabase();
}

// The fee on stdout; a refusal (no fee, or nothing to change) as its message on stderr.
int report(const FeeResult &r)
{
    if (!r.apply || (r.fee == 0 && !r.message.isEmpty()))
        return cli::fail(r.message.isEmpty() ? QStringLiteral("無法計算資費") : r.message);
    if (!r.message.isEmpty())
        std::fprintf(stderr, "%s\n", qUtf8Printable(r.message));
    cli::out(QString::number(r.fee));
    return cli::Done;
}

double amountOperand(const cli::Args &args, const char *what)
{
    const auto a = toAmount(args.operand(0));
    if (!a)
        throw cli::UsageError(QStringLiteral("%1 must be a number of 0 or more: %2").arg(QString::fromUtf8(what), args.operand(0)));
    return *a;
}

int declaredValue(cli::Args &args)
{
    return report(declaredValueFee(amountOperand(args, "AMOUNT"), args.flag("legal-tender")));
}

int cod(cli::Args &args)
{
    const int k = *args.mailClass("class", std::numeric_limits<int>::max());
    const double amount = amountOperand(args, "AMOUNT");
    const Database db = tariffDatabase(args);
    return report(codServiceFee(tariffsOf(db), k, amount));
}

int runPostage(cli::Args &args)
{
    const int k = *args.mailClass("class", std::numeric_limits<int>::max());
    // The coded fields as the workspace offers them: 郵件種類小 0–4 (the
    // cash-on-delivery kinds), 資費計算方式 0–2, 尺寸大小級 0–2.
    const auto sub = args.whole("sub", 0, 4);
    const auto method = args.whole("method", 0, 2);
    const auto range = args.whole("range", 0, std::numeric_limits<int>::max());
    const auto grade = args.whole("grade", 0, 2);
    const double v = amountOperand(args, "weight or value");
    const Database db = tariffDatabase(args);
    const std::optional<PostingFeeState> defaults = classFeeDefaults(db, k);
    if (!defaults)
        return cli::fail(QStringLiteral("郵件種類表（郵件種類）沒有第 %1 類").arg(k));
    PostingFeeState p = *defaults;
    p.subClass = sub ? int(*sub) : p.subClass;
    p.method = method ? int(*method) : p.method;
    p.range = range ? int(*range) : p.range;
    p.grade = grade ? int(*grade) : 0;
    // A range given is one the tariff table prices (its bands by 運送範圍).
    if (range) {
        const QList<int> ranges = tariffRanges(db);
        if (!ranges.contains(p.range)) {
            QStringList listed;
            for (int r : ranges)
                listed << QString::number(r);
            return cli::fail(QStringLiteral("--range 必須是資費表的運送範圍（%1）：%2").arg(listed.join(QStringLiteral(", "))).arg(p.range));
        }
    }
    return report(postageFor(tariffsOf(db), k, p, v));
}

const cli::Option kClass{"class", "K", "The mail class (郵件種類.序號).", cli::Required};

const cli::Command command{{
    .path = "postage",
    .synopsis = "--class K [--sub S] [--method M] [--range R] [--grade G] VALUE",
    .summary = "the postage of a posting by the tariff table",
    .options = {kClass,
                {"sub", "S", "郵件種類小 (0-4; default: the class's)."},
                {"method", "M", "資費計算方式 (0-2; default: the class's)."},
                {"range", "R", "運送範圍, one the tariff table prices (default: the class's)."},
                {"grade", "G", "尺寸大小級 (0-2; default 0)."}},
    .operands = {{"VALUE", "The weight (grams or kilograms, as the class weighs) or the size."}},
    .common = cli::DatabaseOptions,
    .details = "Without --folder or --connection the delivered tariffs are used, not the configured database.",
    .handler = runPostage,
}};
const cli::Command declaredValueCommand{{
    .path = "postage declared-value",
    .synopsis = "AMOUNT [--legal-tender]",
    .summary = "the declared-value fee (報值費) of an amount",
    .options = {{"legal-tender", nullptr, "The posting holds legal tender (裝法定紙幣)."}},
    .operands = {{"AMOUNT", "The declared value in NT$."}},
    .handler = declaredValue,
}};
const cli::Command codCommand{{
    .path = "postage cod",
    .synopsis = "AMOUNT --class K",
    .summary = "the cash-on-delivery service fee (代收服務費) of an amount",
    .options = {kClass},
    .operands = {{"AMOUNT", "The amount to collect in NT$."}},
    .common = cli::DatabaseOptions,
    .handler = cod,
}};

} // namespace
