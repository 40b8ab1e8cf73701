#pragma once
// The two print faces and the colour indices of string items.
#include <QColor>
#include <QFont>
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

// Colour of index 0 black, 1 red, 2 blue, 3 green; false for any other index
// (the previous string's colour stays).
bool colorForIndex(int index, QColor *color);

} // namespace veldrin::print
