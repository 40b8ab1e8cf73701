// Dataset: definition, open and close, fields, moving through rows, the editing cycle.
#include "dataset_impl.h"

#include "field_value.h"

namespace veldrin {

using namespace datasetdetail;

// ---------------------------------------------------------------- Dataset

Dataset::Dataset(const QString &name, QObject *parent) : QObject(parent), d(std::make_unique<Impl>())
{
    setObjectName(name);
    d->q = this;
}

// Defined here, where Impl is a complete type, because the unique_ptr in the header needs that to
// delete it.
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

// Only stores the text and its parameters. An open dataset keeps the rows it has until refresh()
// or the next open() loads again.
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
    // While the dataset is open, fields() answers from the list made at opening, so definitions
    // changed now would not show up in it.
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

// The setting goes to three places: the case-folded map outlives close() and is applied again by
// createDataSet(), the open field list makes setValue() obey at once, and the definition lets
// fields() of a closed dataset show it. While the dataset is closed an unknown name is simply
// remembered; while it is open requireField() rejects it.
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
    // Fired outside the try: a throw from this hook stops the opening before anything was loaded,
    // so there is nothing to clear.
    d->fire(beforeOpen);
    try {
        Impl::Loaded L = load();
        d->install(L);
        d->db = db;
        // A null db marks the dataset as in-memory, and the counter restarts, so the first AutoInc
        // value that post() draws is 1.
        d->inMemory = db == nullptr;
        if (d->inMemory)
            d->memAutoInc = 0;
        d->finishOpen();
    } catch (...) {
        // A failure in load(), install() or finishOpen() must not leave a half-open dataset
        // behind, so everything is cleared before the exception goes on to the caller.
        d->clear();
        throw;
    }
    // Listeners and hooks run only after the opening has succeeded, outside the try. A throw from
    // afterOpen or afterScroll therefore reaches the caller with the dataset still open.
    d->sigReset();
    d->sigState();
    d->sigCurrent();
    d->fire(afterOpen);
    d->fire(afterScroll);
}

void Dataset::open(const Database &db)
{
    // Opening an open dataset does nothing, even with another db; createDataSet() instead closes
    // it and starts again with no rows.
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
                // A setting remembered by setFieldReadOnly() wins over the flag in the definition.
                const auto ro = d->fieldReadOnly.constFind(f.name.toCaseFolded());
                if (ro != d->fieldReadOnly.cend())
                    f.readOnly = ro.value();
                // Runs parallel to the fields: for a, b (calculated), c it is true, false, true.
                // post() and applyUpdates() use it to pass over calculated columns, while keys
                // holds column positions.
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
    // Fired while the rows and the current row can still be read; a throw here leaves the dataset
    // open.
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
    // checkBrowseMode() comes before the test for pending changes, so that the test sees the
    // change log as it stands after that call. Reloading replaces the rows and would lose such
    // changes.
    d->checkBrowseMode();
    if (hasPendingChanges())
        throw DatasetError(QStringLiteral("資料集 %1 尚有未儲存的變更，不能重新讀取").arg(d->label()));
    // The current row is remembered by copies of its key names and values, because the row objects
    // do not survive the reload.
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
    // The key columns are looked up again by name, since the reloaded field list may order them
    // differently. If one is missing, no search is made. A composite key must match in all its
    // columns.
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
    // Without a match the old position number is used again: if the row at position 3 was deleted,
    // the cursor starts from position 3 of the new list.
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
    // The field is checked before the row, so an unknown name throws even when there is no current
    // row; a known name then gives null.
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
    // All refusals and the conversion come before edit(), so a rejected value does not push a
    // browsing dataset into Edit.
    const QVariant converted = convertFor(f, v);
    // f refers into the open field list, which a hook run by edit() could replace. The copy also
    // gives onFieldChanged the name as defined, whatever case the caller used.
    const QString name = f.name;
    if (!d->editing())
        edit();
    // beforeEdit may have left the dataset without a row to edit; then there is no buffer to write
    // to.
    if (!d->editing())
        return;
    d->buf[i] = converted;
    d->modified = true;
    // Calculated fields are brought up to date before the signal and onFieldChanged, so both see a
    // consistent row.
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
    // original is filled when a stored field first changes; while it is empty, values still holds
    // what was read. For a field read as 5 and posted as 8 this returns 5, and it also returns 5
    // while an 8 is still only in the edit buffer.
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
    // Calculated fields may take part in the filter or order, so the view is built anew and the
    // current row is found again by pointer. If it has dropped out, the position number stays.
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

// On an empty view the position is -1 and both bof and eof are true, so a loop running until eof
// ends at once.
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

// At the last row the position stays and only eof is set. With three rows, next() after first()
// goes to 1, then 2, then stays at 2 with eof true, so a loop until eof visits each row once.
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
    // Asking for the row already current returns before checkBrowseMode(), so an edit in progress
    // goes on and bof and eof stay as they are.
    if (recNo == d->cur)
        return true;
    Row *target = d->view[recNo];
    // The id is kept because checkBrowseMode() may move or remove rows, after which the position
    // and the pointer could be stale. If the row is no longer visible, the move is given up.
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
        // Record holds a writable reference because onCalcFields needs one; fn receives it as
        // const and so cannot call setValue().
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
    // Editing an empty dataset starts a new row instead, so setValue() works there as well.
    if (d->view.isEmpty()) {
        insert();
        return;
    }
    d->requireWritable();
    d->fire(beforeEdit);
    // beforeEdit may itself have started an edit or removed the last row; starting again would
    // overwrite its buffer or use a null row.
    if (d->editing() || !d->current())
        return;
    d->editRow = d->current();
    // Work is done on a copy; the row keeps its values until post(), which is why cancel() only
    // has to drop the buffer.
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
    // The hook may have cancelled the edit. If it throws instead, the dataset stays in its editing
    // state with the buffer intact.
    if (!d->editing())
        return;
    const bool inserting = d->state == State::Insert;
    Row *row = d->editRow;
    const int pos = d->cur; // placeRow looks the row up when this is stale
    if (inserting) {
        std::unique_ptr<Row> owned = std::move(d->newRow);
        owned->values = d->buf;
        owned->changeSeq = ++d->changeCounter;
        // Without a database the numbers are drawn here. Empty values get 1, 2 and so on; a given
        // 10 lifts the counter so that the next is 11, while a later given 3 leaves it at 10.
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
        d->relist(row);
        d->pending.insert(row);
    } else {
        // Only stored columns make a row pending; a difference in a calculated field alone does
        // not.
        bool storedChanged = false;
        for (int i = 0; i < d->fields.size() && !storedChanged; ++i)
            storedChanged = d->stored[i] && !sameValue(d->buf[i], row->values[i]);
        if (storedChanged && row->status == RowStatus::Unchanged) {
            // The snapshot is taken on the first change only. A field going 5, 8, 9 over two posts
            // keeps 5, the value applyUpdates() compares with the database. changeSeq likewise
            // keeps the place of the first change.
            row->original = row->values;
            d->setStatus(row, RowStatus::Modified);
            row->changeSeq = ++d->changeCounter;
        }
        d->setRowValues(row, d->buf);
        d->settleModified(row);
    }
    d->state = State::Browse;
    d->buf.clear();
    d->editRow = nullptr;
    d->modified = false;
    const int before = d->cur;
    // The new values may move the row in the index order or hide it by the filter, so the current
    // row can be another one afterwards; currentChanged is sent only if the position or the row
    // differs.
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
    // The row itself never changed, but listeners were showing the buffer and must read the stored
    // values again.
    d->sigRowChanged(d->cur);
    d->sigState();
    d->fire(afterCancel);
}

void Dataset::remove()
{
    d->requireActive();
    // A new row that was not posted is just discarded, without beforeDelete or afterDelete.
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
    // An edit in progress is dropped, not posted: the row is deleted with the values it had
    // before.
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
    // The database never held an inserted row, so it disappears entirely. Any other row is kept,
    // hidden and marked Deleted, because applyUpdates() needs its key for the DELETE.
    if (row->status == RowStatus::Inserted) {
        d->eraseRow(row);
    } else {
        d->setStatus(row, RowStatus::Deleted);
        row->changeSeq = ++d->changeCounter;
    }
    d->settleEnds();
    d->sigCurrent();
    d->fire(afterDelete);
    d->fire(afterScroll);
}

} // namespace veldrin
