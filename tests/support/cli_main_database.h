#pragma once
// The main database a test runs veldrin-cli on: a folder with the delivered
// files, or under `ctest -L postgres` (VELDRIN_PG_TEST set) a fresh database
// on the test server, the local files then in the product folder of the
// APPDATA the commands run with.
#include "core/data/database.h"
#include "core/data/database_files.h"
#include "support/database_template.h"
#include "support/pg_main_database.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace veldrin::test {

struct CliMainDatabase {
    QString folder;     // Veldrin.db's folder, or the local files' for a server
    QString connection; // empty for a folder

    CliMainDatabase(const QString &localFolder, const QString &appData)
    {
        QString why;
        const QString server = pgTestServer(&why);
        if (server.isEmpty()) {
            folder = localFolder;
            copyDatabaseTemplate(folder);
            return;
        }
        folder = QDir(appData).filePath(QStringLiteral("Tessaly/Veldrin103/DB"));
        copyDatabaseTemplate(folder); // Zip33.db and the scratch file, as db init leaves them
        QFile::remove(QDir(folder).filePath(kMainDatabaseFile));
        connection = freshPgMainDatabase(server);
    }

    bool onServer() const { return !connection.isEmpty(); }

    // What a command takes to work on this database.
    QStringList args() const
    {
        return onServer() ? QStringList{QStringLiteral("--connection"), connection} : QStringList{QStringLiteral("--folder"), folder};
    }

    Database open(bool readOnly = false) const
    {
        if (!onServer())
            return Database::open(QDir(folder).filePath(kMainDatabaseFile),
                                  readOnly ? Database::Mode::ReadOnly : Database::Mode::ReadWrite);
        PgOptions options;
        options.readOnly = readOnly;
        return Database::connect(connection, options);
    }
};

} // namespace veldrin::test
