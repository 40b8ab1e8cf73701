/*
 * Writes owner-only files, keeps a random key in one of them, and encrypts and decrypts short
 * texts with that key. The key is loaded or created first, then passed to both cipher functions,
 * which keep no state between calls. Encryption packs a fresh nonce, the ciphertext and the
 * authentication tag into one printable text; decryption cuts them apart by fixed lengths and
 * gives out the text only once the tag matches. The cipher, nonce length, tag length and
 * additional data must therefore agree on both sides.
 */
#include "secret_store.h"

#include "core/common/secret_memory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace veldrin::transmit {

namespace {
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
// Marks the stored format, and decryption turns down a text without it. A changed layout needs
// another prefix so that the two can be told apart.
const QByteArray kPrefix = QByteArrayLiteral("v1:");
// Authenticated along with the ciphertext but not stored. Changing a single byte makes every text
// encrypted earlier fail to decrypt.
const QByteArray kAad = QByteArrayLiteral("Veldrin103 secret");

// Lets unique_ptr free the OpenSSL context on each early return.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
} // namespace

// QSaveFile writes to a temporary file and replaces the target only at commit, so a failure on the
// way leaves the old content in place. A short write counts as a failure.
bool writePrivateFile(const QString &path, const QByteArray &data, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // Narrowed before a single byte is written, on the temporary file.
    if (!f.setPermissions(kOwnerOnly) || f.write(data) != data.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    return true;
}

bool ensurePrivateFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return writePrivateFile(path, {});
    // An existing file keeps its content; only its permissions change.
    return QFile::setPermissions(path, kOwnerOnly);
}

// Returns either a full-length key or an empty array, never a partial one. A file that exists but
// cannot be read or has the wrong length is an error and is not replaced: a new key could not open
// what the old one encrypted.
QByteArray loadOrCreateSecretKey(const QString &keyPath, QString *error)
{
    // The key and whatever it opens (the mail password) stay out of core dumps.
    protectSecretsInMemory();
    QFile f(keyPath);
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly)) {
            if (error)
                *error = f.errorString();
            return {};
        }
        const QByteArray key = f.readAll();
        if (key.size() != kKeyBytes) {
            if (error)
                *error = QStringLiteral("金鑰檔損壞：%1").arg(keyPath);
            return {};
        }
        QFile::setPermissions(keyPath, kOwnerOnly);
        return key;
    }
    QByteArray key(kKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), kKeyBytes) != 1) {
        if (error)
            *error = QStringLiteral("無法產生金鑰");
        return {};
    }
    // A key that could not be saved is not handed out, because whatever it encrypted would be
    // unreadable after the next start.
    if (!writePrivateFile(keyPath, key, error))
        return {};
    return key;
}

// Empty text and failure both give an empty result, so an empty result for non-empty text means
// that encryption failed.
QString encryptSecret(const QString &plain, const QByteArray &key)
{
    if (plain.isEmpty() || key.size() != kKeyBytes)
        return {};
    const QByteArray in = plain.toUtf8();
    // GCM must not use a nonce twice with the same key, so each call draws a new one, and the same
    // text encrypts differently each time.
    QByteArray nonce(kNonceBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), kNonceBytes) != 1)
        return {};
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    QByteArray out(in.size(), '\0');
    QByteArray tag(kTagBytes, '\0');
    int len = 0, total = 0;
    auto u = [](QByteArray &b) { return reinterpret_cast<unsigned char *>(b.data()); };
    auto cu = [](const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); };
    // The order matters: the cipher is chosen first, then the nonce length, then key and nonce are
    // set. The additional data goes in with a null output buffer before the text itself.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, cu(key), cu(nonce)) != 1
        || EVP_EncryptUpdate(ctx.get(), nullptr, &len, cu(kAad), int(kAad.size())) != 1
        || EVP_EncryptUpdate(ctx.get(), u(out), &len, cu(in), int(in.size())) != 1)
        return {};
    total = len;
    // The tag can be read only after the final step.
    if (EVP_EncryptFinal_ex(ctx.get(), u(out) + total, &len) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1)
        return {};
    total += len;
    out.truncate(total);
    // An 8-byte text gives 12 + 8 + 16 = 36 raw bytes, which is 48 Base64 characters and 51 with
    // the prefix.
    return QString::fromLatin1(kPrefix + (nonce + out + tag).toBase64());
}

// An empty stored text means that no secret was saved and gives an empty string, which callers
// must tell apart from nullopt.
std::optional<QString> decryptSecret(const QString &stored, const QByteArray &key)
{
    if (stored.isEmpty())
        return QString();
    const QByteArray text = stored.toLatin1();
    if (!text.startsWith(kPrefix) || key.size() != kKeyBytes)
        return std::nullopt;
    const QByteArray raw = QByteArray::fromBase64(text.mid(kPrefix.size()));
    // Ensures that the three cuts below do not overlap; exactly 28 bytes would mean an empty
    // ciphertext.
    if (raw.size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    const QByteArray nonce = raw.left(kNonceBytes);
    QByteArray tag = raw.right(kTagBytes);
    const QByteArray cipher = raw.mid(kNonceBytes, raw.size() - kNonceBytes - kTagBytes);
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    QByteArray out(cipher.size(), '\0');
    int len = 0, total = 0;
    auto cu = [](const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); };
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, cu(key), cu(nonce)) != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &len, cu(kAad), int(kAad.size())) != 1
        || EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len, cu(cipher),
                             int(cipher.size())) != 1)
        return std::nullopt;
    total = len;
    // The expected tag has to be set before the final step, which compares it. Until that succeeds
    // the bytes in out are unverified and must not be returned.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + total, &len) != 1)
        return std::nullopt;
    total += len;
    out.truncate(total);
    return QString::fromUtf8(out);
}

} // namespace veldrin::transmit
