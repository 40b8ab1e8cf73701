#pragma once
#include <QString>

namespace veldrin {

// ProductFolder: $APPDATA/Tessaly/Veldrin103 when APPDATA is set, otherwise
// the XDG config folder + /Tessaly/Veldrin103. Missing levels are created.
QString productFolder(bool create = true);

// ProductFolder/Config.ini (MainConfig).
QString mainConfigPath();

// The database folder named by MainConfig's 路徑/Veldrin.accdb路徑 (the
// folder part of that path), or the default when the key is empty.
QString configuredDatabaseFolder();

// The default database folder: ProductFolder/DB (no trailing separator).
QString defaultDatabaseFolder();

// Why `folder` cannot hold the databases, or empty when it can: the root or
// a system folder (/dev, /proc, /usr …), something that is not a folder, a
// folder of another user, one the user cannot write, or a folder everyone
// may add to (sticky and world-writable, like /tmp). A folder yet to be made
// is judged by the nearest level that exists, which must let the user make it.
QString databaseFolderProblem(const QString &folder);

// The user name as one safe folder name: separators, "." and "..", control
// and reserved characters are %-encoded, so no typed name can leave ProductFolder.
QString safeFolderName(const QString &userName);

} // namespace veldrin
