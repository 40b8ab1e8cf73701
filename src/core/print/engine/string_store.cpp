/*
 * Packs string items into small records and rebuilds them on request. Fields that are rarely set
 * go into a side table keyed by the item's position, so add and at must agree on which field lives
 * where. Positions stay valid because items are only appended, or all cleared together.
 */
#include "string_store.h"

#include <limits>

namespace veldrin::print {

namespace {
// AlignOther marks an alignment that is neither empty, 中 nor 右; its text is kept in the side
// table.
enum : std::uint8_t { Vertical = 1, Rotated = 2, AlignCentre = 4, AlignRight = 8, AlignOther = 16 };

std::int16_t small(int v)
{
    // Sizes, faces, colours and attributes are small integers; anything out
    // of range keeps its meaning ("another value") when clamped.
    return std::int16_t(qBound(int(std::numeric_limits<std::int16_t>::min()), v, int(std::numeric_limits<std::int16_t>::max())));
}
} // namespace

void StringStore::clear()
{
    // Swapping with an empty deque also gives the memory back, which a plain clear() need not do.
    std::deque<Packed>().swap(m_items);
    m_extra.clear();
}

void StringStore::add(const StringItem &s)
{
    Packed p;
    p.text = s.text;
    p.x = s.x;
    p.y = s.y;
    p.pitch = s.pitch;
    p.page = s.page;
    p.rec = s.rec;
    p.size = small(s.size);
    p.face = small(s.face);
    p.color = small(s.color);
    p.attr = small(s.attr);
    p.flags = (s.vertical ? Vertical : 0) | (s.rotated ? Rotated : 0);
    const bool centre = s.align == QStringLiteral("中"), right = s.align == QStringLiteral("右");
    p.flags |= centre ? AlignCentre : right ? AlignRight : s.align.isEmpty() ? 0 : AlignOther;
    // The key is the size before push_back, that is, the new item's own index: 0 for the first.
    // Inserting after push_back would shift every key by one.
    if (!s.seq.isEmpty() || !s.seqTemp.isEmpty() || s.length != 0 || (p.flags & AlignOther))
        m_extra.insert(std::uint32_t(m_items.size()), Extra{s.seq, s.seqTemp, s.align, s.length});
    m_items.push_back(std::move(p));
}

StringItem StringStore::at(size_t i) const
{
    const Packed &p = m_items[i];
    StringItem s;
    s.text = p.text;
    s.x = p.x;
    s.y = p.y;
    s.pitch = p.pitch;
    s.page = p.page;
    s.rec = p.rec;
    s.size = p.size;
    s.face = p.face;
    s.color = p.color;
    s.attr = p.attr;
    s.vertical = p.flags & Vertical;
    s.rotated = p.flags & Rotated;
    if (p.flags & AlignCentre)
        s.align = QStringLiteral("中");
    else if (p.flags & AlignRight)
        s.align = QStringLiteral("右");
    const auto it = m_extra.find(std::uint32_t(i));
    if (it != m_extra.end()) {
        s.seq = it->seq;
        s.seqTemp = it->seqTemp;
        s.length = it->length;
        if (p.flags & AlignOther)
            s.align = it->align;
    }
    return s;
}

} // namespace veldrin::print
