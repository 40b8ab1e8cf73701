#pragma once
// Private to the dataset: the row store, the visible view, the edit buffer
// and the helpers the public members share. Only dataset*.cpp include it.
#include "dataset.h"

#include "filter_expression.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace veldrin {

namespace datasetdetail {

enum class RowStatus { Unchanged, Inserted, Modified, Deleted };

struct Row {
    QVector<QVariant> values;
    QVector<QVariant> original; // values as loaded, kept once a loaded row is changed
    RowStatus status = RowStatus::Unchanged;
    Bookmark id = 0;
    double seq = 0;         // natural (unindexed) order
    qint64 changeSeq = 0;   // order of the change, for applying
    // Forgets the loaded values and their memory (clear() would keep the
    // buffer: a day of 20,000 changed rows held 40 MB after saving).
    void dropOriginal() { QVector<QVariant>().swap(original); }
};

struct IndexKey {
    int field;
    bool desc;
};

// A value as a lookup files it: values that locate calls equal (texts
// ignoring case, numbers by value, dates as instants) get the same key.
struct LookupKey {
    enum Kind : quint8 { Number, Moment, Text } kind = Number;
    qint64 bits = 0; // a number's double, an instant's milliseconds
    QString text;    // case-folded
    bool operator==(const LookupKey &o) const { return kind == o.kind && bits == o.bits && text == o.text; }
};
struct LookupKeyHash {
    size_t operator()(const LookupKey &k) const noexcept;
};
// nullopt for null, and for a value that is compared otherwise (a text a
// number field could not convert, NaN).
std::optional<LookupKey> lookupKey(const QVariant &v, FieldType type);


// "name" with inner quotes doubled.
QString quoteIdent(QString name);
// Equal values; null equals only null.
bool sameValue(const QVariant &a, const QVariant &b);
// v as the field holds it; throws DatasetError when it does not fit.
QVariant convertFor(const FieldDef &f, const QVariant &v);

} // namespace datasetdetail

struct Dataset::Impl {
    using Row = datasetdetail::Row;
    using RowStatus = datasetdetail::RowStatus;
    using IndexKey = datasetdetail::IndexKey;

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
    // The rows of `rows` whose status is not Unchanged, so that saving after
    // each post costs the changes, not the list.
    QSet<Row *> pending;
    void setStatus(Row *r, RowStatus s)
    {
        r->status = s;
        if (s == RowStatus::Unchanged)
            pending.remove(r);
        else
            pending.insert(r);
    }
    // A modified row whose stored values are all back to those it was read
    // with has nothing to save any more.
    void settleModified(Row *r);

    // Lookups by field value, made the first time a list of some size is
    // searched by that field and kept right as rows come, change and go:
    // every row of `rows` whose value is not null is filed under its key,
    // or among the odd ones when it has none.
    static constexpr int kLookupFrom = 64;
    struct Lookup {
        int field = -1;
        std::unordered_multimap<datasetdetail::LookupKey, Row *, datasetdetail::LookupKeyHash> keyed;
        QSet<Row *> odd;
    };
    std::vector<std::unique_ptr<Lookup>> lookups;
    Lookup *lookupOf(int field);
    Lookup &ensureLookup(int field);
    void lookupAdd(Lookup &l, Row *r);
    void lookupRemove(Lookup &l, Row *r);
    // Before a row's values change or it goes (unlist), and after they changed (relist).
    void unlist(Row *r);
    void relist(Row *r);
    // True when `now` differs from the row's values in a field a lookup files.
    bool listedChange(const QVector<QVariant> &now, const Row *r) const;
    // Gives the row new values, keeping the lookups right.
    void setRowValues(Row *r, QVector<QVariant> values);
    // The first visible row whose fields idx equal keys, found through the
    // lookup of idx[0]; false when no lookup answers (then the caller scans).
    bool findByLookup(const QVector<int> &idx, const QVector<QVariant> &keys, bool ci, int *found);

    // ---- checks
    QString label() const { return q->objectName().isEmpty() ? table : q->objectName(); }
    void requireActive() const;
    void requireWritable() const;
    int requireField(const QString &name) const;
    int fieldIndex(const QString &name) const;
    bool editing() const { return state == State::Edit || state == State::Insert; }

    Row *current() const { return cur >= 0 && cur < view.size() ? view[cur] : nullptr; }
    Bookmark currentId() const;
    const QVector<QVariant> *valuesAt(int pos) const;
    const QVector<QVariant> *currentValues() const { return valuesAt(cur); }

    // ---- signals (held back while controls are disabled)
    void sigReset();
    void sigRowChanged(int pos);
    void sigInserted(int pos);
    void sigRemoved(int pos);
    void sigCurrent();
    void sigState();
    void fire(const std::function<void(Dataset &)> &hook);
    // After a move: tell the model, and run afterScroll when the row changed.
    void moved(Bookmark beforeId, int beforePos);
    // Makes row `pos` of the view current, with the signals of a move.
    void jumpTo(int pos);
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
    void settleEnds();

    // ---- rows
    void computeCalc(QVector<QVariant> &values);
    bool passes(Row *r) const;
    bool less(const Row *a, const Row *b) const;
    void rebuildView();
    // Same order as less(), but on a contiguous copy of the keys: comparing
    // rows directly spends most of its time fetching scattered rows.
    void sortView();
    int positionOf(const Row *r) const;
    std::vector<std::unique_ptr<Row>>::iterator naturalPos(const Row *r);
    void renumber();
    // Places a posted new row in natural order: before the anchor row, or last.
    Row *addNatural(std::unique_ptr<Row> r, Bookmark anchorId);
    void eraseRow(Row *r);

    void viewRemove(int pos);
    void viewInsert(int pos, Row *r);
    // A row at pos whose values changed: keep it where it is, move it to its
    // place in the index order, or drop it from view when the filter no longer
    // takes it. The current row stays current.
    void placeRow(Row *r, int pos);
    // Reads the row again from its table: its values become what is stored
    // now and its pending change is dropped; a row no longer stored goes.
    void reloadRow(Row *r, const Database &db);

    // ---- editing
    // Posts a changed edit, drops an unchanged one: what a move does first.
    void checkBrowseMode();
    void discardInsert();
    void beginInsert(bool append);

    // ---- open
    struct Loaded {
        QVector<FieldDef> fields;
        QVector<bool> stored;
        QVector<int> keys;
        int rowidKey = -1;
        std::vector<std::unique_ptr<Row>> rows;
    };

    QString effectiveSql() const;

    Loaded load(const Database &database);

    QVector<IndexKey> resolveIndex(const QString &names, const QVector<FieldDef> &fl) const;

    void install(Loaded &L);

    void clear();

    void finishOpen();

    // Re-filters; the first visible row becomes current.
    void refilter();
};

} // namespace veldrin
