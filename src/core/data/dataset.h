#pragma once
// Dataset: an in-memory table with a current row, the editing cycle of a
// client dataset (insert/append/edit/post/cancel/delete), changes kept
// pending until applyUpdates() writes them to the database located by key,
// filters, index order, locate, bookmarks, calculated fields and events.
//
// Record rules hang on the event hooks (std::function members); a hook that
// wants to stop the operation throws veldrin::Abort (silent) or any other
// exception (reported by the caller). The item model (dataset_model.h)
// listens to the Qt signals.
#include "database.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <stdexcept>

namespace veldrin {

// Thrown by an event hook to stop the operation without a message.
struct Abort : std::exception {
    const char *what() const noexcept override { return "aborted"; }
};

// Thrown for misuse of a dataset (not open, field missing, read-only, bad filter).
class DatasetError : public std::runtime_error {
public:
    explicit DatasetError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

enum class FieldType { Text, Memo, Short, Long, Double, Bool, Date, DateTime, AutoInc };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;            // text: maximum length (0 = unlimited)
    bool calculated = false; // not stored; filled by onCalcFields
    bool key = false;        // locates rows when changes are applied
    bool readOnly = false;   // e.g. AutoNumber keys
};

using Bookmark = qint64; // stable identity of a row while the dataset is open

// A view of one row handed to onCalcFields: reads any field, sets calculated ones.
class Record {
public:
    Record(const QVector<FieldDef> &fields, QVector<QVariant> &values) : m_fields(fields), m_values(values) {}
    QVariant value(const QString &field) const;
    QString text(const QString &field) const { return value(field).toString(); }
    int integer(const QString &field) const { return value(field).toInt(); }
    double number(const QString &field) const { return value(field).toDouble(); }
    void setValue(const QString &field, const QVariant &v);

private:
    const QVector<FieldDef> &m_fields;
    QVector<QVariant> &m_values;
};

class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum LocateOption { CaseInsensitive = 1, PartialKey = 2 };

    explicit Dataset(const QString &name = {}, QObject *parent = nullptr);
    ~Dataset() override;

    QString name() const { return objectName(); }

    // ---- definition (before open)
    // The table changes are applied to, and its key fields ("Rec"; "a;b").
    // AutoNumber keys are filled back from the database after an insert.
    void setTable(const QString &table, const QString &keyFields);
    QString table() const;
    void setSql(const QString &sql, const Params &params = {});
    QString sql() const;
    // Field list of an in-memory dataset, or extra calculated fields of a query.
    void setFieldDefs(const QVector<FieldDef> &defs);
    void addCalculatedField(const QString &name, FieldType type, int size = 0);
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;
    // Makes one field writable or read-only (AutoNumber keys start read-only);
    // kept across open/close.
    void setFieldReadOnly(const QString &field, bool readOnly);

    // ---- open / close
    // Runs the SQL on db (which must outlive the open dataset) and loads all
    // rows. Field types come from the table's declared column types.
    void open(const Database &db);
    // Opens an in-memory dataset (no table) with the defined fields, empty.
    void createDataSet();
    void close();
    bool isOpen() const;
    State state() const;
    // Re-runs the SQL, keeping the current row by key where possible.
    void refresh();

    // ---- fields
    const QVector<FieldDef> &fields() const;
    int fieldIndex(const QString &name) const; // case-insensitive; -1 when absent
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }
    // Current row (the edit buffer while editing). A missing field throws DatasetError.
    QVariant value(const QString &field) const;
    QString text(const QString &field) const;   // null → ""
    int integer(const QString &field) const;    // null / not a number → 0
    double number(const QString &field) const;  // null → 0
    bool boolean(const QString &field) const;   // null → false
    QDate date(const QString &field) const;
    bool isNull(const QString &field) const;
    // Sets a field of the current row; a browsing dataset enters Edit first.
    // Fires onFieldChanged after the value changed.
    void setValue(const QString &field, const QVariant &v);
    // The value the current row had when it was loaded or last applied.
    QVariant oldValue(const QString &field) const;
    // Runs onCalcFields again for every row, for calculated fields that
    // depend on state outside the row (one reset signal).
    void recalculateFields();

    // ---- rows seen through filter and index order
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    int recNo() const; // 0-based position of the current row; -1 when empty
    bool bof() const;  // set by first() and by prior() at the first row
    bool eof() const;  // set by last()/next() past the last row, and when empty
    void first();
    void last();
    void next();
    void prior();
    bool moveTo(int recNo);
    QVariant valueAt(int recNo, int fieldIndex) const;
    QVariant valueAt(int recNo, const QString &field) const;
    // Visits every visible row in order without moving the current row.
    void forEachRow(const std::function<void(const Record &)> &fn) const;

    // ---- editing cycle
    void insert(); // new row before the current one
    void append(); // new row at the end
    void edit();
    void post();   // fires beforePost, stores the row, fires afterPost
    void cancel();
    void remove(); // fires beforeDelete, deletes the current row (pending)
    bool isEditing() const { return state() == State::Edit || state() == State::Insert; }

    // ---- pending changes
    bool hasPendingChanges() const;
    int pendingCount() const;
    // Writes inserts, updates and deletes to the database in one transaction,
    // each located by the key fields' original values. On failure nothing is
    // written and every change stays pending (the DbError is rethrown).
    void applyUpdates(const Database &db);
    void cancelUpdates();
    // Forgets the pending state without writing (rows stay as they are).
    void mergeChangeLog();
    // Values this program has just stored itself, in its own transaction
    // (a number drawn and written to its posting): each row of that key
    // (the dataset's one key field) takes them as its stored values, in
    // place of any pending change of those fields. The record rules do not
    // run, nothing becomes pending and the current row stays; the order and
    // filter are applied once for all. Returns how many rows took them.
    struct StoredRow {
        QVariant key;
        QVariantList values; // in the order of `fields`
    };
    int takeStoredValues(const QStringList &fields, const QVector<StoredRow> &rows);

    // ---- filter
    // Expression language: field op literal joined by and/or/not and
    // parentheses; ops = <> < > <= >= like; literals 'text' ('' inside),
    // numbers, true/false, null; "field is null". In like patterns % and _
    // are wildcards and \% \_ \\ stand for themselves. Field names are
    // case-insensitive; text compares case-insensitively like the original
    // client datasets. A bad expression throws DatasetError.
    void setFilter(const QString &expression);
    QString filter() const;
    void setFiltered(bool on);
    bool isFiltered() const;
    // Filter off, the new expression, filter on: the rows of that expression
    // alone, whatever was filtered before.
    void applyFilter(const QString &expression);
    // An extra predicate applied together with the expression (null = none).
    void setFilterFunction(std::function<bool(const Record &)> fn);

    // ---- order: "a;b" ascending; a field followed by ":D" sorts descending.
    void setIndexFieldNames(const QString &fields);
    QString indexFieldNames() const;

    // ---- locate: finds the first visible row whose fields (";"-separated)
    // equal values; moves there and returns true, else stays and returns false.
    bool locate(const QString &fields, const QVariantList &values, int options = CaseInsensitive);
    // Same search without moving; returns the position or -1.
    int find(const QString &fields, const QVariantList &values, int options = CaseInsensitive) const;

    // ---- bookmarks
    Bookmark bookmark() const; // of the current row; -1 when empty
    bool gotoBookmark(Bookmark b);
    bool bookmarkValid(Bookmark b) const;

    // ---- bulk work: no per-row signals between the two calls; one reset after.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;

    // ---- event hooks (one handler each; empty = none)
    std::function<void(Dataset &)> beforeOpen, afterOpen, beforeClose;
    std::function<void(Dataset &)> beforeInsert, onNewRecord, afterInsert;
    std::function<void(Dataset &)> beforeEdit, beforePost, afterPost, afterCancel;
    std::function<void(Dataset &)> beforeDelete, afterDelete, afterScroll;
    std::function<void(Dataset &, const QString &field)> onFieldChanged;
    std::function<void(Record &)> onCalcFields;
    // Inside the transaction of applyUpdates, for each row whose insert or
    // update writes a value the database does not hold yet (original: the
    // row as read; null for an insert). A throw refuses the whole save:
    // nothing is written and every change stays pending.
    std::function<void(const Database &, const Record &row, const Record *original)> beforeApplyRow;

    // Static helpers to build filter texts from typed input safely.
    static QString quote(const QString &text);        // 'text' with quotes doubled
    static QString likeContains(const QString &text); // '%text%' with % _ \ escaped
    static QString likeStartsWith(const QString &text);

Q_SIGNALS:
    void reset();                  // opened, closed, filtered, sorted, refreshed, bulk work done
    void rowChanged(int recNo);    // values of a visible row changed
    void rowInserted(int recNo);
    void rowRemoved(int recNo);
    void currentChanged(int recNo);
    void stateChanged(veldrin::Dataset::State state);
    // Sent just before a visible row is inserted at / removed from recNo, so
    // that an item model can announce the change before it happens.
    void rowAboutToBeInserted(int recNo);
    void rowAboutToBeRemoved(int recNo);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    // Installs what load() returns and fires the open events; db is null in memory.
    template <class Load>
    void openFrom(Load load, const Database *db);
};

// A dataset's controls off for as long as the scope lives: bulk work with one
// reset at its end, also when it ends by a throw.
class ControlsOff {
public:
    explicit ControlsOff(Dataset &ds) : m_ds(ds) { m_ds.disableControls(); }
    ~ControlsOff() { m_ds.enableControls(); }
    ControlsOff(const ControlsOff &) = delete;
    ControlsOff &operator=(const ControlsOff &) = delete;

private:
    Dataset &m_ds;
};

} // namespace veldrin
