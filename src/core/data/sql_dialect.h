#pragma once
// The one SQL text the program writes, made fit for each engine. Statements
// are written once: SQLite's form of the schema (TEXT(n), MEMO, DOUBLE,
// DATETIME, BOOLEAN, "INTEGER PRIMARY KEY AUTOINCREMENT") and plain SQL that
// both engines share. For PostgreSQL this file
//   - turns the schema's column types into PostgreSQL's (identity keys,
//     VARCHAR(n), TEXT, DOUBLE PRECISION, TIMESTAMP(0));
//   - folds quoted ASCII identifiers the way PostgreSQL folds unquoted ones
//     ("x_ReportBorder" → "x_reportborder"), so quoted and unquoted names
//     meet; Chinese names are left as they are;
//   - keeps the spelling of every name the schema declared, so that the
//     program sees "Rec", "UserID", "ClassOne" and not their folded forms.
#include <QString>
#include <QStringList>

namespace veldrin::sqldialect {

// Rewrites ":name" placeholders to "?" and returns the names in order of
// appearance; with foldIdentifiers, quoted identifiers ("…", […], `…`)
// become "…" with their ASCII letters in lower case. Texts in single quotes
// and comments are left alone.
QString rewrite(const QString &sql, QStringList *names, bool foldIdentifiers);

// A CREATE TABLE or ALTER TABLE … ADD COLUMN statement in the schema's
// words, in PostgreSQL's words. Other statements come back unchanged. The
// table and column names it declares are remembered (see canonicalName).
QString postgresDdl(const QString &sql);

// True for statements that change the schema (their cached plans go stale).
bool isDdl(const QString &sql);

// PostgreSQL's type of a column (format_type) as the schema writes it:
// "character varying(15)" → "TEXT(15)", "text" → "MEMO", "boolean" → "BOOLEAN".
QString schemaType(const QString &postgresType);

// The spelling a schema statement gave the name (any case of it), or the
// name itself. Names come from every CREATE TABLE and ALTER TABLE run
// through postgresDdl and from the delivered schema.
QString canonicalName(const QString &name);
// The statements of a schema script: cut at lines holding only ";",
// comment lines ("--") left out, empty statements skipped.
QStringList scriptStatements(const QString &script);
// Learns the names a script of schema statements declares, without running it.
void learnNames(const QString &script);

// The name PostgreSQL stores for an unquoted identifier: ASCII letters in lower case.
QString folded(const QString &name);

} // namespace veldrin::sqldialect
