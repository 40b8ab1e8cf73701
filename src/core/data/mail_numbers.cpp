#include "mail_numbers.h"

#include "mail_classes.h"
#include "postage.h"

namespace veldrin {

namespace {

int digitAt(const QString &text, int i)
{
    const QChar c = text.at(i);
    return c >= u'0' && c <= u'9' ? c.unicode() - u'0' : 0;
}

bool allAsciiDigits(const QString &text)
{
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return !text.isEmpty();
}

} // namespace

QString domesticCheckDigit(const QString &text)
{
    if (text.size() < 19)
        return {};
    int sum = 0;
    for (int i = 0; i < 19; ++i)
        sum += digitAt(text, i) * (i % 2 == 0 ? 3 : 1);
    return QString::number((10 - sum % 10) % 10);
}

QString internationalNumber(const QString &serial, int mailClassIndex)
{
    const QString prefix = internationalPrefix(mailClassIndex);
    if (prefix.isEmpty() || serial.size() != 8 || !allAsciiDigits(serial))
        return {};
    static const int weights[8] = {8, 6, 4, 2, 3, 5, 9, 7};
    int sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += digitAt(serial, i) * weights[i];
    const int r = sum % 11;
    const int check = r == 0 ? 5 : r == 1 ? 0 : 11 - r;
    return prefix + serial + QString::number(check) + QStringLiteral("TW");
}

QString postalArea(const QString &zip)
{
    QString z;
    z.reserve(zip.size());
    for (QChar c : zip) {
        switch (c.unicode()) {
        case u'?':
        case u'\n':
        case u'\t':
        case u'\'':
        case 0x00A0: // no-break space
        case u';':
        case u'"':
        case u' ':
            break;
        default:
            z += c;
        }
    }
    if (z.size() > 4)
        return z.left(3) + QStringLiteral("00");
    return (z + QStringLiteral("00000")).left(5);
}

std::optional<qint64> officeWithDigit(const QString &office, std::optional<qint64> cycleDigit)
{
    qint64 o = 0;
    const QString t = office.trimmed();
    if (!t.isEmpty()) {
        bool ok = false;
        o = t.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (cycleDigit)
        o += 1000 * *cycleDigit;
    return o;
}

QString domesticNumber(const QString &serial, const QString &office, std::optional<qint64> cycleDigit,
                       const QString &kindCode, bool twentyDigits, const QString &zip)
{
    const auto o = officeWithDigit(office, cycleDigit);
    if (!o)
        return {};
    QString n = serial + QString::number(*o) + kindCode;
    if (twentyDigits) {
        n += postalArea(zip);
        n += domesticCheckDigit(n);
    }
    return n;
}

PostingCalculated calculatePostingFields(const PostingNumberFields &p, const NumberContext &ctx)
{
    PostingCalculated out;
    out.total = postageTotal(p.postage, p.declaredValueFee, p.codServiceFee);
    const bool international = ctx.mailGroup == InternationalGroup;
    if (international)
        out.volumetric = volumetricWeight(p.length, p.width, p.height);

    const QString &s = p.serial;
    if (s.isEmpty())
        return out;
    const bool domestic = !isInternationalClass(ctx.mailClassIndex);
    QString number;
    if (s.size() > 6) {
        number = s;
    } else {
        const bool twenty = ctx.twentyDigits || ctx.mailClassIndex == CashOnDelivery;
        number = domesticNumber(s, p.office, p.cycleDigit, p.kindCode, twenty, p.zip);
    }
    if (international && number.size() == 8) {
        const QString n = internationalNumber(number, ctx.mailClassIndex);
        if (!n.isEmpty()) {
            out.consignmentNumber = n;
            return out;
        }
    }
    if (domestic || s.size() > 6)
        out.consignmentNumber = number;
    return out;
}

} // namespace veldrin
