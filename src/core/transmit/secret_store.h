#pragma once
// Secrets on disk: files that only the user can read (0600), and the
// e-mail password kept encrypted (AES-256-GCM) with a random key held in
// such a file in ProductFolder. No desktop keyring is assumed.
#include <QByteArray>
#include <QString>
#include <optional>

namespace veldrin::transmit {

// Writes atomically with permissions 0600 (the folder is created when missing).
bool writePrivateFile(const QString &path, const QByteArray &data, QString *error = nullptr);
// Creates an empty 0600 file when missing, or narrows an existing one to 0600.
bool ensurePrivateFile(const QString &path);

// The 32-byte key in keyPath; a missing file gets a new random key.
// Empty on failure (error set).
QByteArray loadOrCreateSecretKey(const QString &keyPath, QString *error = nullptr);

// "v1:" + Base64(nonce | ciphertext | tag). An empty text stays empty.
QString encryptSecret(const QString &plain, const QByteArray &key);
// nullopt when the text was not made with this key or is damaged.
std::optional<QString> decryptSecret(const QString &stored, const QByteArray &key);

} // namespace veldrin::transmit
