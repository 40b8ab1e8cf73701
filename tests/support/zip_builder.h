#pragma once
// Builds ZIP archives entry by entry for the backup and restore tests,
// hostile ones included (names with "..", absolute names, link entries),
// and reads back what an archive holds.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <list>

#include <sys/stat.h>
#include <zip.h>

namespace veldrin::test {

struct ZipItem {
    QString name;
    QByteArray data;
    quint32 unixMode = 0; // e.g. S_IFLNK | 0777; 0 leaves libzip's default
};

// True when every entry was added and the archive written.
inline bool writeZip(const QString &path, const QList<ZipItem> &items)
{
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        return false;
    std::list<QByteArray> keep; // buffers must live until zip_close
    for (const ZipItem &item : items) {
        keep.push_back(item.data);
        zip_source_t *src = zip_source_buffer(za, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t index = zip_file_add(za, item.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
        if (item.unixMode)
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(item.unixMode) << 16);
    }
    return zip_close(za) == 0;
}

inline QStringList zipNames(const QString &path)
{
    QStringList names;
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!za)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        names << QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_RAW));
    zip_discard(za);
    return names;
}

// The general-purpose flags of the named entry in the central directory
// (bit 11: the name is UTF-8), or -1 when the entry is not there.
inline int centralFlags(const QString &path, const QString &name)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray all = f.readAll();
    const QByteArray wanted = name.toUtf8();
    const auto u16 = [&](qsizetype at) { return int(quint8(all[at])) | int(quint8(all[at + 1])) << 8; };
    for (qsizetype at = all.indexOf("PK\x01\x02"); at >= 0 && at + 46 <= all.size(); at = all.indexOf("PK\x01\x02", at + 4)) {
        const int length = u16(at + 28);
        if (all.mid(at + 46, length) == wanted)
            return u16(at + 8);
    }
    return -1;
}

} // namespace veldrin::test
