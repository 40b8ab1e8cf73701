#pragma once
// RALL1 and the district list of a postal-code database, read into memory
// once, so that a lookup runs no query per address. The copy is read-only
// and shared by every lookup of the same file (also across threads); a
// rebuilt or changed file is read again.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>
#include <memory>
#include <span>
#include <vector>

namespace veldrin {
class Database;
}

namespace veldrin::address {

class ZipIndex {
public:
    struct Row {
        qint64 rowid = 0;
        qint32 NO_BGN = 0, NO_END = 0, NO_BGN1 = 0, NO_END1 = 0;
        qint32 LANE = 0, LANE1 = 0, ALLEY = 0, ALLEY1 = 0;
        qint32 EVEN = 0;
        qint32 zip = 0;  // index into the codes
        qint32 road = 0; // index into the roads
        QChar label;     // first character of CMP_LABLE (null when empty)
    };
    // One (CITY, AREA, ROAD) of the table.
    struct Road {
        qint32 district = 0;
        QString stored; // ROAD as the table holds it
        QString key;    // roadKey(stored)
        qint32 first = 0, count = 0; // its rows, in table order, in the road-ordered row list
    };
    // One (CITY, AREA).
    struct District {
        QString city, area, area1;
        QString threeDigit; // first three digits of its first row (by ROAD), else the district list's code
        qint32 firstRow = -1; // its first row by ROAD, then table order
    };
    using Roads = QVarLengthArray<qint32, 4>;
    // A road name found at the start of a text.
    struct RoadMatch {
        qsizetype length = 0; // characters of the text it took (0: none)
        Roads roads;          // roads with that key in the district
        explicit operator bool() const { return length > 0; }
    };

    // The index of the database behind the connection: the copy already read
    // from the same file contents, or a new one. Throws DbError when RALL1
    // cannot be read.
    static std::shared_ptr<const ZipIndex> of(const Database &db);
    // Reads it anew.
    static std::shared_ptr<const ZipIndex> read(const Database &db);

    const Row &row(qint32 i) const { return m_rows[size_t(i)]; }
    const QString &code(const Row &r) const { return m_codes[size_t(r.zip)]; }
    const Road &road(qint32 i) const { return m_roads[size_t(i)]; }
    // The rows of a road, in table order.
    std::span<const qint32> rowsOf(const Road &r) const
    {
        return {m_roadRows.data() + r.first, size_t(r.count)};
    }
    const District &district(qint32 i) const { return m_districts[size_t(i)]; }

    // The keyed queries of the table, answered as the database answers them
    // (rows in table order, empty when none; the first row by ROAD, then
    // table order, or null).
    std::span<const qint32> byCityAreaRoad(const QString &city, const QString &area, const QString &road) const;
    std::span<const qint32> byArea1Road(const QString &area1, const QString &road) const;
    const Row *firstByArea1(const QString &area1) const;
    const Row *firstByCityArea(const QString &city, const QString &area) const;

    // Place names, 台 read as 臺.
    // Districts (or townships) of that name.
    const std::vector<qint32> *districtsNamed(QStringView name) const;
    // Districts whose name is the stem with another ending (板橋 → 板橋區 for 板橋市).
    const std::vector<qint32> *districtsByStem(QStringView stem) const;
    // Cities a written name may stand for: the name itself, without 市 or 縣
    // (新竹 → 新竹市, 新竹縣), the usual abbreviations (北市, 竹縣) and the
    // counties merged into municipalities (臺北縣 → 新北市).
    const QStringList *citiesCalled(QStringView name) const;
    const std::vector<qint32> *districtsOf(const QString &city) const;
    // Whether the three digits are a district code of the district list
    // (every code counts when the database has no district list).
    bool knownDistrictCode(QStringView threeDigits) const;

    // The longest start of `text` that is the key of a road of the district.
    // With `villageFree`, the key of a road whose name begins with a village
    // (南龍里中正路) without the village.
    RoadMatch longestRoad(qint32 district, QStringView text, bool villageFree = false) const;
    // The roads whose key is exactly `key` (one probe, for names tried in bulk).
    Roads roadsKeyed(qint32 district, QStringView key) const;

private:
    // Open addressing from a 64-bit hash to entry numbers; equal hashes are
    // kept side by side and told apart by their entries.
    class HashSlots {
    public:
        void reserve(size_t entries);
        void insert(quint64 hash, qint32 entry);
        template <class Fn>
        void forEach(quint64 hash, Fn &&fn) const
        {
            if (m_hashes.empty())
                return;
            for (size_t i = size_t(hash) & m_mask; m_hashes[i] != 0; i = (i + 1) & m_mask) {
                if (m_hashes[i] == hash)
                    fn(m_entries[i]);
            }
        }

    private:
        void place(quint64 hash, qint32 entry);
        std::vector<quint64> m_hashes; // 0: free
        std::vector<qint32> m_entries;
        size_t m_mask = 0;
        size_t m_used = 0;
    };
    // A road key: the road's own key, or part of it, or a text of its own.
    struct KeyEntry {
        qint32 district = 0; // negative (-1 - district) for keys without the village
        qint32 road = 0;
        qint32 text = -1;    // index into m_keyTexts, or -1: the road's key from `offset`
        qint32 offset = 0;
    };
    struct Group { // rows of one (AREA1, ROAD)
        qint32 first = 0, count = 0;
    };
    QStringView keyText(const KeyEntry &e) const;
    void addKey(bool village, qint32 district, qint32 road, qint32 offset, const QString &text = QString());
    void build();

    std::vector<Row> m_rows;
    std::vector<qint32> m_roadRows;  // row numbers, road by road
    std::vector<qint32> m_groupRows; // row numbers, (AREA1, ROAD) by (AREA1, ROAD)
    std::vector<QString> m_codes;
    std::vector<Road> m_roads;
    std::vector<Group> m_groups;
    std::vector<District> m_districts;
    QHash<QString, qint32> m_districtOf;  // CITY␟AREA → district
    QHash<QString, qint32> m_firstByArea1; // AREA1 → row
    HashSlots m_roadSlots;                  // CITY␟AREA␟ROAD → road
    HashSlots m_groupSlots;                 // AREA1␟ROAD → group
    QHash<QString, std::vector<qint32>> m_districtsNamed;
    QHash<QString, std::vector<qint32>> m_districtsByStem;
    QHash<QString, std::vector<qint32>> m_districtsOfCity;
    QHash<QString, QStringList> m_citiesCalled;
    QSet<QString> m_districtCodes;
    std::vector<KeyEntry> m_keys;
    std::vector<QString> m_keyTexts;
    HashSlots m_keySlots;
    qsizetype m_longestKey = 0;
};

} // namespace veldrin::address
