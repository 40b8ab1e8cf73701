#pragma once
// Office documents are ZIP packages of XML parts: reading every part of one
// and writing a new one (atomically: the target appears only when complete).
#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace veldrin::office {

using PackagePart = std::pair<QString, QByteArray>; // part name, content
using Package = std::vector<PackagePart>;

// The parts in archive order; false, with *error, when the file is no ZIP
// package or a part cannot be read.
bool readPackage(const QString &path, Package &parts, QString *error);
bool writePackage(const QString &path, const Package &parts, QString *error);

QByteArray *findPart(Package &parts, const QString &name);

} // namespace veldrin::office
