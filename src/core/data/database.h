#pragma once
// SQLite through Qt SQL. One Database object is one connection to one file.
// Named parameters (":交寄日期") are rewritten to positional ones here, since
// Qt's SQLite driver cannot bind non-ASCII placeholder names. Every engine
// error is thrown as DbError carrying the engine's text and the file name.
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <stdexcept>
#include <utility>
#include <vector>

namespace veldrin {

class DbError : public std::runtime_error {
public:
    DbError(const QString &message, const QString &engineText = {}, const QString &file = {});
    QString message() const { return m_message; } // full text for the user
    QString engineText() const { return m_engine; }
    QString file() const { return m_file; }

private:
    QString m_message, m_engine, m_file;
};

// Named parameters in the order they are given; a name may occur several
// times in the statement.
using Params = std::vector<std::pair<QString, QVariant>>;

// Converts a value to what is stored: QDate → "yyyy-MM-dd", QDateTime →
// "yyyy-MM-ddTHH:mm:ss", bool → 1/0; other values as they are.
QVariant toStored(const QVariant &v);

class Database {
public:
    enum class Mode { ReadWrite, Create, ReadOnly };

    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;
    Database(Database &&other) noexcept;
    Database &operator=(Database &&other) noexcept;

    // Opens (or with Mode::Create, creates) the file. WAL journal and a busy
    // time-out let a second program instance use the same file at once.
    // ReadOnly also works in a folder nobody may write to.
    static Database open(const QString &path, Mode mode = Mode::ReadWrite, int busyTimeoutMs = 5000);

    bool isOpen() const { return !m_name.isEmpty(); }
    QString path() const { return m_path; }
    QSqlDatabase handle() const;
    void close();

    // Prepares and executes; the query is positioned before the first row.
    QSqlQuery query(const QString &sql, const Params &params = {}) const;
    // Executes a statement; returns the number of rows affected.
    int exec(const QString &sql, const Params &params = {}) const;
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const Params &params = {}) const;
    // Key of the row just inserted on this connection.
    qint64 lastInsertId() const;

    bool tableExists(const QString &table) const;
    QStringList columns(const QString &table) const;
    bool hasColumn(const QString &table, const QString &column) const;

    // Runs fn inside BEGIN IMMEDIATE … COMMIT; rolls back and rethrows on an exception.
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

    // Rewrites ":name" placeholders to "?" and returns the names in order of
    // appearance. Quoted texts and identifiers are left alone.
    static QString rewriteNamedParams(const QString &sql, QStringList *names);

private:
    static Database connect(const QString &path, Mode mode, int busyTimeoutMs, bool immutable);
    QString m_name; // Qt connection name
    QString m_path;
    DbError error(const QString &what, const QString &engine) const;
};

} // namespace veldrin
