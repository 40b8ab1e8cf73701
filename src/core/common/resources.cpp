/*
 * Registers the embedded data once per process and reads files from it; dataFile registers first,
 * so its callers need no setup.
 */
#include "resources.h"

#include <QFile>
#include <mutex>
#include <stdexcept>

// Kept outside the namespace because Q_INIT_RESOURCE declares a global function where it is used.
static void initVeldrinData()
{
    Q_INIT_RESOURCE(veldrin_data);
}

namespace veldrin {

void initResources()
{
    static std::once_flag once;
    std::call_once(once, [] { initVeldrinData(); });
}

QByteArray dataFile(const QString &relativePath)
{
    initResources();
    QFile f(QStringLiteral(":/data/") + relativePath);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing delivered data file: " + relativePath.toStdString());
    return f.readAll();
}

} // namespace veldrin
