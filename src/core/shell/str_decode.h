#pragma once
// TStrDeCode: the reversible, randomised scrambler for the remembered user
// name in MainConfig. It only keeps the name from being read at a glance;
// it is not encryption and is never used for passwords.
#include <QString>
#include <optional>

namespace veldrin {

class TStrDeCode {
public:
    // The same text encodes differently each time.
    static QString encode(const QString &text);
    // Gives back exactly the encoded text; nullopt for anything the encoder
    // cannot have written (a hand-edited or damaged value).
    static std::optional<QString> decode(const QString &scrambled);
};

} // namespace veldrin
