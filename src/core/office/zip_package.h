#pragma once
// Office documents are ZIP packages of XML parts: reading every part of one
// and writing a new one (atomically: the target appears only when complete).
#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

struct zip; // libzip's zip_t

namespace veldrin::office {

// What an Office package may unpack to: a few hundred thousand rows of a
// sheet fit easily; a small file claiming (or turning out) to hold more is
// a ZIP bomb and is refused before it fills the memory.
inline constexpr qint64 kMaxPackageEntry = 128 * 1024 * 1024;
inline constexpr qint64 kMaxPackageTotal = 256 * 1024 * 1024;

// Why an opened archive is refused, or an empty text: two entries of one
// name (which one counts would be a guess), an entry or all of them
// declaring more than the caps above. `what` names the file in the message.
QString packageProblem(struct zip *za, const QString &what);
// The message for an entry that unpacked to more than kMaxPackageEntry.
QString packageEntryTooLarge(const QString &what, const QString &entry);

using PackagePart = std::pair<QString, QByteArray>; // part name, content
using Package = std::vector<PackagePart>;

// The parts in archive order; false, with *error, when the file is no ZIP
// package or a part cannot be read.
bool readPackage(const QString &path, Package &parts, QString *error);
bool writePackage(const QString &path, const Package &parts, QString *error);

QByteArray *findPart(Package &parts, const QString &name);

} // namespace veldrin::office
