#pragma once
// Moves an installation's main database (Veldrin.db of a folder) onto a
// PostgreSQL server: the schema is made there when missing, then every
// table's rows are copied in one transaction, so that the server either
// holds the whole copy or nothing of it. Zip33.db and 報表暫存檔.db are each
// workstation's own files and stay where they are.
#include "database.h"

#include <QString>
#include <QVector>

namespace veldrin {

class Prompt;

// A refusal before anything was copied; the server is as it was.
class MigrateRefused : public DbError {
public:
    enum class Reason {
        NoSource,       // no usable Veldrin.db in the folder
        SourceVersion,  // the folder's schema is not this program's
        TargetHoldsData, // the server already holds rows beyond a new database's delivered ones
        Mismatch,       // a table or column the server lacks, a text too long for its column
        Cancelled,
    };
    MigrateRefused(Reason reason, const QString &message) : DbError(message), m_reason(reason) {}
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

struct MigrateOptions {
    // Also when the server's tables hold rows: they are emptied inside the
    // copy's transaction and replaced by the folder's.
    bool force = false;
};

struct MigratedTable {
    QString table;
    qint64 rows = 0;
};

struct MigrateResult {
    bool schemaCreated = false; // the server had no schema; it was made now
    int schemaVersion = 0;
    QVector<MigratedTable> tables; // every table copied, in the server's order of names
    qint64 totalRows() const;
};

// Opens the folder's Veldrin.db for reading and checks that it is at this
// program's schema version. Throws MigrateRefused (NoSource, SourceVersion).
Database openMigrationSource(const QString &folder);

// Copies source (SQLite) onto target (PostgreSQL, connected for writing).
// Progress (and cancelling) through prompt when given. Throws
// MigrateRefused for a refusal and DbError when the server fails; either
// way the server's rows are as they were.
MigrateResult migrateToServer(const Database &source, const Database &target, const MigrateOptions &options,
                              Prompt *prompt);

} // namespace veldrin
