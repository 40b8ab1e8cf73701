// veldrin-cli db password: stores the password of the PostgreSQL server's
// user in the program's own password file (libpq's format, 0600), so that
// no password is ever written into Config.ini or a connection text. The
// password is read from standard input, never from the command line.
#include "cli.h"

#include "core/common/paths.h"
#include "core/common/secret_memory.h"
#include "core/data/pg_connection.h"

using namespace veldrin;

namespace {

const char *const kUsage = "db password [--connection CONN]   (the password on standard input; kept in ProductFolder/pgpass)";

int runPassword(const QStringList &argsIn)
{
    QStringList args = argsIn;
    const cli::MainDatabase where = cli::mainDatabase(args);
    cli::expectNoMore(args);
    if (!where.server)
        return cli::fail(QStringLiteral("db password: the main database is no PostgreSQL server "
                                        "(give --connection CONN, or 引擎=PostgreSQL under [資料庫] in Config.ini)"));
    protectSecretsInMemory();
    const auto password = cli::readPassword();
    if (!password || password->isEmpty())
        return cli::fail(QStringLiteral("db password: no password on standard input"));
    const QString file = pg::passwordFile(productFolder(true));
    QString error;
    if (!pg::storePassword(file, where.connection, *password, &error))
        return cli::fail(QStringLiteral("db password: cannot write %1: %2").arg(file, error));
    cli::out(QStringLiteral("stored in %1").arg(file));
    return 0;
}

cli::Command passwordCommand("db", "password", kUsage, runPassword);

} // namespace
