#pragma once
// Which postal codes a posting may keep.
#include <QSet>
#include <QString>

namespace veldrin {
class Database;
}

namespace veldrin::address {

// Digits only; 3 (district), 5 (3+2, from a table of the older edition) or
// 6 (3+3) of them; not all zeros; and the first three a known district.
bool isValidPostalCode(const QString &code, const QSet<QString> &threeDigitCodes);

// The district codes of the Area table of a Zip33 database.
QSet<QString> districtCodes(const Database &zipDatabase);

} // namespace veldrin::address
