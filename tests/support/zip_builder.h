#pragma once
// Builds ZIP archives entry by entry for the backup and restore tests,
// hostile ones included (names with "..", absolute names, link entries,
// entries that unpack to far more than the archive's size),
// and reads back what an archive holds.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstring>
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

// A ZIP bomb: besides `items`, an entry `name` of `size` zero bytes,
// compressed without ever holding them in memory (a few hundred KiB of
// file for 150 MiB). With lyingSize > 0 the archive declares that many
// bytes instead (fewer or more), in both of its headers.
inline bool writeZipBomb(const QString &path, const QList<ZipItem> &items, const QString &name, quint64 size,
                         quint32 lyingSize = 0)
{
    struct Zeros {
        zip_uint64_t size = 0, done = 0;
    };
    static const auto callback = [](void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd) -> zip_int64_t {
        auto *z = static_cast<Zeros *>(state);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            z->done = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const zip_uint64_t n = std::min(len, z->size - z->done);
            std::memset(data, 0, size_t(n));
            z->done += n;
            return zip_int64_t(n);
        }
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->size = z->size;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_FREE:
            delete z;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: // CLOSE, ERROR
            return 0;
        }
    };
    if (!writeZip(path, items))
        return false;
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE, &error); // an empty archive is no file
    if (!za)
        return false;
    zip_source_t *src = zip_source_function(za, callback, new Zeros{size, 0});
    if (!src || zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) < 0 || zip_close(za) != 0) {
        zip_discard(za);
        return false;
    }
    if (!lyingSize)
        return true;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray all = f.readAll();
    const QByteArray wanted = name.toUtf8();
    const auto put32 = [&](qsizetype at, quint32 v) {
        for (int k = 0; k < 4; ++k)
            all[at + k] = char((v >> (8 * k)) & 0xFF);
    };
    const auto u16 = [&](qsizetype at) { return int(quint8(all[at])) | int(quint8(all[at + 1])) << 8; };
    for (qsizetype at = all.indexOf("PK\x03\x04"); at >= 0; at = all.indexOf("PK\x03\x04", at + 4))
        if (all.mid(at + 30, u16(at + 26)) == wanted)
            put32(at + 22, lyingSize); // local header: uncompressed size
    for (qsizetype at = all.indexOf("PK\x01\x02"); at >= 0; at = all.indexOf("PK\x01\x02", at + 4))
        if (all.mid(at + 46, u16(at + 28)) == wanted)
            put32(at + 24, lyingSize); // central directory: uncompressed size
    f.seek(0);
    return f.write(all) == all.size();
}

// Renames entries in the written archive, in both headers, to a name of the
// same length: the way to two entries of one name, which libzip does not write.
inline bool renameEntries(const QString &path, const QByteArray &from, const QByteArray &to)
{
    if (from.size() != to.size())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray all = f.readAll();
    all.replace(from, to);
    f.seek(0);
    return f.write(all) == all.size();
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
