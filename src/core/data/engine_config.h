#pragma once
// Which engine holds the main database, as MainConfig's section 資料庫 says:
// SQLite (the default, the file Veldrin.db in the database folder) or a
// PostgreSQL server shared by several workstations. Zip33.db and the report
// scratch file stay local SQLite files either way.
#include "database.h"

#include "core/common/ini_file.h"

#include <QString>

namespace veldrin {

struct EngineChoice {
    Engine engine = Engine::SQLite;
    QString connection; // PostgreSQL: libpq's connection text
};

// Reads the choice. Throws DbError for an engine it does not know, for a
// PostgreSQL choice without a server, and for a password written into the
// file (it belongs in libpq's password file or the program's own one).
EngineChoice readEngineChoice(const IniFile &mainConfig);

// "SQLite" / "PostgreSQL" (any case; "postgres", "pg" too); false when unknown.
bool parseEngineName(const QString &text, Engine *engine);

// A session on the server as it stands, its password found through
// productFolder (libpq's own file, or the program's 0600 one there).
Database connectServer(const QString &connection, const QString &productFolder, bool readOnly = false);

// Connects to the server and makes it ready: the schema, delivered rows and
// built-in users on an empty database, then the upgrade steps. Several
// workstations starting at once set it up once (an advisory lock).
Database connectServerDatabase(const QString &connection, const QString &productFolder, bool readOnly = false);

// A connection of its own to the database `db` is on: the same file, or
// the same server (its password found through productFolder as before).
Database anotherConnection(const Database &db, const QString &productFolder, bool readOnly);

// Makes an open PostgreSQL database ready, as above. Returns true when the
// schema was created now.
bool prepareServerDatabase(const Database &db);

} // namespace veldrin
