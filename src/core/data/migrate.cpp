#include "migrate.h"

#include "database_check.h"
#include "database_files.h"
#include "engine_config.h"
#include "upgrade.h"

#include "core/common/prompt.h"
#include "users.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace veldrin {

qint64 MigrateResult::totalRows() const
{
    qint64 n = 0;
    for (const MigratedTable &t : tables)
        n += t.rows;
    return n;
}

namespace {

// The server's own bookkeeping of the schema version, not a table of the folder's.
const QString kVersionTable = QStringLiteral("資料庫版本");

// Values per INSERT statement: several rows a round trip, well under the
// server's limit of parameters.
constexpr int kValuesPerStatement = 1800;

QString quoted(QString name)
{
    name.replace(u'"', QStringLiteral("\"\""));
    return u'"' + name + u'"';
}

QString key(const QString &name)
{
    return name.toLower();
}

QStringList sourceTables(const Database &source)
{
    QStringList out;
    for (const QString &t : source.tables())
        if (key(t) != key(kVersionTable))
            out << t;
    return out;
}

// The row counts a new server database starts with: the delivered rows and
// the built-in users, as prepareServerDatabase leaves them.
QHash<QString, qint64> deliveredRowCounts()
{
    static const QHash<QString, qint64> counts = [] {
        QHash<QString, qint64> out;
        const Database db = openDeliveredMemoryDatabase();
        createBuiltInUsers(db, initialPasswordsFromSettings());
        for (const QString &t : db.tables())
            out.insert(key(t), rowCount(db, t));
        return out;
    }();
    return counts;
}

enum class Kind { Text, Boolean, Date, Number };

Kind kindOf(const QString &declared)
{
    const QString t = declared.trimmed().toUpper();
    if (t.startsWith(QLatin1String("BOOL")))
        return Kind::Boolean;
    if (t.startsWith(QLatin1String("DATE")) || t.startsWith(QLatin1String("TIMESTAMP")))
        return Kind::Date;
    if (t.startsWith(QLatin1String("TEXT")) || t.startsWith(QLatin1String("MEMO")) || t.startsWith(QLatin1String("VARCHAR")))
        return Kind::Text;
    return Kind::Number;
}

// The size of a "TEXT(n)" column; 0 when unbounded.
int textLimit(const QString &declared)
{
    static const QRegularExpression sized(QStringLiteral("^\\s*TEXT\\s*\\(\\s*(\\d+)\\s*\\)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = sized.match(declared);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// A value as SQLite holds it, for the server's column: truth values as 1/0
// (whatever an older program stored: -1, "True"), an empty text in a date
// or number column as no value (SQLite keeps '' where the server takes
// nothing but a date or a number); dates travel as their ISO text.
QVariant forServer(const QVariant &v, Kind kind)
{
    if (v.isNull())
        return QVariant();
    switch (kind) {
    case Kind::Text:
        return v;
    case Kind::Boolean: {
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed().toLower();
            if (s.isEmpty())
                return QVariant();
            if (s == QLatin1String("true") || s == QLatin1String("yes"))
                return QStringLiteral("1");
            if (s == QLatin1String("false") || s == QLatin1String("no"))
                return QStringLiteral("0");
            bool ok = false;
            const double d = s.toDouble(&ok);
            return ok ? QVariant(d != 0 ? QStringLiteral("1") : QStringLiteral("0")) : v;
        }
        return v.toDouble() != 0 ? QStringLiteral("1") : QStringLiteral("0");
    }
    case Kind::Date:
    case Kind::Number:
        if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
            return QVariant();
        return v;
    }
    return v;
}

struct TablePlan {
    QString source;           // the folder's spelling
    QString target;           // the server's
    QStringList columns;      // the folder's spellings, in its order
    QStringList targetColumns;
    QVector<Kind> kinds;
    QStringList numbered;     // the server's identity columns
    qint64 rows = 0;
};

// Matches every table and column of the folder with the server's; refuses
// what the server lacks and texts longer than the server's columns take.
QVector<TablePlan> plan(const Database &source, const Database &target)
{
    QHash<QString, QString> targetTables;
    for (const QString &t : target.tables())
        targetTables.insert(key(t), t);
    QVector<TablePlan> plans;
    QStringList missing, tooLong;
    for (const QString &t : sourceTables(source)) {
        const auto found = targetTables.constFind(key(t));
        if (found == targetTables.cend()) {
            missing << t;
            continue;
        }
        TablePlan p;
        p.source = t;
        p.target = found.value();
        QHash<QString, Database::Column> targetColumns;
        for (const Database::Column &c : target.tableInfo(p.target)) {
            targetColumns.insert(key(c.name), c);
            if (c.numbered)
                p.numbered << c.name;
        }
        for (const Database::Column &c : source.tableInfo(t)) {
            const auto tc = targetColumns.constFind(key(c.name));
            if (tc == targetColumns.cend()) {
                missing << t + u'.' + c.name;
                continue;
            }
            p.columns << c.name;
            p.targetColumns << tc->name;
            p.kinds << kindOf(tc->declared);
            if (const int limit = textLimit(tc->declared); limit > 0) {
                const qint64 n = source.scalar(QStringLiteral("select count(*) from %1 where length(%2) > %3")
                                                   .arg(quoted(t), quoted(c.name))
                                                   .arg(limit))
                                     .toLongLong();
                if (n > 0)
                    tooLong << QStringLiteral("%1.%2 有 %3 筆超過 %4 字").arg(t, c.name).arg(n).arg(limit);
            }
        }
        p.rows = rowCount(source, t);
        plans << p;
    }
    if (!missing.isEmpty())
        throw MigrateRefused(MigrateRefused::Reason::Mismatch,
                             QStringLiteral("%1 沒有這些資料表或欄位：%2").arg(target.label(), missing.join(QStringLiteral("、"))));
    if (!tooLong.isEmpty())
        throw MigrateRefused(MigrateRefused::Reason::Mismatch,
                             QStringLiteral("%1 的文字超過伺服器欄位的長度，未搬移（請先修改這些資料）：%2")
                                 .arg(QFileInfo(source.path()).fileName(), tooLong.join(QStringLiteral("；"))));
    return plans;
}

// The tables of the server holding rows beyond a new database's delivered ones.
QStringList tablesHoldingData(const Database &target)
{
    const QHash<QString, qint64> delivered = deliveredRowCounts();
    QStringList out;
    for (const QString &t : target.tables()) {
        if (key(t) == key(kVersionTable))
            continue;
        const qint64 n = rowCount(target, t);
        if (n != delivered.value(key(t), 0))
            out << QStringLiteral("%1 %2 筆").arg(t).arg(n);
    }
    return out;
}

// The copy's progress: the whole copy by rows, its text naming the table
// at hand and, within a big table, how far it is (every tenth of it, at
// least kRowsBetweenReports rows apart), so that a console shows a line per
// table and a few per big one.
constexpr qint64 kRowsBetweenReports = 1000;

class Progress {
public:
    Progress(Prompt *prompt, qint64 total) : m_prompt(prompt), m_total(std::max<qint64>(total, 1))
    {
        if (m_prompt)
            m_prompt->progressStart(QStringLiteral("搬移資料到伺服器"), 1000);
    }
    ~Progress()
    {
        if (m_prompt)
            m_prompt->progressFinish();
    }
    void startTable(const QString &table, qint64 rows)
    {
        m_table = table;
        m_rows = rows;
        m_tableDone = 0;
        m_every = std::max(kRowsBetweenReports, (rows + 9) / 10);
        m_text = QStringLiteral("%1（%2 筆）").arg(table).arg(rows);
        step();
    }
    void advance(qint64 rows)
    {
        m_done += rows;
        const qint64 before = m_tableDone;
        m_tableDone += rows;
        if (m_rows > m_every && m_tableDone / m_every != before / m_every)
            m_text = QStringLiteral("%1：%2 / %3 筆").arg(m_table).arg(m_tableDone).arg(m_rows);
        step();
    }

private:
    void step()
    {
        if (m_prompt && !m_prompt->progressStep(int(m_done * 1000 / m_total), m_text))
            throw MigrateRefused(MigrateRefused::Reason::Cancelled, QStringLiteral("已取消搬移，伺服器上的資料沒有變更"));
    }

    Prompt *m_prompt;
    qint64 m_total;
    qint64 m_done = 0;
    QString m_table, m_text;
    qint64 m_rows = 0, m_tableDone = 0, m_every = kRowsBetweenReports;
};

void copyTable(const Database &source, const Database &target, const TablePlan &p, Progress &progress)
{
    const int width = int(p.columns.size());
    if (width == 0)
        return;
    QStringList sourceCols, targetCols, marks;
    for (int i = 0; i < width; ++i) {
        sourceCols << quoted(p.columns[i]);
        targetCols << quoted(p.targetColumns[i]);
        marks << QStringLiteral("?");
    }
    const QString row = u'(' + marks.join(u',') + u')';
    const QString head = QStringLiteral("insert into %1 (%2) values ").arg(quoted(p.target), targetCols.join(u','));
    const int perStatement = std::max(1, kValuesPerStatement / width);
    const auto statement = [&](int rows) {
        QStringList values;
        for (int i = 0; i < rows; ++i)
            values << row;
        return head + values.join(u',');
    };
    const QString full = statement(perStatement);

    Params batch;
    int inBatch = 0;
    const auto flush = [&] {
        if (inBatch == 0)
            return;
        try {
            target.exec(inBatch == perStatement ? full : statement(inBatch), batch);
        } catch (const DbError &e) {
            throw DbError(QStringLiteral("搬移資料表 %1 失敗，伺服器上的資料沒有變更：%2")
                              .arg(p.source, e.engineText().isEmpty() ? e.message() : e.engineText()),
                          e.engineText(), target.path());
        }
        progress.advance(inBatch);
        batch.clear();
        inBatch = 0;
    };
    QSqlQuery q = source.query(QStringLiteral("select %1 from %2").arg(sourceCols.join(u','), quoted(p.source)));
    while (q.next()) {
        for (int i = 0; i < width; ++i)
            batch.emplace_back(QString(), forServer(q.value(i), p.kinds[i]));
        if (++inBatch == perStatement)
            flush();
    }
    flush();
    for (const QString &c : p.numbered)
        target.syncIdentity(p.target, c);
}

} // namespace

Database openMigrationSource(const QString &folder)
{
    const QString path = QDir(folder).filePath(kMainDatabaseFile);
    const MainDatabaseState state = inspectMainDatabase(path);
    if (state.kind != MainDatabaseState::Kind::Usable)
        throw MigrateRefused(MigrateRefused::Reason::NoSource, state.message);
    Database db = Database::open(path, Database::Mode::ReadOnly);
    const int version = schemaVersion(db), current = currentSchemaVersion();
    if (version < current)
        throw MigrateRefused(MigrateRefused::Reason::SourceVersion,
                             QStringLiteral("%1 的結構版本 %2 舊於本程式的 %3：請先執行 veldrin-cli db init --folder %4 升級它，再搬移")
                                 .arg(path)
                                 .arg(version)
                                 .arg(current)
                                 .arg(QDir::toNativeSeparators(folder)));
    if (version > current)
        throw MigrateRefused(MigrateRefused::Reason::SourceVersion,
                             QStringLiteral("%1 的結構版本 %2 新於本程式的 %3：請用建立它的較新版程式搬移")
                                 .arg(path)
                                 .arg(version)
                                 .arg(current));
    return db;
}

MigrateResult migrateToServer(const Database &source, const Database &target, const MigrateOptions &options,
                              Prompt *prompt)
{
    if (source.isPostgres() || !target.isPostgres())
        throw DbError(QStringLiteral("只能把 SQLite 的 Veldrin.db 搬到 PostgreSQL 伺服器"));
    MigrateResult result;
    // The schema first, as db init makes it; its delivered rows are replaced below.
    result.schemaCreated = prepareServerDatabase(target);
    const UpgradeResult upgraded = upgradeDatabase(target, nullptr);
    if (!upgraded.ok())
        throw DbError(QStringLiteral("%1 的結構升級失敗：%2").arg(target.label(), upgraded.failures.join(QStringLiteral("；"))));
    result.schemaVersion = upgraded.schemaVersion;

    // One snapshot of the folder, even when a workstation writes to it meanwhile.
    source.exec(QStringLiteral("BEGIN"));
    try {
        const QVector<TablePlan> plans = plan(source, target);
        qint64 total = 0;
        for (const TablePlan &p : plans)
            total += p.rows;
        target.transaction([&] {
            // Workstations on the server wait until the copy is complete.
            lockSchema(target);
            for (const QString &t : target.tables())
                target.lockTable(t);
            if (!options.force) {
                const QStringList held = tablesHoldingData(target);
                if (!held.isEmpty())
                    throw MigrateRefused(MigrateRefused::Reason::TargetHoldsData,
                                         QStringLiteral("%1 已有資料（%2），未搬移")
                                             .arg(target.label(), held.join(QStringLiteral("、"))));
            }
            for (const TablePlan &p : plans)
                target.exec(QStringLiteral("delete from %1").arg(quoted(p.target)));
            Progress progress(prompt, total);
            for (const TablePlan &p : plans) {
                progress.startTable(p.source, p.rows);
                copyTable(source, target, p, progress);
                const qint64 copied = rowCount(target, p.target);
                if (copied != p.rows)
                    throw DbError(QStringLiteral("搬移資料表 %1 後伺服器上有 %2 筆，來源有 %3 筆；全部變更已取消")
                                      .arg(p.source)
                                      .arg(copied)
                                      .arg(p.rows));
                result.tables.push_back({p.target, copied});
            }
        });
    } catch (...) {
        try {
            source.exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError &) {
        }
        throw;
    }
    source.exec(QStringLiteral("COMMIT"));
    return result;
}

} // namespace veldrin
