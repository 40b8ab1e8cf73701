#include "zip_package.h"

#include "core/common/output_file.h"

#include <QFile>

#include <zip.h>

namespace veldrin::office {

bool readPackage(const QString &path, Package &parts, QString *error)
{
    const auto failed = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za)
        return failed(QStringLiteral("無法開啟 %1：不是 Office 文件或無法讀取").arg(path));
    parts.clear();
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            zip_discard(za);
            return failed(QStringLiteral("%1 已損壞").arg(path));
        }
        const QString name = QString::fromUtf8(st.name);
        if (name.endsWith(u'/'))
            continue;
        // Office parts are small; a part claiming more than 64 MB is refused.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > 64u * 1024 * 1024) {
            zip_discard(za);
            return failed(QStringLiteral("%1 的 %2 過大").arg(path, name));
        }
        zip_file_t *f = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!f) {
            zip_discard(za);
            return failed(QStringLiteral("%1 的 %2 無法讀取").arg(path, name));
        }
        QByteArray data;
        char buf[65536];
        zip_int64_t got = 0;
        while ((got = zip_fread(f, buf, sizeof buf)) > 0)
            data.append(buf, qsizetype(got));
        zip_fclose(f);
        if (got < 0) {
            zip_discard(za);
            return failed(QStringLiteral("%1 的 %2 無法解壓縮").arg(path, name));
        }
        parts.emplace_back(name, data);
    }
    zip_discard(za);
    return true;
}

bool writePackage(const QString &path, const Package &parts, QString *error)
{
    const auto failed = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t *src = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!src)
        return failed(QStringLiteral("無法建立壓縮檔"));
    zip_t *za = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
    if (!za) {
        zip_source_free(src);
        return failed(QStringLiteral("無法建立壓縮檔"));
    }
    zip_source_keep(src);
    for (const PackagePart &p : parts) {
        // The part data outlives zip_close (the buffers are not copied).
        zip_source_t *s = zip_source_buffer(za, p.second.constData(), zip_uint64_t(p.second.size()), 0);
        if (!s || zip_file_add(za, p.first.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (s)
                zip_source_free(s);
            zip_discard(za);
            zip_source_free(src);
            return failed(QStringLiteral("無法加入 %1").arg(p.first));
        }
    }
    if (zip_close(za) != 0) {
        zip_discard(za);
        zip_source_free(src);
        return failed(QStringLiteral("無法完成壓縮檔"));
    }
    QByteArray bytes;
    if (zip_source_open(src) == 0) {
        zip_source_seek(src, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(src);
        zip_source_seek(src, 0, SEEK_SET);
        if (size > 0) {
            bytes.resize(qsizetype(size));
            if (zip_source_read(src, bytes.data(), zip_uint64_t(size)) != size)
                bytes.clear();
        }
        zip_source_close(src);
    }
    zip_source_free(src);
    if (bytes.isEmpty())
        return failed(QStringLiteral("無法完成壓縮檔"));
    QString why;
    if (!writeOutputFile(path, bytes, &why))
        return failed(QStringLiteral("無法儲存 %1：%2").arg(path, why));
    return true;
}

QByteArray *findPart(Package &parts, const QString &name)
{
    for (PackagePart &p : parts)
        if (p.first == name)
            return &p.second;
    return nullptr;
}

} // namespace veldrin::office
