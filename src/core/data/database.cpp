#include "database.h"

#include "pg_connection.h"
#include "sql_dialect.h"

#include "core/common/resources.h"
#include "core/common/secret_memory.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>
#include <algorithm>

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

// PostgreSQL: whole numbers and truth values go as untyped literals, which
// the server reads as whatever the column or comparison needs (1 for a
// BOOLEAN column is true, '5' for a SMALLINT is 5), as SQLite takes them.
QVariant toPostgres(const QVariant &v)
{
    if (v.isNull())
        return QVariant();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return QVariant(v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return QVariant(v.toString());
    default:
        return toStored(v);
    }
}

constexpr int kStatementCacheSize = 200;
const QString kVersionTable = QStringLiteral("資料庫版本");

} // namespace

struct Database::Conn {
    QString name; // Qt connection name
    QString path; // file or connection text
    QString label;
    Engine engine = Engine::SQLite;
    int depth = 0; // open transactions; inner ones are savepoints
    // PostgreSQL abandons a transaction at its first failed statement: the
    // level it failed at, so that a commit cannot pass the loss off as done.
    int failedDepth = 0;
    QHash<QString, QVector<Column>> info;
    // Statements run again and again (inserts of a long load, the number
    // draw) are prepared once per connection: the statement text as the
    // engine takes it with its parameter names, and the prepared statement.
    struct Rewritten {
        QString text;
        QStringList names;
    };
    QHash<QString, Rewritten> rewritten;
    QHash<QString, QSqlQuery> statements;
    // Prepared statements let go of inside a transaction that a failure
    // abandoned: freeing one there is refused by the server, so they are
    // freed once the transaction has ended.
    std::vector<QSqlQuery> retired;

    void retire(QSqlQuery q)
    {
        if (engine == Engine::PostgreSQL && depth > 0)
            retired.push_back(std::move(q));
    }
    void dropStatements()
    {
        if (engine == Engine::PostgreSQL && failedDepth > 0)
            for (QSqlQuery &q : statements)
                retired.push_back(std::move(q));
        statements.clear();
        rewritten.clear();
    }
};

Database::Database() = default;

Database::~Database()
{
    close();
}

Database::Database(Database &&other) noexcept : d(std::move(other.d))
{
}

Database &Database::operator=(Database &&other) noexcept
{
    if (this != &other) {
        close();
        d = std::move(other.d);
    }
    return *this;
}

Engine Database::engine() const
{
    return d ? d->engine : Engine::SQLite;
}

QString Database::path() const
{
    return d ? d->path : QString();
}

QString Database::label() const
{
    return d ? d->label : QString();
}

DbError Database::error(const QString &what, const QString &engine) const
{
    QString msg = what;
    if (d && !d->label.isEmpty())
        msg += QStringLiteral("（%1）").arg(d->label);
    if (!engine.isEmpty())
        msg += QStringLiteral("：") + engine;
    return DbError(msg, engine, path());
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

    Database db = openSqlite(path, mode, busyTimeoutMs, false);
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
            db = openSqlite(path, mode, busyTimeoutMs, true);
        }
    }
    db.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    if (mode != Mode::ReadOnly)
        db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // Force a real read so that a damaged file is reported now, not later.
    db.scalar(QStringLiteral("select count(*) from sqlite_master"));
    return db;
}

Database Database::openSqlite(const QString &path, Mode mode, int busyTimeoutMs, bool immutable)
{
    Database db;
    db.d = std::make_unique<Conn>();
    db.d->path = path;
    db.d->label = QFileInfo(path).fileName();
    db.d->engine = Engine::SQLite;
    db.d->name = QStringLiteral("veldrin-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    {
        QMutexLocker locked(&openFiles().lock);
        ++openFiles().count[fileKey(path)]; // close() counts it down, whatever happens next
    }
    QSqlDatabase h = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), db.d->name);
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

Database Database::connect(const QString &connection, const PgOptions &options)
{
    pg::ConnectionInfo info;
    QString problem;
    if (!pg::parse(connection, &info, &problem))
        throw DbError(problem, problem, connection);
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        throw DbError(QStringLiteral("這台電腦沒有 PostgreSQL 的資料庫驅動程式（請安裝 libqt6sql6-psql）"),
                      QStringLiteral("QPSQL driver not loaded"), connection);
    // A peer that does not answer is reported within seconds, not minutes.
    if (info.value(QStringLiteral("connect_timeout")).isEmpty())
        info.options.emplace_back(QStringLiteral("connect_timeout"), QStringLiteral("10"));
    if (info.value(QStringLiteral("application_name")).isEmpty())
        info.options.emplace_back(QStringLiteral("application_name"), QStringLiteral("veldrin"));
    if (!options.productFolder.isEmpty() && info.value(QStringLiteral("passfile")).isEmpty()) {
        const QString own = pg::passwordFile(options.productFolder);
        if (QFileInfo::exists(own)) {
            protectSecretsInMemory(); // libpq reads the password from it into this process
            info.options.emplace_back(QStringLiteral("passfile"), own);
        }
    }
    if (!options.password.isEmpty()) {
        protectSecretsInMemory();
        info.options.emplace_back(QStringLiteral("password"), options.password);
    }
    const QString full = info.text();

    Database db;
    db.d = std::make_unique<Conn>();
    db.d->path = connection;
    db.d->engine = Engine::PostgreSQL;
    db.d->name = QStringLiteral("veldrin-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    {
        pg::Target t;
        t.host = info.value(QStringLiteral("host"));
        t.port = info.value(QStringLiteral("port"));
        t.dbname = info.value(QStringLiteral("dbname"));
        const QString service = info.value(QStringLiteral("service"));
        db.d->label = QStringLiteral("PostgreSQL ")
            + (t.host.isEmpty() && !service.isEmpty() ? QStringLiteral("service=") + service
                                                      : (t.host.isEmpty() ? QStringLiteral("localhost") : t.host)
                       + (t.port.isEmpty() ? QString() : u':' + t.port) + u'/' + t.dbname);
    }
    QSqlDatabase h = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), db.d->name);
    h.setConnectOptions(full);
    if (!h.open()) {
        // libpq tells where it tried and what the server said.
        const QString text = pg::connectFailure(full);
        throw DbError(text, h.lastError().text(), connection);
    }
    static const bool learned = [] {
        sqldialect::learnNames(QString::fromUtf8(dataFile(QStringLiteral("schema/veldrin.sql"))));
        return true;
    }();
    Q_UNUSED(learned);
    db.exec(QStringLiteral("SET client_min_messages = warning"));
    if (options.readOnly)
        db.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
    return db;
}

QSqlDatabase Database::handle() const
{
    return d ? QSqlDatabase::database(d->name, false) : QSqlDatabase();
}

void Database::close()
{
    if (!d)
        return;
    d->retired.clear();
    d->statements.clear(); // before the connection they belong to goes
    {
        QSqlDatabase h = QSqlDatabase::database(d->name, false);
        if (h.isOpen())
            h.close();
    }
    QSqlDatabase::removeDatabase(d->name);
    if (d->engine == Engine::SQLite) {
        const QString key = fileKey(d->path);
        QMutexLocker locked(&openFiles().lock);
        auto it = openFiles().count.find(key);
        if (it != openFiles().count.end() && --*it <= 0)
            openFiles().count.erase(it);
    }
    d.reset();
}

QString Database::rewriteNamedParams(const QString &sql, QStringList *names)
{
    return sqldialect::rewrite(sql, names, false);
}

QSqlQuery Database::run(const QString &sql, const Params &params, bool keep) const
{
    if (!d)
        throw DbError(QStringLiteral("資料庫尚未開啟"));
    try {
        return runOnce(sql, params, keep);
    } catch (const DbError &) {
        if (d && d->depth > 0 && d->failedDepth == 0)
            d->failedDepth = d->depth;
        throw;
    }
}

QSqlQuery Database::runOnce(const QString &sql, const Params &params, bool keep) const
{
    const bool pg = d->engine == Engine::PostgreSQL;
    QStringList names;
    QString rewritten;
    if (const auto known = d->rewritten.constFind(sql); known != d->rewritten.cend()) {
        rewritten = known->text;
        names = known->names;
    } else if (sqldialect::isDdl(sql)) {
        // The schema changes: what was prepared may no longer fit it.
        d->info.clear();
        d->dropStatements();
        rewritten = sqldialect::rewrite(pg ? sqldialect::postgresDdl(sql) : sql, &names, pg);
    } else {
        rewritten = sqldialect::rewrite(sql, &names, pg);
        if (d->rewritten.size() >= kStatementCacheSize)
            d->rewritten.clear();
        d->rewritten.insert(sql, {rewritten, names});
    }
    QVector<QVariant> values;
    for (const QString &name : names) {
        bool found = false;
        for (const auto &[k, v] : params) {
            if (k == name || (k.startsWith(u':') && k.mid(1) == name)) {
                values << (pg ? toPostgres(v) : toStored(v));
                found = true;
                break;
            }
        }
        if (!found)
            throw error(QStringLiteral("資料庫指令缺少參數"), name);
    }
    if (names.isEmpty()) {
        // positional use: "?" placeholders bound in order
        for (const auto &p : params)
            values << (pg ? toPostgres(p.second) : toStored(p.second));
    }

    if (pg && values.isEmpty()) {
        // Nothing to bind: one round trip, and statements PREPARE does not take (BEGIN, LOCK, CREATE …).
        QSqlQuery q(handle());
        q.setForwardOnly(!pg); // QPSQL streams a forward-only result and loses it at the next statement
        if (!q.exec(rewritten))
            throw error(QStringLiteral("資料庫執行錯誤"), q.lastError().text() + QStringLiteral(" [") + sql + u']');
        return q;
    }
    if (keep) {
        auto it = d->statements.find(rewritten);
        if (it == d->statements.end()) {
            if (d->statements.size() >= kStatementCacheSize)
                d->dropStatements();
            QSqlQuery q(handle());
            q.setForwardOnly(!pg); // QPSQL streams a forward-only result and loses it at the next statement
            if (!q.prepare(rewritten))
                throw error(QStringLiteral("資料庫指令錯誤"), q.lastError().text() + QStringLiteral(" [") + sql + u']');
            it = d->statements.insert(rewritten, q);
        }
        QSqlQuery &q = it.value();
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        if (!q.exec()) {
            const QString engine = q.lastError().text();
            d->retire(std::move(q));
            d->statements.erase(it);
            throw error(QStringLiteral("資料庫執行錯誤"), engine);
        }
        return q;
    }
    QSqlQuery q(handle());
    q.setForwardOnly(!pg); // QPSQL streams a forward-only result and loses it at the next statement
    if (!q.prepare(rewritten))
        throw error(QStringLiteral("資料庫指令錯誤"), q.lastError().text() + QStringLiteral(" [") + sql + u']');
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec()) {
        const QString engine = q.lastError().text();
        d->retire(std::move(q));
        throw error(QStringLiteral("資料庫執行錯誤"), engine);
    }
    return q;
}

QSqlQuery Database::query(const QString &sql, const Params &params) const
{
    return run(sql, params, false);
}

int Database::exec(const QString &sql, const Params &params) const
{
    QSqlQuery q = run(sql, params, true);
    const int n = q.numRowsAffected();
    q.finish();
    return n;
}

std::vector<QVector<QVariant>> Database::rows(const QString &sql, const Params &params) const
{
    QSqlQuery q = run(sql, params, true);
    std::vector<QVector<QVariant>> out;
    const int columns = q.record().count();
    while (q.next()) {
        QVector<QVariant> row(columns);
        for (int i = 0; i < columns; ++i)
            row[i] = q.value(i);
        out.push_back(std::move(row));
    }
    q.finish();
    return out;
}

QVariant Database::scalar(const QString &sql, const Params &params) const
{
    QSqlQuery q = run(sql, params, true);
    QVariant v;
    if (q.next())
        v = q.value(0);
    q.finish();
    return v;
}

qint64 Database::lastInsertId() const
{
    return scalar(isPostgres() ? QStringLiteral("select lastval()") : QStringLiteral("select last_insert_rowid()"))
        .toLongLong();
}

bool Database::tableExists(const QString &table) const
{
    if (isPostgres())
        return scalar(QStringLiteral("select to_regclass(quote_ident(?)) is not null"),
                      {{QString(), sqldialect::folded(table)}})
            .toBool();
    return scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name = ? collate nocase"),
                  {{QString(), table}})
               .toInt()
        > 0;
}

QStringList Database::tables() const
{
    QStringList out;
    QSqlQuery q = query(isPostgres()
                            ? QStringLiteral("select c.relname from pg_class c where c.relkind in ('r', 'p') "
                                             "and c.relnamespace = current_schema()::regnamespace")
                            : QStringLiteral("select name from sqlite_master where type = 'table' and name not like 'sqlite_%'"));
    while (q.next())
        out << canonicalName(q.value(0).toString());
    // in the order of the names' bytes, as SQLite sorts them
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    return out;
}

QVector<Database::Column> Database::tableInfo(const QString &table) const
{
    if (!d)
        throw DbError(QStringLiteral("資料庫尚未開啟"));
    const QString key = sqldialect::folded(table);
    if (const auto it = d->info.constFind(key); it != d->info.cend())
        return it.value();
    QVector<Column> cols;
    if (isPostgres()) {
        QSqlQuery q = query(QStringLiteral(
                                "select a.attname, format_type(a.atttypid, a.atttypmod), a.attidentity <> '', "
                                "coalesce((select k.n from unnest(i.indkey) with ordinality k(att, n) where k.att = a.attnum), 0) "
                                "from pg_attribute a left join pg_index i on i.indrelid = a.attrelid and i.indisprimary "
                                "where a.attrelid = to_regclass(quote_ident(?)) and a.attnum > 0 and not a.attisdropped "
                                "order by a.attnum"),
                            {{QString(), key}});
        while (q.next()) {
            Column c;
            c.name = canonicalName(q.value(0).toString());
            c.declared = sqldialect::schemaType(q.value(1).toString());
            c.numbered = q.value(2).toBool();
            c.autoIncrement = c.numbered;
            c.pk = q.value(3).toInt();
            cols << c;
        }
    } else {
        QString quoted = table;
        quoted.replace(u'"', QStringLiteral("\"\""));
        QSqlQuery q = query(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted));
        int pkCount = 0;
        while (q.next()) {
            Column c;
            c.name = q.value(1).toString();
            c.declared = q.value(2).toString();
            c.pk = q.value(5).toInt();
            pkCount += c.pk > 0 ? 1 : 0;
            cols << c;
        }
        q.finish();
        if (!cols.isEmpty()) {
            const QString create = scalar(QStringLiteral("select sql from sqlite_master where type = 'table' and name = ? collate nocase"),
                                          {{QString(), table}})
                                       .toString();
            const bool autoIncrement = create.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
            for (Column &c : cols) {
                // an INTEGER PRIMARY KEY alone is SQLite's rowid, numbered by the database
                c.numbered = pkCount == 1 && c.pk == 1
                    && c.declared.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
                c.autoIncrement = c.numbered && autoIncrement;
            }
        }
    }
    if (!cols.isEmpty())
        d->info.insert(key, cols);
    return cols;
}

QStringList Database::columns(const QString &table) const
{
    QStringList out;
    for (const Column &c : tableInfo(table))
        out << c.name;
    return out;
}

bool Database::hasColumn(const QString &table, const QString &column) const
{
    return columns(table).contains(column, Qt::CaseInsensitive);
}

QString Database::canonicalName(const QString &name) const
{
    return isPostgres() ? sqldialect::canonicalName(name) : name;
}

QString Database::forUpdate() const
{
    return isPostgres() ? QStringLiteral(" for update") : QString();
}

QString Database::forUpdateSkipLocked() const
{
    return isPostgres() ? QStringLiteral(" for update skip locked") : QString();
}

void Database::lockTable(const QString &table) const
{
    if (!isPostgres())
        return;
    QString quoted = table;
    quoted.replace(u'"', QStringLiteral("\"\""));
    exec(QStringLiteral("LOCK TABLE \"%1\" IN SHARE ROW EXCLUSIVE MODE").arg(quoted));
}

void Database::lockName(const QString &name) const
{
    if (!isPostgres())
        return;
    // The first key keeps these names apart from other advisory locks ("VELD").
    scalar(QStringLiteral("select pg_advisory_xact_lock(1447382084, hashtext(:name))"), {{QStringLiteral("name"), name}});
}

void Database::syncIdentity(const QString &table, const QString &column) const
{
    if (!isPostgres())
        return;
    const QString sequence = scalar(QStringLiteral("select pg_get_serial_sequence(quote_ident(?), ?)"),
                                    {{QString(), sqldialect::folded(table)}, {QString(), sqldialect::folded(column)}})
                                 .toString();
    if (sequence.isEmpty())
        return;
    QString t = table, c = column;
    t.replace(u'"', QStringLiteral("\"\""));
    c.replace(u'"', QStringLiteral("\"\""));
    // Only ever forward: a number another workstation just drew stays used.
    scalar(QStringLiteral("select setval(:s, greatest((select max(\"%1\") from \"%2\"), "
                          "(select last_value from %3)))")
               .arg(c, t, sequence),
           {{QStringLiteral("s"), sequence}});
}

int Database::userVersion() const
{
    if (!isPostgres())
        return scalar(QStringLiteral("PRAGMA user_version")).toInt();
    if (!tableExists(kVersionTable))
        return 0;
    return scalar(QStringLiteral("select max(版本) from 資料庫版本")).toInt();
}

void Database::setUserVersion(int version) const
{
    if (!isPostgres()) {
        exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
        return;
    }
    transaction([&] {
        if (!tableExists(kVersionTable))
            exec(QStringLiteral("CREATE TABLE 資料庫版本 (版本 INTEGER)"));
        exec(QStringLiteral("delete from 資料庫版本"));
        exec(QStringLiteral("insert into 資料庫版本 (版本) values (:v)"), {{QStringLiteral("v"), version}});
    });
}

void Database::begin() const
{
    if (!d)
        throw DbError(QStringLiteral("資料庫尚未開啟"));
    const int depth = d->depth;
    exec(depth == 0 ? (isPostgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"))
                    : QStringLiteral("SAVEPOINT veldrin_%1").arg(depth));
    ++d->depth;
}

void Database::commit() const
{
    if (!d)
        throw DbError(QStringLiteral("資料庫尚未開啟"));
    if (d->depth <= 1) {
        if (isPostgres() && d->failedDepth > 0) {
            rollback();
            throw DbError(QStringLiteral("資料庫交易中有指令失敗，全部變更已取消"), QStringLiteral("transaction aborted"), path());
        }
        exec(QStringLiteral("COMMIT"));
        d->depth = 0;
        d->retired.clear();
    } else {
        exec(QStringLiteral("RELEASE veldrin_%1").arg(d->depth - 1));
        --d->depth;
    }
}

void Database::rollback() const
{
    if (!d)
        return;
    try {
        if (d->depth <= 1) {
            d->depth = 0;
            d->failedDepth = 0;
            exec(QStringLiteral("ROLLBACK"));
            d->retired.clear();
        } else {
            --d->depth;
            exec(QStringLiteral("ROLLBACK TO veldrin_%1").arg(d->depth));
            if (d->failedDepth > d->depth)
                d->failedDepth = 0; // the savepoint undid the failure
            if (d->failedDepth == 0)
                d->retired.clear();
            exec(QStringLiteral("RELEASE veldrin_%1").arg(d->depth));
        }
    } catch (const DbError &) {
        // nothing to roll back
    }
}

bool Database::inTransaction() const
{
    return d && d->depth > 0;
}

} // namespace veldrin
