#include "str_decode.h"

#include <QRandomGenerator>

namespace veldrin {

namespace {

// The four character sets are disjoint, so the decoder can tell a filler
// from a substituted digit without any length fields.
const QString kBase = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqr");
const QString kAlphabets[10] = {
    QStringLiteral("ETdjK2Z9WS84HNpYek0GcD3MhLlmfOVroP1bXFRiBInUCgQaJ6q75A"),
    QStringLiteral("g1GBJi3pMNmqY8FdeVWQE645ADnLTaco9XrPfOKShR2lIUjC7Hb0Zk"),
    QStringLiteral("bTAZEOQpfgq9XIa3P7SUheCFR42rGLmlHoMWndD6K1JiV0k8jc5NYB"),
    QStringLiteral("PcErZB8mM2akLed9gOUS71HTlFRq3QWijV4GKCJ6hNIY0pnoADb5Xf"),
    QStringLiteral("QXpEC8Z012bhgaqredTAGniKDLf4mMWBRUN5ISOYJ3cHj697VolPFk"),
    QStringLiteral("oLGENSJ3m5OQBDVfb0HFeM7q8ckjRPi2rXdnYhWgl1I6UK9p4CaZAT"),
    QStringLiteral("1IFQPTgjeCpB7cJUnH6fmErMdXlKNAS243GV0LoW59iRqOZYhbkaD8"),
    QStringLiteral("KnaNkYHBF0M63DWd94GjmoLZeUCPSqr5OfVTJQiAERp1b8cI2X7lhg"),
    QStringLiteral("NOpmeB3G7FoE4Li9XP2RAZlTV8qHhMnJd5c0gDf1SWUjKrCQ6abkIY"),
    QStringLiteral("OR7c6ZNK2LMeUogB4VkrEdHi0qAC8bfPGpDSnaQTXJFYjW5h931Iml"),
};
// Prefix and short-code filler (20), selector (10, read by position only),
// spacer inserted after every seventh body character (6).
const QString kFiller = QStringLiteral("stuvwxyz!$&()*+,-./:");
const QString kSelector = QStringLiteral("KLMNPQRSTU");
const QString kSpacer = QStringLiteral("<>?@^_");
constexpr int kSize = 54;

QChar pick(const QString &set)
{
    return set.at(QRandomGenerator::global()->bounded(int(set.size())));
}

int mod(int a, int m)
{
    return ((a % m) + m) % m;
}

} // namespace

QString TStrDeCode::encode(const QString &text)
{
    auto *rng = QRandomGenerator::global();
    const int which = rng->bounded(10);
    const QString &alphabet = kAlphabets[which];

    QString body;
    for (int pos = 0; pos < text.size(); ++pos) {
        const ushort code = text.at(pos).unicode();
        const bool shortCode = code <= 0xFF;
        QString hex = QString::number(code, 16).toUpper().rightJustified(shortCode ? 2 : 4, u'0');
        if (shortCode) {
            body += pick(kFiller);
            body += pick(kFiller);
        }
        for (const QChar digit : hex)
            body += alphabet.at(mod(int(kBase.indexOf(digit)) + pos, kSize));
    }

    QString out;
    const int prefix = 1 + rng->bounded(3);
    for (int i = 0; i < prefix; ++i)
        out += pick(kFiller);
    out += kSelector.at(which);
    for (int i = 0; i < body.size(); ++i) {
        out += body.at(i);
        if ((i + 1) % 7 == 0) {
            const int n = 1 + rng->bounded(2);
            for (int k = 0; k < n; ++k)
                out += pick(kSpacer);
        }
    }
    return out;
}

std::optional<QString> TStrDeCode::decode(const QString &scrambled)
{
    int i = 0;
    while (i < scrambled.size() && kFiller.contains(scrambled.at(i)))
        ++i;
    if (i == 0 || i > 3 || i >= scrambled.size())
        return std::nullopt;
    const int which = int(kSelector.indexOf(scrambled.at(i)));
    if (which < 0)
        return std::nullopt;
    const QString &alphabet = kAlphabets[which];

    QString body;
    for (const QChar c : scrambled.mid(i + 1))
        if (!kSpacer.contains(c))
            body += c;

    QString text;
    int p = 0;
    while (p < body.size()) {
        const int pos = int(text.size());
        int digits = 4;
        if (kFiller.contains(body.at(p))) {
            if (p + 1 >= body.size() || !kFiller.contains(body.at(p + 1)))
                return std::nullopt;
            p += 2;
            digits = 2;
        }
        if (p + digits > body.size())
            return std::nullopt;
        QString hex;
        for (int k = 0; k < digits; ++k) {
            const int at = int(alphabet.indexOf(body.at(p + k)));
            if (at < 0)
                return std::nullopt;
            const QChar digit = kBase.at(mod(at - pos, kSize));
            if (!((digit >= u'0' && digit <= u'9') || (digit >= u'A' && digit <= u'F')))
                return std::nullopt;
            hex += digit;
        }
        p += digits;
        text += QChar(char16_t(hex.toUShort(nullptr, 16)));
    }
    return text;
}

} // namespace veldrin
