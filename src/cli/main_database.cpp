// The main database a command works on: a folder or a PostgreSQL server.
#include "cli.h"

#include "core/common/ini_file.h"
#include "core/common/paths.h"
#include "core/data/engine_config.h"

#include <stdexcept>

namespace veldrin::cli {

MainDatabase mainDatabase(QStringList &args)
{
    const auto connection = takeOption(args, QStringLiteral("--connection"));
    const auto folder = takeOption(args, QStringLiteral("--folder"));
    if (connection && folder)
        throw std::runtime_error("--connection and --folder exclude each other");
    MainDatabase m;
    if (connection) {
        m.server = true;
        m.connection = *connection;
        m.folder = configuredDatabaseFolder();
        return m;
    }
    if (folder) {
        m.folder = *folder;
        return m;
    }
    m.folder = configuredDatabaseFolder();
    const EngineChoice c = readEngineChoice(IniFile(mainConfigPath()));
    m.server = c.engine == Engine::PostgreSQL;
    m.connection = c.connection;
    return m;
}

} // namespace veldrin::cli
