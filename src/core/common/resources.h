#pragma once
#include <QByteArray>
#include <QString>

namespace veldrin {
// Registers the delivered data (":/data/…"); safe to call more than once.
void initResources();
// Reads a delivered data file, e.g. dataFile("schema/veldrin.sql"); throws
// std::runtime_error when it is missing.
QByteArray dataFile(const QString &relativePath);
} // namespace veldrin
