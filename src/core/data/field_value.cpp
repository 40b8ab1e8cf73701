#include "field_value.h"

#include <cmath>
#include <limits>

namespace veldrin::fieldvalue {

namespace {

// Reads an unsigned run of digits; returns -1 when there is none.
int digits(const QString &s, qsizetype &i, int maxLen)
{
    int v = 0;
    int n = 0;
    while (i < s.size() && n < maxLen && s[i].unicode() >= '0' && s[i].unicode() <= '9') {
        v = v * 10 + (s[i].unicode() - '0');
        ++i;
        ++n;
    }
    return n == 0 ? -1 : v;
}

// Parses "y-M-d" or "y/M/d" and an optional time; returns false on any other text.
bool parseParts(const QString &text, QDate *date, QTime *time)
{
    const QString s = text.trimmed();
    qsizetype i = 0;
    const int y = digits(s, i, 4);
    if (y < 0 || i >= s.size() || (s[i] != u'-' && s[i] != u'/'))
        return false;
    const QChar sep = s[i++];
    const int m = digits(s, i, 2);
    if (m < 0 || i >= s.size() || s[i] != sep)
        return false;
    ++i;
    const int d = digits(s, i, 2);
    if (d < 0)
        return false;
    const QDate dt(y, m, d);
    if (!dt.isValid())
        return false;
    *date = dt;
    *time = QTime(0, 0);
    if (i == s.size())
        return true;
    if (s[i] != u'T' && s[i] != u' ')
        return false;
    while (i < s.size() && (s[i] == u'T' || s[i] == u' '))
        ++i;
    const int hh = digits(s, i, 2);
    if (hh < 0 || i >= s.size() || s[i] != u':')
        return false;
    ++i;
    const int mm = digits(s, i, 2);
    if (mm < 0)
        return false;
    int ss = 0;
    int ms = 0;
    if (i < s.size() && s[i] == u':') {
        ++i;
        ss = digits(s, i, 2);
        if (ss < 0)
            return false;
        if (i < s.size() && (s[i] == u'.' || s[i] == u',')) {
            ++i;
            const qsizetype start = i;
            int frac = digits(s, i, 9);
            if (frac < 0)
                return false;
            qsizetype len = i - start;
            while (len > 3) {
                frac /= 10;
                --len;
            }
            while (len < 3) {
                frac *= 10;
                ++len;
            }
            ms = frac;
        }
    }
    // a zone suffix (Z or +08:00) is accepted and ignored: values are local
    if (i < s.size() && s[i] != u'Z' && s[i] != u'+' && s[i] != u'-')
        return false;
    const QTime t(hh, mm, ss, ms);
    if (!t.isValid())
        return false;
    *time = t;
    return true;
}

QVariant nullValue()
{
    return QVariant();
}

bool isNullValue(const QVariant &v)
{
    return v.isNull();
}

} // namespace

QDate parseDate(const QString &text)
{
    QDate d;
    QTime t;
    return parseParts(text, &d, &t) ? d : QDate();
}

QDateTime parseDateTime(const QString &text)
{
    QDate d;
    QTime t;
    return parseParts(text, &d, &t) ? QDateTime(d, t) : QDateTime();
}

QVariant convert(FieldType type, int size, const QVariant &v, bool *ok)
{
    *ok = true;
    if (isNullValue(v))
        return nullValue();
    const int id = v.typeId();
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo: {
        QString s;
        switch (id) {
        case QMetaType::QString:
            s = *static_cast<const QString *>(v.constData());
            break;
        case QMetaType::Bool:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            s = text(v);
            break;
        case QMetaType::QByteArray:
            s = QString::fromUtf8(v.toByteArray());
            break;
        default:
            s = v.toString();
        }
        if (size > 0 && type == FieldType::Text && s.size() > size)
            s.truncate(size);
        return s;
    }
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc: {
        qlonglong n = 0;
        bool good = true;
        switch (id) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            n = v.toLongLong();
            break;
        case QMetaType::Bool:
            n = v.toBool() ? 1 : 0;
            break;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            good = std::isfinite(d) && std::fabs(d) < 9.2e18;
            n = good ? qlonglong(std::nearbyint(d)) : 0;
            break;
        }
        default: {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return nullValue();
            n = s.toLongLong(&good);
            if (!good) {
                // "12.0" typed into a number field
                const double d = s.toDouble(&good);
                good = good && std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18;
                n = good ? qlonglong(d) : 0;
            }
        }
        }
        const qlonglong lo = type == FieldType::Short ? -32768 : std::numeric_limits<int>::min();
        const qlonglong hi = type == FieldType::Short ? 32767 : std::numeric_limits<int>::max();
        if (!good || n < lo || n > hi) {
            *ok = false;
            return nullValue();
        }
        return QVariant(int(n));
    }
    case FieldType::Double: {
        if (id == QMetaType::Double)
            return v;
        bool good = true;
        double d = 0;
        switch (id) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            d = v.toDouble();
            break;
        case QMetaType::Bool:
            d = v.toBool() ? 1 : 0;
            break;
        default: {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return nullValue();
            d = s.toDouble(&good);
            good = good && std::isfinite(d);
        }
        }
        if (!good) {
            *ok = false;
            return nullValue();
        }
        return QVariant(d);
    }
    case FieldType::Bool: {
        switch (id) {
        case QMetaType::Bool:
            return v;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort:
            return QVariant(v.toDouble() != 0);
        default: {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return nullValue();
            static const char *const yes[] = {"true", "t", "yes", "y", "1", "-1", "on"};
            static const char *const no[] = {"false", "f", "no", "n", "0", "off"};
            for (const char *w : yes)
                if (s.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
                    return QVariant(true);
            for (const char *w : no)
                if (s.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
                    return QVariant(false);
            *ok = false;
            return nullValue();
        }
        }
    }
    case FieldType::Date: {
        if (id == QMetaType::QDate)
            return v.toDate().isValid() ? v : nullValue();
        if (id == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            return dt.isValid() ? QVariant(dt.date()) : nullValue();
        }
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return nullValue();
        const QDate d = parseDate(s);
        if (!d.isValid()) {
            *ok = false;
            return nullValue();
        }
        return QVariant(d);
    }
    case FieldType::DateTime: {
        if (id == QMetaType::QDateTime)
            return v.toDateTime().isValid() ? v : nullValue();
        if (id == QMetaType::QDate) {
            const QDate d = v.toDate();
            return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : nullValue();
        }
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return nullValue();
        const QDateTime dt = parseDateTime(s);
        if (!dt.isValid()) {
            *ok = false;
            return nullValue();
        }
        return QVariant(dt);
    }
    }
    return v;
}

QVariant fromStored(FieldType type, const QVariant &v)
{
    if (v.isNull())
        return nullValue();
    // the common cases without a detour through convert()
    const int id = v.typeId();
    if (isText(type) && id == QMetaType::QString)
        return v;
    if (type == FieldType::Double && id == QMetaType::Double)
        return v;
    bool ok = true;
    QVariant out = convert(type, 0, v, &ok);
    return ok ? out : v;
}

namespace {

int cmpInt(qlonglong a, qlonglong b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int cmpDouble(double a, double b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

int compareText(const QString &a, const QString &b)
{
    const int c = QString::compare(a.toCaseFolded(), b.toCaseFolded(), Qt::CaseSensitive);
    if (c != 0)
        return c < 0 ? -1 : 1;
    const int s = QString::compare(a, b, Qt::CaseSensitive);
    return s < 0 ? -1 : (s > 0 ? 1 : 0);
}

int compare(const QVariant &a, const QVariant &b, FieldType type)
{
    const bool an = a.isNull();
    const bool bn = b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    const int ta = a.typeId();
    const int tb = b.typeId();
    if (ta == tb) {
        switch (ta) {
        case QMetaType::QString:
            return compareText(*static_cast<const QString *>(a.constData()), *static_cast<const QString *>(b.constData()));
        case QMetaType::Int:
            return cmpInt(*static_cast<const int *>(a.constData()), *static_cast<const int *>(b.constData()));
        case QMetaType::Double:
            return cmpDouble(*static_cast<const double *>(a.constData()), *static_cast<const double *>(b.constData()));
        case QMetaType::Bool:
            return cmpInt(a.toBool(), b.toBool());
        case QMetaType::QDate:
            return cmpInt(a.toDate().toJulianDay(), b.toDate().toJulianDay());
        case QMetaType::QDateTime: {
            const QDateTime x = a.toDateTime();
            const QDateTime y = b.toDateTime();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        default:
            break;
        }
    }
    // mixed kinds (a stored value that did not convert): bring both to the field's kind
    if (isNumeric(type) || type == FieldType::Bool) {
        bool oka = false;
        bool okb = false;
        const double x = a.toDouble(&oka);
        const double y = b.toDouble(&okb);
        if (oka && okb)
            return cmpDouble(x, y);
        if (oka != okb)
            return oka ? -1 : 1;
    }
    if (type == FieldType::Date || type == FieldType::DateTime) {
        bool oka = true;
        bool okb = true;
        const QVariant x = convert(FieldType::DateTime, 0, a, &oka);
        const QVariant y = convert(FieldType::DateTime, 0, b, &okb);
        if (oka && okb && !x.isNull() && !y.isNull())
            return compare(x, y, FieldType::DateTime);
    }
    return compareText(text(a), text(b));
}

bool equals(const QVariant &value, const QVariant &key, FieldType type, bool caseInsensitive, bool partial)
{
    if (value.isNull() || key.isNull())
        return value.isNull() && key.isNull();
    if (isText(type) || value.typeId() == QMetaType::QString) {
        const QString *vs = stringPtr(value);
        const QString *ks = stringPtr(key);
        const QString v = vs ? *vs : text(value);
        const QString k = ks ? *ks : text(key);
        const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return partial ? v.startsWith(k, cs) : v.compare(k, cs) == 0;
    }
    return compare(value, key, type) == 0;
}

QString text(const QVariant &v)
{
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QString:
        return *static_cast<const QString *>(v.constData());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

int indexOf(const QVector<FieldDef> &fields, const QString &name)
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name == name)
            return i;
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace veldrin::fieldvalue
