#pragma once
// The schema objects of a database compared with what this program builds
// for that kind of file: tables with their columns, indexes, triggers and
// views (on PostgreSQL also rules, constraints, column defaults, sequences
// and functions). A trigger planted on the number pools, an extra view, a
// column or a changed definition is named, so that a database holding
// anything the program did not make can be refused.
#include "database.h"
#include "database_files.h"

#include <QStringList>

namespace veldrin {

struct SchemaDifferences {
    QStringList foreign; // what this program never builds, one line each naming it
    QStringList missing; // tables, columns and indexes of the program's schema that are not there
};

// The reference is what the program's own schema steps build
// (openReferenceDatabase), made once per process. A database of an older
// installation that the upgrade has brought up compares equal: only names,
// the engine's kind of each column and the definitions of indexes count,
// not the declared widths. On PostgreSQL there is only the main database.
SchemaDifferences compareSchema(const Database &db, DatabaseFile file);

} // namespace veldrin
