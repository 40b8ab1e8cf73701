#pragma once
// RFC 4180 style CSV: fields separated by commas, optionally quoted with
// double quotes ("" inside a quoted field is one quote); quoted fields may
// hold commas and line breaks. A UTF-8 byte-order mark is skipped.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace veldrin {

QVector<QStringList> parseCsv(const QString &text, QChar separator = u',');
QVector<QStringList> parseCsvUtf8(const QByteArray &bytes, QChar separator = u',');
// One field written for CSV: quoted when it holds a separator, quote or line break.
QString csvField(const QString &value, QChar separator = u',');

} // namespace veldrin
