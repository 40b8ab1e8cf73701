#include "paths.h"

#include "ini_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// Folders of the system: the databases never go there, nor below the first list.
bool isSystemFolder(const QString &path)
{
    static const QStringList below = {QStringLiteral("/dev"),  QStringLiteral("/proc"),  QStringLiteral("/sys"),
                                      QStringLiteral("/run"),  QStringLiteral("/boot"),  QStringLiteral("/etc"),
                                      QStringLiteral("/bin"),  QStringLiteral("/sbin"),  QStringLiteral("/lib"),
                                      QStringLiteral("/lib32"), QStringLiteral("/lib64"), QStringLiteral("/libx32"),
                                      QStringLiteral("/usr")};
    static const QStringList exactly = {QStringLiteral("/"),    QStringLiteral("/home"), QStringLiteral("/media"),
                                        QStringLiteral("/mnt"), QStringLiteral("/opt"),  QStringLiteral("/srv"),
                                        QStringLiteral("/var"), QStringLiteral("/var/lib")};
    if (exactly.contains(path))
        return true;
    for (const QString &b : below)
        if (path == b || path.startsWith(b + u'/'))
            return true;
    return false;
}

QString userName(uid_t uid)
{
    const passwd *pw = ::getpwuid(uid);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

} // namespace

QString databaseFolderProblem(const QString &folderIn)
{
    const QString folder = QDir::cleanPath(QDir(folderIn).absolutePath());
    QString existing = folder;
    QStringList rest;
    while (!QFileInfo(existing).exists() && !QFileInfo(existing).isSymLink() && existing != QLatin1String("/")) {
        rest.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    const QString real = QFileInfo(existing).canonicalFilePath();
    const QString resolved = QDir::cleanPath(rest.isEmpty() ? real : real + u'/' + rest.join(u'/'));
    const QString shown = QDir::toNativeSeparators(folder);
    if (real.isEmpty())
        return QStringLiteral("資料庫資料夾 %1 無法使用：%2 是無效的連結").arg(shown, existing);
    if (isSystemFolder(resolved))
        return QStringLiteral("資料庫資料夾 %1 是系統資料夾，不能存放資料庫；請選擇自己的資料夾").arg(shown);
    struct stat st {};
    if (::stat(QFile::encodeName(real).constData(), &st) != 0)
        return QStringLiteral("資料庫資料夾 %1 無法使用：%2").arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode))
        return rest.isEmpty() ? QStringLiteral("資料庫資料夾 %1 不是資料夾").arg(shown)
                              : QStringLiteral("無法建立資料庫資料夾 %1：%2 不是資料夾").arg(shown, existing);
    if (rest.isEmpty()) {
        if (st.st_uid != ::geteuid())
            return QStringLiteral("資料庫資料夾 %1 屬於使用者 %2，不是目前的使用者 %3；請選擇自己的資料夾")
                .arg(shown, userName(st.st_uid), userName(::geteuid()));
        if ((st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH))
            return QStringLiteral("資料庫資料夾 %1 是多人共用的暫存資料夾（任何人都能在其中建立檔案）；請選擇自己的資料夾").arg(shown);
    }
    if (::access(QFile::encodeName(real).constData(), W_OK | X_OK) != 0)
        return rest.isEmpty() ? QStringLiteral("資料庫資料夾 %1 無法寫入：%2").arg(shown, QString::fromLocal8Bit(std::strerror(errno)))
                              : QStringLiteral("無法建立資料庫資料夾 %1：%2 無法寫入").arg(shown, existing);
    return {};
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
