/*
 * Adapts SQL text with small character scanners and regular expressions rather than a full parser.
 * A schema statement runs through postgresDdl, which finds the column list, splits it at top-level
 * commas and passes every item through columnDef and columnType; rewrite handles placeholders and
 * quoted names in a single pass. Names declared on the way are put by learn into one process-wide
 * map, which canonicalName reads under the same mutex. A schema therefore has to pass through
 * postgresDdl or learnNames before canonicalName can restore its spelling; until then a name comes
 * back as it was given.
 */
#include "sql_dialect.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

namespace veldrin::sqldialect {

namespace {

QMutex g_namesLock;
// A function-local static is built at first use, so the map exists whatever the start-up order of
// other statics. Hold g_namesLock for as long as the returned reference is used.
QHash<QString, QString> &names()
{
    static QHash<QString, QString> n;
    return n;
}

// Strips surrounding blanks and one matching pair of quote characters. A doubled quote inside
// stands for one character, so "a""b" yields a"b. A bare name is only trimmed.
QString unquoted(QString name)
{
    name = name.trimmed();
    if (name.size() >= 2 && ((name.front() == u'"' && name.back() == u'"') || (name.front() == u'[' && name.back() == u']')
                             || (name.front() == u'`' && name.back() == u'`'))) {
        name = name.mid(1, name.size() - 2);
        name.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    }
    return name;
}

// Stores the declared spelling under its folded form, so "UserID" is filed under userid and any
// ASCII case of it finds the entry. If two declarations differ only in case, the later one
// replaces the earlier.
void learn(const QString &name)
{
    const QString n = unquoted(name);
    if (n.isEmpty())
        return;
    QMutexLocker lock(&g_namesLock);
    names().insert(folded(n), n);
}

bool isIdentChar(QChar c)
{
    // isLetterOrNumber also accepts Chinese characters, so unquoted Chinese table and column names
    // count as identifiers.
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// The identifier at the start of text (quoted or bare), and where it ends.
qsizetype identEnd(const QString &text, qsizetype from)
{
    // The result is the index just past the identifier, including its closing quote. It equals
    // from when no identifier starts there, and the text's length when a quote is never closed.
    qsizetype i = from;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'"' || text[i] == u'[' || text[i] == u'`')) {
        const QChar close = text[i] == u'[' ? QChar(u']') : text[i];
        ++i;
        while (i < n) {
            if (text[i] == close) {
                // Within double quotes, "" is part of the name and not its end, so both characters
                // are skipped together.
                if (close == u'"' && i + 1 < n && text[i + 1] == u'"') {
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            ++i;
        }
        return n;
    }
    while (i < n && isIdentChar(text[i]))
        ++i;
    return i;
}

// Splits the body of a column list at its top-level commas.
QStringList splitTopLevel(const QString &body)
{
    // Commas within parentheses or quotes belong to the item: "a INTEGER, b DECIMAL(10,2)" gives
    // two parts, not three. The quotes and brackets are copied into the parts, because columnDef
    // still needs them.
    QStringList parts;
    int depth = 0;
    QChar quote;
    QString cur;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (!quote.isNull()) {
            cur += c;
            // A doubled quote closes the text here and reopens it at the next character, so the
            // state is right again without special handling.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`') {
            quote = c;
        } else if (c == u'[') {
            quote = u']';
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u',' && depth == 0) {
            parts << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.trimmed().isEmpty())
        parts << cur;
    return parts;
}

// "TEXT(15) NOT NULL" → "VARCHAR(15) NOT NULL"; the identity clause for
// AUTOINCREMENT keys.
QString columnType(const QString &rest)
{
    // The head takes one type word and an optional size; everything behind it (NOT NULL, DEFAULT,
    // PRIMARY KEY) stays in the remainder and is put back after the translated type. Text that
    // does not start with a type word is returned unchanged.
    static const QRegularExpression head(QStringLiteral("^\\s*([A-Za-z]+)(\\s*\\(\\s*\\d+\\s*(?:,\\s*\\d+\\s*)?\\))?"));
    static const QRegularExpression autoinc(QStringLiteral("\\bAUTOINCREMENT\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression precision(QStringLiteral("^\\s*PRECISION\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression boolDefault(QStringLiteral("\\bDEFAULT\\s+([01])\\b"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(rest);
    if (!m.hasMatch())
        return rest;
    const QString word = m.captured(1).toUpper();
    QString size = m.captured(2);
    size.remove(u' ');
    QString remainder = rest.mid(m.capturedEnd(0));
    bool identity = false;
    // AUTOINCREMENT stands at the end in SQLite, while the identity clause is placed right after
    // the type. "INTEGER PRIMARY KEY AUTOINCREMENT" becomes "INTEGER GENERATED BY DEFAULT AS
    // IDENTITY PRIMARY KEY". BY DEFAULT still lets an insert supply its own key value.
    if (remainder.contains(autoinc)) {
        identity = true;
        remainder.remove(autoinc);
    }
    QString type;
    if (word == QLatin1String("TEXT") || word == QLatin1String("VARCHAR") || word == QLatin1String("NVARCHAR")
        || word == QLatin1String("CHAR") || word == QLatin1String("NCHAR") || word == QLatin1String("STRING")
        || word == QLatin1String("CHARACTER")) {
        // The size is carried over when there is one: TEXT(15) gives VARCHAR(15), while a plain
        // TEXT gives VARCHAR without a limit.
        type = QStringLiteral("VARCHAR") + size;
    } else if (word == QLatin1String("MEMO") || word == QLatin1String("LONGTEXT") || word == QLatin1String("CLOB")
               || word == QLatin1String("NTEXT")) {
        type = QStringLiteral("TEXT");
    } else if (word == QLatin1String("DOUBLE")) {
        type = QStringLiteral("DOUBLE PRECISION");
        // The head matched only the word DOUBLE, so a PRECISION already written is still in the
        // remainder and would otherwise appear twice.
        remainder.remove(precision);
    } else if (word == QLatin1String("FLOAT") || word == QLatin1String("REAL") || word == QLatin1String("SINGLE")
               || word == QLatin1String("CURRENCY") || word == QLatin1String("MONEY")) {
        type = QStringLiteral("DOUBLE PRECISION");
    } else if (word == QLatin1String("DATETIME") || word == QLatin1String("TIMESTAMP")) {
        type = QStringLiteral("TIMESTAMP(0)");
    } else if (word == QLatin1String("BOOLEAN") || word == QLatin1String("BOOL") || word == QLatin1String("YESNO")
               || word == QLatin1String("BIT") || word == QLatin1String("LOGICAL")) {
        type = QStringLiteral("BOOLEAN");
        // PostgreSQL does not accept the integers 0 and 1 as the default of a boolean column, so
        // "DEFAULT 1" has to become "DEFAULT TRUE".
        const QRegularExpressionMatch d = boolDefault.match(remainder);
        if (d.hasMatch())
            remainder.replace(d.capturedStart(0), d.capturedLength(0),
                              d.captured(1) == QLatin1String("1") ? QStringLiteral("DEFAULT TRUE") : QStringLiteral("DEFAULT FALSE"));
    } else if (word == QLatin1String("INT") || word == QLatin1String("INTEGER") || word == QLatin1String("LONG")
               || word == QLatin1String("MEDIUMINT")) {
        type = QStringLiteral("INTEGER");
    } else if (word == QLatin1String("COUNTER") || word == QLatin1String("AUTOINCREMENT")) {
        type = QStringLiteral("INTEGER");
        identity = true;
    } else if (word == QLatin1String("SMALLINT") || word == QLatin1String("SHORT") || word == QLatin1String("TINYINT")
               || word == QLatin1String("BYTE")) {
        type = QStringLiteral("SMALLINT");
    } else {
        // Any other type keeps its own word and size, so DECIMAL(10,2) passes through as written.
        type = m.captured(0).trimmed();
    }
    if (identity)
        type += QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY");
    return type + remainder;
}

QString columnDef(const QString &item)
{
    const QString t = item.trimmed();
    // Table constraints share the list with the columns but declare no name worth learning, so
    // they pass through as they are. The word boundary keeps a column such as "Checked" from being
    // taken for a CHECK clause.
    static const QRegularExpression constraint(QStringLiteral("^(PRIMARY|UNIQUE|CHECK|CONSTRAINT|FOREIGN)\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (constraint.match(t).hasMatch())
        return t;
    const qsizetype end = identEnd(t, 0);
    const QString name = t.left(end);
    learn(name);
    // The name keeps its quotes and its case here; folding is left to rewrite.
    return name + u' ' + columnType(t.mid(end)).trimmed();
}

} // namespace

QString folded(const QString &name)
{
    QString out = name;
    // Characters from code point 128 up are skipped on purpose, since lowering them could change
    // names that the server stores unchanged.
    for (QChar &c : out)
        if (c.unicode() < 128)
            c = c.toLower();
    return out;
}

QString rewrite(const QString &sql, QStringList *paramNames, bool foldIdentifiers)
{
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    // Each branch that consumes several characters leaves i on the last one it used, because the
    // loop's own increment then steps past it. Keep to this when adding a branch, or a character
    // is lost or copied twice.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // A quoted identifier is copied as one unit, so a colon or an apostrophe inside a name
        // cannot start a parameter or a literal.
        if (c == u'"' || c == u'[' || c == u'`') {
            const qsizetype end = identEnd(sql, i);
            const QString ident = sql.mid(i, end - i);
            if (foldIdentifiers) {
                QString inner = folded(unquoted(ident));
                // unquoted reduced doubled quotes to single ones, so they are doubled again before
                // the name is wrapped. [x_ReportBorder] comes out as "x_reportborder".
                inner.replace(u'"', QStringLiteral("\"\""));
                out += u'"' + inner + u'"';
            } else {
                out += ident;
            }
            i = end - 1;
            continue;
        }
        if (c == u'\'') {
            out += c;
            ++i;
            while (i < n) {
                out += sql[i];
                if (sql[i] == u'\'') {
                    // a doubled quote stays inside the literal
                    if (i + 1 < n && sql[i + 1] == u'\'')
                        out += sql[++i];
                    else
                        break;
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
        // The two colon tests leave PostgreSQL casts alone: in x::text the first colon is not
        // followed by a letter and the second has a colon before it. A colon before a digit is no
        // parameter either.
        if (c == u':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == u'_')
            && !(i > 0 && sql[i - 1] == u':')) {
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            // A repeated name is appended each time, keeping the list in step with the question
            // marks: "a = :id or b = :id" gives two marks and the names id, id.
            if (paramNames)
                paramNames->append(sql.mid(i + 1, j - i - 1));
            out += u'?';
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

bool isDdl(const QString &sql)
{
    // Only leading blanks are skipped, so a statement that opens with a comment is not recognised;
    // scriptStatements removes whole-line comments beforehand.
    static const QRegularExpression ddl(QStringLiteral("^\\s*(CREATE|ALTER|DROP)\\b"), QRegularExpression::CaseInsensitiveOption);
    return ddl.match(sql).hasMatch();
}

QString postgresDdl(const QString &sql)
{
    static const QRegularExpression create(
        QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression alter(
        QStringLiteral("^\\s*ALTER\\s+TABLE\\s+"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression addColumn(QStringLiteral("^\\s*ADD\\s+(?:COLUMN\\s+)?"), QRegularExpression::CaseInsensitiveOption);

    if (const QRegularExpressionMatch m = create.match(sql); m.hasMatch()) {
        const qsizetype nameStart = m.capturedEnd(0);
        const qsizetype nameEnd = identEnd(sql, nameStart);
        learn(sql.mid(nameStart, nameEnd - nameStart));
        const qsizetype open = sql.indexOf(u'(', nameEnd);
        // Without a column list there is nothing to translate, but the table's name has already
        // been learned.
        if (open < 0)
            return sql;
        // the matching parenthesis
        int depth = 0;
        qsizetype close = -1;
        QChar quote;
        // Looks for the parenthesis that closes the column list. Those inside column sizes are
        // balanced by depth, and those inside quotes, as in DEFAULT '(', are not counted.
        for (qsizetype i = open; i < sql.size() && close < 0; ++i) {
            const QChar c = sql[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'\'' || c == u'"') {
                quote = c;
            } else if (c == u'(') {
                ++depth;
            } else if (c == u')' && --depth == 0) {
                close = i;
            }
        }
        if (close < 0)
            return sql;
        QStringList defs;
        for (const QString &item : splitTopLevel(sql.mid(open + 1, close - open - 1)))
            defs << columnDef(item);
        // Text before the list and from its closing parenthesis onward is kept, so only the
        // definitions change; each is written on its own line.
        return sql.left(open + 1) + u'\n' + QStringLiteral("  ") + defs.join(QStringLiteral(",\n  ")) + u'\n'
            + sql.mid(close);
    }
    if (const QRegularExpressionMatch m = alter.match(sql); m.hasMatch()) {
        const qsizetype nameStart = m.capturedEnd(0);
        const qsizetype nameEnd = identEnd(sql, nameStart);
        const QString rest = sql.mid(nameEnd);
        const QRegularExpressionMatch a = addColumn.match(rest);
        // Other forms of ALTER TABLE, such as a rename, are returned untouched and teach no names.
        if (!a.hasMatch())
            return sql;
        learn(sql.mid(nameStart, nameEnd - nameStart));
        return sql.left(nameEnd) + rest.left(a.capturedEnd(0)) + columnDef(rest.mid(a.capturedEnd(0)));
    }
    return sql;
}

QString schemaType(const QString &postgresType)
{
    // The way back is not one to one: char(n) and varchar(n) both become TEXT(n), bigint joins
    // INTEGER, and numeric of any precision becomes DOUBLE. Unlisted types are returned in upper
    // case.
    static const QRegularExpression sized(QStringLiteral("^(?:character varying|character|varchar|char)\\((\\d+)\\)$"));
    const QString t = postgresType.trimmed().toLower();
    if (const QRegularExpressionMatch m = sized.match(t); m.hasMatch())
        return QStringLiteral("TEXT(%1)").arg(m.captured(1));
    if (t == QLatin1String("character varying") || t == QLatin1String("character"))
        return QStringLiteral("TEXT");
    if (t == QLatin1String("text"))
        return QStringLiteral("MEMO");
    if (t == QLatin1String("smallint"))
        return QStringLiteral("SMALLINT");
    if (t == QLatin1String("integer") || t == QLatin1String("bigint"))
        return QStringLiteral("INTEGER");
    if (t == QLatin1String("double precision") || t == QLatin1String("real") || t.startsWith(QLatin1String("numeric")))
        return QStringLiteral("DOUBLE");
    if (t == QLatin1String("boolean"))
        return QStringLiteral("BOOLEAN");
    if (t == QLatin1String("date"))
        return QStringLiteral("DATE");
    if (t.startsWith(QLatin1String("timestamp")))
        return QStringLiteral("DATETIME");
    return postgresType.toUpper();
}

QString canonicalName(const QString &name)
{
    QMutexLocker lock(&g_namesLock);
    return names().value(folded(name), name);
}

QStringList scriptStatements(const QString &script)
{
    QStringList out;
    QString current;
    // Blank statements are dropped here, so consecutive separators or one at the end of the script
    // add nothing to the list.
    const auto flush = [&] {
        if (!current.trimmed().isEmpty())
            out << current;
        current.clear();
    };
    for (const QString &line : script.split(u'\n')) {
        const QString t = line.trimmed();
        if (t == QLatin1String(";")) {
            flush();
            continue;
        }
        // Only lines that begin with "--" are left out; a comment behind SQL on the same line
        // stays in the statement.
        if (t.startsWith(QLatin1String("--")))
            continue;
        current += line + u'\n';
    }
    // The last statement needs no ";" line after it.
    flush();
    return out;
}

void learnNames(const QString &script)
{
    for (const QString &statement : scriptStatements(script))
        if (isDdl(statement))
            postgresDdl(statement);
}

} // namespace veldrin::sqldialect
