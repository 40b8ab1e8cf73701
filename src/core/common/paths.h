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

// The user name as one safe folder name: separators, "." and "..", control
// and reserved characters are %-encoded, so no typed name can leave ProductFolder.
QString safeFolderName(const QString &userName);

} // namespace veldrin
