#include "fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <array>
#include <mutex>

namespace veldrin::print {

QString faceName(int face)
{
    return face == 1 ? QStringLiteral("細明體") : QStringLiteral("標楷體");
}

QStringList faceCandidates(int face)
{
    if (face == 1)
        return {QStringLiteral("AR PL UMing TW"), QStringLiteral("細明體"), QStringLiteral("MingLiU"),
                QStringLiteral("Noto Serif CJK TC"), QStringLiteral("AR PL UKai TW"), QStringLiteral("Noto Sans CJK TC")};
    return {QStringLiteral("AR PL UKai TW"), QStringLiteral("標楷體"), QStringLiteral("DFKai-SB"),
            QStringLiteral("AR PL UMing TW"), QStringLiteral("Noto Serif CJK TC"), QStringLiteral("Noto Sans CJK TC")};
}

namespace {
struct Resolved {
    std::array<QString, 2> family;
    std::array<bool, 2> substituted{false, false};
};

const Resolved &resolved()
{
    static Resolved r;
    static std::once_flag once;
    std::call_once(once, [] {
        const QStringList installed = QFontDatabase::families();
        for (int face = 0; face < 2; ++face) {
            const QStringList c = faceCandidates(face);
            r.family[face] = c.first();
            for (int i = 0; i < c.size(); ++i) {
                if (installed.contains(c.at(i), Qt::CaseInsensitive)) {
                    r.family[face] = c.at(i);
                    r.substituted[face] = i >= 3; // past the face's own names
                    break;
                }
                if (i == c.size() - 1)
                    r.substituted[face] = true;
            }
        }
    });
    return r;
}
} // namespace

QString faceFamily(int face)
{
    return resolved().family[face == 1 ? 1 : 0];
}

QStringList substitutedFaces()
{
    QStringList out;
    for (int face = 0; face < 2; ++face)
        if (resolved().substituted[face])
            out << faceName(face);
    return out;
}

QFont printFont(int face, int pixelSize)
{
    QFont f(faceFamily(face));
    f.setPixelSize(qMax(1, pixelSize));
    f.setStyleStrategy(QFont::PreferOutline);
    f.setKerning(false);
    return f;
}

bool colorForIndex(int index, QColor *color)
{
    switch (index) {
    case 0: *color = QColor(0, 0, 0); return true;
    case 1: *color = QColor(255, 0, 0); return true;
    case 2: *color = QColor(0, 0, 255); return true;
    case 3: *color = QColor(0, 128, 0); return true;
    default: return false;
    }
}

} // namespace veldrin::print
