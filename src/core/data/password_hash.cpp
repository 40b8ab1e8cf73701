#include "password_hash.h"

#include "core/common/digest.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace veldrin {

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// Bounds for a stored count: a damaged or hostile row must neither pass
// with a trivial count nor stall the login for minutes.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;

QByteArray pbkdf2(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray pw = password.toUtf8();
    QByteArray out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char *>(out.data()))
        != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

bool equalConstantTime(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

struct Parsed {
    int iterations = 0;
    QByteArray salt, hash;
};

bool parse(const QString &stored, Parsed *p)
{
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    p->iterations = parts[1].toInt(&ok);
    if (!ok || p->iterations < kMinIterations || p->iterations > kMaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash || salt.decoded.size() < 8 || hash.decoded.size() != kHashBytes)
        return false;
    p->salt = salt.decoded;
    p->hash = hash.decoded;
    return true;
}

} // namespace

QString hashPassword(const QString &password, int iterations)
{
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), kSaltBytes) != 1)
        throw std::runtime_error("no random bytes for the password salt");
    const QByteArray hash = pbkdf2(password, salt, iterations);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kScheme)
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool isPasswordHash(const QString &stored)
{
    return stored.startsWith(kScheme + u'$');
}

PasswordCheck checkPassword(const QString &password, const QString &stored)
{
    if (isPasswordHash(stored)) {
        Parsed p;
        if (!parse(stored, &p))
            return {}; // a damaged hash never matches anything
        const bool ok = equalConstantTime(pbkdf2(password, p.salt, p.iterations), p.hash);
        return {ok, ok && p.iterations < kPasswordIterations};
    }
    if (stored.isEmpty())
        return {}; // a row without a password is not an open door
    // Digests of equal length keep the comparison's time independent of
    // where the texts differ and of the stored password's length.
    const bool ok = equalConstantTime(sha256(password.toUtf8()), sha256(stored.toUtf8()));
    return {ok, ok};
}

} // namespace veldrin
