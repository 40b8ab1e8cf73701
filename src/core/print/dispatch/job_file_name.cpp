/*
 * Builds a PDF file name from a job's class, day and layout, and finds a variant of a name that is
 * not taken in a folder.
 */
#include "job_file_name.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace veldrin::print {

QString jobFileName(const QString &className, const QDate &day, const QString &layout)
{
    static const QRegularExpression listNumber(QStringLiteral("^\\s*\\d+\\."));
    QString what = layout;
    // The list number goes first: "12. A4*2" becomes "A4*2" here and "A4x2" further down.
    what.remove(listNumber);
    QStringList parts;
    // A blank text or an invalid day is left out together with its underscore.
    for (const QString &p : {className.trimmed(), day.isValid() ? day.toString(QStringLiteral("yyyyMMdd")) : QString(),
                             what.trimmed()})
        if (!p.isEmpty())
            parts << p;
    QString name = parts.isEmpty() ? QStringLiteral("列印") : parts.join(u'_');
    name.replace(u'*', u'x');
    static const QRegularExpression unsafe(QStringLiteral("[/\\\\:?\"<>|\\s]+"));
    // A whole run of such characters becomes one hyphen, so "a / b" gives "a-b".
    name.replace(unsafe, QStringLiteral("-"));
    return name + QStringLiteral(".pdf");
}

QString freeFilePath(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    QString path = dir.filePath(name);
    const QFileInfo fi(name);
    // completeBaseName() keeps inner dots: a.b.pdf becomes a.b_2.pdf.
    const QString stem = fi.completeBaseName();
    const QString suffix = fi.suffix().isEmpty() ? QString() : u'.' + fi.suffix();
    for (int n = 2; QFileInfo::exists(path) && n < 10000; ++n)
        path = dir.filePath(QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(suffix));
    return path;
}

} // namespace veldrin::print
