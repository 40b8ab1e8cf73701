#pragma once
// The file a print job written to PDF is proposed under: every job gets a
// name of its own (mail class, posting day, layout), and a name already
// taken in the folder gets a number, so printing never writes over an
// earlier PDF unless the clerk chooses that file.
#include <QDate>
#include <QString>

namespace veldrin::print {

// "掛號包裹_20240105_大宗自黏式(98-00-02-12).pdf": the layout's caption
// without its list number, characters a file name cannot hold replaced.
QString jobFileName(const QString &className, const QDate &day, const QString &layout);
// `name` in `folder`, or "stem_2.pdf", "stem_3.pdf" … when that is taken.
QString freeFilePath(const QString &folder, const QString &name);

} // namespace veldrin::print
