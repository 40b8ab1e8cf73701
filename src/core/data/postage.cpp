#include "postage.h"

#include "core/common/prompt.h"
#include "database.h"
#include "mail_classes.h"

#include <QSqlQuery>
#include <cfenv>
#include <cmath>

namespace veldrin {

namespace {

const QString kLowerInclusive = QStringLiteral(
    "select 資費 from 郵件資費 where ClassOne = :ClassOne and ClassTwo = :classTwo"
    " and :LookUpValue >= 起 and :LookUpValue < 迄");
const QString kUpperInclusive = QStringLiteral(
    "select 資費 from 郵件資費 where ClassOne = :ClassOne and ClassTwo = :classTwo"
    " and :LookUpValue > 起 and :LookUpValue <= 迄");

FeeResult info(const QString &text)
{
    FeeResult r;
    r.message = text;
    return r;
}

// A value over a limit: the message, and the entry that typed it is refused.
FeeResult refusal(const QString &text)
{
    FeeResult r = info(text);
    r.refused = true;
    return r;
}

// Letters above 2 kg: the 2 kg fee plus 48 per started further kilogram.
int heavyLetterFee(const TariffFn &tariff, int kind, double v)
{
    const double extra = std::ceil(std::trunc(v - 2000) / 1000.0);
    return tariff(kind, LetterByWeight, 0, 2000) + LetterExtraKgFee * static_cast<int>(extra);
}

} // namespace

double roundHalfEven(double v)
{
    // nearbyint follows the current rounding mode, which is to-nearest-even by default.
    if (std::fegetround() == FE_TONEAREST)
        return std::nearbyint(v);
    const double f = std::floor(v);
    const double diff = v - f;
    if (diff > 0.5)
        return f + 1;
    if (diff < 0.5)
        return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

int lookUpTariff(const Database &db, int kind, int classOne, int classTwo, double x)
{
    const bool lowerInclusive = kind >= 0 && kind <= 2;
    QSqlQuery q = db.query(lowerInclusive ? kLowerInclusive : kUpperInclusive,
                           {{QStringLiteral("ClassOne"), classOne},
                            {QStringLiteral("classTwo"), classTwo},
                            {QStringLiteral("LookUpValue"), x}});
    if (!q.next())
        return 0;
    const double fee = q.value(0).toDouble();
    if (q.next())
        return 0; // overlapping bands: no price rather than a guess
    return static_cast<int>(roundHalfEven(fee));
}

TariffFn tariffsOf(const Database &db)
{
    return [&db](int kind, int classOne, int classTwo, double x) {
        return lookUpTariff(db, kind, classOne, classTwo, x);
    };
}

std::optional<PostingFeeState> classFeeDefaults(const Database &db, int mailClassIndex)
{
    QSqlQuery q = db.query(QStringLiteral("select 郵件種類小, 資費計算方式, 運送範圍 from 郵件種類 where 序號 = :序號"),
                           {{QStringLiteral("序號"), mailClassIndex}});
    if (!q.next())
        return std::nullopt;
    PostingFeeState p;
    p.subClass = q.value(0).toInt();
    p.method = q.value(1).toInt();
    p.range = q.value(2).toInt();
    return p;
}

QList<int> tariffRanges(const Database &db)
{
    QList<int> ranges;
    QSqlQuery q = db.query(QStringLiteral("select distinct ClassTwo from 郵件資費 where ClassOne in (:a, :b, :c) order by ClassTwo"),
                           {{QStringLiteral("a"), int(ParcelByWeight)},
                            {QStringLiteral("b"), int(ParcelBySize)},
                            {QStringLiteral("c"), int(ExpressByWeight)}});
    while (q.next())
        ranges << q.value(0).toInt();
    return ranges;
}

void showMessage(Prompt &prompt, const FeeResult &result)
{
    if (result.message.isEmpty())
        return;
    if (result.messageIsError)
        prompt.error(result.message);
    else
        prompt.info(result.message);
}

std::optional<int> conveniencePackPrice(int grade)
{
    switch (grade) {
    case 0:
        return 36;
    case 1:
        return 48;
    case 2:
        return 60;
    default:
        return std::nullopt;
    }
}

int smallPacketUnits(double grams)
{
    if (!(grams > 0))
        return 0;
    const auto whole = static_cast<qint64>(std::trunc(grams));
    return static_cast<int>(std::trunc(grams / 100.0)) + (whole % 100 != 0 ? 1 : 0);
}

FeeResult postageFor(const TariffFn &T, int k, const PostingFeeState &p, double v)
{
    const int s = p.subClass, m = p.method, r = p.range;
    FeeResult res;
    switch (k) {
    case RegisteredParcel:
        if (m == 1) {
            if (v >= 20)
                return refusal(QStringLiteral("重量不能超過 20公斤!"));
            if (v != 0) {
                res.fee = T(0, ParcelByWeight, r, v);
                res.weight = v;
            }
        } else if (m == 2) {
            if (v >= 150)
                return refusal(QStringLiteral("尺寸不能超過 150公分!"));
            if (v != 0) {
                res.fee = T(0, ParcelBySize, r, v);
                res.size = static_cast<int>(std::trunc(v));
            }
        } else if (m == 0) {
            res.message = QStringLiteral("如果選擇便利箱無法查詢郵資");
            res.messageIsError = true;
        }
        return res;

    case Express:
        if (v > 20)
            return refusal(QStringLiteral("重量不能超過20公斤!"));
        if (v != 0) {
            res.fee = T(1, ExpressByWeight, r, v);
            res.weight = v;
        }
        return res;

    case CashOnDelivery:
        switch (s) {
        case 0:
        case 1: // letters in grams, priced like registered letters
            if (m != 1 || v > 20000 || v == 0)
                return res;
            if (v > 2000) {
                res.fee = heavyLetterFee(T, 3, v);
            } else {
                res.fee = T(3, LetterByWeight, 0, v);
                if (s == 1 && res.fee != 0)
                    res.fee += PromptSurcharge;
            }
            return res;
        case 2: // small packet in grams
            if (v > 1000 || v == 0)
                return res;
            res.fee = 12 * smallPacketUnits(v);
            return res;
        case 3: // parcel
            if (m == 1) {
                if (v >= 20)
                    return refusal(QStringLiteral("重量不能超過 20公斤!"));
                if (v != 0) {
                    res.fee = T(2, ParcelByWeight, r, v);
                    res.weight = v;
                }
            } else if (m == 2) {
                if (v >= 150)
                    return refusal(QStringLiteral("尺寸不能超過 150公分!"));
                if (v != 0) {
                    res.fee = T(2, ParcelBySize, r, v);
                    res.size = static_cast<int>(std::trunc(v));
                }
            }
            return res;
        case 4: // express
            if (m == 2)
                return info(QStringLiteral("代收快捷郵件不能用尺寸計費!"));
            if (v > 20)
                return refusal(QStringLiteral("重量不能超過20公斤!"));
            if (v != 0) {
                res.fee = T(2, ExpressByWeight, r, v);
                res.weight = v;
            }
            return res;
        default:
            return res;
        }

    case RegisteredLetter:
    case PromptLetter:
        if (v > 20000)
            return refusal(QStringLiteral("每件限重不逾20公斤!"));
        if (v != 0) {
            res.weight = v;
            if (v > 2000) {
                res.message = QStringLiteral("逾2公斤，每續重1公斤加收48元!");
                res.fee = heavyLetterFee(T, k, v);
            } else {
                res.fee = T(k, LetterByWeight, 0, v);
                if (k == PromptLetter && res.fee != 0)
                    res.fee += PromptSurcharge;
            }
        }
        return res;

    case RegisteredPacket:
    case PromptPacket: {
        const int surcharge = k == PromptPacket ? PromptSurcharge : 0;
        if (m != 0) {
            const auto price = conveniencePackPrice(p.grade);
            if (!price) {
                res = info(QStringLiteral("沒有選便利包種類，請重新輸入!"));
                res.apply = false;
                return res;
            }
            res.fee = *price + surcharge;
            return res;
        }
        if (v > 1000)
            return refusal(QStringLiteral("重量不能超過1公斤，請重新輸入!"));
        if (v > 0) // a negative weight is not priced
            res.fee = 12 * smallPacketUnits(v) + 20 + surcharge;
        return res;
    }

    default:
        if (k >= InternationalParcel)
            return info(QStringLiteral("國際郵件不支援查詢郵資"));
        res.apply = false; // no class chosen
        return res;
    }
}

FeeResult smallPacketClassChange(int workspaceClassIndex, int newClass, int method, int grade, double storedWeight)
{
    FeeResult res;
    if ((newClass != RegisteredPacket && newClass != PromptPacket) || workspaceClassIndex < 0
        || workspaceClassIndex > PromptPacket) {
        res.apply = false;
        return res;
    }
    if (method != 0) {
        const auto price = conveniencePackPrice(grade);
        if (!price) {
            res = info(QStringLiteral("沒有選便利包種類，請重新輸入!"));
            res.apply = false;
            return res;
        }
        res.fee = *price;
    } else {
        const double w = roundHalfEven(storedWeight);
        if (w > 1000)
            return info(QStringLiteral("重量不能超過1公斤，請重新輸入!"));
        if (w < 0)
            return res;
        res.fee = 12 * smallPacketUnits(w) + 20; // no weight yet: the base price 20
    }
    if (newClass == PromptPacket)
        res.fee += PromptSurcharge;
    return res;
}

FeeResult declaredValueFee(double a, bool legalTender)
{
    if (a > MaxDeclaredValue) {
        FeeResult r = refusal(QStringLiteral("報值金額不能超過50,000元!"));
        r.apply = false;
        return r;
    }
    FeeResult r;
    if (a <= 0)
        return r;
    if (!legalTender)
        r.fee = 4 * static_cast<int>(std::ceil(a / 1000.0));
    else if (a <= 1000)
        r.fee = 14;
    else
        r.fee = 14 + 4 * static_cast<int>(std::ceil((a - 1000) / 1000.0));
    return r;
}

FeeResult codServiceFee(const TariffFn &T, int k, double b)
{
    if (b >= MaxCodAmount)
        return refusal(QStringLiteral("代收金額不能超過 50,000!"));
    FeeResult r;
    if (b > 0)
        r.fee = T(k, CodServiceFamily, 0, b);
    return r;
}

qint64 postageTotal(double postage, double declared, double cod)
{
    return static_cast<qint64>(roundHalfEven(postage)) + static_cast<qint64>(roundHalfEven(declared))
        + static_cast<qint64>(roundHalfEven(cod));
}

std::optional<double> volumetricWeight(double l, double w, double h)
{
    if (!(l > 0 && w > 0 && h > 0))
        return std::nullopt;
    // L×W×H/6000 cut to three decimals = trunc(L×W×H/6) thousandths; exact for whole centimetres.
    return std::trunc(l * w * h / 6.0) / 1000.0;
}

void upgradeTariffs(const Database &db)
{
    const QString fee = QStringLiteral("update 郵件資費 set 資費 = :資費 where 識別碼 = :識別碼");
    const int letterFees[] = {28, 36, 44, 60, 92, 132, 180};
    for (int i = 0; i < 7; ++i)
        db.exec(fee, {{QStringLiteral("資費"), letterFees[i]}, {QStringLiteral("識別碼"), 118 + i}});

    db.exec(QStringLiteral("update 郵件資費 set 迄 = 5 where 識別碼 = 108"));
    const int codBands[][3] = {{0, 2000, 30},      {2000, 5000, 50},   {5000, 10000, 80},  {10000, 20000, 110},
                               {20000, 25000, 130}, {25000, 30000, 150}, {30000, 35000, 170}, {35000, 40000, 190},
                               {40000, 45000, 210}, {45000, 50000, 230}};
    const QString band = QStringLiteral(
        "update 郵件資費 set 起 = :起, 迄 = :迄, 資費 = :資費 where 識別碼 = :識別碼");
    for (int i = 0; i < 10; ++i)
        db.exec(band, {{QStringLiteral("起"), codBands[i][0]},
                       {QStringLiteral("迄"), codBands[i][1]},
                       {QStringLiteral("資費"), codBands[i][2]},
                       {QStringLiteral("識別碼"), 125 + i}});
    db.exec(QStringLiteral("update 郵件資費 set ClassOne = NULL, ClassTwo = NULL, 起 = NULL, 迄 = NULL,"
                           " 資費 = NULL where 識別碼 = 136"));
}

} // namespace veldrin
