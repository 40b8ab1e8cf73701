/*
 * Loads query results into memory and keeps them as filtered, sorted rows with a cursor and an
 * edit buffer. On opening, load builds a separate Loaded, install moves it into the members, and
 * finishOpen fills calculated fields and builds the view. rows owns the loaded rows in natural
 * order by seq, while view and byId hold plain pointers to them, so those must be refreshed
 * whenever rows are destroyed. An insert in progress is owned by newRow and appears in view but
 * not in rows; its values are edited in buf. Changes to the view are announced through the sig
 * methods, which stay silent while disabled is set.
 */
#include "dataset_impl.h"

#include "field_value.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace veldrin {

namespace datasetdetail {

// Wraps the name in double quotes and doubles embedded ones, so a"b becomes "a""b" and stays a
// single SQL identifier.
QString quoteIdent(QString name)
{
    name.replace(u'"', QStringLiteral("\"\""));
    return u'"' + name + u'"';
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    // Null is handled apart from values: two nulls count as equal, while a null and a real value
    // differ.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

QVariant convertFor(const FieldDef &f, const QVariant &v)
{
    // A failed conversion becomes an exception naming the value and the field, so callers get a
    // result only when it fits the field's type.
    bool ok = true;
    QVariant out = fieldvalue::convert(f.type, f.size, v, &ok);
    if (!ok)
        throw DatasetError(QStringLiteral("「%1」不是欄位 %2 的有效值").arg(fieldvalue::text(v), f.name));
    return out;
}

} // namespace datasetdetail

using namespace datasetdetail;

namespace {

// Declared column type of our schema (and of the upgrade statements) to a field type.
bool typeFromDeclared(const QString &declared, FieldType *type, int *size)
{
    QString u = declared.trimmed().toUpper();
    *size = 0;
    const qsizetype paren = u.indexOf(u'(');
    if (paren >= 0) {
        // With the closing parenthesis missing, mid gets -1 and takes the rest of the string.
        const qsizetype close = u.indexOf(u')', paren);
        // Only the first argument counts: VARCHAR(40) gives 40 and DECIMAL(10,2) gives 10. An
        // argument that is not a number gives 0.
        const QString arg = u.mid(paren + 1, close < 0 ? -1 : close - paren - 1).section(u',', 0, 0).trimmed();
        *size = arg.toInt();
        u = u.left(paren).trimmed();
    }
    static const struct {
        const char *name;
        FieldType type;
    } map[] = {
        {"TEXT", FieldType::Text},        {"VARCHAR", FieldType::Text},   {"NVARCHAR", FieldType::Text},
        {"CHAR", FieldType::Text},        {"NCHAR", FieldType::Text},     {"CHARACTER", FieldType::Text},
        {"STRING", FieldType::Text},      {"MEMO", FieldType::Memo},      {"LONGTEXT", FieldType::Memo},
        {"CLOB", FieldType::Memo},        {"SMALLINT", FieldType::Short}, {"SHORT", FieldType::Short},
        {"TINYINT", FieldType::Short},    {"BYTE", FieldType::Short},     {"INTEGER", FieldType::Long},
        {"INT", FieldType::Long},         {"LONG", FieldType::Long},      {"BIGINT", FieldType::Long},
        {"MEDIUMINT", FieldType::Long},   {"COUNTER", FieldType::Long},   {"DOUBLE", FieldType::Double},
        {"DOUBLE PRECISION", FieldType::Double}, {"REAL", FieldType::Double}, {"FLOAT", FieldType::Double},
        {"NUMERIC", FieldType::Double},   {"DECIMAL", FieldType::Double}, {"CURRENCY", FieldType::Double},
        {"MONEY", FieldType::Double},     {"SINGLE", FieldType::Double},  {"BOOLEAN", FieldType::Bool},
        {"BOOL", FieldType::Bool},        {"BIT", FieldType::Bool},       {"YESNO", FieldType::Bool},
        {"LOGICAL", FieldType::Bool},     {"DATE", FieldType::Date},      {"DATETIME", FieldType::DateTime},
        {"TIMESTAMP", FieldType::DateTime},
    };
    // "INTEGER PRIMARY KEY" and the like carry constraints after the type
    QString base = u;
    // The leading space makes a stop word match only after a type name, so "INTEGER NOT NULL
    // DEFAULT 0" is cut to "INTEGER" while "DOUBLE PRECISION" stays whole and has its own entry in
    // the map.
    for (const char *stop : {" PRIMARY", " NOT", " UNIQUE", " DEFAULT", " CHECK", " REFERENCES", " COLLATE"}) {
        const qsizetype at = base.indexOf(QLatin1String(stop));
        if (at >= 0)
            base = base.left(at).trimmed();
    }
    for (const auto &m : map) {
        if (base == QLatin1String(m.name)) {
            *type = m.type;
            // A length is kept for Text alone, so the 10 parsed from DECIMAL(10,2) is dropped
            // again here.
            if (m.type != FieldType::Text)
                *size = 0;
            return true;
        }
    }
    // *type is left unset for an undeclared or unlisted type; load then falls back to
    // typeFromMeta.
    return false;
}

// Fallback based on the type the driver reports. Integers of every listed width become Long, and
// whatever is not listed is treated as Text.
FieldType typeFromMeta(QMetaType t)
{
    switch (t.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return FieldType::Long;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Double;
    case QMetaType::Bool:
        return FieldType::Bool;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    default:
        return FieldType::Text;
    }
}

} // namespace

// ---------------------------------------------------------------- Record

QVariant Record::value(const QString &field) const
{
    const int i = fieldvalue::indexOf(m_fields, field);
    if (i < 0)
        throw DatasetError(QStringLiteral("找不到欄位 %1").arg(field));
    return m_values[i];
}

// Accepts calculated fields only, so a hook that receives a Record cannot change data columns
// through this method. The value is converted to the field's type first and nothing is stored if
// that throws.
void Record::setValue(const QString &field, const QVariant &v)
{
    const int i = fieldvalue::indexOf(m_fields, field);
    if (i < 0)
        throw DatasetError(QStringLiteral("找不到欄位 %1").arg(field));
    if (!m_fields[i].calculated)
        throw DatasetError(QStringLiteral("欄位 %1 不是計算欄位，不能在此設定").arg(field));
    m_values[i] = convertFor(m_fields[i], v);
}


// ---------------------------------------------------------------- Impl

void Dataset::Impl::requireActive() const
{
    if (state == State::Inactive)
        throw DatasetError(QStringLiteral("資料集 %1 尚未開啟").arg(label()));
}

void Dataset::Impl::requireWritable() const
{
    if (readOnly)
        throw DatasetError(QStringLiteral("資料為唯讀，無法修改"));
}

int Dataset::Impl::requireField(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DatasetError(QStringLiteral("資料集 %1 找不到欄位 %2").arg(label(), name));
    return i;
}

int Dataset::Impl::fieldIndex(const QString &name) const
{
    // byFolded is filled by install and emptied by clear, so a closed dataset looks names up in
    // the configured definitions instead.
    if (state == State::Inactive)
        return fieldvalue::indexOf(defs, name);
    const auto it = byFolded.constFind(name.toCaseFolded());
    return it == byFolded.cend() ? -1 : it.value();
}

// Returns -1 when there is no current row. Callers keep this id rather than a pointer, since an id
// can still be checked through byId after its row is gone.
Bookmark Dataset::Impl::currentId() const
{
    const Row *r = current();
    return r ? r->id : -1;
}

const QVector<QVariant> *Dataset::Impl::valuesAt(int pos) const
{
    if (pos < 0 || pos >= view.size())
        return nullptr;
    // The row being edited is read from buf, so unposted input is visible at the cursor while the
    // Row itself still holds its previous values.
    if (editing() && pos == cur)
        return &buf;
    return &view[pos]->values;
}

void Dataset::Impl::sigReset()
{
    if (!disabled)
        Q_EMIT q->reset();
}

void Dataset::Impl::sigRowChanged(int pos)
{
    if (!disabled && pos >= 0)
        Q_EMIT q->rowChanged(pos);
}

void Dataset::Impl::sigInserted(int pos)
{
    if (!disabled)
        Q_EMIT q->rowInserted(pos);
}

void Dataset::Impl::sigRemoved(int pos)
{
    if (!disabled)
        Q_EMIT q->rowRemoved(pos);
}

void Dataset::Impl::sigCurrent()
{
    if (!disabled)
        Q_EMIT q->currentChanged(cur);
}

void Dataset::Impl::sigState()
{
    if (!disabled)
        Q_EMIT q->stateChanged(state);
}

void Dataset::Impl::fire(const std::function<void(Dataset &)> &hook)
{
    if (hook)
        hook(*q);
}

// Compares the cursor with a state saved before the change. A row that only shifts from position 3
// to 2 emits currentChanged but does not run afterScroll, which needs a different row id.
void Dataset::Impl::moved(Bookmark beforeId, int beforePos)
{
    if (cur != beforePos || currentId() != beforeId)
        sigCurrent();
    if (currentId() != beforeId)
        fire(q->afterScroll);
}

// Brings cur back into range after the view changed. An empty view has cur -1 and both end flags
// set; otherwise cur is clamped to 0..size-1 and both flags are cleared.
void Dataset::Impl::settleEnds()
{
    if (view.isEmpty()) {
        cur = -1;
        bof = eof = true;
    } else {
        if (cur < 0)
            cur = 0;
        if (cur >= view.size())
            cur = int(view.size()) - 1;
        bof = eof = false;
    }
}

void Dataset::Impl::computeCalc(QVector<QVariant> &values)
{
    if (calcFields.isEmpty())
        return;
    // Old results are cleared first, so a field the hook does not set ends up null instead of
    // keeping a stale value.
    for (int i : calcFields)
        values[i] = QVariant();
    if (q->onCalcFields) {
        Record r(fields, values);
        q->onCalcFields(r);
    }
}

// The filter expression and the filter function must both accept the row. Both see r->values, not
// buf, so unposted input does not influence the result.
bool Dataset::Impl::passes(Row *r) const
{
    if (!filtered)
        return true;
    if (filter && !filter->matches(r->values))
        return false;
    if (filterFn) {
        const Record rec(fields, r->values);
        if (!filterFn(rec))
            return false;
    }
    return true;
}

// Rows with equal keys fall back to ascending seq, even for descending keys. This gives rows with
// distinct seq a strict order, which the binary searches in positionOf and placeRow rely on.
bool Dataset::Impl::less(const Row *a, const Row *b) const
{
    for (const IndexKey &k : index) {
        int c = fieldvalue::compare(a->values[k.field], b->values[k.field], fields[k.field].type);
        if (c != 0)
            return k.desc ? c > 0 : c < 0;
    }
    return a->seq < b->seq;
}

// Rows marked Deleted stay in rows but are left out here. Without an index the view keeps the
// order of rows, which is ascending seq. The cursor is not adjusted, so callers must set it
// afterwards.
void Dataset::Impl::rebuildView()
{
    view.clear();
    view.reserve(int(rows.size()));
    for (const auto &r : rows)
        if (r->status != RowStatus::Deleted && passes(r.get()))
            view.push_back(r.get());
    if (!index.isEmpty())
        sortView();
}

// Sorts positions rather than rows, using keys copied out beforehand. The order must agree with
// less(), because positionOf later searches the view with it.
void Dataset::Impl::sortView()
{
    const qsizetype n = view.size();
    const qsizetype nk = index.size();
    QVector<FieldType> types;
    for (const IndexKey &k : index)
        types.push_back(fields[k.field].type);
    // text keys are folded once here instead of in every comparison
    std::vector<QVariant> keys(size_t(n * nk));
    std::vector<QString> folded(size_t(n * nk));
    for (qsizetype i = 0; i < n; ++i) {
        for (qsizetype j = 0; j < nk; ++j) {
            const QVariant &v = view[i]->values[index[j].field];
            keys[size_t(i * nk + j)] = v;
            if (const QString *s = fieldvalue::stringPtr(v))
                folded[size_t(i * nk + j)] = s->toCaseFolded();
        }
    }
    std::vector<int> order(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        order[size_t(i)] = int(i);
    const auto cmp = [&](size_t a, size_t b, FieldType t) {
        const QString *sa = fieldvalue::stringPtr(keys[a]);
        const QString *sb = fieldvalue::stringPtr(keys[b]);
        // The folded strings are filled for string values only, so a pair with a null, number or
        // date goes through the general comparison.
        if (!sa || !sb)
            return fieldvalue::compare(keys[a], keys[b], t);
        const int c = QString::compare(folded[a], folded[b], Qt::CaseSensitive);
        if (c != 0)
            return c;
        // Texts that differ only in case are ordered by their exact characters, so "ABC" comes
        // before "abc" rather than counting as a tie.
        return QString::compare(*sa, *sb, Qt::CaseSensitive);
    };
    // view is in natural order here, so the position breaks ties like seq does
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        for (qsizetype j = 0; j < nk; ++j) {
            const int c = cmp(size_t(a * nk + j), size_t(b * nk + j), types[j]);
            if (c != 0)
                return index[j].desc ? c > 0 : c < 0;
        }
        return a < b;
    });
    QVector<Row *> sorted;
    sorted.reserve(n);
    for (int i : order)
        sorted.push_back(view[i]);
    view = std::move(sorted);
}

int Dataset::Impl::positionOf(const Row *r) const
{
    if (!r)
        return -1;
    // During an insert the new row sits at the cursor regardless of sort order, so the view is not
    // fully sorted and a binary search could miss.
    if (state != State::Insert) {
        const auto it = std::lower_bound(view.begin(), view.end(), r,
                                         [this](const Row *a, const Row *b) { return less(a, b); });
        if (it != view.end() && *it == r)
            return int(it - view.begin());
    }
    // Linear search also finds a row whose key values changed before it was moved. The result is
    // -1 if the row is not in the view.
    const qsizetype i = view.indexOf(const_cast<Row *>(r));
    return int(i);
}

// Searches by seq first and falls back to a scan by pointer. Returns rows.end() when rows does not
// own the row, as with an insert still held in newRow.
std::vector<std::unique_ptr<Row>>::iterator Dataset::Impl::naturalPos(const Row *r)
{
    auto it = std::lower_bound(rows.begin(), rows.end(), r->seq,
                               [](const std::unique_ptr<Row> &a, double s) { return a->seq < s; });
    if (it != rows.end() && it->get() == r)
        return it;
    return std::find_if(rows.begin(), rows.end(), [r](const std::unique_ptr<Row> &p) { return p.get() == r; });
}

// Resets seq to 1, 2, 3 and so on, with nextSeq one past the last. The relative order is
// unchanged, so a sorted view stays sorted.
void Dataset::Impl::renumber()
{
    double s = 1;
    for (auto &r : rows)
        r->seq = s++;
    nextSeq = s;
}

// Takes ownership of the row and places it directly before the anchor, or at the end when the
// anchor id is -1, unknown, or belongs to a row outside rows.
Row *Dataset::Impl::addNatural(std::unique_ptr<Row> r, Bookmark anchorId)
{
    Row *anchor = anchorId >= 0 ? byId.value(anchorId, nullptr) : nullptr;
    if (anchor && naturalPos(anchor) == rows.end())
        anchor = nullptr;
    if (!anchor) {
        r->seq = nextSeq++;
        rows.push_back(std::move(r));
        return rows.back().get();
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto it = naturalPos(anchor);
        const double next = (*it)->seq;
        const double prev = it == rows.begin() ? next - 1 : (*(it - 1))->seq;
        // The new row gets the midpoint of its neighbours: between 1 and 2 it becomes 1.5, and
        // another insert before 2 becomes 1.75. Before a first row at 1, prev counts as 0 and the
        // result is 0.5.
        const double mid = (prev + next) / 2;
        // After many inserts at one spot no double lies between the neighbours and mid equals one
        // of them. Renumbering then restores gaps of 1 and the second attempt can succeed.
        if (mid > prev && mid < next) {
            r->seq = mid;
            return rows.insert(it, std::move(r))->get();
        }
        renumber();
    }
    r->seq = nextSeq++;
    rows.push_back(std::move(r));
    return rows.back().get();
}

// Turns a Modified row back into Unchanged once its stored fields match the original again.
// Calculated fields and query columns outside the table are ignored, since a difference there
// gives nothing to save.
void Dataset::Impl::settleModified(Row *r)
{
    if (r->status != RowStatus::Modified)
        return;
    for (int i = 0; i < fields.size(); ++i)
        if (stored[i] && !sameValue(r->values[i], r->original[i]))
            return;
    setStatus(r, RowStatus::Unchanged);
    r->dropOriginal();
}

void Dataset::Impl::eraseRow(Row *r)
{
    // The row is destroyed by rows.erase, so everything that needs r or r->id has to run before
    // it, and r must not be used after the call.
    unlist(r);
    pending.remove(r);
    byId.remove(r->id);
    auto it = naturalPos(r);
    if (it != rows.end())
        rows.erase(it);
}

// Announces the removal before and after the change, so listeners can prepare while the old row is
// still present. The end flags are left to the caller.
void Dataset::Impl::viewRemove(int pos)
{
    if (!disabled)
        Q_EMIT q->rowAboutToBeRemoved(pos);
    view.remove(pos);
    // Removing an earlier row shifts cur so it stays on its row. Removing the current row leaves
    // cur on the next one, or on the new last row; an emptied view gives -1.
    if (cur > pos)
        --cur;
    else if (cur >= view.size())
        cur = int(view.size()) - 1;
    sigRemoved(pos);
}

void Dataset::Impl::viewInsert(int pos, Row *r)
{
    if (!disabled)
        Q_EMIT q->rowAboutToBeInserted(pos);
    view.insert(pos, r);
    // An insert at or before the cursor shifts it to keep the same row current. Without a current
    // row the new one becomes current.
    if (cur >= pos)
        ++cur;
    else if (cur < 0)
        cur = pos;
    sigInserted(pos);
}

// Puts a changed row where filter and sort order now want it. pos is only a hint and is searched
// again if it does not point to r.
void Dataset::Impl::placeRow(Row *r, int pos)
{
    if (pos < 0 || pos >= view.size() || view[pos] != r)
        pos = int(view.indexOf(r));
    if (pos < 0)
        return;
    // Must be saved before viewRemove, which moves cur to a neighbouring row.
    const bool wasCurrent = pos == cur;
    if (!passes(r)) {
        viewRemove(pos);
        settleEnds();
        return;
    }
    // Comparing with the two neighbours is enough because the other rows are already sorted; a
    // missing neighbour counts as in order. This avoids a remove and insert when only non-key
    // values changed.
    const bool inOrder = (pos == 0 || less(view[pos - 1], r)) && (pos + 1 >= view.size() || less(r, view[pos + 1]));
    if (inOrder) {
        sigRowChanged(pos);
        return;
    }
    viewRemove(pos);
    const int np = int(std::upper_bound(view.begin(), view.end(), r,
                                        [this](const Row *a, const Row *b) { return less(a, b); })
                       - view.begin());
    viewInsert(np, r);
    if (wasCurrent)
        cur = np;
}

// Ends a pending edit before another operation starts: changed input is posted, untouched input is
// cancelled.
void Dataset::Impl::checkBrowseMode()
{
    if (!editing())
        return;
    if (modified)
        q->post();
    else
        q->cancel();
}

void Dataset::Impl::discardInsert()
{
    if (state != State::Insert || !newRow)
        return;
    Row *r = newRow.get();
    const int pos = int(view.indexOf(r));
    // The edit state is dropped before viewRemove emits, so listeners reading values during the
    // signals are not given the discarded buffer.
    state = State::Browse;
    buf.clear();
    editRow = nullptr;
    modified = false;
    byId.remove(r->id);
    if (pos >= 0)
        viewRemove(pos);
    // Freed only after byId and view have let go of the pointer.
    newRow.reset();
    // The cursor returns to the row that was current before the insert. If that row is no longer
    // in the view, the position left by viewRemove is kept and settled.
    Row *back = byId.value(beforeInsertCurrent, nullptr);
    const int bp = back ? int(view.indexOf(back)) : -1;
    if (bp >= 0)
        cur = bp;
    settleEnds();
    sigCurrent();
    sigState();
}

void Dataset::Impl::beginInsert(bool append)
{
    requireActive();
    requireWritable();
    checkBrowseMode();
    fire(q->beforeInsert);
    checkBrowseMode(); // a hook may have started an edit
    Row *anchor = append ? nullptr : current();
    // Ids are remembered instead of pointers, since these rows may be gone by the time the insert
    // ends.
    insertAnchor = anchor ? anchor->id : -1;
    beforeInsertCurrent = currentId();
    newRow = std::make_unique<Row>();
    newRow->values.resize(fields.size());
    newRow->status = RowStatus::Inserted;
    newRow->id = nextId++;
    byId.insert(newRow->id, newRow.get());
    // A plain insert goes in front of the current row; an append, or an insert without a current
    // row, goes to the end.
    const int pos = append || cur < 0 ? int(view.size()) : cur;
    if (!disabled)
        Q_EMIT q->rowAboutToBeInserted(pos);
    // Buffer, editRow and state are set before the row is announced, because valuesAt needs them
    // to serve the new row from buf.
    buf = newRow->values;
    editRow = newRow.get();
    state = State::Insert;
    modified = false;
    view.insert(pos, newRow.get());
    cur = pos;
    bof = eof = false;
    computeCalc(buf);
    sigInserted(pos);
    sigCurrent();
    sigState();
    try {
        // If the hook throws, the half-made row is removed and the earlier cursor restored before
        // the exception is passed on.
        fire(q->onNewRecord);
    } catch (...) {
        discardInsert();
        throw;
    }
    // The hook may itself have posted or cancelled the row, so the state is checked again before
    // buf is used.
    if (state == State::Insert) {
        computeCalc(buf);
        sigRowChanged(cur);
        modified = false; // defaults alone do not make the row worth keeping
    }
    fire(q->afterInsert);
    fire(q->afterScroll);
}

// A query of only whitespace counts as unset, and the whole table is selected instead.
QString Dataset::Impl::effectiveSql() const
{
    if (!sql.trimmed().isEmpty())
        return sql;
    if (table.isEmpty())
        throw DatasetError(QStringLiteral("資料集 %1 沒有設定查詢").arg(label()));
    return QStringLiteral("select * from ") + quoteIdent(table);
}

// Collects everything in L, so an exception leaves the current rows and fields as they were; only
// nextId may have advanced.
Dataset::Impl::Loaded Dataset::Impl::load(const Database &database)
{
    Loaded L;
    QSqlQuery query = database.query(effectiveSql(), params);
    const QSqlRecord rec = query.record();

    QHash<QString, Database::Column> tableCols;
    QStringList pkCols;
    if (!table.isEmpty()) {
        QVector<Database::Column> info = database.tableInfo(table);
        if (info.isEmpty())
            throw DatasetError(QStringLiteral("找不到資料表 %1").arg(table));
        // Ordering by pk position lists a composite key in its declared order. Columns with pk 0
        // sort first and are skipped for pkCols.
        std::sort(info.begin(), info.end(), [](const Database::Column &a, const Database::Column &b) { return a.pk < b.pk; });
        for (const Database::Column &c : info) {
            tableCols.insert(c.name.toCaseFolded(), c);
            if (c.pk > 0)
                pkCols << c.name;
        }
    }

    for (int i = 0; i < rec.count(); ++i) {
        FieldDef f;
        // PostgreSQL answers with folded names: the schema's spelling is kept
        f.name = database.canonicalName(rec.fieldName(i));
        bool inTable = false;
        const auto it = tableCols.constFind(f.name.toCaseFolded());
        if (it != tableCols.cend()) {
            inTable = true;
            if (!typeFromDeclared(it->declared, &f.type, &f.size))
                f.type = typeFromMeta(rec.field(i).metaType());
            // A numbered column identifies rows alone only if the primary key has no other column.
            // With auto-increment the field also becomes read-only.
            if (it->numbered && pkCols.size() == 1) {
                L.rowidKey = i;
                if (it->autoIncrement) {
                    f.type = FieldType::AutoInc;
                    f.readOnly = true;
                }
            }
        } else {
            f.type = typeFromMeta(rec.field(i).metaType());
        }
        L.fields.push_back(f);
        L.stored.push_back(inTable);
    }
    // persistent definitions: overrides of query columns, and calculated fields
    for (const FieldDef &d : defs) {
        if (d.calculated)
            continue;
        const int i = fieldvalue::indexOf(L.fields, d.name);
        if (i < 0)
            throw DatasetError(QStringLiteral("資料集 %1 找不到欄位 %2").arg(label(), d.name));
        // A field recognised as auto-increment keeps that type even if the definition names
        // another one. Key and readOnly flags from a definition can only be added here, not
        // removed.
        const bool stays = L.fields[i].type == FieldType::AutoInc && d.type != FieldType::AutoInc;
        if (!stays) {
            L.fields[i].type = d.type;
            L.fields[i].size = d.size;
        }
        L.fields[i].key = L.fields[i].key || d.key;
        L.fields[i].readOnly = L.fields[i].readOnly || d.readOnly;
    }
    // Explicit key names replace the table's primary key as the source of key fields; names absent
    // from the result are skipped.
    const QStringList keyNames = keyFieldNames.trimmed().isEmpty()
        ? pkCols
        : keyFieldNames.split(u';', Qt::SkipEmptyParts);
    for (const QString &k : keyNames) {
        const int i = fieldvalue::indexOf(L.fields, k.trimmed());
        if (i >= 0)
            L.fields[i].key = true;
    }
    // Calculated fields are appended after this count, so the first dataCount positions match the
    // query's column numbers when rows are read.
    const int dataCount = int(L.fields.size());
    for (const FieldDef &d : defs) {
        if (!d.calculated)
            continue;
        if (fieldvalue::indexOf(L.fields, d.name) >= 0)
            throw DatasetError(QStringLiteral("計算欄位 %1 與資料欄位同名").arg(d.name));
        L.fields.push_back(d);
        L.stored.push_back(false);
    }
    for (int i = 0; i < L.fields.size(); ++i) {
        if (L.fields[i].key)
            L.keys.push_back(i);
        // Applied last, so a per-field setting wins in both directions, even over the read-only
        // flag of an auto-increment field.
        const auto ro = fieldReadOnly.constFind(L.fields[i].name.toCaseFolded());
        if (ro != fieldReadOnly.cend())
            L.fields[i].readOnly = ro.value();
    }
    // Definitions or explicit key names may have changed the key set, so the column is kept as
    // rowidKey only if it is the sole key.
    if (L.rowidKey >= 0 && !(L.keys.size() == 1 && L.keys[0] == L.rowidKey))
        L.rowidKey = -1;

    QVector<FieldType> types;
    for (int i = 0; i < dataCount; ++i)
        types.push_back(L.fields[i].type);
    const int total = int(L.fields.size());
    while (query.next()) {
        auto r = std::make_unique<Row>();
        // Slots of calculated fields stay null until finishOpen computes them.
        r->values.resize(total);
        for (int i = 0; i < dataCount; ++i)
            r->values[i] = fieldvalue::fromStored(types[i], query.value(i));
        r->id = nextId++;
        r->seq = double(L.rows.size() + 1);
        L.rows.push_back(std::move(r));
    }
    return L;
}

// Parses a list such as "city;amount:D" into city ascending and amount descending. The suffix is
// case-insensitive, ascending is the default and empty parts are skipped.
QVector<IndexKey> Dataset::Impl::resolveIndex(const QString &names, const QVector<FieldDef> &fl) const
{
    QVector<IndexKey> out;
    for (QString part : names.split(u';', Qt::SkipEmptyParts)) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        bool desc = false;
        if (part.endsWith(QLatin1String(":D"), Qt::CaseInsensitive)) {
            desc = true;
            part.chop(2);
        } else if (part.endsWith(QLatin1String(":A"), Qt::CaseInsensitive)) {
            part.chop(2);
        }
        part = part.trimmed();
        const int i = fieldvalue::indexOf(fl, part);
        if (i < 0)
            throw DatasetError(QStringLiteral("資料集 %1 的排序欄位 %2 不存在").arg(label(), part));
        out.push_back({i, desc});
    }
    return out;
}

void Dataset::Impl::install(Loaded &L)
{
    // checks that can fail come first, so a failure leaves nothing half done
    QVector<IndexKey> newIndex = resolveIndex(indexNames, L.fields);
    if (filter && filtered)
        filter->bind(L.fields);
    fields = std::move(L.fields);
    stored = std::move(L.stored);
    keys = std::move(L.keys);
    rowidKey = L.rowidKey;
    index = std::move(newIndex);
    lookups.clear();
    pending.clear();
    // This destroys the old rows while view still points to them, so the view must be rebuilt
    // before it is used again.
    rows = std::move(L.rows);
    byFolded.clear();
    calcFields.clear();
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].calculated)
            calcFields.push_back(i);
    }
    // the first of two same-named columns wins, as in a lookup by name
    for (int i = int(fields.size()) - 1; i >= 0; --i)
        byFolded.insert(fields[i].name.toCaseFolded(), i);
    byId.clear();
    nextSeq = double(rows.size() + 1);
    for (auto &r : rows)
        byId.insert(r->id, r.get());
}

// Pointer holders are emptied before rows frees the rows. The configured definitions in defs stay,
// so fields can still be looked up by name afterwards.
void Dataset::Impl::clear()
{
    view.clear();
    byId.clear();
    lookups.clear();
    pending.clear();
    rows.clear();
    newRow.reset();
    editRow = nullptr;
    buf.clear();
    cur = -1;
    bof = eof = true;
    modified = false;
    db = nullptr;
    inMemory = false;
    state = State::Inactive;
    fields.clear();
    stored.clear();
    keys.clear();
    calcFields.clear();
    byFolded.clear();
    rowidKey = -1;
}

void Dataset::Impl::finishOpen()
{
    // Calculated values must exist before rebuildView, because filters and sort keys may use them.
    for (auto &r : rows)
        computeCalc(r->values);
    state = State::Browse;
    rebuildView();
    cur = view.isEmpty() ? -1 : 0;
    bof = true;
    eof = view.isEmpty();
}

void Dataset::Impl::refilter()
{
    const Bookmark before = currentId();
    const int bp = cur;
    rebuildView();
    cur = view.isEmpty() ? -1 : 0;
    bof = true;
    eof = view.isEmpty();
    sigReset();
    // Passing -2, which cur does not take, when the position is unchanged makes moved see a
    // difference, so currentChanged is emitted after each refilter unless signals are disabled.
    // afterScroll still runs only if the row id changed.
    moved(before, bp == cur ? -2 : bp);
}

// pos is stored without a range check, so it must be a valid index in view. Both end flags are
// cleared, even on the first or last row.
void Dataset::Impl::jumpTo(int pos)
{
    const Bookmark before = currentId();
    const int beforePos = cur;
    cur = pos;
    bof = eof = false;
    moved(before, beforePos);
}

} // namespace veldrin
