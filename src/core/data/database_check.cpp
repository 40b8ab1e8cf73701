/*
 * Judges the state of a database and, in one narrow case, deletes the file. inspectMainDatabase
 * works from a path and sorts what it finds into a MainDatabaseState, which is the sole evidence
 * removeIfRebuildable goes by. checkDatabase works on an open connection, stacking integrity,
 * version and schema checks and returning early where the later ones would mean nothing. The
 * required tables are read from the schema script and the current version from the upgrade steps,
 * so neither is kept by hand here. Table names are compared in lower case.
 */
#include "database_check.h"

#include "schema_objects.h"
#include "upgrade.h"

#include "core/common/resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace veldrin {

QStringList requiredMainTables()
{
    static const QStringList tables = [] {
        QStringList out;
        // Matches at the start of any line, quoted or not: CREATE TABLE "abc" ( gives abc. The
        // name ends at the first blank, quote or bracket, so the script has to put a blank-free
        // name directly after CREATE TABLE.
        static const QRegularExpression create(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+\"?([^\\s\"(]+)"),
                                               QRegularExpression::CaseInsensitiveOption
                                                   | QRegularExpression::MultilineOption);
        const QString schema = QString::fromUtf8(dataFile(QStringLiteral("schema/veldrin.sql")));
        for (auto it = create.globalMatch(schema); it.hasNext();)
            out << it.next().captured(1);
        // Databases of older installations get this one from the upgrade.
        out.removeAll(QStringLiteral("內裝物品明細"));
        return out;
    }();
    return tables;
}

namespace {
QStringList tablesOf(const Database &db)
{
    QStringList out;
    // SQLite's own tables are left out: sqlite_sequence, for one, can keep rows after the user's
    // tables are emptied, and would make a file look as if it held data.
    QSqlQuery q = db.query(QStringLiteral("select name from sqlite_master where type = 'table' and name not like 'sqlite_%'"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QString quoted(QString name)
{
    name.replace(u'"', QStringLiteral("\"\""));
    return u'"' + name + u'"';
}
} // namespace

MainDatabaseState inspectMainDatabase(const QString &path)
{
    using Kind = MainDatabaseState::Kind;
    MainDatabaseState st;
    const QFileInfo fi(path);
    if (!fi.exists()) {
        st.kind = Kind::Missing;
        st.message = QStringLiteral("找不到資料庫檔案：%1").arg(path);
        return st;
    }
    // Tested before opening, because SQLite accepts a 0-byte file as a valid database without
    // tables; it would otherwise come out as Incomplete.
    if (fi.size() == 0) {
        st.kind = Kind::Empty;
        st.message = QStringLiteral("資料庫檔案是空的（0 位元組）：%1").arg(path);
        return st;
    }
    try {
        const Database db = Database::open(path, Database::Mode::ReadOnly);
        const QStringList present = tablesOf(db);
        QSet<QString> lower;
        for (const QString &t : present)
            lower.insert(t.toLower());
        for (const QString &t : requiredMainTables())
            if (!lower.contains(t.toLower()))
                st.missingTables << t;
        // holdsData is not worked out for a usable file: false means "no rows" only when kind is
        // Incomplete.
        if (st.missingTables.isEmpty())
            return st;
        st.kind = Kind::Incomplete;
        // Goes through the tables that are present, not just the required ones, so a row in an
        // unknown table also protects the file from removal. "exists" stops at the first row.
        for (const QString &t : present) {
            if (db.scalar(QStringLiteral("select exists (select 1 from %1)").arg(quoted(t))).toInt()) {
                st.holdsData = true;
                break;
            }
        }
        // At most five names are shown: with seven missing, five and an ellipsis. missingTables
        // keeps them all.
        st.message = QStringLiteral("資料庫檔案不完整（建立未完成？缺少資料表 %1）：%2")
                         .arg(st.missingTables.size() > 5
                                  ? st.missingTables.mid(0, 5).join(QStringLiteral("、")) + QStringLiteral("…")
                                  : st.missingTables.join(QStringLiteral("、")),
                              path);
    } catch (const DbError &e) {
        // SQLite may notice a foreign file only at the first query, so the queries are inside the
        // try too. If the search for rows fails, kind changes from Incomplete to NotDatabase, and
        // removeIfRebuildable then leaves the file alone.
        st.kind = Kind::NotDatabase;
        st.message = e.message();
    }
    return st;
}

// Does not look at the file again: state must come from inspecting this same path, with nothing
// written to it since.
bool removeIfRebuildable(const QString &path, const MainDatabaseState &state)
{
    using Kind = MainDatabaseState::Kind;
    if ((state.kind != Kind::Empty && state.kind != Kind::Incomplete) || state.holdsData)
        return false;
    if (!QFile::remove(path))
        return false;
    // A journal left behind would be taken by SQLite as belonging to the next file of this name.
    // These go only after the main file is gone; if that removal fails, they may still be needed.
    // Usually they don't exist, so the results are ignored.
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
    return true;
}

int currentSchemaVersion()
{
    // Takes the highest number, whatever the order of the steps: 1, 5, 2 gives 5, and no steps
    // give 0.
    int last = 0;
    for (const UpgradeStep &s : upgradeSteps())
        last = std::max(last, s.number);
    return last;
}

QString newerSchemaMessage(const QString &where, int version)
{
    return QStringLiteral("%1 的結構版本 %2 新於本程式的 %3（由較新版的程式建立）；本程式不會開啟或更動它，請改用較新版的程式")
        .arg(where)
        .arg(version)
        .arg(currentSchemaVersion());
}

void requireKnownSchemaVersion(const Database &db)
{
    const int version = schemaVersion(db);
    // Only a strictly newer version is refused. With this program at 7, version 8 throws, while 7
    // and 6 pass, so passing does not mean the upgrade has run.
    if (version > currentSchemaVersion())
        throw DbError(newerSchemaMessage(db.isPostgres() ? db.label() : QDir::toNativeSeparators(db.path()), version),
                      QStringLiteral("schema version %1").arg(version), db.path());
}

QStringList integrityProblems(const Database &db, bool *unreadable)
{
    if (unreadable)
        *unreadable = false;
    QStringList problems;
    const QString file = QFileInfo(db.path()).fileName();
    if (!db.isPostgres()) {
        try {
            // Gives the single row "ok" when nothing is wrong, otherwise up to 20 problem rows.
            QSqlQuery q = db.query(QStringLiteral("PRAGMA integrity_check(20)"));
            while (q.next()) {
                const QString line = q.value(0).toString();
                if (line != QLatin1String("ok"))
                    problems << QStringLiteral("%1 完整性檢查：%2").arg(file, line);
            }
        } catch (const DbError &e) {
            problems << QStringLiteral("%1 完整性檢查失敗：%2").arg(file, e.engineText().isEmpty() ? e.message() : e.engineText());
            if (unreadable)
                *unreadable = true;
            return problems;
        }
        try {
            // Each row names the table, the rowid and the referenced table. A failure here adds a
            // problem line but leaves *unreadable false, so checkDatabase carries on.
            QSqlQuery q = db.query(QStringLiteral("PRAGMA foreign_key_check"));
            while (q.next())
                problems << QStringLiteral("%1 外鍵檢查：%2 第 %3 列參照的 %4 不存在")
                                .arg(file, q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
        } catch (const DbError &e) {
            problems << QStringLiteral("%1 外鍵檢查失敗：%2").arg(file, e.engineText());
        }
    }
    return problems;
}

QStringList missingRequiredTables(const Database &db)
{
    // Uses db.tables() and not tablesOf, which reads sqlite_master and so works on SQLite alone.
    QSet<QString> present;
    for (const QString &t : db.tables())
        present.insert(t.toLower());
    QStringList missing;
    for (const QString &t : requiredMainTables())
        if (!present.contains(t.toLower()))
            missing << t;
    return missing;
}

QStringList checkDatabase(const Database &db, DatabaseFile kind)
{
    const QString file = db.isPostgres() ? db.label() : QFileInfo(db.path()).fileName();
    bool unreadable = false;
    QStringList problems = integrityProblems(db, &unreadable);
    if (unreadable)
        return problems; // the other checks read the same damaged pages
    const bool main = kind == DatabaseFile::Main;
    // Only the main file is judged by version; for the others 0 is a filler that the tests on main
    // keep from being used.
    const int version = main ? schemaVersion(db) : 0, current = currentSchemaVersion();
    if (main && version > current) {
        // What a newer program made is not for this one to judge.
        problems << newerSchemaMessage(file, version);
        return problems;
    }
    const SchemaDifferences differences = compareSchema(db, kind);
    for (const QString &f : differences.foreign)
        problems << QStringLiteral("%1：%2").arg(file, f);
    // For an older main database, differences.missing is not listed, since the upgrade may supply
    // those objects. At version 3 against 5, the result holds integrity problems, foreign objects,
    // missing required tables and the version line.
    if (main && version < current) {
        // The upgrade adds what a database of an older installation lacks, but not these.
        const QStringList missing = missingRequiredTables(db);
        if (!missing.isEmpty())
            problems << QStringLiteral("%1 缺少資料表：%2").arg(file, missing.join(QStringLiteral("、")));
        problems << QStringLiteral("%1 的結構版本 %2 舊於本程式的 %3（啟動程式或執行 db init 即可升級）")
                        .arg(file)
                        .arg(version)
                        .arg(current);
    } else {
        for (const QString &m : differences.missing)
            problems << QStringLiteral("%1：%2").arg(file, m);
    }
    return problems;
}

qint64 rowCount(const Database &db, const QString &table)
{
    QString quoted = table;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return db.scalar(QStringLiteral("select count(*) from \"%1\"").arg(quoted)).toLongLong();
}

} // namespace veldrin
