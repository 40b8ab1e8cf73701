#pragma once
// The delivered database files (Zip33.db included), made once per test run
// and copied for each case: making them takes far longer than copying.
#include "core/data/database_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace veldrin::test {

inline QString databaseTemplate()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        createMissingDatabaseFiles(dir.path());
        made = true;
    }
    return dir.path();
}

// The delivered files copied into `target` (made when missing).
inline void copyDatabaseTemplate(const QString &target)
{
    QDir().mkpath(target);
    const QDir from(databaseTemplate());
    for (const QString &name : from.entryList(QDir::Files))
        QFile::copy(from.filePath(name), QDir(target).filePath(name));
}

} // namespace veldrin::test
