#pragma once
// Value rules shared by the dataset, its filter and its item model: turning
// stored or typed values into the QVariant kind of a field, comparing two
// values of a field, and the text a field shows.
#include "dataset.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace veldrin::fieldvalue {

// Converts v to the kind of the field; null (and "" for non-text fields)
// gives a null QVariant. *ok is false when the value cannot be converted
// (the result is then null). Text longer than size is cut.
QVariant convert(FieldType type, int size, const QVariant &v, bool *ok);

// A value read from the database: like convert(), but a value that does not
// convert is kept as it came rather than lost.
QVariant fromStored(FieldType type, const QVariant &v);

// "yyyy-MM-dd", "yyyy/M/d", optionally followed by a time after 'T' or a blank.
QDate parseDate(const QString &text);
QDateTime parseDateTime(const QString &text);

// Orders two values of a field: null first, text case-insensitively (then
// exactly, so the order is total), numbers by value, false < true.
int compare(const QVariant &a, const QVariant &b, FieldType type);

// The text order of compare(): case-folded texts first, then the exact texts.
int compareText(const QString &a, const QString &b);

// Equality as locate and filters see it; text optionally case-insensitive,
// optionally a prefix match.
bool equals(const QVariant &value, const QVariant &key, FieldType type, bool caseInsensitive, bool partial);

// A field's position by name: the exact name first, then ignoring case; -1 when absent.
int indexOf(const QVector<FieldDef> &fields, const QString &name);

// The text of a value: "" for null, "True"/"False", dates "yyyy/MM/dd".
QString text(const QVariant &v);

inline const QString *stringPtr(const QVariant &v)
{
    return v.typeId() == QMetaType::QString ? static_cast<const QString *>(v.constData()) : nullptr;
}

inline bool isNumeric(FieldType t)
{
    return t == FieldType::Short || t == FieldType::Long || t == FieldType::Double || t == FieldType::AutoInc;
}

inline bool isText(FieldType t)
{
    return t == FieldType::Text || t == FieldType::Memo;
}

} // namespace veldrin::fieldvalue
