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

class QDataStream;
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
        qint16 limits = -1; // index into the limits its rule cannot say, -1 when none
    };
    // What a row's scope limits that its rule cannot say, read from the scope
    // text: the floors of a building (3號15樓), whose houses alone they
    // concern (the scope's lane and alley), the side of a lane off a
    // sub-number (159之11巷單全: the houses of the lane, odd or even), and
    // the lane or alley of a house with sub-numbers in a lane (its rule
    // names the lane only).
    struct Limits {
        qint32 lo = 0, hi = 0; // floors; both 0 for none
        qint32 lane = 0, alley = 0;
        qint8 laneSide = 0;    // 1 odd, 2 even houses of a sub-numbered lane; 0 both
    };
    // One (CITY, AREA, ROAD) of the table.
    struct Road {
        qint32 district = 0;
        QString stored; // ROAD as the table holds it
        QString key;    // roadKey(stored), variants folded unless `exact`
        bool exact = false; // its name folds to another road's of the district
        qint32 first = 0, count = 0; // its rows, in table order, in the road-ordered row list
    };
    // One (CITY, AREA).
    struct District {
        QString city, area, area1;
        QString threeDigit; // first three digits of its first row (by ROAD), else the district list's code
        qint32 firstRow = -1; // its first row by ROAD, then table order
        QString roadsBeginWith; // which of 區, 鄉, 鎮, 市 begin a road name of it (市民大道)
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
    // Reads it from the cache file written from the same file contents by
    // this program, else anew, writing the cache file.
    static std::shared_ptr<const ZipIndex> readCached(const Database &db);

    // The folder of the cache files: a copy of what was read from a
    // postal-code database, so that the next process need not read RALL1
    // again (a cache file is used only for the very file contents and
    // program it was written by). Empty: the user's cache folder; a
    // database in the temporary folder then gets none.
    static void setCacheFolder(const QString &folder);
    // Cache files are written in the background; this waits until they are.
    static void waitForCacheFiles();

    const Row &row(qint32 i) const { return m_rows[size_t(i)]; }
    const QString &code(const Row &r) const { return m_codes[size_t(r.zip)]; }
    const Road &road(qint32 i) const { return m_roads[size_t(i)]; }
    const Limits *limitsOf(const Row &r) const { return r.limits < 0 ? nullptr : &m_limits[size_t(r.limits)]; }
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
    // Whether a written name is the name given, 台 read as 臺 and variant
    // characters folded.
    static bool sameName(QStringView written, QStringView name);
    // Whether the three digits are a district code of the district list
    // (every code counts when the database has no district list).
    bool knownDistrictCode(QStringView threeDigits) const;

    // The longest start of `text` that is the key of a road of the district.
    // With `villageFree`, the key of a road whose name begins with a village
    // (南龍里中正路) without the village.
    RoadMatch longestRoad(qint32 district, QStringView text, bool villageFree = false) const;
    // The roads whose key is exactly `key` (one probe, for names tried in bulk).
    Roads roadsKeyed(qint32 district, QStringView key) const;
    // Whether a key of a road of the district may begin the text (its first
    // two characters are those of a key): false rules every key out.
    bool mayBegin(bool villageFree, qint32 district, QStringView text) const;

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

        void save(QDataStream &out) const;
        // False when the slots do not hold together or name an entry >= entries.
        bool restore(QDataStream &in, size_t entries);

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
        bool exact = false;  // the key as the table writes it, not folded
    };
    struct Group { // rows of one (AREA1, ROAD)
        qint32 first = 0, count = 0;
    };
    QStringView keyText(const KeyEntry &e) const;
    void addKey(bool village, qint32 district, qint32 road, qint32 offset, const QString &text = QString());
    // What read() takes from the database, before build().
    void readTables(const Database &db);
    void build();
    // What readTables() gives, to a cache file and back (restore is false
    // when the data do not hold together).
    void save(QDataStream &out) const;
    bool restore(QDataStream &in);

    std::vector<Row> m_rows;
    std::vector<qint32> m_roadRows;  // row numbers, road by road
    std::vector<qint32> m_groupRows; // row numbers, (AREA1, ROAD) by (AREA1, ROAD)
    std::vector<QString> m_codes;
    std::vector<Limits> m_limits;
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
    HashSlots m_startSlots; // the first two characters of every key, by district
    qsizetype m_longestKey = 0;
};

} // namespace veldrin::address
