#include "zip_package.h"

#include "core/common/output_file.h"

#include <QFile>
#include <QSet>

#include <zip.h>

namespace veldrin::office {

QString packageEntryTooLarge(const QString &what, const QString &entry)
{
    return QStringLiteral("%1 的 %2 解壓縮後超過 %3 MB，可能是惡意的壓縮檔，未讀取")
        .arg(what, entry)
        .arg(kMaxPackageEntry / (1024 * 1024));
}

QString packageProblem(zip_t *za, const QString &what)
{
    const zip_int64_t n = zip_get_num_entries(za, 0);
    if (n > 100000)
        return QStringLiteral("%1 含有 %2 個檔案，不是 Office 文件").arg(what).arg(n);
    QSet<QString> names;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return QStringLiteral("%1 已損壞").arg(what);
        const QString name = QString::fromUtf8(st.name);
        if (names.contains(name))
            return QStringLiteral("%1 中有兩個同名的 %2，無法判斷要用哪一個").arg(what, name);
        names.insert(name);
        if (!(st.valid & ZIP_STAT_SIZE))
            continue;
        if (st.size > zip_uint64_t(kMaxPackageEntry))
            return packageEntryTooLarge(what, name);
        total += qint64(st.size);
        if (total > kMaxPackageTotal)
            return QStringLiteral("%1 解壓縮後超過 %2 MB，可能是惡意的壓縮檔，未讀取").arg(what).arg(kMaxPackageTotal / (1024 * 1024));
    }
    return {};
}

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
    if (const QString problem = packageProblem(za, path); !problem.isEmpty()) {
        zip_discard(za);
        return failed(problem);
    }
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
        zip_file_t *f = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!f) {
            zip_discard(za);
            return failed(QStringLiteral("%1 的 %2 無法讀取").arg(path, name));
        }
        QByteArray data;
        char buf[65536];
        zip_int64_t got = 0;
        bool tooLarge = false;
        while (!tooLarge && (got = zip_fread(f, buf, sizeof buf)) > 0) {
            data.append(buf, qsizetype(got));
            tooLarge = data.size() > kMaxPackageEntry; // more than the entry declared
        }
        zip_fclose(f);
        if (tooLarge) {
            zip_discard(za);
            return failed(packageEntryTooLarge(path, name));
        }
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
