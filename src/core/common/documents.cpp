/*
 * Asks the desktop which program handles a file type, and wraps an opener callback so that its
 * failure ends in a message to the clerk. The query and the two show functions work independently
 * of each other.
 */
#include "documents.h"

#include "prompt.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

namespace veldrin {

std::optional<bool> programRegisteredFor(const QString &path)
{
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return std::nullopt;
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess p;
    p.start(query, {QStringLiteral("query"), QStringLiteral("default"), type});
    // A query still running after 3 seconds is killed and waited for briefly; the answer is then
    // unknown, not false.
    if (!p.waitForFinished(3000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished(500);
        return std::nullopt;
    }
    return !p.readAllStandardOutput().trimmed().isEmpty();
}

bool showDocument(Prompt &prompt, const QString &what, const QString &path, const DocumentOpener &open)
{
    // An empty opener counts as a failed one; calling an empty std::function would throw.
    if (open && open(path))
        return true;
    const QString kind = QFileInfo(path).suffix().toUpper();
    prompt.info(QStringLiteral("這台電腦沒有可以開啟 %1 檔的程式，%2無法顯示。\n檔案在：\n%3\n"
                               "請安裝可以開啟 %1 檔的程式後再試，或把這個檔案複製到其他電腦開啟。")
                    .arg(kind, what, QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
    return false;
}

bool showWebPage(Prompt &prompt, const QString &what, const QString &url, const DocumentOpener &open)
{
    if (open && open(url))
        return true;
    prompt.info(QStringLiteral("這台電腦沒有可以開啟網頁的程式，%1無法顯示。\n網址：\n%2\n請在可以上網的電腦以瀏覽器開啟這個網址。")
                    .arg(what, url));
    return false;
}

} // namespace veldrin
