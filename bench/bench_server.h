#pragma once
// The PostgreSQL server of the server benchmarks: VELDRIN_PG_BENCH (a
// connection text) or the test server's connection file named by
// VELDRIN_PG_TEST (scripts/pg-test-server.sh start DIR, then
// VELDRIN_PG_TEST=DIR/connection). Without either they say so and are skipped.
#include "core/data/database.h"

#include <QFile>
#include <QString>

namespace veldrin::bench {

inline QString serverConnection()
{
    QString conn = qEnvironmentVariable("VELDRIN_PG_BENCH");
    if (conn.isEmpty() && !qEnvironmentVariableIsEmpty("VELDRIN_PG_TEST")) {
        QFile f(qEnvironmentVariable("VELDRIN_PG_TEST"));
        if (f.open(QIODevice::ReadOnly))
            conn = QString::fromUtf8(f.readAll()).trimmed();
    }
    return conn;
}

inline constexpr const char *kNoServer = "no PostgreSQL server: set VELDRIN_PG_BENCH to a connection or VELDRIN_PG_TEST to a "
                                         "connection file (scripts/pg-test-server.sh start DIR)";

// A new, empty database on the server; its connection text.
inline QString freshDatabase(const QString &server, const QString &name)
{
    const Database admin = Database::connect(server);
    admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
    admin.exec(QStringLiteral("CREATE DATABASE %1").arg(name));
    return server + QStringLiteral(" dbname=") + name;
}

} // namespace veldrin::bench
