#pragma once
// Files the user names for output (PDFs, exports, workbooks, documents,
// lists): written atomically as QSaveFile does (a temporary file next to
// the target, synced, then renamed over it), so that nothing new appears
// under the name until the whole file is on the disk. Every write, the sync,
// the close and the rename are checked, and a failure names the system's
// own reason ("No space left on device"); QSaveFile itself reports a failed
// buffered write as "Unknown error" by the time it is committed.
#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace veldrin {

// Why `path` cannot take an output file, or an empty text. A path that does
// not exist yet or names a regular file may be written. Anything else is
// refused: a folder, a device (/dev/full), a FIFO, a socket, and a symbolic
// link even when it points at a regular file, since the atomic replacement
// would either replace the file it points at (perhaps in another folder) or
// turn the link into a file of its own.
QString outputPathProblem(const QString &path);

// An output file as a device, for writers that stream (QPdfWriter) as well
// as for whole buffers. Destroyed without commit(), the new file is dropped
// and whatever was under the name stays as it was.
class OutputFile : public QIODevice {
public:
    explicit OutputFile(const QString &path);
    ~OutputFile() override;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    QString path() const { return m_path; }
    // Refuses a path outputPathProblem refuses, then opens the temporary
    // file next to it. False with errorString() set.
    bool open();
    // Puts the complete file under its name. False (errorString() says why,
    // nothing new under the name) when any write, the flush or the rename
    // failed, or the name was replaced by something that is not a file.
    bool commit();
    // Drops the new file.
    void cancel();
    // The first failure, empty while there was none.
    QString failure() const { return m_failure; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override;

private:
    QString m_path;
    QString m_temporary;
    int m_fd = -1;
    QByteArray m_buffer; // small writes (QPdfWriter's) go out in larger pieces
    QString m_failure;

    void fail(const QString &why);
    void failWithErrno(int error);
    bool writeAll(const char *data, qint64 len);
    bool flushBuffer();
};

// Writes `content` as the whole file at path. False with *error set to the
// reason.
bool writeOutputFile(const QString &path, const QByteArray &content, QString *error);

} // namespace veldrin
