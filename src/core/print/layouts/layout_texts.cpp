#include "layout_texts.h"

namespace veldrin::print {

QString spacedConsignmentNumber(const QString &text, bool twentyDigit, int shift)
{
    static constexpr int positions[] = {7, 14, 17, 23};
    QString s = text;
    const int count = twentyDigit ? 4 : 2;
    for (int k = 0; k < count; ++k) {
        const int index = positions[k] - 1 + shift;
        if (index >= s.size())
            break;
        s.insert(index, u' ');
    }
    return s;
}

QString sizeClassLabel(int sizeClass)
{
    static const char16_t *labels[] = {u"小餘60cm", u"60cm~90cm", u"90cm~120cm", u"120cm~150cm", u"大餘150cm"};
    return sizeClass >= 0 && sizeClass < 5 ? QString::fromUtf16(labels[sizeClass]) : QString();
}

} // namespace veldrin::print
