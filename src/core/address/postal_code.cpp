#include "postal_code.h"

#include "core/data/database.h"

namespace veldrin::address {

bool isValidPostalCode(const QString &code, const QSet<QString> &threeDigitCodes)
{
    const qsizetype n = code.size();
    if (n != 3 && n != 5 && n != 6)
        return false;
    bool allZero = true;
    for (QChar c : code) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return false;
        allZero = allZero && c == u'0';
    }
    return !allZero && threeDigitCodes.contains(code.left(3));
}

QSet<QString> districtCodes(const Database &zipDatabase)
{
    QSet<QString> out;
    QSqlQuery q = zipDatabase.query(QStringLiteral("select ZIPCODE from Area"));
    while (q.next())
        out.insert(q.value(0).toString());
    return out;
}

} // namespace veldrin::address
