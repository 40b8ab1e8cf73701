#include "curl_tls.h"

#include "core/common/input_file.h"

#include <QFile>
#include <QMutex>

#include <curl/curl.h>

#include <mutex>

namespace veldrin::transmit {

namespace {
QMutex g_overrideMutex;
QString g_systemBundleOverride;

QString systemBundleOverride()
{
    QMutexLocker lock(&g_overrideMutex);
    return g_systemBundleOverride;
}
} // namespace

void setSystemCaBundleForTesting(const QString &path)
{
    QMutexLocker lock(&g_overrideMutex);
    g_systemBundleOverride = path;
}

void ensureCurlReady()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CaBundle combinedCaBundle(const QString &systemBundlePath, const QString &extraCaFile)
{
    CaBundle b;
    QByteArray extraPem;
    QString why;
    if (!readInputFile(extraCaFile, kMaxListInput, &extraPem, &why)) {
        b.error = QStringLiteral("無法讀取 CA 檔：%1").arg(why);
        return b;
    }
    if (!extraPem.contains("-----BEGIN CERTIFICATE-----")) {
        b.error = QStringLiteral("CA 檔不含 PEM 憑證：%1").arg(extraCaFile);
        return b;
    }
    if (!systemBundlePath.isEmpty()) {
        QFile sys(systemBundlePath);
        if (sys.open(QIODevice::ReadOnly))
            b.pem = sys.readAll();
    }
    if (!b.pem.isEmpty() && !b.pem.endsWith('\n'))
        b.pem += '\n';
    b.pem += extraPem;
    b.ok = true;
    return b;
}

QString applyTlsPolicy(CURL *curl, const QString &extraCaFile)
{
    QByteArray storage; // copied by libcurl
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));

    const QString override = systemBundleOverride();
    if (!override.isEmpty()) {
        // Testing: the stand-in bundle replaces the default locations.
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    }
    if (extraCaFile.isEmpty()) {
        if (!override.isEmpty()) {
            QFile f(override);
            if (f.open(QIODevice::ReadOnly))
                storage = f.readAll();
            curl_blob blob{storage.data(), size_t(storage.size()), CURL_BLOB_COPY};
            curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
        }
        return {};
    }

    // A CA blob takes the place of the default bundle file, so the system
    // bundle goes into the blob too; the default CA folder stays in use.
    QString systemBundle = override;
    if (systemBundle.isEmpty()) {
        char *path = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &path) == CURLE_OK && path)
            systemBundle = QString::fromLocal8Bit(path);
    }
    const CaBundle b = combinedCaBundle(systemBundle, extraCaFile);
    if (!b.ok)
        return b.error;
    storage = b.pem;
    curl_blob blob{storage.data(), size_t(storage.size()), CURL_BLOB_COPY};
    if (curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob) != CURLE_OK)
        return QStringLiteral("無法設定 CA 憑證");
    return {};
}

} // namespace veldrin::transmit
