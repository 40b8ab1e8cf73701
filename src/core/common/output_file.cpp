/*
 * Writes output through POSIX calls into a temporary file beside the target, which commit()
 * renames into place. The order is open, any number of writes, then commit or cancel. Small writes
 * gather in m_buffer and reach the descriptor through writeAll. The first failure is kept in
 * m_failure, which makes later writes refuse and turns commit() into cancel().
 */
#include "output_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldrin {

namespace {
constexpr qsizetype kBufferSize = 64 * 1024;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

QString outputPathProblem(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("沒有指定檔名");
    struct stat st {};
    // lstat examines the link itself; stat would follow it, and a link to a regular file would
    // pass.
    if (::lstat(encoded(path).constData(), &st) != 0) {
        if (errno == ENOENT)
            return {}; // a new file (a missing folder is reported when it is opened)
        return systemText(errno);
    }
    if (S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("這是資料夾，不是檔案");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("這是符號連結；輸出檔不可以是連結，請直接指定檔案");
    return QStringLiteral("這不是一般檔案（裝置、FIFO 或 socket），不能寫入");
}

OutputFile::OutputFile(const QString &path) : m_path(path) {}

OutputFile::~OutputFile()
{
    cancel();
}

void OutputFile::fail(const QString &why)
{
    // Only the first reason is kept, since later errors may just follow from it; open() clears it
    // for a new attempt.
    if (m_failure.isEmpty())
        m_failure = why.isEmpty() ? QStringLiteral("寫入失敗") : why;
    setErrorString(m_failure);
}

void OutputFile::failWithErrno(int error)
{
    fail(systemText(error));
}

bool OutputFile::open()
{
    // Reopening drops any temporary file of an earlier attempt first.
    cancel();
    m_failure.clear();
    if (const QString problem = outputPathProblem(m_path); !problem.isEmpty()) {
        fail(problem);
        return false;
    }
    const QFileInfo target(m_path);
    // A new name each time; created exclusively, with the permissions a new
    // file gets (0666 less the umask), or those of the file it replaces.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        QString tag;
        for (int i = 0; i < 6; ++i)
            tag += QChar(u'a' + char16_t(QRandomGenerator::global()->bounded(26)));
        // Kept in the target's folder because rename cannot cross file systems; out.pdf may become
        // out.pdf.qhzkwa.
        m_temporary = target.absolutePath() + u'/' + target.fileName() + u'.' + tag;
        m_fd = ::open(encoded(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // EEXIST only means the name is taken, so another tag is tried; any other error would
        // recur and ends the attempt.
        if (m_fd < 0 && errno != EEXIST) {
            failWithErrno(errno);
            m_temporary.clear();
            return false;
        }
    }
    if (m_fd < 0) {
        fail(QStringLiteral("無法建立暫存檔"));
        m_temporary.clear();
        return false;
    }
    struct stat st {};
    // The mask drops the file-type bits: mode 0100640 becomes 0640.
    if (::stat(encoded(m_path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(m_fd, st.st_mode & 07777);
    m_buffer.reserve(kBufferSize);
    return QIODevice::open(QIODevice::WriteOnly);
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. A result of 0
// is reported as a full disk, since retrying it could loop forever.
bool OutputFile::writeAll(const char *data, qint64 len)
{
    qint64 done = 0;
    while (done < len) {
        const ssize_t n = ::write(m_fd, data + done, size_t(len - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failWithErrno(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += n;
    }
    return true;
}

bool OutputFile::flushBuffer()
{
    const bool ok = writeAll(m_buffer.constData(), m_buffer.size());
    // Emptied even on failure; the recorded failure already rules out a commit.
    m_buffer.clear();
    return ok;
}

qint64 OutputFile::writeData(const char *data, qint64 len)
{
    if (!m_failure.isEmpty() || m_fd < 0)
        return -1;
    // Flushing first keeps the bytes in order: with 60000 held, 10000 more would pass 65536, so
    // the 60000 go out and the 10000 are then buffered.
    if (m_buffer.size() + len > kBufferSize && !flushBuffer())
        return -1;
    // The buffer is empty at this point, as anything in it plus a piece this large exceeds the
    // limit and was flushed above.
    if (len >= kBufferSize)
        return writeAll(data, len) ? len : -1;
    m_buffer.append(data, qsizetype(len));
    return len;
}

bool OutputFile::commit()
{
    if (m_fd < 0 || !isOpen()) {
        fail(QStringLiteral("檔案沒有開啟"));
        return false;
    }
    if (m_failure.isEmpty())
        flushBuffer();
    // A full disk or an I/O error may only show when the data reach the disk.
    if (m_failure.isEmpty() && ::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        failWithErrno(errno);
    const int fd = m_fd;
    // Forgotten before the close, so that cancel() cannot close the same number again.
    m_fd = -1;
    if (::close(fd) != 0 && m_failure.isEmpty() && errno != EINTR)
        failWithErrno(errno);
    // Something planted under the name meanwhile is not replaced either.
    if (m_failure.isEmpty())
        if (const QString problem = outputPathProblem(m_path); !problem.isEmpty())
            fail(problem);
    // On failure the temporary name is still set, which lets cancel() unlink the file.
    if (m_failure.isEmpty() && ::rename(encoded(m_temporary).constData(), encoded(m_path).constData()) != 0)
        failWithErrno(errno);
    if (!m_failure.isEmpty()) {
        cancel();
        return false;
    }
    // The rename itself to the disk (best effort, as QSaveFile).
    const int dir = ::open(encoded(QFileInfo(m_path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // The file now lives under its final name, so the destructor must find nothing left to unlink.
    m_temporary.clear();
    QIODevice::close();
    return true;
}

// Can be called in any state and repeatedly, because each resource is checked and reset. It leaves
// m_failure alone, so the reason can still be read afterwards.
void OutputFile::cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(encoded(m_temporary).constData());
        m_temporary.clear();
    }
    m_buffer.clear();
    if (isOpen())
        QIODevice::close();
}

bool writeOutputFile(const QString &path, const QByteArray &content, QString *error)
{
    OutputFile f(path);
    // Stops at the first step that fails; empty content passes too, as 0 bytes written equals its
    // size.
    if (f.open() && f.write(content) == content.size() && f.commit())
        return true;
    if (error)
        *error = f.failure();
    return false;
}

} // namespace veldrin
