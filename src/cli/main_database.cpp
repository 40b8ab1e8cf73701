// The main database a command works on: a folder or a PostgreSQL server.
#include "cli.h"

#include "core/common/ini_file.h"
#include "core/common/paths.h"
#include "core/data/engine_config.h"


namespace veldrin::cli {

MainDatabase mainDatabase(QStringList &args, bool toCreate)
{
    const auto connection = takeOption(args, QStringLiteral("--connection"));
    const bool folderGiven = args.contains(QStringLiteral("--folder"));
    if (connection && folderGiven)
        throw UsageError(QStringLiteral("--connection and --folder exclude each other"));
    MainDatabase m;
    // For a server, the folder of the workstation's local files.
    m.folder = toCreate ? databaseFolderToCreate(args) : databaseFolder(args);
    if (connection) {
        m.server = true;
        m.connection = *connection;
        return m;
    }
    if (folderGiven)
        return m;
    const EngineChoice c = readEngineChoice(IniFile(mainConfigPath()));
    m.server = c.engine == Engine::PostgreSQL;
    m.connection = c.connection;
    return m;
}

} // namespace veldrin::cli
