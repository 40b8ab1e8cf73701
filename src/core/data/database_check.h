#pragma once
// What is wrong with a database file: found before Veldrin.db is opened for
// use (a 0-byte or half-created file is reported as such, not as failed
// upgrade steps), and the full check of `db check`.
#include "database.h"
#include "database_files.h"

#include <QString>
#include <QStringList>

namespace veldrin {

struct MainDatabaseState {
    enum class Kind {
        Usable,      // an SQLite file holding the tables of the schema
        Missing,     // no file
        Empty,       // 0 bytes
        NotDatabase, // not an SQLite file, or one SQLite cannot read
        Incomplete,  // an SQLite file that lacks tables of the schema
    };
    Kind kind = Kind::Usable;
    bool holdsData = false;      // some table has a row
    QStringList missingTables;   // for Incomplete
    QString message;             // for the user, naming the file; empty when usable
};

// The tables every Veldrin.db has (those the upgrade creates left out).
QStringList requiredMainTables();

// Looks at Veldrin.db without changing it (opened read-only).
MainDatabaseState inspectMainDatabase(const QString &path);

// db init's rule: an empty or half-created Veldrin.db that holds no data is
// removed so that it can be built anew; true when it was removed. One that
// holds data is never touched.
bool removeIfRebuildable(const QString &path, const MainDatabaseState &state);

// The schema version the upgrade of this program leaves.
int currentSchemaVersion();

// The required tables a main database lacks.
QStringList missingRequiredTables(const Database &db);

// SQLite's integrity and foreign-key checks (nothing on a server); one line
// per problem. *unreadable: the check itself failed on damaged pages.
QStringList integrityProblems(const Database &db, bool *unreadable = nullptr);

// "<file> 的結構版本 N 新於本程式的 M…", for the refusals below.
QString newerSchemaMessage(const QString &where, int version);

// A main database whose schema version is newer than this program's is
// neither used nor changed (a newer program may have given its tables other
// meanings): DbError naming both versions.
void requireKnownSchemaVersion(const Database &db);

// db check: SQLite's integrity and foreign-key checks, and the schema objects
// compared with what this program builds for the file (schema_objects.h);
// for the main database also the schema version and the required tables.
// One line per problem; empty when sound.
QStringList checkDatabase(const Database &db, DatabaseFile file);

// The number of rows of a table (its name quoted as an identifier).
qint64 rowCount(const Database &db, const QString &table);

} // namespace veldrin
