/*
 * Reads a whole input into memory under a byte cap. readInputFile decides what to open and words
 * the failures, and readInputDevice does the reading for files and standard input alike. The
 * caller's data is assigned only on success, and both output pointers may be null.
 */
#include "input_file.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace veldrin {

QString inputTooLarge(const QString &name, qint64 maxBytes)
{
    // Whole megabytes, rounded down: 16777216 bytes shows as 16.
    return QStringLiteral("%1 超過 %2 MB，未讀取").arg(name).arg(maxBytes / (1024 * 1024));
}

QString inputPathProblem(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("找不到檔案：%1").arg(path);
    if (info.isDir())
        return QStringLiteral("%1 是資料夾，不是檔案").arg(path);
    return {};
}

bool readInputDevice(QIODevice &device, const QString &name, qint64 maxBytes, QByteArray *data, QString *error)
{
    const auto failed = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // A known size over the cap is refused before anything is read; a size equal to the cap
    // passes.
    if (!device.isSequential() && device.size() > maxBytes)
        return failed(inputTooLarge(name, maxBytes));
    // Pipes, FIFOs and devices tell no size: read until the cap is passed.
    QByteArray all;
    constexpr qint64 kChunk = 1024 * 1024;
    for (;;) {
        // Asks for at most one byte past the cap, which is enough to prove the input too large:
        // with a cap of 10 and 8 bytes held, it asks for 3. The request stays at least 1, since
        // more than maxBytes has already returned.
        const QByteArray piece = device.read(qMin(kChunk, maxBytes + 1 - all.size()));
        if (piece.isEmpty())
            break;
        all += piece;
        if (all.size() > maxBytes)
            return failed(inputTooLarge(name, maxBytes));
    }
    // An empty read means the end or an error, and only the file's error state tells them apart;
    // other device types are not checked here.
    if (const auto *file = qobject_cast<QFileDevice *>(&device); file && file->error() != QFileDevice::NoError)
        return failed(QStringLiteral("無法讀取 %1：%2").arg(name, file->errorString()));
    if (data)
        *data = std::move(all);
    return true;
}

bool readInputFile(const QString &path, qint64 maxBytes, QByteArray *data, QString *error)
{
    QFile f;
    if (path == QLatin1String("-")) {
        if (!f.open(stdin, QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("無法讀取標準輸入：%1").arg(f.errorString());
            return false;
        }
        return readInputDevice(f, QStringLiteral("標準輸入"), maxBytes, data, error);
    }
    if (const QString problem = inputPathProblem(path); !problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    f.setFileName(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("無法讀取 %1：%2").arg(path, f.errorString());
        return false;
    }
    return readInputDevice(f, path, maxBytes, data, error);
}

} // namespace veldrin
