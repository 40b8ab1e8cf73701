// Dataset: pending changes and applying them to the database.
#include "dataset_impl.h"

#include "field_value.h"

#include <QSqlQuery>
#include <algorithm>

namespace veldrin {

using namespace datasetdetail;

// ---- pending changes

bool Dataset::hasPendingChanges() const
{
    // Counts posted and deleted rows; an edit that is still in the buffer is not included until
    // post().
    return !d->pending.isEmpty();
}

int Dataset::pendingCount() const
{
    return int(d->pending.size());
}

void Dataset::applyUpdates(const Database &db)
{
    d->requireActive();
    d->checkBrowseMode();
    QVector<Row *> dels, upds, ins;
    for (Row *r : std::as_const(d->pending)) {
        switch (r->status) {
        case RowStatus::Deleted:
            dels << r;
            break;
        case RowStatus::Modified:
            upds << r;
            break;
        case RowStatus::Inserted:
            ins << r;
            break;
        case RowStatus::Unchanged:
            break;
        }
    }
    // Returns before the checks below, so saving a dataset without changes succeeds even when it
    // is in memory or has no table.
    if (dels.isEmpty() && upds.isEmpty() && ins.isEmpty())
        return;
    if (d->table.isEmpty() || d->inMemory)
        throw DatasetError(QStringLiteral("資料集 %1 沒有對應的資料表，無法儲存變更").arg(d->label()));
    // Updates and deletes need a key to find their row; inserts alone can be saved without one.
    if (d->keys.isEmpty() && !(dels.isEmpty() && upds.isEmpty()))
        throw DatasetError(QStringLiteral("資料表 %1 沒有指定主鍵，無法儲存變更").arg(d->table));
    // Within each kind the changes are written in the order they were made, as numbered by post()
    // and remove().
    const auto bySeq = [](const Row *a, const Row *b) { return a->changeSeq < b->changeSeq; };
    std::sort(dels.begin(), dels.end(), bySeq);
    std::sort(upds.begin(), upds.end(), bySeq);
    std::sort(ins.begin(), ins.end(), bySeq);

    const QString table = quoteIdent(d->table);
    // Builds the key condition and adds its parameters in the order of the marks. A null needs IS
    // NULL, since "= NULL" matches no row: for keys a = 7 and b null the result is a = ? AND b IS
    // NULL, with the single parameter 7.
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
    // A row changed by another workstation since it was read: the stored
    // values of the columns this save changes are read again, the row locked
    // until the save ends, and compared with the values first read. Any
    // difference (other than to the very value this save writes) refuses
    // the whole save; changes to other columns are kept.
    // A row another workstation deleted is refused the same way: the
    // change is not stored again as a new row.
    struct Conflict {
        Row *row;
        bool gone;
    };
    QVector<QPair<Row *, qint64>> fetched;
    // Only Conflict is handled below. A DbError or a throw from beforeApplyRow passes on to the
    // caller, and since the rows are not altered inside the transaction, every change is still
    // pending.
    try {
    db.transaction([&] {
        // Deletes run before updates and inserts, so a key value freed by a deleted row can be
        // used again in the same save.
        for (Row *r : dels) {
            Params p;
            // A row that was edited before it was deleted is located by the key as read, not by an
            // edited key. An empty original means that values is still as read.
            const QVector<QVariant> &orig = r->original.isEmpty() ? r->values : r->original;
            const QString cond = where(orig, p);
            // a row another program already removed is gone either way
            db.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, cond), p);
        }
        for (Row *r : upds) {
            Params p;
            QStringList sets, cols;
            QVector<int> changed;
            for (int i = 0; i < d->fields.size(); ++i) {
                // Only stored columns that differ from the values read are written, so another
                // workstation's change to a different column of the row survives.
                if (!d->stored[i] || sameValue(r->values[i], r->original[i]))
                    continue;
                sets << quoteIdent(d->fields[i].name) + QStringLiteral(" = ?");
                cols << quoteIdent(d->fields[i].name);
                changed << i;
                p.push_back({QString(), r->values[i]});
            }
            if (sets.isEmpty())
                continue;
            // The key parameters are kept apart because the SELECT needs them alone, while the
            // UPDATE needs them after the SET values.
            Params keyParams;
            const QString cond = where(r->original, keyParams);
            {
                QSqlQuery now = db.query(
                    QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(cols.join(QStringLiteral(", ")), table, cond) + db.forUpdate(),
                    keyParams);
                if (!now.next())
                    throw Conflict{r, true};
                bool writesNew = false;
                for (int j = 0; j < changed.size(); ++j) {
                    const int i = changed[j];
                    // a value already stored as this save writes it overwrites nothing
                    const QVariant stored = fieldvalue::fromStored(d->fields[i].type, now.value(j));
                    // With 5 read and 8 to be written, a stored 5 or 8 lets the save go on, and a
                    // stored 6 stops it.
                    if (!sameValue(stored, r->original[i]) && !sameValue(stored, r->values[i]))
                        throw Conflict{r, false};
                    writesNew = writesNew || !sameValue(stored, r->values[i]);
                }
                // Ends the read before the hook and the UPDATE send further statements; the values
                // needed have been compared by now.
                now.finish();
                // If every changed column already holds its new value, the hook is not asked,
                // because this save brings nothing new for the row.
                if (writesNew && beforeApplyRow) {
                    const Record row(d->fields, r->values), original(d->fields, r->original);
                    beforeApplyRow(db, row, &original);
                }
            }
            // The marks of SET come before those of WHERE, so the key values are appended last.
            for (const auto &kp : keyParams)
                p.push_back(kp);
            const int n = db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(QStringLiteral(", ")), cond), p);
            // The key matched no row although the SELECT found one; this is reported like a
            // deleted row and stops the whole save.
            if (n == 0)
                throw Conflict{r, true};
        }
        for (Row *r : ins) {
            if (beforeApplyRow)
                beforeApplyRow(db, Record(d->fields, r->values), nullptr);
            Params p;
            QStringList cols, marks;
            // An empty number key is left out of the INSERT so that the database draws it. A key
            // with a value is written as given, and syncIdentity() is called afterwards for that
            // column.
            const bool numbered = d->rowidKey >= 0 && r->values[d->rowidKey].isNull();
            for (int i = 0; i < d->fields.size(); ++i) {
                if (!d->stored[i] || (numbered && i == d->rowidKey))
                    continue;
                cols << quoteIdent(d->fields[i].name);
                marks << QStringLiteral("?");
                p.push_back({QString(), r->values[i]});
            }
            // A row whose only stored column is the number key leaves no columns to list, and an
            // empty column list is not valid SQL.
            const QString sql = cols.isEmpty()
                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
            db.exec(sql, p);
            // The new number is only noted here and goes into the row after the transaction;
            // otherwise a later failure would leave rows showing numbers that were rolled back.
            if (numbered)
                fetched.push_back({r, db.lastInsertId()});
            else if (d->rowidKey >= 0)
                db.syncIdentity(d->table, d->fields[d->rowidKey].name);
        }
    });
    } catch (const Conflict &c) {
        // Nothing was written. The row shows what is stored now (a deleted
        // one leaves the list); the other changes stay pending.
        d->reloadRow(c.row, db);
        if (c.gone)
            throw ConflictError(QStringLiteral("這筆資料在您讀取之後已被其他工作站刪除，您的修改沒有儲存；"
                                               "它已從清單中移除。（%1）")
                                    .arg(d->table));
        throw ConflictError(QStringLiteral("這筆資料在您讀取之後已被其他工作站修改，您的修改沒有儲存；"
                                           "已重新讀取最新的資料，請確認後再修改。（%1）")
                                .arg(d->table));
    }

    // written: the fetched keys go into their rows, the change log is merged
    for (const auto &[r, id] : fetched) {
        QVector<QVariant> values = r->values;
        values[d->rowidKey] = QVariant(int(id));
        d->setRowValues(r, std::move(values));
        // Calculated fields may be built from the key, which was empty until now.
        d->computeCalc(r->values);
    }
    mergeChangeLog();
    // A second pass, after the change log is merged, moves the numbered rows. In a list ordered by
    // the key, a row posted with an empty key may belong elsewhere once it has its number. Rows
    // hidden by the filter are not in the view and are skipped.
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

// Replaces the row's values, including the user's pending change, with what the database holds
// now. The row is looked up by the key as read, since an edited key may not exist there.
void Dataset::Impl::reloadRow(Row *r, const Database &database)
{
    QStringList cols;
    QVector<int> idx;
    for (int i = 0; i < fields.size(); ++i) {
        if (!stored[i])
            continue;
        cols << quoteIdent(fields[i].name);
        idx << i;
    }
    const QVector<QVariant> &orig = r->original.isEmpty() ? r->values : r->original;
    Params p;
    QStringList conds;
    for (int k : keys) {
        if (orig[k].isNull()) {
            conds << quoteIdent(fields[k].name) + QStringLiteral(" IS NULL");
        } else {
            conds << quoteIdent(fields[k].name) + QStringLiteral(" = ?");
            p.push_back({QString(), orig[k]});
        }
    }
    QSqlQuery now = database.query(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                       .arg(cols.join(QStringLiteral(", ")), quoteIdent(table), conds.join(QStringLiteral(" AND "))),
                                   p);
    const int pos = int(view.indexOf(r));
    // The row no longer exists in the database: it leaves the view if it was visible and is then
    // erased. The caller must not use r after this; applyUpdates() reads only the gone flag from
    // then on.
    if (!now.next()) {
        if (pos >= 0)
            viewRemove(pos);
        eraseRow(r);
        settleEnds();
        return;
    }
    // Starting from a copy keeps the slots of calculated fields, which the SELECT does not return;
    // they are computed again below.
    QVector<QVariant> values = r->values;
    for (int j = 0; j < idx.size(); ++j)
        values[idx[j]] = fieldvalue::fromStored(fields[idx[j]].type, now.value(j));
    setRowValues(r, std::move(values));
    // The values just read become the new base, so the next edit of this row is compared with them
    // and not with the outdated ones.
    r->dropOriginal();
    setStatus(r, RowStatus::Unchanged);
    computeCalc(r->values);
    // A row that the filter was hiding is updated but not placed in the view.
    if (pos >= 0) {
        placeRow(r, pos);
        settleEnds();
    }
}

int Dataset::takeStoredValues(const QStringList &names, const QVector<StoredRow> &changes)
{
    d->requireActive();
    d->checkBrowseMode();
    if (d->keys.size() != 1)
        throw DatasetError(QStringLiteral("資料集 %1 沒有單一的主鍵，無法依主鍵更新").arg(d->label()));
    const int keyField = d->keys[0];
    QVector<int> idx;
    // All field names are resolved before any row is touched, so an unknown or calculated field
    // throws with the dataset unchanged.
    for (const QString &n : names) {
        const int i = d->requireField(n);
        if (d->fields[i].calculated)
            throw DatasetError(QStringLiteral("欄位 %1 是計算欄位，不能修改").arg(d->fields[i].name));
        idx << i;
    }
    // A filter may take or drop a changed row, and an order move it.
    bool replace = d->filtered;
    // A calculated index field counts as affected whatever was written, because it may be derived
    // from any of the fields.
    for (const IndexKey &k : std::as_const(d->index))
        replace = replace || idx.contains(k.field) || d->fields[k.field].calculated;
    // Finds rows by key value without going through the whole dataset for each change.
    Impl::Lookup &byKey = d->ensureLookup(keyField);
    const FieldType keyType = d->fields[keyField].type;
    QVector<Row *> changed;
    for (const StoredRow &c : changes) {
        if (c.values.size() != idx.size())
            throw DatasetError(QStringLiteral("欄位數（%1）與值的數目（%2）不符").arg(idx.size()).arg(c.values.size()));
        bool ok = true;
        const QVariant key = fieldvalue::convert(keyType, 0, c.key, &ok);
        const auto k = ok ? lookupKey(key, keyType) : std::nullopt;
        // A key that does not convert to the key field's type, or has no lookup form, is skipped
        // and adds nothing to the result.
        if (!k)
            continue;
        // The candidates are collected first, so that the lookup is not being walked while
        // setRowValues() changes rows. The odd rows are added for every key; the comparison below
        // picks out the true matches.
        QVector<Row *> held;
        auto [from, to] = byKey.keyed.equal_range(*k);
        for (auto it = from; it != to; ++it)
            held << it->second;
        for (Row *r : std::as_const(byKey.odd))
            held << r;
        for (Row *r : std::as_const(held)) {
            // only rows the database holds: not deleted, not new
            if (r->status == RowStatus::Deleted || r->status == RowStatus::Inserted
                || !fieldvalue::equals(r->values[keyField], key, keyType, false, false))
                continue;
            QVector<QVariant> values = r->values;
            for (int j = 0; j < idx.size(); ++j) {
                const QVariant v = convertFor(d->fields[idx[j]], c.values[j]);
                values[idx[j]] = v;
                // Writing the value to original too means that it is neither saved again nor taken
                // for another workstation's change. If a pending row gets number 15, both sides
                // hold 15 and the UPDATE leaves that column out, while its other edits stay
                // pending.
                if (!r->original.isEmpty())
                    r->original[idx[j]] = v;
            }
            d->setRowValues(r, std::move(values));
            d->settleModified(r);
            d->computeCalc(r->values);
            changed << r;
        }
    }
    if (changed.isEmpty())
        return 0;
    // The view is rebuilt once for all changed rows, then the current row is found again; if the
    // filter now hides it, the old position number is used.
    if (replace) {
        const Row *c = d->current();
        const Bookmark before = c ? c->id : -1;
        const int bp = d->cur;
        d->rebuildView();
        const int p = d->positionOf(c);
        d->cur = p >= 0 ? p : bp;
        d->settleEnds();
        d->sigReset();
        d->moved(before, bp == d->cur ? -2 : bp);
    } else if (!d->disabled) {
        // Neither order nor filter is affected, so a signal per row is enough, and none is sent
        // while controls are disabled.
        for (const Row *r : std::as_const(changed))
            d->sigRowChanged(d->positionOf(r));
    }
    return int(changed.size());
}

void Dataset::cancelUpdates()
{
    d->requireActive();
    // An unposted edit or new row goes first, so that only posted changes are left to undo.
    cancel();
    const Row *c = d->current();
    const Bookmark before = c ? c->id : -1;
    const int bp = d->cur;
    std::vector<std::unique_ptr<Row>> kept;
    kept.reserve(d->rows.size());
    for (auto &r : d->rows) {
        // Rows added since the last save are not carried over. They leave the lookups here,
        // because the row objects are destroyed when the kept list replaces the old one and
        // pointers to them would dangle.
        if (r->status == RowStatus::Inserted) {
            d->unlist(r.get());
            d->byId.remove(r->id);
            continue;
        }
        if (r->status != RowStatus::Unchanged) {
            // A row deleted without an earlier edit has no original; its values are still those
            // read, and only its status has to be reset.
            if (!r->original.isEmpty())
                d->setRowValues(r.get(), r->original);
            r->dropOriginal();
            r->status = RowStatus::Unchanged;
            d->computeCalc(r->values);
        }
        kept.push_back(std::move(r));
    }
    d->rows = std::move(kept);
    d->pending.clear();
    // The old pointer may belong to a destroyed new row, so the row is looked up again by its id.
    // If it is gone, the cursor falls back to the old position number.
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
    bool deleted = false;
    for (Row *r : std::as_const(d->pending)) {
        if (r->status == RowStatus::Deleted) {
            deleted = true;
            continue;
        }
        // The present values become the base for oldValue() and for the next save. The status is
        // set directly, and pending is emptied in one go after the loop.
        r->status = RowStatus::Unchanged;
        r->dropOriginal();
    }
    d->pending.clear();
    // Without deleted rows the row list stays as it is and need not be built again.
    if (!deleted)
        return;
    std::vector<std::unique_ptr<Row>> kept;
    kept.reserve(d->rows.size());
    for (auto &r : d->rows) {
        // remove() already took these rows out of the view, so dropping them for good needs no
        // reset signal and does not move the current row.
        if (r->status == RowStatus::Deleted) {
            d->unlist(r.get());
            d->byId.remove(r->id);
            continue;
        }
        kept.push_back(std::move(r));
    }
    d->rows = std::move(kept);
}

} // namespace veldrin
