#include "dataset.h"

#include "field_value.h"
#include "filter_expression.h"

#include <QHash>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace veldrin {

namespace {

enum class RowStatus { Unchanged, Inserted, Modified, Deleted };

struct Row {
    QVector<QVariant> values;
    QVector<QVariant> original; // values as loaded, kept once a loaded row is changed
    RowStatus status = RowStatus::Unchanged;
    Bookmark id = 0;
    double seq = 0;         // natural (unindexed) order
    qint64 changeSeq = 0;   // order of the change, for applying
};

struct IndexKey {
    int field;
    bool desc;
};

QString quoteIdent(QString name)
{
    name.replace(u'"', QStringLiteral("\"\""));
    return u'"' + name + u'"';
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

QVariant convertFor(const FieldDef &f, const QVariant &v)
{
    bool ok = true;
    QVariant out = fieldvalue::convert(f.type, f.size, v, &ok);
    if (!ok)
        throw DatasetError(QStringLiteral("「%1」不是欄位 %2 的有效值").arg(fieldvalue::text(v), f.name));
    return out;
}

// Declared column type of our schema (and of the upgrade statements) to a field type.
bool typeFromDeclared(const QString &declared, FieldType *type, int *size)
{
    QString u = declared.trimmed().toUpper();
    *size = 0;
    const qsizetype paren = u.indexOf(u'(');
    if (paren >= 0) {
        const qsizetype close = u.indexOf(u')', paren);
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
    for (const char *stop : {" PRIMARY", " NOT", " UNIQUE", " DEFAULT", " CHECK", " REFERENCES", " COLLATE"}) {
        const qsizetype at = base.indexOf(QLatin1String(stop));
        if (at >= 0)
            base = base.left(at).trimmed();
    }
    for (const auto &m : map) {
        if (base == QLatin1String(m.name)) {
            *type = m.type;
            if (m.type != FieldType::Text)
                *size = 0;
            return true;
        }
    }
    return false;
}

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

struct Dataset::Impl {
    Dataset *q = nullptr;

    // definition
    QString table;
    QString keyFieldNames;
    QString sql;
    Params params;
    QVector<FieldDef> defs;
    bool readOnly = false;
    QHash<QString, bool> fieldReadOnly; // case-folded name → read-only

    // open state
    State state = State::Inactive;
    const Database *db = nullptr;
    bool inMemory = false;
    QVector<FieldDef> fields;
    QVector<bool> stored;   // written to the table
    QVector<int> calcFields;
    QVector<int> keys;
    int rowidKey = -1;      // key the database numbers itself (AutoNumber / INTEGER PRIMARY KEY)
    QHash<QString, int> byFolded;
    int memAutoInc = 0;

    std::vector<std::unique_ptr<Row>> rows; // natural order (by seq), deleted rows included
    QHash<Bookmark, Row *> byId;
    QVector<Row *> view;
    Bookmark nextId = 1;
    double nextSeq = 1;
    int cur = -1;
    bool bof = true;
    bool eof = true;

    // editing
    QVector<QVariant> buf;
    Row *editRow = nullptr;
    std::unique_ptr<Row> newRow;
    Bookmark insertAnchor = -1;
    Bookmark beforeInsertCurrent = -1;
    bool modified = false;

    // filter and order
    QString filterText;
    bool filtered = false;
    std::unique_ptr<FilterExpression> filter;
    std::function<bool(const Record &)> filterFn;
    QString indexNames;
    QVector<IndexKey> index;

    int disabled = 0;
    qint64 changeCounter = 0;

    // ---- checks
    QString label() const { return q->objectName().isEmpty() ? table : q->objectName(); }
    void requireActive() const
    {
        if (state == State::Inactive)
            throw DatasetError(QStringLiteral("資料集 %1 尚未開啟").arg(label()));
    }
    void requireWritable() const
    {
        if (readOnly)
            throw DatasetError(QStringLiteral("資料為唯讀，無法修改"));
    }
    int requireField(const QString &name) const
    {
        const int i = fieldIndex(name);
        if (i < 0)
            throw DatasetError(QStringLiteral("資料集 %1 找不到欄位 %2").arg(label(), name));
        return i;
    }
    int fieldIndex(const QString &name) const
    {
        if (state == State::Inactive)
            return fieldvalue::indexOf(defs, name);
        const auto it = byFolded.constFind(name.toCaseFolded());
        return it == byFolded.cend() ? -1 : it.value();
    }
    bool editing() const { return state == State::Edit || state == State::Insert; }

    Row *current() const { return cur >= 0 && cur < view.size() ? view[cur] : nullptr; }
    Bookmark currentId() const
    {
        const Row *r = current();
        return r ? r->id : -1;
    }
    const QVector<QVariant> *valuesAt(int pos) const
    {
        if (pos < 0 || pos >= view.size())
            return nullptr;
        if (editing() && pos == cur)
            return &buf;
        return &view[pos]->values;
    }
    const QVector<QVariant> *currentValues() const { return valuesAt(cur); }

    // ---- signals (held back while controls are disabled)
    void sigReset()
    {
        if (!disabled)
            Q_EMIT q->reset();
    }
    void sigRowChanged(int pos)
    {
        if (!disabled && pos >= 0)
            Q_EMIT q->rowChanged(pos);
    }
    void sigInserted(int pos)
    {
        if (!disabled)
            Q_EMIT q->rowInserted(pos);
    }
    void sigRemoved(int pos)
    {
        if (!disabled)
            Q_EMIT q->rowRemoved(pos);
    }
    void sigCurrent()
    {
        if (!disabled)
            Q_EMIT q->currentChanged(cur);
    }
    void sigState()
    {
        if (!disabled)
            Q_EMIT q->stateChanged(state);
    }
    void fire(const std::function<void(Dataset &)> &hook)
    {
        if (hook)
            hook(*q);
    }
    // After a move: tell the model, and run afterScroll when the row changed.
    void moved(Bookmark beforeId, int beforePos)
    {
        if (cur != beforePos || currentId() != beforeId)
            sigCurrent();
        if (currentId() != beforeId)
            fire(q->afterScroll);
    }
    // A move by the cursor commands: leaves any edit, lets step place the
    // cursor and its ends, and reports the move.
    template <class Step>
    void navigate(Step step)
    {
        requireActive();
        checkBrowseMode();
        const Bookmark before = currentId();
        const int bp = cur;
        step();
        moved(before, bp);
    }
    void settleEnds()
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

    // ---- rows
    void computeCalc(QVector<QVariant> &values)
    {
        if (calcFields.isEmpty())
            return;
        for (int i : calcFields)
            values[i] = QVariant();
        if (q->onCalcFields) {
            Record r(fields, values);
            q->onCalcFields(r);
        }
    }
    bool passes(Row *r) const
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
    bool less(const Row *a, const Row *b) const
    {
        for (const IndexKey &k : index) {
            int c = fieldvalue::compare(a->values[k.field], b->values[k.field], fields[k.field].type);
            if (c != 0)
                return k.desc ? c > 0 : c < 0;
        }
        return a->seq < b->seq;
    }
    void rebuildView()
    {
        view.clear();
        view.reserve(int(rows.size()));
        for (const auto &r : rows)
            if (r->status != RowStatus::Deleted && passes(r.get()))
                view.push_back(r.get());
        if (!index.isEmpty())
            sortView();
    }
    // Same order as less(), but on a contiguous copy of the keys: comparing
    // rows directly spends most of its time fetching scattered rows.
    void sortView()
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
            if (!sa || !sb)
                return fieldvalue::compare(keys[a], keys[b], t);
            const int c = QString::compare(folded[a], folded[b], Qt::CaseSensitive);
            if (c != 0)
                return c;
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
    int positionOf(const Row *r) const
    {
        if (!r)
            return -1;
        if (state != State::Insert) {
            const auto it = std::lower_bound(view.begin(), view.end(), r,
                                             [this](const Row *a, const Row *b) { return less(a, b); });
            if (it != view.end() && *it == r)
                return int(it - view.begin());
        }
        const qsizetype i = view.indexOf(const_cast<Row *>(r));
        return int(i);
    }
    auto naturalPos(const Row *r)
    {
        auto it = std::lower_bound(rows.begin(), rows.end(), r->seq,
                                   [](const std::unique_ptr<Row> &a, double s) { return a->seq < s; });
        if (it != rows.end() && it->get() == r)
            return it;
        return std::find_if(rows.begin(), rows.end(), [r](const std::unique_ptr<Row> &p) { return p.get() == r; });
    }
    void renumber()
    {
        double s = 1;
        for (auto &r : rows)
            r->seq = s++;
        nextSeq = s;
    }
    // Places a posted new row in natural order: before the anchor row, or last.
    Row *addNatural(std::unique_ptr<Row> r, Bookmark anchorId)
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
            const double mid = (prev + next) / 2;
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
    void eraseRow(Row *r)
    {
        byId.remove(r->id);
        auto it = naturalPos(r);
        if (it != rows.end())
            rows.erase(it);
    }

    void viewRemove(int pos)
    {
        if (!disabled)
            Q_EMIT q->rowAboutToBeRemoved(pos);
        view.remove(pos);
        if (cur > pos)
            --cur;
        else if (cur >= view.size())
            cur = int(view.size()) - 1;
        sigRemoved(pos);
    }
    void viewInsert(int pos, Row *r)
    {
        if (!disabled)
            Q_EMIT q->rowAboutToBeInserted(pos);
        view.insert(pos, r);
        if (cur >= pos)
            ++cur;
        else if (cur < 0)
            cur = pos;
        sigInserted(pos);
    }
    // A row at pos whose values changed: keep it where it is, move it to its
    // place in the index order, or drop it from view when the filter no longer
    // takes it. The current row stays current.
    void placeRow(Row *r, int pos)
    {
        if (pos < 0 || pos >= view.size() || view[pos] != r)
            pos = int(view.indexOf(r));
        if (pos < 0)
            return;
        const bool wasCurrent = pos == cur;
        if (!passes(r)) {
            viewRemove(pos);
            settleEnds();
            return;
        }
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

    // ---- editing
    // Posts a changed edit, drops an unchanged one: what a move does first.
    void checkBrowseMode()
    {
        if (!editing())
            return;
        if (modified)
            q->post();
        else
            q->cancel();
    }
    void discardInsert()
    {
        if (state != State::Insert || !newRow)
            return;
        Row *r = newRow.get();
        const int pos = int(view.indexOf(r));
        state = State::Browse;
        buf.clear();
        editRow = nullptr;
        modified = false;
        byId.remove(r->id);
        if (pos >= 0)
            viewRemove(pos);
        newRow.reset();
        Row *back = byId.value(beforeInsertCurrent, nullptr);
        const int bp = back ? int(view.indexOf(back)) : -1;
        if (bp >= 0)
            cur = bp;
        settleEnds();
        sigCurrent();
        sigState();
    }
    void beginInsert(bool append)
    {
        requireActive();
        requireWritable();
        checkBrowseMode();
        fire(q->beforeInsert);
        checkBrowseMode(); // a hook may have started an edit
        Row *anchor = append ? nullptr : current();
        insertAnchor = anchor ? anchor->id : -1;
        beforeInsertCurrent = currentId();
        newRow = std::make_unique<Row>();
        newRow->values.resize(fields.size());
        newRow->status = RowStatus::Inserted;
        newRow->id = nextId++;
        byId.insert(newRow->id, newRow.get());
        const int pos = append || cur < 0 ? int(view.size()) : cur;
        if (!disabled)
            Q_EMIT q->rowAboutToBeInserted(pos);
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
            fire(q->onNewRecord);
        } catch (...) {
            discardInsert();
            throw;
        }
        if (state == State::Insert) {
            computeCalc(buf);
            sigRowChanged(cur);
            modified = false; // defaults alone do not make the row worth keeping
        }
        fire(q->afterInsert);
        fire(q->afterScroll);
    }

    // ---- open
    struct Loaded {
        QVector<FieldDef> fields;
        QVector<bool> stored;
        QVector<int> keys;
        int rowidKey = -1;
        std::vector<std::unique_ptr<Row>> rows;
    };

    QString effectiveSql() const
    {
        if (!sql.trimmed().isEmpty())
            return sql;
        if (table.isEmpty())
            throw DatasetError(QStringLiteral("資料集 %1 沒有設定查詢").arg(label()));
        return QStringLiteral("select * from ") + quoteIdent(table);
    }

    Loaded load(const Database &database)
    {
        Loaded L;
        QSqlQuery query = database.query(effectiveSql(), params);
        const QSqlRecord rec = query.record();

        struct Col {
            QString declared;
            int pk = 0;
        };
        QHash<QString, Col> tableCols;
        QStringList pkCols;
        bool autoIncrement = false;
        if (!table.isEmpty()) {
            QSqlQuery info = database.query(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(table)));
            QVector<QPair<int, QString>> pks;
            while (info.next()) {
                Col c;
                c.declared = info.value(2).toString();
                c.pk = info.value(5).toInt();
                const QString name = info.value(1).toString();
                tableCols.insert(name.toCaseFolded(), c);
                if (c.pk > 0)
                    pks.push_back({c.pk, name});
            }
            std::sort(pks.begin(), pks.end());
            for (const auto &p : pks)
                pkCols << p.second;
            const QString create = database
                                       .scalar(QStringLiteral("select sql from sqlite_master where type = 'table' and name = ? collate nocase"),
                                               {{QString(), table}})
                                       .toString();
            autoIncrement = create.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
            if (tableCols.isEmpty())
                throw DatasetError(QStringLiteral("找不到資料表 %1").arg(table));
        }

        for (int i = 0; i < rec.count(); ++i) {
            FieldDef f;
            f.name = rec.fieldName(i);
            bool inTable = false;
            const auto it = tableCols.constFind(f.name.toCaseFolded());
            if (it != tableCols.cend()) {
                inTable = true;
                if (!typeFromDeclared(it->declared, &f.type, &f.size))
                    f.type = typeFromMeta(rec.field(i).metaType());
                const bool rowid = pkCols.size() == 1 && it->pk == 1
                    && it->declared.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
                if (rowid) {
                    L.rowidKey = i;
                    if (autoIncrement) {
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
            const bool stays = L.fields[i].type == FieldType::AutoInc && d.type != FieldType::AutoInc;
            if (!stays) {
                L.fields[i].type = d.type;
                L.fields[i].size = d.size;
            }
            L.fields[i].key = L.fields[i].key || d.key;
            L.fields[i].readOnly = L.fields[i].readOnly || d.readOnly;
        }
        const QStringList keyNames = keyFieldNames.trimmed().isEmpty()
            ? pkCols
            : keyFieldNames.split(u';', Qt::SkipEmptyParts);
        for (const QString &k : keyNames) {
            const int i = fieldvalue::indexOf(L.fields, k.trimmed());
            if (i >= 0)
                L.fields[i].key = true;
        }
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
            const auto ro = fieldReadOnly.constFind(L.fields[i].name.toCaseFolded());
            if (ro != fieldReadOnly.cend())
                L.fields[i].readOnly = ro.value();
        }
        if (L.rowidKey >= 0 && !(L.keys.size() == 1 && L.keys[0] == L.rowidKey))
            L.rowidKey = -1;

        QVector<FieldType> types;
        for (int i = 0; i < dataCount; ++i)
            types.push_back(L.fields[i].type);
        const int total = int(L.fields.size());
        while (query.next()) {
            auto r = std::make_unique<Row>();
            r->values.resize(total);
            for (int i = 0; i < dataCount; ++i)
                r->values[i] = fieldvalue::fromStored(types[i], query.value(i));
            r->id = nextId++;
            r->seq = double(L.rows.size() + 1);
            L.rows.push_back(std::move(r));
        }
        return L;
    }

    QVector<IndexKey> resolveIndex(const QString &names, const QVector<FieldDef> &fl) const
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

    void install(Loaded &L)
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

    void clear()
    {
        view.clear();
        byId.clear();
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

    void finishOpen()
    {
        for (auto &r : rows)
            computeCalc(r->values);
        state = State::Browse;
        rebuildView();
        cur = view.isEmpty() ? -1 : 0;
        bof = true;
        eof = view.isEmpty();
    }

    // Re-filters; the first visible row becomes current.
    void refilter()
    {
        const Bookmark before = currentId();
        const int bp = cur;
        rebuildView();
        cur = view.isEmpty() ? -1 : 0;
        bof = true;
        eof = view.isEmpty();
        sigReset();
        moved(before, bp == cur ? -2 : bp);
    }
};

// ---------------------------------------------------------------- Dataset

Dataset::Dataset(const QString &name, QObject *parent) : QObject(parent), d(std::make_unique<Impl>())
{
    setObjectName(name);
    d->q = this;
}

Dataset::~Dataset() = default;

void Dataset::setTable(const QString &table, const QString &keyFields)
{
    d->table = table;
    d->keyFieldNames = keyFields;
}

QString Dataset::table() const
{
    return d->table;
}

void Dataset::setSql(const QString &sql, const Params &params)
{
    d->sql = sql;
    d->params = params;
}

QString Dataset::sql() const
{
    return d->sql;
}

void Dataset::setFieldDefs(const QVector<FieldDef> &defs)
{
    if (isOpen())
        throw DatasetError(QStringLiteral("資料集 %1 開啟中，不能變更欄位定義").arg(d->label()));
    d->defs = defs;
}

void Dataset::addCalculatedField(const QString &name, FieldType type, int size)
{
    if (isOpen())
        throw DatasetError(QStringLiteral("資料集 %1 開啟中，不能變更欄位定義").arg(d->label()));
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    f.calculated = true;
    d->defs.push_back(f);
}

void Dataset::setReadOnly(bool readOnly)
{
    d->readOnly = readOnly;
}

bool Dataset::isReadOnly() const
{
    return d->readOnly;
}

void Dataset::setFieldReadOnly(const QString &field, bool readOnly)
{
    d->fieldReadOnly.insert(field.toCaseFolded(), readOnly);
    if (isOpen()) {
        const int i = d->requireField(field);
        d->fields[i].readOnly = readOnly;
    }
    const int j = fieldvalue::indexOf(d->defs, field);
    if (j >= 0)
        d->defs[j].readOnly = readOnly;
}

// ---- open / close

template <class Load>
void Dataset::openFrom(Load load, const Database *db)
{
    d->fire(beforeOpen);
    try {
        Impl::Loaded L = load();
        d->install(L);
        d->db = db;
        d->inMemory = db == nullptr;
        if (d->inMemory)
            d->memAutoInc = 0;
        d->finishOpen();
    } catch (...) {
        d->clear();
        throw;
    }
    d->sigReset();
    d->sigState();
    d->sigCurrent();
    d->fire(afterOpen);
    d->fire(afterScroll);
}

void Dataset::open(const Database &db)
{
    if (isOpen())
        return;
    openFrom([&] { return d->load(db); }, &db);
}

void Dataset::createDataSet()
{
    if (isOpen())
        close();
    openFrom(
        [&] {
            Impl::Loaded L;
            L.fields = d->defs;
            for (int i = 0; i < L.fields.size(); ++i) {
                FieldDef &f = L.fields[i];
                const auto ro = d->fieldReadOnly.constFind(f.name.toCaseFolded());
                if (ro != d->fieldReadOnly.cend())
                    f.readOnly = ro.value();
                L.stored.push_back(!f.calculated);
                if (f.key)
                    L.keys.push_back(i);
            }
            return L;
        },
        nullptr);
}

void Dataset::close()
{
    if (!isOpen())
        return;
    d->fire(beforeClose);
    d->clear();
    d->sigReset();
    d->sigState();
    d->sigCurrent();
}

bool Dataset::isOpen() const
{
    return d->state != State::Inactive;
}

Dataset::State Dataset::state() const
{
    return d->state;
}

void Dataset::refresh()
{
    d->requireActive();
    if (d->inMemory || !d->db)
        return;
    d->checkBrowseMode();
    if (hasPendingChanges())
        throw DatasetError(QStringLiteral("資料集 %1 尚有未儲存的變更，不能重新讀取").arg(d->label()));
    QVector<QVariant> keyValues;
    QStringList keyNames;
    if (const QVector<QVariant> *vals = d->currentValues()) {
        for (int k : d->keys) {
            keyNames << d->fields[k].name;
            keyValues << (*vals)[k];
        }
    }
    const int bp = d->cur;
    Impl::Loaded L = d->load(*d->db);
    d->install(L);
    for (auto &r : d->rows)
        d->computeCalc(r->values);
    d->rebuildView();
    d->cur = -1;
    if (!keyNames.isEmpty()) {
        QVector<int> idx;
        for (const QString &n : keyNames)
            idx << d->fieldIndex(n);
        if (!idx.contains(-1)) {
            for (int p = 0; p < d->view.size() && d->cur < 0; ++p) {
                bool all = true;
                for (int i = 0; i < idx.size() && all; ++i)
                    all = sameValue(d->view[p]->values[idx[i]], keyValues[i]);
                if (all)
                    d->cur = p;
            }
        }
    }
    if (d->cur < 0)
        d->cur = bp;
    d->settleEnds();
    d->sigReset();
    d->sigCurrent();
    d->fire(afterScroll);
}

// ---- fields

const QVector<FieldDef> &Dataset::fields() const
{
    return isOpen() ? d->fields : d->defs;
}

int Dataset::fieldIndex(const QString &name) const
{
    return d->fieldIndex(name);
}

QVariant Dataset::value(const QString &field) const
{
    d->requireActive();
    const int i = d->requireField(field);
    const QVector<QVariant> *vals = d->currentValues();
    return vals ? (*vals)[i] : QVariant();
}

QString Dataset::text(const QString &field) const
{
    return fieldvalue::text(value(field));
}

// A value read as another type: null when it is empty or does not convert,
// so the typed getters below fall back to 0, false or an invalid date.
static QVariant readAs(FieldType type, const QVariant &v)
{
    if (v.isNull())
        return QVariant();
    bool ok = true;
    const QVariant x = fieldvalue::convert(type, 0, v, &ok);
    return ok ? x : QVariant();
}

int Dataset::integer(const QString &field) const
{
    const QVariant n = readAs(FieldType::Long, value(field));
    return n.isNull() ? 0 : n.toInt();
}

double Dataset::number(const QString &field) const
{
    const QVariant n = readAs(FieldType::Double, value(field));
    return n.isNull() ? 0 : n.toDouble();
}

bool Dataset::boolean(const QString &field) const
{
    return readAs(FieldType::Bool, value(field)).toBool();
}

QDate Dataset::date(const QString &field) const
{
    return readAs(FieldType::Date, value(field)).toDate();
}

bool Dataset::isNull(const QString &field) const
{
    return value(field).isNull();
}

void Dataset::setValue(const QString &field, const QVariant &v)
{
    d->requireActive();
    const int i = d->requireField(field);
    d->requireWritable();
    const FieldDef &f = d->fields[i];
    if (f.calculated)
        throw DatasetError(QStringLiteral("欄位 %1 是計算欄位，不能修改").arg(f.name));
    if (f.readOnly)
        throw DatasetError(QStringLiteral("欄位 %1 是唯讀欄位，不能修改").arg(f.name));
    const QVariant converted = convertFor(f, v);
    const QString name = f.name;
    if (!d->editing())
        edit();
    if (!d->editing())
        return;
    d->buf[i] = converted;
    d->modified = true;
    d->computeCalc(d->buf);
    d->sigRowChanged(d->cur);
    if (onFieldChanged)
        onFieldChanged(*this, name);
}

QVariant Dataset::oldValue(const QString &field) const
{
    d->requireActive();
    const int i = d->requireField(field);
    if (d->state == State::Insert)
        return QVariant();
    const Row *r = d->current();
    if (!r || r->status == RowStatus::Inserted)
        return QVariant();
    if (!r->original.isEmpty() && !d->fields[i].calculated)
        return r->original[i];
    return r->values[i];
}

void Dataset::recalculateFields()
{
    d->requireActive();
    d->checkBrowseMode();
    for (auto &r : d->rows)
        if (r->status != RowStatus::Deleted)
            d->computeCalc(r->values);
    const Row *c = d->current();
    d->rebuildView();
    const int p = d->positionOf(c);
    const Bookmark before = c ? c->id : -1;
    const int bp = d->cur;
    d->cur = p >= 0 ? p : d->cur;
    d->settleEnds();
    d->sigReset();
    d->moved(before, bp == d->cur ? -2 : bp);
}

// ---- rows

int Dataset::recordCount() const
{
    return int(d->view.size());
}

int Dataset::recNo() const
{
    return d->cur;
}

bool Dataset::bof() const
{
    return d->bof;
}

bool Dataset::eof() const
{
    return d->eof;
}

void Dataset::first()
{
    d->navigate([this] {
        d->cur = d->view.isEmpty() ? -1 : 0;
        d->bof = true;
        d->eof = d->view.isEmpty();
    });
}

void Dataset::last()
{
    d->navigate([this] {
        d->cur = int(d->view.size()) - 1;
        d->eof = true;
        d->bof = d->view.isEmpty();
    });
}

void Dataset::next()
{
    d->navigate([this] {
        if (d->cur >= 0 && d->cur + 1 < d->view.size()) {
            ++d->cur;
            d->bof = d->eof = false;
        } else {
            d->eof = true;
            if (d->view.isEmpty())
                d->bof = true;
        }
    });
}

void Dataset::prior()
{
    d->navigate([this] {
        if (d->cur > 0) {
            --d->cur;
            d->bof = d->eof = false;
        } else {
            d->bof = true;
            d->eof = d->view.isEmpty();
        }
    });
}

bool Dataset::moveTo(int recNo)
{
    d->requireActive();
    if (recNo < 0 || recNo >= d->view.size())
        return false;
    if (recNo == d->cur)
        return true;
    Row *target = d->view[recNo];
    const Bookmark targetId = target->id;
    d->checkBrowseMode();
    target = d->byId.value(targetId, nullptr);
    const int pos = d->positionOf(target);
    if (pos < 0)
        return false;
    const Bookmark before = d->currentId();
    const int bp = d->cur;
    d->cur = pos;
    d->bof = d->eof = false;
    d->moved(before, bp);
    return true;
}

QVariant Dataset::valueAt(int recNo, int fieldIndex) const
{
    const QVector<QVariant> *vals = d->valuesAt(recNo);
    if (!vals || fieldIndex < 0 || fieldIndex >= vals->size())
        return QVariant();
    return (*vals)[fieldIndex];
}

QVariant Dataset::valueAt(int recNo, const QString &field) const
{
    return valueAt(recNo, d->requireField(field));
}

void Dataset::forEachRow(const std::function<void(const Record &)> &fn) const
{
    d->requireActive();
    for (int p = 0; p < d->view.size(); ++p) {
        const QVector<QVariant> *vals = d->valuesAt(p);
        const Record rec(d->fields, const_cast<QVector<QVariant> &>(*vals));
        fn(rec);
    }
}

// ---- editing cycle

void Dataset::insert()
{
    d->beginInsert(false);
}

void Dataset::append()
{
    d->beginInsert(true);
}

void Dataset::edit()
{
    d->requireActive();
    if (d->editing())
        return;
    if (d->view.isEmpty()) {
        insert();
        return;
    }
    d->requireWritable();
    d->fire(beforeEdit);
    if (d->editing() || !d->current())
        return;
    d->editRow = d->current();
    d->buf = d->editRow->values;
    d->state = State::Edit;
    d->modified = false;
    d->sigState();
}

void Dataset::post()
{
    d->requireActive();
    if (!d->editing())
        return;
    d->computeCalc(d->buf);
    d->fire(beforePost);
    if (!d->editing())
        return;
    const bool inserting = d->state == State::Insert;
    Row *row = d->editRow;
    const int pos = d->cur; // placeRow looks the row up when this is stale
    if (inserting) {
        std::unique_ptr<Row> owned = std::move(d->newRow);
        owned->values = d->buf;
        owned->changeSeq = ++d->changeCounter;
        if (d->inMemory) {
            for (int i = 0; i < d->fields.size(); ++i) {
                if (d->fields[i].type != FieldType::AutoInc)
                    continue;
                if (owned->values[i].isNull())
                    owned->values[i] = ++d->memAutoInc;
                else
                    d->memAutoInc = qMax(d->memAutoInc, owned->values[i].toInt());
            }
        }
        row = d->addNatural(std::move(owned), d->insertAnchor);
    } else {
        bool storedChanged = false;
        for (int i = 0; i < d->fields.size() && !storedChanged; ++i)
            storedChanged = d->stored[i] && !sameValue(d->buf[i], row->values[i]);
        if (storedChanged && row->status == RowStatus::Unchanged) {
            row->original = row->values;
            row->status = RowStatus::Modified;
            row->changeSeq = ++d->changeCounter;
        }
        row->values = d->buf;
        if (row->status == RowStatus::Modified) {
            bool back = true;
            for (int i = 0; i < d->fields.size() && back; ++i)
                back = !d->stored[i] || sameValue(row->values[i], row->original[i]);
            if (back) {
                row->status = RowStatus::Unchanged;
                row->original.clear();
            }
        }
    }
    d->state = State::Browse;
    d->buf.clear();
    d->editRow = nullptr;
    d->modified = false;
    const int before = d->cur;
    d->placeRow(row, pos);
    d->settleEnds();
    if (d->cur != before || d->current() != row)
        d->sigCurrent();
    d->sigState();
    d->fire(afterPost);
    d->fire(afterScroll);
}

void Dataset::cancel()
{
    if (!d->editing())
        return;
    if (d->state == State::Insert) {
        d->discardInsert();
        d->fire(afterCancel);
        d->fire(afterScroll);
        return;
    }
    d->state = State::Browse;
    d->buf.clear();
    d->editRow = nullptr;
    d->modified = false;
    d->sigRowChanged(d->cur);
    d->sigState();
    d->fire(afterCancel);
}

void Dataset::remove()
{
    d->requireActive();
    if (d->state == State::Insert) {
        cancel();
        return;
    }
    d->requireWritable();
    if (d->view.isEmpty())
        throw DatasetError(QStringLiteral("沒有資料可刪除"));
    d->fire(beforeDelete);
    if (d->state == State::Insert || !d->current())
        return;
    if (d->state == State::Edit) {
        d->state = State::Browse;
        d->buf.clear();
        d->editRow = nullptr;
        d->modified = false;
        d->sigState();
    }
    Row *row = d->current();
    const int pos = d->cur;
    d->viewRemove(pos);
    if (row->status == RowStatus::Inserted) {
        d->eraseRow(row);
    } else {
        row->status = RowStatus::Deleted;
        row->changeSeq = ++d->changeCounter;
    }
    d->settleEnds();
    d->sigCurrent();
    d->fire(afterDelete);
    d->fire(afterScroll);
}

// ---- pending changes

bool Dataset::hasPendingChanges() const
{
    for (const auto &r : d->rows)
        if (r->status != RowStatus::Unchanged)
            return true;
    return false;
}

int Dataset::pendingCount() const
{
    int n = 0;
    for (const auto &r : d->rows)
        if (r->status != RowStatus::Unchanged)
            ++n;
    return n;
}

void Dataset::applyUpdates(const Database &db)
{
    d->requireActive();
    d->checkBrowseMode();
    QVector<Row *> dels, upds, ins;
    for (const auto &r : d->rows) {
        switch (r->status) {
        case RowStatus::Deleted:
            dels << r.get();
            break;
        case RowStatus::Modified:
            upds << r.get();
            break;
        case RowStatus::Inserted:
            ins << r.get();
            break;
        case RowStatus::Unchanged:
            break;
        }
    }
    if (dels.isEmpty() && upds.isEmpty() && ins.isEmpty())
        return;
    if (d->table.isEmpty() || d->inMemory)
        throw DatasetError(QStringLiteral("資料集 %1 沒有對應的資料表，無法儲存變更").arg(d->label()));
    if (d->keys.isEmpty() && !(dels.isEmpty() && upds.isEmpty()))
        throw DatasetError(QStringLiteral("資料表 %1 沒有指定主鍵，無法儲存變更").arg(d->table));
    const auto bySeq = [](const Row *a, const Row *b) { return a->changeSeq < b->changeSeq; };
    std::sort(dels.begin(), dels.end(), bySeq);
    std::sort(upds.begin(), upds.end(), bySeq);
    std::sort(ins.begin(), ins.end(), bySeq);

    const QString table = quoteIdent(d->table);
    const auto where = [this](const QVector<QVariant> &orig, Params &p) {
        QStringList conds;
        for (int k : d->keys) {
            if (orig[k].isNull()) {
                conds << quoteIdent(d->fields[k].name) + QStringLiteral(" IS NULL");
            } else {
                conds << quoteIdent(d->fields[k].name) + QStringLiteral(" = ?");
                p.push_back({QString(), orig[k]});
            }
        }
        return conds.join(QStringLiteral(" AND "));
    };
    QVector<QPair<Row *, qint64>> fetched;
    db.transaction([&] {
        for (Row *r : dels) {
            Params p;
            const QVector<QVariant> &orig = r->original.isEmpty() ? r->values : r->original;
            const QString cond = where(orig, p);
            // a row another program already removed is gone either way
            db.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, cond), p);
        }
        for (Row *r : upds) {
            Params p;
            QStringList sets;
            for (int i = 0; i < d->fields.size(); ++i) {
                if (!d->stored[i] || sameValue(r->values[i], r->original[i]))
                    continue;
                sets << quoteIdent(d->fields[i].name) + QStringLiteral(" = ?");
                p.push_back({QString(), r->values[i]});
            }
            if (sets.isEmpty())
                continue;
            const QString cond = where(r->original, p);
            const int n = db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(QStringLiteral(", ")), cond), p);
            if (n == 0)
                throw DbError(QStringLiteral("找不到要更新的資料（可能已被其他程式刪除或修改）：%1").arg(d->table),
                              QStringLiteral("row not found"), db.path());
        }
        for (Row *r : ins) {
            Params p;
            QStringList cols, marks;
            const bool numbered = d->rowidKey >= 0 && r->values[d->rowidKey].isNull();
            for (int i = 0; i < d->fields.size(); ++i) {
                if (!d->stored[i] || (numbered && i == d->rowidKey))
                    continue;
                cols << quoteIdent(d->fields[i].name);
                marks << QStringLiteral("?");
                p.push_back({QString(), r->values[i]});
            }
            const QString sql = cols.isEmpty()
                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
            db.exec(sql, p);
            if (numbered)
                fetched.push_back({r, db.lastInsertId()});
        }
    });

    // written: the fetched keys go into their rows, the change log is merged
    for (const auto &[r, id] : fetched) {
        r->values[d->rowidKey] = QVariant(int(id));
        d->computeCalc(r->values);
    }
    mergeChangeLog();
    for (const auto &[r, id] : fetched) {
        const int pos = int(d->view.indexOf(r));
        if (pos < 0)
            continue;
        // index and filter may involve the key: let the row find its place
        const int before = d->cur;
        const Row *c = d->current();
        d->placeRow(r, pos);
        d->settleEnds();
        if (d->cur != before || d->current() != c)
            d->sigCurrent();
    }
}

void Dataset::cancelUpdates()
{
    d->requireActive();
    cancel();
    const Row *c = d->current();
    const Bookmark before = c ? c->id : -1;
    const int bp = d->cur;
    std::vector<std::unique_ptr<Row>> kept;
    kept.reserve(d->rows.size());
    for (auto &r : d->rows) {
        if (r->status == RowStatus::Inserted) {
            d->byId.remove(r->id);
            continue;
        }
        if (r->status != RowStatus::Unchanged) {
            if (!r->original.isEmpty())
                r->values = r->original;
            r->original.clear();
            r->status = RowStatus::Unchanged;
            d->computeCalc(r->values);
        }
        kept.push_back(std::move(r));
    }
    d->rows = std::move(kept);
    c = d->byId.value(before, nullptr);
    d->rebuildView();
    const int p = d->positionOf(c);
    d->cur = p >= 0 ? p : bp;
    d->settleEnds();
    d->sigReset();
    d->moved(before, -2);
}

void Dataset::mergeChangeLog()
{
    d->requireActive();
    d->checkBrowseMode();
    std::vector<std::unique_ptr<Row>> kept;
    kept.reserve(d->rows.size());
    for (auto &r : d->rows) {
        if (r->status == RowStatus::Deleted) {
            d->byId.remove(r->id);
            continue;
        }
        r->status = RowStatus::Unchanged;
        r->original.clear();
        kept.push_back(std::move(r));
    }
    d->rows = std::move(kept);
}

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
    const Bookmark before = d->currentId();
    const int bp = d->cur;
    d->cur = p;
    d->bof = d->eof = false;
    d->moved(before, bp);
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
    const Bookmark before = d->currentId();
    const int bp = d->cur;
    d->cur = p;
    d->bof = d->eof = false;
    d->moved(before, bp);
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
