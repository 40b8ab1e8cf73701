#pragma once
// The throw-away PostgreSQL server of `ctest -L postgres` (see
// scripts/pg-test-server.sh): its connection comes in the file named by
// VELDRIN_PG_TEST. Each test takes a fresh database of its own on it.
#include <QAtomicInt>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>
#include <libpq-fe.h>

namespace veldrin::test {

// The server's connection, or empty with why in *why.
inline QString pgTestServer(QString *why)
{
    const QString file = qEnvironmentVariable("VELDRIN_PG_TEST");
    if (file.isEmpty()) {
        *why = QStringLiteral("no PostgreSQL test server: these run under `ctest -L postgres`");
        return {};
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("PostgreSQL server packages are not installed (postgresql-15): skipped");
        return {};
    }
    return QString::fromUtf8(f.readAll()).trimmed();
}

// A new, empty database on the server; its connection text.
inline QString freshPgDatabase(const QString &server)
{
    static QAtomicInt counter;
    const QString name = QStringLiteral("t%1_%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddRelaxed(1));
    PGconn *c = PQconnectdb(server.toUtf8().constData());
    const bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PQclear(PQexec(c, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name).toUtf8().constData()));
        PQclear(PQexec(c, QStringLiteral("CREATE DATABASE %1").arg(name).toUtf8().constData()));
    }
    PQfinish(c);
    if (!ok)
        return {};
    return server + QStringLiteral(" dbname=") + name;
}

} // namespace veldrin::test

// Skips the test (with why) when there is no server.
#define VELDRIN_NEED_PG(connVar)                                                          \
    QString connVar;                                                                      \
    {                                                                                     \
        QString why_;                                                                     \
        const QString server_ = ::veldrin::test::pgTestServer(&why_);                     \
        if (server_.isEmpty())                                                            \
            QSKIP(qPrintable(why_));                                                      \
        connVar = ::veldrin::test::freshPgDatabase(server_);                              \
        QVERIFY2(!connVar.isEmpty(), "the PostgreSQL test server does not answer");       \
    }

// For suites that run on either engine: in the PostgreSQL run (VELDRIN_PG_TEST
// set) without a server, skips the test instead of running it on SQLite again.
#define VELDRIN_SKIP_WITHOUT_PG_SERVER()                                                  \
    do {                                                                                  \
        QString why_;                                                                     \
        if (!qEnvironmentVariableIsEmpty("VELDRIN_PG_TEST")                              \
            && ::veldrin::test::pgTestServer(&why_).isEmpty())                            \
            QSKIP(qPrintable(why_));                                                      \
    } while (false)
