#pragma once
#include <QImage>

namespace veldrin::print {
// The postage-paid emblem that picture items draw: a plain circular mark of
// our own (two rings around a closed envelope), 100 × 100 pixels, one bit
// per pixel. Drawn once and shared.
QImage postalEmblem();
} // namespace veldrin::print
