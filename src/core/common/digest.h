#pragma once
// SHA-256 of bytes: the password check compares digests in constant time,
// and the EZPost self-test checks it against the standard vectors.
#include <QByteArray>

namespace veldrin {

QByteArray sha256(const QByteArray &data);

} // namespace veldrin
