#pragma once
// Texts the notes, labels and receipts print alike.
#include <QString>

namespace veldrin::print {

// The consignment number with its reading spaces: before the 7th and 14th
// character of the growing text, and with twenty digits also before the 17th
// and 23rd (6-6-2-5-1); a shorter text gets fewer spaces. `shift` moves every
// insertion that many places right (1 for a leading "*").
QString spacedConsignmentNumber(const QString &text, bool twentyDigit, int shift = 0);

// The size classes of 尺寸大小 ("小餘60cm" … "大餘150cm"); empty outside 0–4.
QString sizeClassLabel(int sizeClass);

} // namespace veldrin::print
