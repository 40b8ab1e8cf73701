// Dataset: finding rows by the value of a field through a hash kept with the
// rows, so that a command walking a day of tens of thousands of postings by
// key does not scan the list once per posting.
#include "dataset_impl.h"

#include "field_value.h"

#include <cmath>
#include <cstring>

namespace veldrin {

using namespace datasetdetail;

namespace datasetdetail {

namespace {

// Case folding code point by code point, as QString's case-insensitive
// comparison does it, so that texts it calls equal get one key.
QString foldedText(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, s[i + 1]));
            if (QChar::requiresSurrogates(folded)) {
                out += QChar(QChar::highSurrogate(folded));
                out += QChar(QChar::lowSurrogate(folded));
            } else {
                out += QChar(folded);
            }
            ++i;
        } else {
            out += c.toCaseFolded();
        }
    }
    return out;
}

} // namespace

std::optional<LookupKey> lookupKey(const QVariant &v, FieldType type)
{
    if (v.isNull())
        return std::nullopt;
    LookupKey k;
    if (fieldvalue::isText(type)) {
        // a text field holds texts only (values are converted when read or set)
        const QString *s = fieldvalue::stringPtr(v);
        if (!s)
            return std::nullopt;
        k.kind = LookupKey::Text;
        k.text = foldedText(*s);
        return k;
    }
    // A text in another field is a stored value that did not convert: it is
    // compared as text, so it gets no key of the field's kind.
    if (v.typeId() == QMetaType::QString)
        return std::nullopt;
    if (type == FieldType::Date || type == FieldType::DateTime) {
        // equal dates and times are equal instants, whichever kind holds them
        bool ok = true;
        const QVariant t = fieldvalue::convert(FieldType::DateTime, 0, v, &ok);
        if (!ok || t.isNull() || !t.toDateTime().isValid())
            return std::nullopt;
        k.kind = LookupKey::Moment;
        k.bits = t.toDateTime().toMSecsSinceEpoch();
        return k;
    }
    // Numbers and truth values compare by value, mixed kinds as doubles.
    bool ok = false;
    double d = v.toDouble(&ok);
    if (!ok || std::isnan(d))
        return std::nullopt; // NaN compares equal to every number
    if (d == 0)
        d = 0; // -0 and 0 are one value
    k.kind = LookupKey::Number;
    std::memcpy(&k.bits, &d, sizeof d);
    return k;
}

size_t LookupKeyHash::operator()(const LookupKey &k) const noexcept
{
    return size_t(qHashMulti(0, int(k.kind), k.bits, k.text));
}

} // namespace datasetdetail

// ---- the lookups kept with the rows

Dataset::Impl::Lookup *Dataset::Impl::lookupOf(int field)
{
    for (const auto &l : lookups)
        if (l->field == field)
            return l.get();
    return nullptr;
}

Dataset::Impl::Lookup &Dataset::Impl::ensureLookup(int field)
{
    if (Lookup *l = lookupOf(field))
        return *l;
    auto made = std::make_unique<Lookup>();
    made->field = field;
    made->keyed.reserve(rows.size());
    for (const auto &r : rows)
        lookupAdd(*made, r.get());
    lookups.push_back(std::move(made));
    return *lookups.back();
}

void Dataset::Impl::lookupAdd(Lookup &l, Row *r)
{
    const QVariant &v = r->values[l.field];
    if (v.isNull())
        return;
    if (auto k = lookupKey(v, fields[l.field].type))
        l.keyed.emplace(std::move(*k), r);
    else
        l.odd.insert(r);
}

void Dataset::Impl::lookupRemove(Lookup &l, Row *r)
{
    const QVariant &v = r->values[l.field];
    if (v.isNull())
        return;
    const auto k = lookupKey(v, fields[l.field].type);
    if (!k) {
        l.odd.remove(r);
        return;
    }
    auto [from, to] = l.keyed.equal_range(*k);
    for (auto it = from; it != to; ++it) {
        if (it->second == r) {
            l.keyed.erase(it);
            return;
        }
    }
}

void Dataset::Impl::unlist(Row *r)
{
    for (const auto &l : lookups)
        lookupRemove(*l, r);
}

void Dataset::Impl::relist(Row *r)
{
    for (const auto &l : lookups)
        lookupAdd(*l, r);
}

bool Dataset::Impl::listedChange(const QVector<QVariant> &now, const Row *r) const
{
    for (const auto &l : lookups)
        if (!sameValue(now[l->field], r->values[l->field]))
            return true;
    return false;
}

void Dataset::Impl::setRowValues(Row *r, QVector<QVariant> values)
{
    const bool relisted = listedChange(values, r);
    if (relisted)
        unlist(r);
    r->values = std::move(values);
    if (relisted)
        relist(r);
}

bool Dataset::Impl::findByLookup(const QVector<int> &idx, const QVector<QVariant> &keys, bool ci, int *found)
{
    const int field = idx[0];
    if (fields[field].calculated || keys[0].isNull())
        return false;
    Lookup *l = lookupOf(field);
    if (!l) {
        if (view.size() < kLookupFrom)
            return false;
        l = &ensureLookup(field);
    }
    const auto key = lookupKey(keys[0], fields[field].type);
    if (!key)
        return false;
    const auto matches = [&](const QVector<QVariant> &vals) {
        for (int i = 0; i < idx.size(); ++i)
            if (!fieldvalue::equals(vals[idx[i]], keys[i], fields[idx[i]].type, ci, false))
                return false;
        return true;
    };
    int best = -1;
    // The row being edited shows its edit buffer, not its stored values.
    if (editing() && cur >= 0 && matches(buf))
        best = cur;
    const auto consider = [&](Row *r) {
        if (r->status == RowStatus::Deleted || (state == State::Edit && r == editRow) || !matches(r->values))
            return;
        const int p = positionOf(r);
        if (p >= 0 && (best < 0 || p < best))
            best = p;
    };
    auto [from, to] = l->keyed.equal_range(*key);
    for (auto it = from; it != to; ++it)
        consider(it->second);
    for (Row *r : std::as_const(l->odd))
        consider(r);
    *found = best;
    return true;
}

} // namespace veldrin
