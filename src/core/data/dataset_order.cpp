// Dataset: filter, index order, locate, bookmarks, bulk work and filter texts.
#include "dataset_impl.h"

#include "field_value.h"

namespace veldrin {

using namespace datasetdetail;

// ---- filter

void Dataset::setFilter(const QString &expression)
{
    auto expr = std::make_unique<FilterExpression>(expression);
    if (isOpen() && d->filtered) {
        expr->bind(d->fields);
        d->checkBrowseMode();
        d->filter = std::move(expr);
        d->filterText = expression;
        d->refilter();
        return;
    }
    d->filter = std::move(expr);
    d->filterText = expression;
}

QString Dataset::filter() const
{
    return d->filterText;
}

void Dataset::setFiltered(bool on)
{
    if (on == d->filtered)
        return;
    if (!isOpen()) {
        d->filtered = on;
        return;
    }
    if (on && d->filter)
        d->filter->bind(d->fields);
    d->checkBrowseMode();
    d->filtered = on;
    d->refilter();
}

void Dataset::applyFilter(const QString &expression)
{
    setFiltered(false);
    setFilter(expression);
    setFiltered(true);
}

bool Dataset::isFiltered() const
{
    return d->filtered;
}

void Dataset::setFilterFunction(std::function<bool(const Record &)> fn)
{
    if (isOpen())
        d->checkBrowseMode();
    d->filterFn = std::move(fn);
    if (isOpen() && d->filtered)
        d->refilter();
}

// ---- order

void Dataset::setIndexFieldNames(const QString &names)
{
    if (!isOpen()) {
        d->indexNames = names;
        return;
    }
    QVector<IndexKey> idx = d->resolveIndex(names, d->fields);
    d->checkBrowseMode();
    d->indexNames = names;
    d->index = std::move(idx);
    const Row *c = d->current();
    const Bookmark before = c ? c->id : -1;
    d->rebuildView();
    const int p = d->positionOf(c);
    d->cur = p >= 0 ? p : 0;
    d->settleEnds();
    d->sigReset();
    d->moved(before, -2);
}

QString Dataset::indexFieldNames() const
{
    return d->indexNames;
}

// ---- locate

int Dataset::find(const QString &fields, const QVariantList &values, int options) const
{
    d->requireActive();
    const QStringList names = fields.split(u';', Qt::SkipEmptyParts);
    if (names.size() != values.size())
        throw DatasetError(QStringLiteral("搜尋欄位數（%1）與值的數目（%2）不符").arg(names.size()).arg(values.size()));
    QVector<int> idx;
    QVector<QVariant> keys;
    for (int i = 0; i < names.size(); ++i) {
        const int f = d->requireField(names[i].trimmed());
        const FieldDef &def = d->fields[f];
        bool ok = true;
        const QVariant k = fieldvalue::convert(def.type, 0, values[i], &ok);
        if (!ok)
            return -1; // a value the field cannot hold matches no row
        idx << f;
        keys << k;
    }
    const bool ci = options & CaseInsensitive;
    const bool partial = options & PartialKey;
    if (!partial) {
        int found = -1;
        if (d->findByLookup(idx, keys, ci, &found))
            return found;
    }
    for (int p = 0; p < d->view.size(); ++p) {
        const QVector<QVariant> &vals = *d->valuesAt(p);
        bool all = true;
        for (int i = 0; i < idx.size() && all; ++i)
            all = fieldvalue::equals(vals[idx[i]], keys[i], d->fields[idx[i]].type, ci,
                                     partial && fieldvalue::isText(d->fields[idx[i]].type));
        if (all)
            return p;
    }
    return -1;
}

bool Dataset::locate(const QString &fields, const QVariantList &values, int options)
{
    d->requireActive();
    d->checkBrowseMode();
    const int p = find(fields, values, options);
    if (p < 0)
        return false;
    d->jumpTo(p);
    return true;
}

// ---- bookmarks

Bookmark Dataset::bookmark() const
{
    return d->currentId();
}

bool Dataset::gotoBookmark(Bookmark b)
{
    d->requireActive();
    if (!bookmarkValid(b))
        return false;
    if (d->currentId() == b)
        return true;
    d->checkBrowseMode();
    Row *r = d->byId.value(b, nullptr);
    if (!r || r->status == RowStatus::Deleted)
        return false;
    const int p = d->positionOf(r);
    if (p < 0)
        return false;
    d->jumpTo(p);
    return true;
}

bool Dataset::bookmarkValid(Bookmark b) const
{
    if (!isOpen())
        return false;
    const Row *r = d->byId.value(b, nullptr);
    return r && r->status != RowStatus::Deleted && d->positionOf(r) >= 0;
}

// ---- bulk work

void Dataset::disableControls()
{
    ++d->disabled;
}

void Dataset::enableControls()
{
    if (d->disabled == 0)
        return;
    if (--d->disabled == 0) {
        Q_EMIT reset();
        Q_EMIT stateChanged(d->state);
        Q_EMIT currentChanged(d->cur);
    }
}

bool Dataset::controlsDisabled() const
{
    return d->disabled > 0;
}

// ---- filter texts from typed input

QString Dataset::quote(const QString &text)
{
    QString s = text;
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

namespace {
QString likeEscape(const QString &text)
{
    QString s;
    s.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            s += u'\\';
        s += c;
    }
    s.replace(u'\'', QStringLiteral("''"));
    return s;
}
} // namespace

QString Dataset::likeContains(const QString &text)
{
    return QStringLiteral("'%") + likeEscape(text) + QStringLiteral("%'");
}

QString Dataset::likeStartsWith(const QString &text)
{
    return u'\'' + likeEscape(text) + QStringLiteral("%'");
}

} // namespace veldrin
