/*
 * Hashes a whole byte array in one OpenSSL call and returns the raw 32-byte digest, not hex.
 */
#include "digest.h"

#include <openssl/evp.h>

namespace veldrin {

QByteArray sha256(const QByteArray &data)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.constData(), size_t(data.size()), md, &len, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char *>(md), int(len));
}

} // namespace veldrin
