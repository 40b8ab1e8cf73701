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

int runPassword(cli::Args &args)
{
    const cli::MainDatabase where = cli::mainDatabase(args);
    if (!where.server)
        throw cli::UsageError(QStringLiteral("the main database is no PostgreSQL server "
                                             "(give --connection CONN, or 引擎=PostgreSQL under [資料庫] in Config.ini)"));
    protectSecretsInMemory();
    const auto password = cli::readPassword();
    if (!password || password->isEmpty())
        return cli::fail(QStringLiteral("標準輸入沒有密碼"));
    const QString file = pg::passwordFile(productFolder(true));
    QString error;
    if (!pg::storePassword(file, where.connection, *password, &error))
        return cli::fail(QStringLiteral("無法寫入 %1：%2").arg(file, error));
    cli::out(QStringLiteral("stored in %1").arg(file));
    return cli::Done;
}

const cli::Command passwordCommand{{
    .path = "db password",
    .summary = "the password of the PostgreSQL server's user, kept in ProductFolder/pgpass (0600)",
    .common = cli::DatabaseOptions,
    .details = "The password is read from standard input (on a terminal typed twice, not shown), never from\n"
               "the command line; Config.ini and the connection text never hold it.",
    .handler = runPassword,
}};

} // namespace
