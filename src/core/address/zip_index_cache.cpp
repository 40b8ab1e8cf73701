// The tables of a postal-code database as read into memory, written to a
// cache file and read back (see ZipIndex::setCacheFolder). Reading back
// checks that every number points inside what was read, so that a damaged
// file is refused rather than trusted.
#include "zip_index.h"

#include <QDataStream>
#include <QIODevice>
#include <type_traits>

namespace veldrin::address {

namespace {

// Rows and limits go to the file as raw memory, so both types must be copyable byte by byte. A
// QString member would hold a pointer that means nothing to the next process.
static_assert(std::is_trivially_copyable_v<ZipIndex::Row>);
static_assert(std::is_trivially_copyable_v<ZipIndex::Limits>);

// Writes the element count, then the elements as they lie in memory, so the field layout of T is
// part of the file format.
template <class T>
void putPod(QDataStream &out, const std::vector<T> &v)
{
    out << quint64(v.size());
    out.writeRawData(reinterpret_cast<const char *>(v.data()), int(v.size() * sizeof(T)));
}

template <class T>
bool getPod(QDataStream &in, std::vector<T> &v)
{
    quint64 n = 0;
    in >> n;
    const QIODevice *d = in.device();
    // The count is checked against the bytes still left before anything is allocated, so a damaged
    // count cannot ask for a huge vector. Dividing the bytes instead of multiplying the count
    // keeps the check itself from overflowing.
    if (in.status() != QDataStream::Ok || !d || n > quint64(d->bytesAvailable()) / sizeof(T))
        return false;
    v.resize(size_t(n));
    const int bytes = int(n * sizeof(T));
    return in.readRawData(reinterpret_cast<char *>(v.data()), bytes) == bytes;
}

void putStrings(QDataStream &out, const std::vector<QString> &v)
{
    out << quint64(v.size());
    for (const QString &s : v)
        out << s;
}

bool getStrings(QDataStream &in, std::vector<QString> &v)
{
    quint64 n = 0;
    in >> n;
    const QIODevice *d = in.device();
    // A QString takes at least the 4 bytes of its length in the stream, so 40 remaining bytes can
    // hold 10 strings at most.
    if (in.status() != QDataStream::Ok || !d || n > quint64(d->bytesAvailable()) / 4)
        return false;
    v.resize(size_t(n));
    for (QString &s : v)
        in >> s;
    return in.status() == QDataStream::Ok;
}

bool within(qint64 i, size_t size)
{
    return i >= 0 && quint64(i) < size;
}

} // namespace

void ZipIndex::HashSlots::save(QDataStream &out) const
{
    putPod(out, m_hashes);
    putPod(out, m_entries);
    out << quint64(m_used);
}

bool ZipIndex::HashSlots::restore(QDataStream &in, size_t entries)
{
    quint64 used = 0;
    if (!getPod(in, m_hashes) || !getPod(in, m_entries))
        return false;
    in >> used;
    const size_t n = m_hashes.size();
    // Probing wraps with a mask, which works only for a power of two: 8 & 7 is 0 and passes, 6 & 5
    // is 4 and is refused. An empty table passes too.
    if (in.status() != QDataStream::Ok || n != m_entries.size() || (n & (n - 1)) != 0 || used > n)
        return false;
    m_mask = n == 0 ? 0 : n - 1;
    m_used = size_t(used);
    size_t taken = 0;
    for (size_t i = 0; i < n; ++i) {
        if (m_hashes[i] == 0)
            continue;
        // Only taken slots are checked, because forEach() never hands out the entry of a free one.
        if (!within(m_entries[i], entries))
            return false;
        ++taken;
    }
    // a free slot ends every probe
    return taken == m_used && (n == 0 || taken < n);
}

// restore() reads the fields in exactly this order, so a change here needs the same change there.
// Road::exact, District::roadsBeginWith and the place-name and key tables are not written;
// restore() leaves them as they were.
void ZipIndex::save(QDataStream &out) const
{
    putPod(out, m_rows);
    putPod(out, m_roadRows);
    putPod(out, m_groupRows);
    putStrings(out, m_codes);
    putPod(out, m_limits);
    out << quint64(m_roads.size());
    for (const Road &r : m_roads)
        out << r.district << r.stored << r.key << r.first << r.count;
    out << quint64(m_groups.size());
    for (const Group &g : m_groups)
        out << g.first << g.count;
    out << quint64(m_districts.size());
    for (const District &d : m_districts)
        out << d.city << d.area << d.area1 << d.threeDigit << d.firstRow;
    out << m_districtOf << m_firstByArea1 << m_districtCodes;
    m_roadSlots.save(out);
    m_groupSlots.save(out);
}

bool ZipIndex::restore(QDataStream &in)
{
    if (!getPod(in, m_rows) || !getPod(in, m_roadRows) || !getPod(in, m_groupRows) || !getStrings(in, m_codes)
        || !getPod(in, m_limits))
        return false;
    // a count, and room for that many records of at least `bytes` each
    auto sized = [&in](auto &v, quint64 bytes) {
        quint64 n = 0;
        in >> n;
        // `bytes` is a lower bound for one record, which keeps the resize below within what the
        // file could really hold.
        if (in.status() != QDataStream::Ok || n > quint64(in.device()->bytesAvailable()) / bytes)
            return false;
        v.resize(size_t(n));
        return true;
    };
    if (!sized(m_roads, 16))
        return false;
    for (Road &r : m_roads)
        in >> r.district >> r.stored >> r.key >> r.first >> r.count;
    if (!sized(m_groups, 8))
        return false;
    for (Group &g : m_groups)
        in >> g.first >> g.count;
    if (!sized(m_districts, 20))
        return false;
    for (District &d : m_districts)
        in >> d.city >> d.area >> d.area1 >> d.threeDigit >> d.firstRow;
    in >> m_districtOf >> m_firstByArea1 >> m_districtCodes;
    // The slots are checked against the sizes of the road and group lists, so they can be restored
    // only after both. Bytes left over at the end also refuse the file.
    if (in.status() != QDataStream::Ok || !m_roadSlots.restore(in, m_roads.size())
        || !m_groupSlots.restore(in, m_groups.size()) || !in.atEnd())
        return false;

    // every number inside what it points into
    for (const Row &r : m_rows) {
        if (!within(r.zip, m_codes.size()) || !within(r.road, m_roads.size())
            || (r.limits != -1 && !within(r.limits, m_limits.size())))
            return false;
    }
    // The sum is taken in 64 bits: first 2147483647 with count 1 would overflow a qint32 and could
    // slip past the comparison.
    auto span = [](qint32 first, qint32 count, size_t size) {
        return first >= 0 && count >= 0 && quint64(first) + quint64(count) <= size;
    };
    for (const Road &r : m_roads) {
        if (!within(r.district, m_districts.size()) || !span(r.first, r.count, m_roadRows.size()))
            return false;
    }
    for (const Group &g : m_groups) {
        if (!span(g.first, g.count, m_groupRows.size()))
            return false;
    }
    for (const std::vector<qint32> *list : {&m_roadRows, &m_groupRows}) {
        for (qint32 i : *list) {
            if (!within(i, m_rows.size()))
                return false;
        }
    }
    for (const District &d : m_districts) {
        // Here, as with Row::limits, -1 means none and is a legal value; other negative numbers
        // are refused.
        if (d.firstRow != -1 && !within(d.firstRow, m_rows.size()))
            return false;
    }
    for (qint32 d : std::as_const(m_districtOf)) {
        if (!within(d, m_districts.size()))
            return false;
    }
    for (qint32 r : std::as_const(m_firstByArea1)) {
        if (!within(r, m_rows.size()))
            return false;
    }
    return true;
}

} // namespace veldrin::address
