#include "fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QRawFont>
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
    // Made once per face and size: pages ask for the same few fonts again and again.
    thread_local QHash<int, QFont> made;
    const int key = (qMax(1, pixelSize) << 1) | (face == 1 ? 1 : 0);
    auto it = made.find(key);
    if (it == made.end()) {
        QFont f(faceFamily(face));
        f.setPixelSize(qMax(1, pixelSize));
        f.setStyleStrategy(QFont::PreferOutline);
        f.setKerning(false);
        if (made.size() > 512)
            made.clear();
        it = made.insert(key, f);
    }
    return *it;
}

namespace {
// Raw fonts of the print fonts: a job draws in a handful of fonts,
// thousands of times. (QFont::key() builds a long text each time; the print
// fonts differ only in family, pixel size and underline.)
struct FontKey {
    QString family;
    int pixelSize;
    bool underline;
    bool operator==(const FontKey &o) const
    {
        return pixelSize == o.pixelSize && underline == o.underline && family == o.family;
    }
};
size_t qHash(const FontKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.family, k.pixelSize, k.underline);
}

// A print font's raw font with the glyphs and advances looked up so far.
struct PlainFont {
    QRawFont raw;
    qreal ascent = 0, descent = 0;
    struct Glyph {
        quint32 index;
        qreal advance;
    };
    QHash<char16_t, Glyph> glyphs;
};

PlainFont &plainFontFor(const QFont &font)
{
    thread_local QHash<FontKey, PlainFont> cache;
    const FontKey key{font.family(), font.pixelSize(), font.underline()};
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 256)
            cache.clear();
        PlainFont f;
        f.raw = QRawFont::fromFont(font);
        if (f.raw.isValid()) {
            f.ascent = f.raw.ascent();
            f.descent = f.raw.descent();
        }
        it = cache.insert(key, f);
    }
    return *it;
}

bool needsShaping(QChar c)
{
    return c.isSurrogate() || c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_SpacingCombining
           || c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
}
} // namespace

PlainGlyphs plainGlyphs(const QString &text, const QFont &font)
{
    PlainGlyphs out;
    PlainFont &f = plainFontFor(font);
    if (!f.raw.isValid() || text.isEmpty())
        return out;
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(text.size());
    positions.reserve(text.size());
    qreal x = 0;
    for (const QChar c : text) {
        auto g = f.glyphs.constFind(c.unicode());
        if (g == f.glyphs.constEnd()) {
            if (needsShaping(c))
                return {};
            quint32 index = 0;
            int count = 1;
            if (!f.raw.glyphIndexesForChars(&c, 1, &index, &count) || count != 1 || index == 0)
                return {}; // a character the font lacks: Qt finds a fallback font
            const QList<QPointF> advance = f.raw.advancesForGlyphIndexes(QList<quint32>{index});
            g = f.glyphs.insert(c.unicode(), PlainFont::Glyph{index, advance.value(0).x()});
        }
        indexes.append(g->index);
        positions.append(QPointF(x, 0));
        x += g->advance;
    }
    out.run.setRawFont(f.raw);
    out.run.setGlyphIndexes(indexes);
    out.run.setPositions(positions);
    out.run.setUnderline(font.underline());
    out.width = x;
    out.ascent = f.ascent;
    out.descent = f.descent;
    return out;
}

qreal textAdvance(const QString &text, const QFont &font)
{
    const PlainGlyphs g = plainGlyphs(text, font);
    if (g.valid())
        return g.width;
    return QFontMetricsF(font).horizontalAdvance(text);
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
