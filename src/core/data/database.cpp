#include "database.h"

#include <QAtomicInt>
#include <QHash>
#include <QFileInfo>
#include <QMutex>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>

namespace veldrin {

DbError::DbError(const QString &message, const QString &engineText, const QString &file)
    : std::runtime_error(message.toStdString()), m_message(message), m_engine(engineText), m_file(file)
{
}

QVariant toStored(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().isValid() ? QVariant(v.toDate().toString(Qt::ISODate)) : QVariant();
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.isValid() ? QVariant(dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))) : QVariant();
    }
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default:
        return v;
    }
}

namespace {
QAtomicInt g_connectionCounter;
}

namespace {
// Open transactions per connection: an inner transaction becomes a savepoint,
// so functions that guard their own work can be called inside a larger one.
QHash<QString, int> &transactionDepth()
{
    static QHash<QString, int> depth;
    return depth;
}
} // namespace


Database::~Database()
{
    close();
}

Database::Database(Database &&other) noexcept
    : m_name(std::exchange(other.m_name, {})), m_path(std::exchange(other.m_path, {}))
{
}

Database &Database::operator=(Database &&other) noexcept
{
    if (this != &other) {
        close();
        m_name = std::exchange(other.m_name, {});
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

DbError Database::error(const QString &what, const QString &engine) const
{
    QString msg = what;
    if (!m_path.isEmpty())
        msg += QStringLiteral("（%1）").arg(QFileInfo(m_path).fileName());
    if (!engine.isEmpty())
        msg += QStringLiteral("：") + engine;
    return DbError(msg, engine, m_path);
}

namespace {
// Files this process has open through SQLite, with their connection counts.
// Closing any descriptor of a file drops every POSIX lock the process holds
// on it, SQLite's included: another process would then take the database
// for unused, checkpoint it and delete the write-ahead log under our open
// connections, and what they write next is lost. So a file already open here
// is not opened again outside SQLite.
// Connections are opened from worker threads too (the postal-code index
// reads its table in two halves), so the registry has its own lock.
struct OpenFiles {
    QMutex lock;
    QHash<QString, int> count;
};

OpenFiles &openFiles()
{
    static OpenFiles files;
    return files;
}

int openCount(const QString &key)
{
    QMutexLocker locked(&openFiles().lock);
    return openFiles().count.value(key);
}

QString fileKey(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}
} // namespace

Database Database::open(const QString &path, Mode mode, int busyTimeoutMs)
{
    const QFileInfo fi(path);
    if (mode != Mode::Create && !fi.exists())
        throw DbError(QStringLiteral("找不到資料庫檔案：%1").arg(path), QStringLiteral("file not found"), path);
    if (fi.exists() && fi.size() > 0 && openCount(fileKey(path)) == 0) {
        // Refuse anything that is not an SQLite file before the driver would
        // treat it as empty and overwrite it.
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray head = f.read(16);
            if (head != QByteArray("SQLite format 3\0", 16))
                throw DbError(QStringLiteral("不是資料庫檔案：%1").arg(path),
                              QStringLiteral("file is not a database"), path);
        } else {
            throw DbError(QStringLiteral("無法讀取資料庫檔案：%1").arg(path), f.errorString(), path);
        }
    }

    Database db = connect(path, mode, busyTimeoutMs, false);
    if (mode == Mode::ReadOnly) {
        try {
            // Force a real read so that a damaged file is reported now, not later.
            db.scalar(QStringLiteral("select count(*) from sqlite_master"));
        } catch (const DbError &) {
            // A database in WAL mode cannot be opened in a folder where its
            // shared-memory file cannot be made (a read-only folder or
            // medium). Nobody can be writing there, so it is read as an
            // unchanging file.
            if (QFileInfo(fi.absolutePath()).isWritable())
                throw;
            db = connect(path, mode, busyTimeoutMs, true);
        }
    }
    db.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    if (mode != Mode::ReadOnly)
        db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // Force a real read so that a damaged file is reported now, not later.
    db.scalar(QStringLiteral("select count(*) from sqlite_master"));
    return db;
}

Database Database::connect(const QString &path, Mode mode, int busyTimeoutMs, bool immutable)
{
    Database db;
    db.m_path = path;
    db.m_name = QStringLiteral("veldrin-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    {
        QMutexLocker locked(&openFiles().lock);
        ++openFiles().count[fileKey(path)]; // close() counts it down, whatever happens next
    }
    QSqlDatabase h = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), db.m_name);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
    if (mode == Mode::ReadOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    if (immutable) {
        h.setDatabaseName(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
                          + QStringLiteral("?immutable=1"));
        options += QStringLiteral(";QSQLITE_OPEN_URI");
    } else {
        h.setDatabaseName(path);
    }
    h.setConnectOptions(options);
    if (!h.open()) {
        const QString engine = h.lastError().text();
        throw db.error(QStringLiteral("無法開啟資料庫"), engine);
    }
    if (mode != Mode::ReadOnly) {
        // journal_mode answers with a row; a locked or read-only file fails here.
        QSqlQuery q(h);
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            throw db.error(QStringLiteral("無法開啟資料庫"), q.lastError().text());
    }
    return db;
}

QSqlDatabase Database::handle() const
{
    return QSqlDatabase::database(m_name, false);
}

void Database::close()
{
    if (m_name.isEmpty())
        return;
    {
        QSqlDatabase h = QSqlDatabase::database(m_name, false);
        if (h.isOpen())
            h.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    transactionDepth().remove(m_name);
    m_name.clear();
    const QString key = fileKey(m_path);
    QMutexLocker locked(&openFiles().lock);
    auto it = openFiles().count.find(key);
    if (it != openFiles().count.end() && --*it <= 0)
        openFiles().count.erase(it);
}

QString Database::rewriteNamedParams(const QString &sql, QStringList *names)
{
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"' || c == u'[' || c == u'`') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            out += c;
            ++i;
            while (i < n) {
                out += sql[i];
                if (sql[i] == close) {
                    // a doubled quote stays inside the literal
                    if (close != u']' && i + 1 < n && sql[i + 1] == close) {
                        out += sql[++i];
                    } else {
                        break;
                    }
                }
                ++i;
            }
            continue;
        }
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // a line comment runs to the end of the line; nothing in it is a parameter
            while (i < n && sql[i] != u'\n')
                out += sql[i++];
            if (i < n)
                out += sql[i];
            continue;
        }
        if (c == u':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == u'_')
            && !(i > 0 && sql[i - 1] == u':')) {
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            if (names)
                names->append(sql.mid(i + 1, j - i - 1));
            out += u'?';
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

QSqlQuery Database::query(const QString &sql, const Params &params) const
{
    if (m_name.isEmpty())
        throw DbError(QStringLiteral("資料庫尚未開啟"));
    QStringList names;
    const QString rewritten = rewriteNamedParams(sql, &names);
    QSqlQuery q(handle());
    q.setForwardOnly(true);
    if (!q.prepare(rewritten))
        throw error(QStringLiteral("資料庫指令錯誤"), q.lastError().text() + QStringLiteral(" [") + sql + u']');
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        bool found = false;
        for (const auto &[k, v] : params) {
            if (k == name || (k.startsWith(u':') && k.mid(1) == name)) {
                q.bindValue(i, toStored(v));
                found = true;
                break;
            }
        }
        if (!found)
            throw error(QStringLiteral("資料庫指令缺少參數"), name);
    }
    if (names.isEmpty() && !params.empty()) {
        // positional use: "?" placeholders bound in order
        int i = 0;
        for (const auto &p : params)
            q.bindValue(i++, toStored(p.second));
    }
    if (!q.exec())
        throw error(QStringLiteral("資料庫執行錯誤"), q.lastError().text());
    return q;
}

int Database::exec(const QString &sql, const Params &params) const
{
    QSqlQuery q = query(sql, params);
    return q.numRowsAffected();
}

QVariant Database::scalar(const QString &sql, const Params &params) const
{
    QSqlQuery q = query(sql, params);
    if (q.next())
        return q.value(0);
    return {};
}

qint64 Database::lastInsertId() const
{
    return scalar(QStringLiteral("select last_insert_rowid()")).toLongLong();
}

bool Database::tableExists(const QString &table) const
{
    return scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name = ? collate nocase"),
                  {{QString(), table}})
               .toInt()
        > 0;
}

QStringList Database::columns(const QString &table) const
{
    QStringList out;
    QString quoted = table;
    quoted.replace(u'"', QStringLiteral("\"\""));
    QSqlQuery q = query(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted));
    while (q.next())
        out << q.value(1).toString();
    return out;
}

bool Database::hasColumn(const QString &table, const QString &column) const
{
    return columns(table).contains(column, Qt::CaseInsensitive);
}

void Database::begin() const
{
    int &depth = transactionDepth()[m_name];
    exec(depth == 0 ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("SAVEPOINT veldrin_%1").arg(depth));
    ++depth;
}

void Database::commit() const
{
    int &depth = transactionDepth()[m_name];
    if (depth <= 1) {
        exec(QStringLiteral("COMMIT"));
        depth = 0;
    } else {
        exec(QStringLiteral("RELEASE veldrin_%1").arg(depth - 1));
        --depth;
    }
}

void Database::rollback() const
{
    int &depth = transactionDepth()[m_name];
    try {
        if (depth <= 1) {
            depth = 0;
            exec(QStringLiteral("ROLLBACK"));
        } else {
            --depth;
            exec(QStringLiteral("ROLLBACK TO veldrin_%1").arg(depth));
            exec(QStringLiteral("RELEASE veldrin_%1").arg(depth));
        }
    } catch (const DbError &) {
        // nothing to roll back
    }
}

} // namespace veldrin
