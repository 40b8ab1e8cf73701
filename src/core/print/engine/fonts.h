#pragma once
// The two print faces and the colour indices of string items.
#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QString>
#include <QStringList>

namespace veldrin::print {

// Face index 0 "標楷體", 1 "細明體" (other indices draw as 0).
QString faceName(int face);
// Installed families tried for a face, best first: the font drawing the
// face on this platform, the Windows name, then named fallbacks.
QStringList faceCandidates(int face);
// The first installed candidate; the face's first candidate when none is
// installed (the font system then substitutes).
QString faceFamily(int face);
// Faces whose own font is missing and which draw with a fallback.
QStringList substitutedFaces();

// A print font of `pixelSize` device pixels.
QFont printFont(int face, int pixelSize);

// A text laid out in one print font without shaping: the glyphs of the
// font's own character map, each advancing by its own width (print fonts
// have no kerning). Empty when the font lacks a character of the text;
// such texts go through Qt's full text layout, which finds a fallback font.
struct PlainGlyphs {
    QGlyphRun run;     // glyph positions from 0 on the base line
    qreal width = 0;   // total advance
    qreal ascent = 0;
    qreal descent = 0;
    bool valid() const { return !run.isEmpty(); }
};
PlainGlyphs plainGlyphs(const QString &text, const QFont &font);
// The width of a text in a print font (the same glyph advances as drawn).
qreal textAdvance(const QString &text, const QFont &font);

// Colour of index 0 black, 1 red, 2 blue, 3 green; false for any other index
// (the previous string's colour stays).
bool colorForIndex(int index, QColor *color);

} // namespace veldrin::print
