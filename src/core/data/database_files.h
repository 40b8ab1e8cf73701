#pragma once
// The three database files of a database folder, created with their
// delivered data when missing.
#include "database.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace veldrin {

inline const QString kMainDatabaseFile = QStringLiteral("Veldrin.db");
inline const QString kZipDatabaseFile = QStringLiteral("Zip33.db");
inline const QString kScratchDatabaseFile = QStringLiteral("報表暫存檔.db");

// Which of the three files a database is.
enum class DatabaseFile { Main, Zip, Scratch };
// By its file name ("Veldrin.db" …); false for any other name.
bool databaseFileOf(const QString &fileName, DatabaseFile *file);

// Runs a script of statements separated by lines holding only ";"
// (lines starting with "--" are comments).
void executeScript(const Database &db, const QString &script);

// Inserts the rows of a CSV (first line = column names) into table. Empty
// cells are NULL; "true"/"false" are written as 1/0.
int loadCsvIntoTable(const Database &db, const QString &table, const QByteArray &csv);

// Creates the current schema and delivered rows of Veldrin.db in an open, empty database.
void populateMainDatabase(const Database &db);

// How Zip33.db is made: its tables without rows, and the delivered database
// built in a folder. The address subsystem knows both
// (address::zipDatabaseMaker); each program installs them once at start,
// before the first database folder is made. Making Zip33.db without one
// throws DbError.
struct ZipDatabaseMaker {
    std::function<void(const Database &)> createSchema;
    std::function<void(const QString &folder)> buildDelivered;
};
void installZipDatabaseMaker(ZipDatabaseMaker maker);

// Creates each missing file of the folder (and the folder itself), each
// built under a temporary name and renamed when complete, so that an
// interrupted creation never leaves a half-made file. A folder that cannot
// hold databases (databaseFolderProblem) is refused first. A new Veldrin.db also
// gets the built-in users (core/data/users.h). Returns one line per
// file created. Throws DbError on failure.
// Without withMain (the main database is on a server) only the local files.
QStringList createMissingDatabaseFiles(const QString &folder, bool withMain = true);

// An in-memory database holding what this program's own schema steps build
// for the file: what a database of that kind is compared with.
Database openReferenceDatabase(DatabaseFile file);

// An in-memory database with the current schema and delivered rows, for
// commands that need the tariff or layout tables without a database folder.
Database openDeliveredMemoryDatabase();

} // namespace veldrin
