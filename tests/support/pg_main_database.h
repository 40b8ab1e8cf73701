#pragma once
// A fresh main database on the test server with the schema and delivered
// rows already in it. The first call of a process builds them once in a
// database of its own; every call then copies that one (CREATE DATABASE …
// TEMPLATE), which takes a fraction of building the schema row by row.
#include "core/data/data_module.h"
#include "core/data/engine_config.h"
#include "support/pg_test_server.h"

namespace veldrin::test {

// Its connection text, or empty when the server does not answer.
inline QString freshPgMainDatabase(const QString &server)
{
    static QString templateName;
    static QAtomicInt counter;
    if (templateName.isEmpty()) {
        const QString built = freshPgDatabase(server);
        if (built.isEmpty())
            return {};
        connectServerDatabase(built, QString()); // closed again here: a template takes no connections
        templateName = built.section(QStringLiteral("dbname="), -1);
    }
    const QString name = QStringLiteral("%1_c%2").arg(templateName).arg(counter.fetchAndAddRelaxed(1));
    PGconn *c = PQconnectdb(server.toUtf8().constData());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PGresult *r = PQexec(c, QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, templateName).toUtf8().constData());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    PQfinish(c);
    return ok ? server + QStringLiteral(" dbname=") + name : QString();
}

// The main database of a fixture's data module: the folder's Veldrin.db,
// or under `ctest -L postgres` a fresh copy on the test server (the local
// files stay in the folder).
inline void setUpMainDatabase(Dm &dm, const QString &folder)
{
    QString why;
    const QString server = pgTestServer(&why);
    if (server.isEmpty())
        dm.SetUpDatabaseIn(folder);
    else
        dm.SetUpDatabaseOn(freshPgMainDatabase(server), folder);
}

// Runs `sql` on the server as written (no rewriting by the database layer):
// for what only the test does there, such as a trigger. False on an error.
inline bool pgExecRaw(const QString &connection, const QString &sql)
{
    PGconn *c = PQconnectdb(connection.toUtf8().constData());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PGresult *r = PQexec(c, sql.toUtf8().constData());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok)
            qWarning("%s", PQresultErrorMessage(r));
        PQclear(r);
    }
    PQfinish(c);
    return ok;
}

} // namespace veldrin::test
