#pragma once
// Every configuration key the program knows, with its file, type, default
// and allowed range, for the commands that read and write settings by name
// (veldrin-cli config). Secrets (passwords, their ciphers, the remembered
// login) are listed but never shown or set this way.
#include "config_keys.h"

#include <QString>
#include <optional>
#include <vector>

namespace veldrin::config {

enum class KeyType { Text, Integer, Boolean };
enum class KeyFile { Main, User }; // MainConfig, or the UserConfig of one login name

struct KeyInfo {
    QString section;
    QString key;
    KeyType type = KeyType::Text;
    QString def;          // the default as written in the file
    KeyFile file = KeyFile::Main;
    bool secret = false;
    int min = 0, max = 0; // allowed integers when min < max
    QString meaning;
};

const std::vector<KeyInfo> &knownKeys();
// nullptr for a key the program does not know.
const KeyInfo *findKey(const QString &section, const QString &key);

// The value to store for a typed value, or nullopt with the reason in
// *error: integers must be whole numbers within the key's range, booleans
// 0, 1, true or false (stored as "1" and "0").
std::optional<QString> valueToStore(const KeyInfo &key, const QString &typed, QString *error);

// The value the program reads (the default when the key is missing, an
// integer that does not parse reads as the default), as text.
QString effectiveValue(const IniFile &ini, const KeyInfo &key);

QString typeName(KeyType type);

} // namespace veldrin::config
