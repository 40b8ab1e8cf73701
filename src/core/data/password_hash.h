#pragma once
// Salted password hashes for 密碼檔: PBKDF2-HMAC-SHA256, stored as the
// self-describing text "pbkdf2-sha256$<iterations>$<salt b64>$<hash b64>".
#include <QString>

namespace veldrin {

inline constexpr int kPasswordIterations = 200000;

// A fresh random salt each call.
QString hashPassword(const QString &password, int iterations = kPasswordIterations);

bool isPasswordHash(const QString &stored);

struct PasswordCheck {
    bool ok = false;
    // The stored value should be replaced by a new hash: it was a plain
    // password of an older installation, or a hash weaker than today's.
    bool rehash = false;
};

// Compares in constant time (for a given stored value). A stored value that
// is not a hash is an older installation's plain password: compared as it
// stands, letter case included.
PasswordCheck checkPassword(const QString &password, const QString &stored);

} // namespace veldrin
