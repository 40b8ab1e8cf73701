#pragma once
// Builds ZIP archives entry by entry for the backup and restore tests,
// hostile ones included (names with "..", absolute names, link entries,
// names given twice, entries that unpack to gigabytes), and reads back what
// an archive holds.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <list>

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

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

// An entry written byte by byte, as no ZIP library would: its sizes may lie,
// its name may repeat another's.
struct RawZipEntry {
    QString name;
    QByteArray stored;       // the bytes as they lie in the archive
    bool deflated = false;   // method 8 (else 0, stored)
    quint32 crc = 0;
    quint32 size = 0;        // the uncompressed size the headers declare
};

inline RawZipEntry storedEntry(const QString &name, const QByteArray &data)
{
    return {name, data, false, quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()))),
            quint32(data.size())};
}

// `head` followed by `zeros` zero bytes, deflated: a few megabytes that
// unpack to gigabytes. The zeros go in blocks of 1 MiB, each compressed
// once and repeated (after a full flush a block does not depend on what came
// before); the CRC is combined, never computed over the whole.
inline RawZipEntry zeroBombEntry(const QString &name, const QByteArray &head, quint64 zeros)
{
    constexpr uInt block = 1 << 20;
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out;
    const auto put = [&](const QByteArray &in, int flush) {
        QByteArray piece;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        z.avail_in = uInt(in.size());
        char buffer[1 << 16];
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            piece.append(buffer, int(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
        return piece;
    };
    out += put(head, Z_FULL_FLUSH);
    const QByteArray zeroBlock(block, '\0');
    const QByteArray first = put(zeroBlock, Z_FULL_FLUSH);
    const QByteArray repeated = put(zeroBlock, Z_FULL_FLUSH);
    const quint64 blocks = zeros / block;
    out += first;
    for (quint64 i = 1; i < blocks; ++i)
        out += repeated;
    out += put(QByteArray(int(zeros % block), '\0'), Z_FINISH);
    deflateEnd(&z);
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(head.constData()), uInt(head.size()));
    const uLong blockCrc = crc32(0, reinterpret_cast<const Bytef *>(zeroBlock.constData()), block);
    for (quint64 i = 0; i < blocks; ++i)
        crc = crc32_combine(crc, blockCrc, block);
    const QByteArray rest(int(zeros % block), '\0');
    crc = crc32_combine(crc, crc32(0, reinterpret_cast<const Bytef *>(rest.constData()), uInt(rest.size())), z_off_t(rest.size()));
    return {name, out, true, quint32(crc), quint32(quint64(head.size()) + zeros)};
}

inline bool writeRawZip(const QString &path, const QList<RawZipEntry> &entries)
{
    QByteArray zip, directory;
    const auto u16 = [](QByteArray &b, quint32 v) {
        b.append(char(v & 0xff));
        b.append(char((v >> 8) & 0xff));
    };
    const auto u32 = [&](QByteArray &b, quint32 v) {
        u16(b, v & 0xffff);
        u16(b, v >> 16);
    };
    for (const RawZipEntry &e : entries) {
        const QByteArray name = e.name.toUtf8();
        const auto header = [&](QByteArray &b, bool central, quint32 offset) {
            u32(b, central ? 0x02014b50 : 0x04034b50);
            if (central)
                u16(b, 0x0314); // made on Unix
            u16(b, 20);
            u16(b, 0x0800); // UTF-8 name
            u16(b, e.deflated ? 8 : 0);
            u16(b, 0);
            u16(b, 0x21);
            u32(b, e.crc);
            u32(b, quint32(e.stored.size()));
            u32(b, e.size);
            u16(b, quint32(name.size()));
            u16(b, 0);
            if (central) {
                u16(b, 0);
                u16(b, 0);
                u16(b, 0);
                u32(b, quint32(S_IFREG | 0600) << 16);
                u32(b, offset);
            }
            b += name;
        };
        header(directory, true, quint32(zip.size()));
        header(zip, false, 0);
        zip += e.stored;
    }
    const quint32 at = quint32(zip.size());
    zip += directory;
    u32(zip, 0x06054b50);
    u16(zip, 0);
    u16(zip, 0);
    u16(zip, quint32(entries.size()));
    u16(zip, quint32(entries.size()));
    u32(zip, quint32(directory.size()));
    u32(zip, at);
    u16(zip, 0);
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(zip) == zip.size();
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
