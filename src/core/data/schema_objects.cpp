#include "schema_objects.h"

#include "sql_dialect.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <map>

namespace veldrin {

namespace {

// declared serves the messages only; the comparison looks at kind, notNull, defaultValue, computed
// and key. The first three fields keep their order because compareSchema fills them by position.
struct ColumnShape {
    QString name;
    QString declared;
    QString kind; // what the engine makes of the declared type
    bool notNull = false;
    QString defaultValue;
    bool computed = false;
    bool key = false; // part of the primary key
};

struct TableShape {
    QString name;
    QVector<ColumnShape> columns;
    QSet<QString> words; // constraint words of its definition
};

// name keeps its spelling for messages, while definition is one text from indexDefinition, so two
// indexes are equal when these texts are.
struct IndexShape {
    QString name;
    QString definition; // table, uniqueness, condition and key columns
};

struct Shape {
    QMap<QString, TableShape> tables;  // by name, compared without case
    QMap<QString, IndexShape> indexes; // likewise
    QStringList foreign;               // objects of kinds this program never makes
};

// Lookups in the maps and sets of names must use this on both sides, since Qt's containers compare
// strings with case.
QString key(const QString &name)
{
    return name.toLower();
}

QString quotedName(QString name)
{
    name.replace(u'"', QStringLiteral("\"\""));
    return u'"' + name + u'"';
}

// SQLite's rules for the affinity of a declared type.
QString affinity(const QString &declared)
{
    // The first match wins, so the order of the tests matters. TEXT(15) gives TEXT and DOUBLE
    // gives REAL, while MEMO, DATE, DATETIME and BOOLEAN match no test and end as NUMERIC.
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")))
        return QStringLiteral("INTEGER");
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return QStringLiteral("TEXT");
    if (t.trimmed().isEmpty() || t.contains(QLatin1String("BLOB")))
        return QStringLiteral("BLOB");
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return QStringLiteral("REAL");
    return QStringLiteral("NUMERIC");
}

// A PostgreSQL type in the schema's words, then as SQLite would take it; a
// type the schema never uses is a kind of its own.
QString serverKind(const QString &postgresType)
{
    // Going through the schema's words makes both engines meet: "character varying(15)" becomes
    // TEXT(15) and then TEXT, and "text" becomes MEMO and then NUMERIC, just as a MEMO column of
    // the reference does.
    const QString t = sqldialect::schemaType(postgresType);
    static const QSet<QString> words = {QStringLiteral("TEXT"),    QStringLiteral("MEMO"),     QStringLiteral("SMALLINT"),
                                        QStringLiteral("INTEGER"), QStringLiteral("DOUBLE"),   QStringLiteral("BOOLEAN"),
                                        QStringLiteral("DATE"),    QStringLiteral("DATETIME")};
    // Only the part before the parenthesis is looked up, so TEXT(15) passes as TEXT. The prefix
    // makes a kind that affinity never returns; without it an unknown type with INT in its name
    // would pass as INTEGER.
    if (!words.contains(t.section(u'(', 0, 0)))
        return QStringLiteral("OTHER ") + t;
    return affinity(t);
}

bool isWordChar(QChar c)
{
    // Characters from 0x80 up count as part of a word, so letters that stand directly beside
    // Chinese characters are not cut out and taken for a keyword.
    return c.isLetterOrNumber() || c == u'_' || c.unicode() >= 0x80;
}

// The words of a CREATE statement that add a constraint, a computed value
// or another storage: quoted names, texts and comments left out.
QSet<QString> constraintWords(const QString &sql)
{
    static const QSet<QString> words = {
        QStringLiteral("CHECK"),   QStringLiteral("CONFLICT"),   QStringLiteral("COLLATE"),   QStringLiteral("REFERENCES"),
        QStringLiteral("UNIQUE"),  QStringLiteral("DEFAULT"),    QStringLiteral("GENERATED"), QStringLiteral("AS"),
        QStringLiteral("CONSTRAINT"), QStringLiteral("WITHOUT"), QStringLiteral("STRICT"),    QStringLiteral("FOREIGN"),
        QStringLiteral("VIRTUAL"), QStringLiteral("USING"),      QStringLiteral("STORED"),    QStringLiteral("DEFERRABLE")};
    QSet<QString> found;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Moves i behind the next end mark, or to the end of the text when there is none, so an
    // unclosed comment simply finishes the scan.
    const auto skipTo = [&](QStringView end) {
        const qsizetype at = sql.indexOf(end, i);
        i = at < 0 ? n : at + end.size();
    };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"' || c == u'`') {
            // a doubled quote inside is part of the text
            for (++i; i < n; ++i) {
                // In 'it''s' the quote after "it" has a twin, so i steps over the pair and goes
                // on; the last quote has none and ends the loop.
                if (sql.at(i) == c) {
                    if (i + 1 < n && sql.at(i + 1) == c)
                        ++i;
                    else
                        break;
                }
            }
            // Steps over the closing quote. After an unclosed text i becomes n + 1, which the
            // outer loop's condition also ends.
            ++i;
        } else if (c == u'[') {
            ++i;
            skipTo(u"]");
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            skipTo(u"\n");
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            i += 2;
            skipTo(u"*/");
        } else if (isWordChar(c)) {
            // The whole run of word characters is taken before the lookup, so CHECKED does not
            // count as CHECK, nor ASSET as AS.
            qsizetype j = i;
            while (j < n && isWordChar(sql.at(j)))
                ++j;
            const QString word = sql.mid(i, j - i).toUpper();
            if (words.contains(word))
                found.insert(word);
            i = j;
        } else {
            ++i;
        }
    }
    return found;
}

// One key column as it stands in an index definition; an empty name stands for an expression.
// BINARY is SQLite's default collation and is left out. A descending Rec with NOCASE gives "rec
// desc collate nocase".
QString indexColumn(const QString &name, bool descending, const QString &collation)
{
    QString out = name.isEmpty() ? QStringLiteral("(expression)") : key(name);
    if (descending)
        out += QStringLiteral(" desc");
    if (!collation.isEmpty() && collation.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0)
        out += QStringLiteral(" collate ") + collation.toLower();
    return out;
}

// A unique index without a condition on T over A and descending B gives "t|1|0|a,b desc". The
// columns keep their index order, so the same columns in another order make another definition.
QString indexDefinition(const QString &table, bool unique, bool partial, const QStringList &columns)
{
    return QStringLiteral("%1|%2|%3|%4").arg(key(table)).arg(unique ? 1 : 0).arg(partial ? 1 : 0).arg(columns.join(u','));
}

// SQLite's own tables: key numbers, and the planner's statistics (Zip33.db is analysed).
bool isEngineTable(const QString &name)
{
    static const QSet<QString> own = {QStringLiteral("sqlite_sequence"), QStringLiteral("sqlite_stat1"),
                                      QStringLiteral("sqlite_stat2"), QStringLiteral("sqlite_stat3"),
                                      QStringLiteral("sqlite_stat4")};
    return own.contains(name.toLower());
}

void readSqliteIndexes(const Database &db, const QString &table, Shape &s)
{
    struct Entry {
        QString name;
        bool unique, partial;
    };
    std::vector<Entry> list;
    {
        QSqlQuery q = db.query(QStringLiteral("PRAGMA index_list(%1)").arg(quotedName(table)));
        while (q.next())
            list.push_back({q.value(1).toString(), q.value(2).toInt() != 0, q.value(4).toInt() != 0});
    }
    for (const Entry &e : list) {
        QStringList columns;
        QSqlQuery q = db.query(QStringLiteral("PRAGMA index_xinfo(%1)").arg(quotedName(e.name)));
        while (q.next()) {
            if (q.value(5).toInt() == 0)
                continue; // the row key every index carries
            // A column number of -2 marks an expression, which has no name; indexColumn then
            // writes "(expression)".
            const QString name = q.value(1).toInt() == -2 ? QString() : q.value(2).toString();
            columns << indexColumn(name, q.value(3).toInt() != 0, q.value(4).toString());
        }
        s.indexes.insert(key(e.name), {e.name, indexDefinition(table, e.unique, e.partial, columns)});
    }
}

Shape sqliteShape(const Database &db)
{
    Shape s;
    struct Object {
        QString type, name, sql;
    };
    std::vector<Object> objects;
    {
        QSqlQuery q = db.query(QStringLiteral("select type, name, sql from sqlite_master order by type, name"));
        while (q.next())
            objects.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    }
    for (const Object &o : objects) {
        if (o.type == QLatin1String("table")) {
            // The prefix alone does not exempt a table: only the names in isEngineTable are left
            // out, and another sqlite_ table is compared like the rest.
            if (o.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) && isEngineTable(o.name))
                continue;
            TableShape t;
            t.name = o.name;
            t.words = constraintWords(o.sql);
            if (o.sql.trimmed().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
                t.words.insert(QStringLiteral("VIRTUAL"));
            // table_xinfo also lists generated and hidden columns, which table_info leaves out;
            // its column 6 is not zero for them.
            QSqlQuery q = db.query(QStringLiteral("PRAGMA table_xinfo(%1)").arg(quotedName(o.name)));
            while (q.next()) {
                ColumnShape c;
                c.name = q.value(1).toString();
                c.declared = q.value(2).toString();
                c.kind = affinity(c.declared);
                c.notNull = q.value(3).toInt() != 0;
                // The default is the text of its expression. A column without one gets a null
                // QString, which compares equal to the empty text that serverShape's query
                // returns.
                c.defaultValue = q.value(4).isNull() ? QString() : q.value(4).toString();
                c.key = q.value(5).toInt() > 0;
                c.computed = q.value(6).toInt() != 0;
                t.columns << c;
            }
            q.finish();
            s.tables.insert(key(o.name), t);
            readSqliteIndexes(db, o.name, s);
        } else if (o.type == QLatin1String("index")) {
            // read with its table
        } else if (o.type == QLatin1String("trigger")) {
            // Triggers and views are reported without asking the reference, whose own foreign list
            // compare ignores. If the schema steps ever build one, this branch has to change, or
            // the program's own databases will be reported.
            s.foreign << QStringLiteral("觸發程序 %1 不是本程式建立的").arg(o.name);
        } else if (o.type == QLatin1String("view")) {
            s.foreign << QStringLiteral("檢視表 %1 不是本程式建立的").arg(o.name);
        } else {
            s.foreign << QStringLiteral("結構物件 %1（%2）不是本程式建立的").arg(o.name, o.type);
        }
    }
    return s;
}

// The catalogue of the schema the session works in. What an extension the
// server's administrator installed there brings along is the server's, not planted.
Shape serverShape(const Database &db)
{
    Shape s;
    // A dependency of type 'e' marks a member of an extension. The fragment refers to the pg_class
    // row by the alias c, so the queries it is appended to must keep that alias.
    const QString notOfAnExtension = QStringLiteral(
        "not exists (select 1 from pg_depend e where e.classid = 'pg_class'::regclass and e.objid = c.oid and e.deptype = 'e')");
    // Names kept for messages pass through here. The columns of an index do not, since indexColumn
    // puts them in lower case anyway.
    const auto name = [&](const QVariant &v) { return db.canonicalName(v.toString()); };
    {
        // attnum > 0 leaves out the system columns, and attisdropped the entries PostgreSQL keeps
        // for dropped columns. Ordering by attnum gives the columns in the order they were added.
        QSqlQuery q = db.query(QStringLiteral(
            "select c.relname, a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
            "coalesce(pg_get_expr(d.adbin, d.adrelid), ''), a.attgenerated <> '', "
            "exists (select 1 from pg_index i where i.indrelid = c.oid and i.indisprimary and a.attnum = any (i.indkey)) "
            "from pg_class c join pg_attribute a on a.attrelid = c.oid "
            "left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum "
            "where c.relnamespace = current_schema()::regnamespace and c.relkind in ('r', 'p') and a.attnum > 0 "
            "and not a.attisdropped and ") + notOfAnExtension + QStringLiteral(" order by c.relname, a.attnum"));
        while (q.next()) {
            const QString table = name(q.value(0));
            // The query returns one row for each column, so the first row of a table creates its
            // entry and the later ones find it again.
            TableShape &t = s.tables[key(table)];
            t.name = table;
            ColumnShape c;
            c.name = name(q.value(1));
            c.declared = sqldialect::schemaType(q.value(2).toString());
            c.kind = serverKind(q.value(2).toString());
            c.defaultValue = q.value(4).toString();
            c.computed = q.value(5).toBool();
            c.key = q.value(6).toBool();
            c.notNull = q.value(3).toBool() && !c.key; // a key is never empty on a server
            t.columns << c;
        }
    }
    {
        // string_agg puts the key columns of an index into one text in key order, such as "a,b
        // desc". An expression has attribute number 0 and leaves an empty name there.
        QSqlQuery q = db.query(QStringLiteral(
            "select ic.relname, c.relname, i.indisunique, i.indpred is not null, "
            "(select string_agg(case when k.att = 0 then '' else a.attname end || "
            "case when pg_index_column_has_property(i.indexrelid, k.n::int, 'desc') then ' desc' else '' end, ',' order by k.n) "
            " from unnest(i.indkey) with ordinality k(att, n) "
            " left join pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.att), "
            "exists (select 1 from pg_constraint con where con.conindid = i.indexrelid), i.indisprimary "
            "from pg_index i join pg_class ic on ic.oid = i.indexrelid join pg_class c on c.oid = i.indrelid "
            "where c.relnamespace = current_schema()::regnamespace and ") + notOfAnExtension);
        while (q.next()) {
            if (q.value(6).toBool() || q.value(5).toBool())
                continue; // the primary key is compared by its columns; other constraints are reported below
            QStringList columns;
            // split keeps empty parts, so an expression in first place (",b") still yields two
            // columns. The suffix " desc" is five characters long, hence chopped(5).
            for (const QString &part : q.value(4).toString().split(u',')) {
                const bool descending = part.endsWith(QLatin1String(" desc"));
                columns << indexColumn(descending ? part.chopped(5) : part, descending, QString());
            }
            const QString index = name(q.value(0));
            s.indexes.insert(key(index), {index, indexDefinition(name(q.value(1)), q.value(2).toBool(), q.value(3).toBool(), columns)});
        }
    }
    {
        // Leaves out tables and indexes, which are read above, TOAST tables, and sequences that
        // belong to a column (serial or identity). Views, free sequences and foreign tables
        // remain, among others.
        QSqlQuery q = db.query(QStringLiteral(
            "select c.relname, c.relkind from pg_class c where c.relnamespace = current_schema()::regnamespace "
            "and c.relkind not in ('r', 'p', 'i', 'I', 't') and not (c.relkind = 'S' and exists ("
            "select 1 from pg_depend d where d.classid = 'pg_class'::regclass and d.objid = c.oid and d.deptype in ('a', 'i'))) and ")
            + notOfAnExtension);
        while (q.next()) {
            const QString kind = q.value(1).toString();
            const QString what = kind == QLatin1String("v")   ? QStringLiteral("檢視表")
                : kind == QLatin1String("m")                  ? QStringLiteral("具體化檢視表")
                : kind == QLatin1String("S")                  ? QStringLiteral("序列")
                : kind == QLatin1String("f")                  ? QStringLiteral("外部資料表")
                                                              : QStringLiteral("結構物件");
            s.foreign << QStringLiteral("%1 %2 不是本程式建立的").arg(what, name(q.value(0)));
        }
    }
    // Each entry pairs a query returning two columns with a message taking %1 and %2, so another
    // kind of object needs just another entry. Left out are internal triggers, the _RETURN rule
    // behind a view, and primary-key and NOT NULL constraints, which are compared through the
    // columns.
    const struct {
        const char *sql;
        const char *format;
    } others[] = {
        {"select t.tgname, c.relname from pg_trigger t join pg_class c on c.oid = t.tgrelid "
         "where not t.tgisinternal and c.relnamespace = current_schema()::regnamespace",
         "觸發程序 %1（資料表 %2）不是本程式建立的"},
        {"select r.rulename, c.relname from pg_rewrite r join pg_class c on c.oid = r.ev_class "
         "where r.rulename <> '_RETURN' and c.relnamespace = current_schema()::regnamespace",
         "規則 %1（資料表 %2）不是本程式建立的"},
        {"select con.conname, c.relname from pg_constraint con join pg_class c on c.oid = con.conrelid "
         "where con.contype not in ('p', 'n') and c.relnamespace = current_schema()::regnamespace",
         "條件 %1（資料表 %2）不是本程式建立的"},
        {"select p.proname, pg_get_function_identity_arguments(p.oid) from pg_proc p where p.pronamespace = current_schema()::regnamespace and not exists ("
         "select 1 from pg_depend d where d.classid = 'pg_proc'::regclass and d.objid = p.oid and d.deptype = 'e')",
         "函式 %1（%2）不是本程式建立的"},
    };
    for (const auto &o : others) {
        QSqlQuery q = db.query(QString::fromUtf8(o.sql));
        // Both values go into one arg call, so a "%2" inside the first name is not replaced by the
        // second.
        while (q.next())
            s.foreign << QString::fromUtf8(o.format).arg(name(q.value(0)), name(q.value(1)));
    }
    return s;
}

// The lock is held while the shape is built, so a second thread waits instead of building it
// again. The returned reference stays valid after unlocking because std::map does not move its
// elements and no code here erases them. If building throws, no entry is stored and the next call
// tries again.
const Shape &referenceShape(DatabaseFile file)
{
    static QMutex lock;
    static std::map<DatabaseFile, Shape> built;
    QMutexLocker locked(&lock);
    auto it = built.find(file);
    if (it == built.end())
        it = built.emplace(file, sqliteShape(openReferenceDatabase(file))).first;
    return it->second;
}

// An empty result means that the columns match. Type and default are those of the examined column;
// NOT NULL and 計算欄位 are named whichever of the two sides has them.
QString columnDifference(const ColumnShape &have, const ColumnShape &want)
{
    QStringList what;
    if (have.kind != want.kind)
        what << QStringLiteral("型態 %1").arg(have.declared.isEmpty() ? QStringLiteral("（未宣告）") : have.declared);
    if (have.key != want.key)
        what << (have.key ? QStringLiteral("主索引鍵") : QStringLiteral("不是主索引鍵"));
    // PostgreSQL makes key columns NOT NULL by itself, whether or not the schema says so, so the
    // flag counts only outside the key.
    if (have.notNull != want.notNull && !have.key)
        what << QStringLiteral("NOT NULL");
    if (have.defaultValue != want.defaultValue)
        what << QStringLiteral("預設值 %1").arg(have.defaultValue);
    if (have.computed != want.computed)
        what << QStringLiteral("計算欄位");
    return what.join(QStringLiteral("、"));
}

// have is the examined database and want the reference. Anything extra or differently defined goes
// to foreign, anything absent to missing.
SchemaDifferences compare(const Shape &have, const Shape &want)
{
    SchemaDifferences d;
    d.foreign = have.foreign;
    for (const TableShape &t : have.tables) {
        const auto w = want.tables.constFind(key(t.name));
        // An unknown table gets a single line and its columns are not listed; its indexes still
        // come up in the index loop below.
        if (w == want.tables.cend()) {
            d.foreign << QStringLiteral("資料表 %1 不是本程式建立的").arg(t.name);
            continue;
        }
        QStringList words;
        for (const QString &word : t.words)
            if (!w->words.contains(word))
                words << word;
        // The order of a QSet is not fixed, so sorting keeps the message the same from run to run.
        words.sort();
        if (!words.isEmpty())
            d.foreign << QStringLiteral("資料表 %1 的定義含有本程式不會建立的 %2").arg(t.name, words.join(QStringLiteral("、")));
        // Holds pointers into want's columns, which stay valid because want is not changed during
        // the comparison.
        QHash<QString, const ColumnShape *> wanted;
        for (const ColumnShape &c : w->columns)
            wanted.insert(key(c.name), &c);
        QSet<QString> seen;
        for (const ColumnShape &c : t.columns) {
            // Noted before the checks, so a column whose definition differs is reported as foreign
            // and not as missing as well.
            seen.insert(key(c.name));
            const ColumnShape *r = wanted.value(key(c.name));
            if (!r) {
                d.foreign << QStringLiteral("資料表 %1 的欄位 %2 不是本程式建立的").arg(t.name, c.name);
                continue;
            }
            const QString why = columnDifference(c, *r);
            if (!why.isEmpty())
                d.foreign << QStringLiteral("資料表 %1 的欄位 %2 的定義（%3）不是本程式建立的").arg(t.name, c.name, why);
        }
        for (const ColumnShape &c : w->columns)
            if (!seen.contains(key(c.name)))
                d.missing << QStringLiteral("資料表 %1 缺少欄位 %2").arg(w->name, c.name);
    }
    // A missing table is one line without its columns, but its indexes are listed as missing
    // further down.
    for (const TableShape &t : want.tables)
        if (!have.tables.contains(key(t.name)))
            d.missing << QStringLiteral("缺少資料表 %1").arg(t.name);
    for (const IndexShape &i : have.indexes) {
        const auto w = want.indexes.constFind(key(i.name));
        if (w == want.indexes.cend())
            d.foreign << QStringLiteral("索引 %1 不是本程式建立的").arg(i.name);
        else if (w->definition != i.definition)
            d.foreign << QStringLiteral("索引 %1 的定義不是本程式建立的").arg(i.name);
    }
    for (const IndexShape &i : want.indexes)
        if (!have.indexes.contains(key(i.name)))
            d.missing << QStringLiteral("缺少索引 %1").arg(i.name);
    return d;
}

} // namespace

SchemaDifferences compareSchema(const Database &db, DatabaseFile file)
{
    if (!db.isPostgres())
        return compare(sqliteShape(db), referenceShape(file));
    // A copy, because the changes below must not reach the cached reference that later calls use.
    // The file argument plays no part on a server.
    Shape want = referenceShape(DatabaseFile::Main);
    // On a server the schema version has a table of its own (Database::setUserVersion).
    TableShape version;
    version.name = QStringLiteral("資料庫版本");
    version.columns << ColumnShape{QStringLiteral("版本"), QStringLiteral("INTEGER"), QStringLiteral("INTEGER")};
    want.tables.insert(key(version.name), version);
    // The server names primary-key indexes itself; those are compared by their columns.
    for (auto it = want.indexes.begin(); it != want.indexes.end();)
        it = it.key().startsWith(QLatin1String("sqlite_autoindex_")) ? want.indexes.erase(it) : std::next(it);
    // These words come from SQLite's CREATE texts; serverShape fills none and lists a server's
    // constraints in foreign instead.
    for (TableShape &t : want.tables)
        t.words.clear();
    return compare(serverShape(db), want);
}

} // namespace veldrin
