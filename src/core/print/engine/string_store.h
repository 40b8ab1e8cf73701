#pragma once
// The string items of a print job, kept compactly: a job of 40,000 labels
// holds about a million of them. The fields every string uses are packed;
// the carried ones that are rarely set (序號, 序號-暫存, 長度, an unusual
// 左中右) live in a side table.
#include "page_items.h"

#include <QHash>
#include <cstdint>
#include <deque>

namespace veldrin::print {

class StringStore {
public:
    void clear();
    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    void add(const StringItem &item);
    StringItem at(size_t i) const;
    int page(size_t i) const { return m_items[i].page; }

private:
    struct Packed {
        QString text;
        double x = 0, y = 0, pitch = 0;
        std::int32_t page = 0, rec = 0;
        std::int16_t size = 0, face = 0, color = 0, attr = 0;
        std::uint8_t flags = 0; // vertical, rotated, align
    };
    struct Extra {
        QString seq, seqTemp, align;
        int length = 0;
    };
    // A deque grows without moving what it holds, so a long job never needs
    // twice its strings' memory at once.
    std::deque<Packed> m_items;
    QHash<std::uint32_t, Extra> m_extra;
};

} // namespace veldrin::print
