#pragma once
// One connection to one database, through Qt SQL: an SQLite file (the
// embedded default) or a PostgreSQL database on a server, shared by several
// workstations. Both take the same SQL text (see sql_dialect.h for what is
// adapted to PostgreSQL). Named parameters (":交寄日期") are rewritten to
// positional ones here, since Qt's SQLite driver cannot bind non-ASCII
// placeholder names. Every engine error is thrown as DbError carrying the
// engine's text and where the database is.
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace veldrin {

enum class Engine { SQLite, PostgreSQL };

class DbError : public std::runtime_error {
public:
    DbError(const QString &message, const QString &engineText = {}, const QString &file = {});
    QString message() const { return m_message; } // full text for the user
    QString engineText() const { return m_engine; }
    QString file() const { return m_file; }

private:
    QString m_message, m_engine, m_file;
};

// A save refused because another workstation changed the row since it was
// read (see Dataset::applyUpdates).
class ConflictError : public DbError {
public:
    using DbError::DbError;
};

// Named parameters in the order they are given; a name may occur several
// times in the statement.
using Params = std::vector<std::pair<QString, QVariant>>;

// Converts a value to what is stored in SQLite: QDate → "yyyy-MM-dd",
// QDateTime → "yyyy-MM-ddTHH:mm:ss", bool → 1/0; other values as they are.
QVariant toStored(const QVariant &v);

// How Database::connect reaches a PostgreSQL server beyond its connection text.
struct PgOptions {
    QString productFolder; // holds the program's own password file
    QString password;
    bool readOnly = false;
};

class Database {
public:
    enum class Mode { ReadWrite, Create, ReadOnly };

    // A table's column as the schema declares it.
    struct Column {
        QString name;
        QString declared;  // in the schema's words: "TEXT(15)", "INTEGER", "BOOLEAN" …
        int pk = 0;        // position in the primary key, 0 when not in it
        bool numbered = false; // the database numbers it (SQLite's rowid key, PostgreSQL's identity)
        bool autoIncrement = false; // an AutoNumber: numbers are never used twice
    };

    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;
    Database(Database &&other) noexcept;
    Database &operator=(Database &&other) noexcept;

    // Opens (or with Mode::Create, creates) an SQLite file. WAL journal and a
    // busy time-out let a second program instance use the same file at once.
    // ReadOnly also works in a folder nobody may write to.
    static Database open(const QString &path, Mode mode = Mode::ReadWrite, int busyTimeoutMs = 5000);

    // Connects to a PostgreSQL database (connection in libpq's terms, see
    // pg_connection.h). The password comes from libpq's password file, from
    // the program's own password file in productFolder, or from `password`.
    // A server that cannot be reached throws DbError naming host, port and
    // the server's own text.
    static Database connect(const QString &connection, const PgOptions &options = PgOptions());

    bool isOpen() const { return d != nullptr; }
    Engine engine() const;
    bool isPostgres() const { return engine() == Engine::PostgreSQL; }
    // The file (SQLite) or the connection text (PostgreSQL).
    QString path() const;
    // Where it is, for messages: the file name, or "PostgreSQL host:port/database".
    QString label() const;
    QSqlDatabase handle() const;
    void close();

    // Prepares and executes; the query is positioned before the first row.
    QSqlQuery query(const QString &sql, const Params &params = {}) const;
    // Executes a statement; returns the number of rows affected.
    int exec(const QString &sql, const Params &params = {}) const;
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const Params &params = {}) const;
    // Every row of a select, read at once (prepared once per connection, like
    // exec and scalar; query() is for results read while other statements run).
    std::vector<QVector<QVariant>> rows(const QString &sql, const Params &params = {}) const;
    // Key of the row just inserted on this connection.
    qint64 lastInsertId() const;

    bool tableExists(const QString &table) const;
    // Every table of the database, by name, as the schema spells them.
    QStringList tables() const;
    QStringList columns(const QString &table) const;
    bool hasColumn(const QString &table, const QString &column) const;
    // The table's columns in order; empty when there is no such table.
    QVector<Column> tableInfo(const QString &table) const;
    // The spelling the schema gave a table or column name.
    QString canonicalName(const QString &name) const;

    // Row locks inside a transaction: " for update" after a select that
    // reads rows it is about to change (PostgreSQL; SQLite's transaction
    // already holds the database's write lock).
    QString forUpdate() const;
    // The same, leaving out rows another transaction holds instead of
    // waiting for them (PostgreSQL; nothing on SQLite, where no other
    // transaction can hold a row while this one writes).
    QString forUpdateSkipLocked() const;
    // Holds other writers of the table off until the transaction ends
    // (PostgreSQL; nothing to do on SQLite, see above).
    void lockTable(const QString &table) const;
    // Holds every other transaction that asks for the same name off until
    // this transaction ends (PostgreSQL's advisory lock; SQLite's write
    // transaction is exclusive already). Unlike a table lock it is not an
    // upgrade of a lock already held, so two transactions cannot deadlock on it.
    void lockName(const QString &name) const;

    // After a row was written with its own value in a column the database
    // numbers: PostgreSQL's identity moves past it, so that its next number
    // is not one already stored (SQLite's rowid does this by itself).
    void syncIdentity(const QString &table, const QString &column) const;

    // The schema version the upgrade last completed.
    int userVersion() const;
    void setUserVersion(int version) const;

    // Runs fn inside a transaction (SQLite: BEGIN IMMEDIATE); rolls back
    // and rethrows on an exception. Nested calls become savepoints.
    template <class Fn>
    auto transaction(Fn &&fn) const -> decltype(fn())
    {
        begin();
        try {
            if constexpr (std::is_void_v<decltype(fn())>) {
                fn();
                commit();
            } else {
                auto r = fn();
                commit();
                return r;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }
    void begin() const;
    void commit() const;
    void rollback() const;
    bool inTransaction() const;

    // Rewrites ":name" placeholders to "?" and returns the names in order of
    // appearance. Quoted texts and identifiers are left alone.
    static QString rewriteNamedParams(const QString &sql, QStringList *names);

private:
    static Database openSqlite(const QString &path, Mode mode, int busyTimeoutMs, bool immutable);
    struct Conn;
    std::unique_ptr<Conn> d;
    DbError error(const QString &what, const QString &engine) const;
    QSqlQuery run(const QString &sql, const Params &params, bool keep) const;
    QSqlQuery runOnce(const QString &sql, const Params &params, bool keep) const;
};

} // namespace veldrin
