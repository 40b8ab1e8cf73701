// The note after a print job that a font of the forms was not installed.
#include "cli.h"

#include "core/print/engine/fonts.h"

namespace veldrin::cli {

void noteSubstitutedFaces()
{
    for (const QString &face : print::substitutedFaces())
        note(QStringLiteral("%1 以 %2 繪製").arg(face, print::faceFamily(face == print::faceName(1) ? 1 : 0)));
}

} // namespace veldrin::cli
