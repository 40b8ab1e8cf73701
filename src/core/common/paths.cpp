#include "paths.h"

#include "ini_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace veldrin {

QString productFolder(bool create)
{
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty()) {
        base = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (base.isEmpty())
            base = QDir::homePath() + QStringLiteral("/.config");
    }
    const QString folder = QDir::cleanPath(base + QStringLiteral("/Tessaly/Veldrin103"));
    if (create)
        QDir().mkpath(folder);
    return folder;
}

QString mainConfigPath()
{
    return productFolder(false) + QStringLiteral("/Config.ini");
}

QString configuredDatabaseFolder()
{
    const IniFile ini(mainConfigPath());
    const QString path = ini.readString(QStringLiteral("路徑"), QStringLiteral("Veldrin.accdb路徑"));
    if (path.isEmpty())
        return defaultDatabaseFolder();
    return QFileInfo(path).absolutePath();
}

QString defaultDatabaseFolder()
{
    return productFolder(false) + QStringLiteral("/DB");
}

QString safeFolderName(const QString &userName)
{
    if (userName == QLatin1String(".") || userName == QLatin1String(".."))
        return QStringLiteral("%2E").repeated(userName.size());
    QString out;
    for (const QChar c : userName) {
        const char16_t u = c.unicode();
        const bool reserved = u < 0x20 || u == 0x7F || u == u'/' || u == u'\\' || u == u':' || u == u'*'
            || u == u'?' || u == u'"' || u == u'<' || u == u'>' || u == u'|' || u == u'%';
        if (reserved)
            out += QStringLiteral("%%1").arg(int(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    // A leading dot would hide the folder or reach a parent through "..x"-style names.
    if (out.startsWith(u'.'))
        out = QStringLiteral("%2E") + out.mid(1);
    return out;
}

} // namespace veldrin
