#pragma once
// The TLS policy every outgoing connection of the transmission code uses:
// certificates and host names verified, TLS 1.2 or later, and an optional
// extra CA trusted in addition to (never instead of) the system's CAs.
#include <QByteArray>
#include <QString>

typedef void CURL;

namespace veldrin::transmit {

// curl_global_init once per process.
void ensureCurlReady();

// Applies the policy to a handle. Returns an error text, empty on success.
QString applyTlsPolicy(CURL *curl, const QString &extraCaFile);

// The system bundle followed by the extra CA file's certificates. Fails
// when the extra file cannot be read or holds no PEM certificate.
struct CaBundle {
    bool ok = false;
    QByteArray pem;
    QString error;
};
CaBundle combinedCaBundle(const QString &systemBundlePath, const QString &extraCaFile);

// Tests stand a CA of their own in for the system bundle to prove that the
// system's CAs stay trusted when an extra CA is given. Empty = libcurl's default.
void setSystemCaBundleForTesting(const QString &path);

} // namespace veldrin::transmit
