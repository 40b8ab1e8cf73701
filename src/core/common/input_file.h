#pragma once
// Files a command reads whole (number lists, print items, CSV files, the
// delivery-scope table), standard input included: read with a size cap, so
// that /dev/zero or an endless pipe is refused with a message instead of
// filling the memory, and with messages that tell a missing file from a
// folder.
#include <QByteArray>
#include <QString>

class QIODevice;

namespace veldrin {

// Caps of the inputs, by what they hold.
inline constexpr qint64 kMaxListInput = 16 * 1024 * 1024;        // number lists, secrets
inline constexpr qint64 kMaxDocumentInput = 64 * 1024 * 1024;    // print items, scope tables, recipient files
inline constexpr qint64 kMaxBatchInput = 256 * 1024 * 1024;      // address batches, order files

// Reads the file at path ("-" is standard input) when it holds at most
// maxBytes. False with *error set: "找不到檔案：PATH", "PATH 是資料夾，不是檔案",
// "PATH 超過 N MB，未讀取" or the system's reason.
bool readInputFile(const QString &path, qint64 maxBytes, QByteArray *data, QString *error);
// The same for an open device; `name` names it in the messages.
bool readInputDevice(QIODevice &device, const QString &name, qint64 maxBytes, QByteArray *data, QString *error);

// Why path cannot be read as an input file, or an empty text: missing, a
// folder. For readers that open the file themselves.
QString inputPathProblem(const QString &path);
// "PATH 超過 N MB，未讀取".
QString inputTooLarge(const QString &name, qint64 maxBytes);

} // namespace veldrin
