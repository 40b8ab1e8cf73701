#pragma once
// The lookup's reading of an address by the table's place names and roads
// (see zip_lookup.h); internal to the lookup.
#include "address_parser.h"
#include "address_text.h"
#include "delivery_scope.h"
#include "zip_index.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace veldrin::address::reading {

struct Places {
    std::vector<qint32> districts; // the places the address may stand for
    bool districtWritten = false;  // a district or township was named (not only a city)
    qsizetype roadFrom = 0;        // where the road begins
    qsizetype endingAt = -1;       // the last character of the district's name as written (區, 鄉, 鎮, 市 may begin the road)
    QString writtenCode;           // an old code written in front
    // A district written without its ending (臺北市大安忠孝東路) is only
    // taken when a road of it follows; else the city alone is read.
    // Also where a district named in full after its city has no road
    // written (臺南市東山市場: the road 東山市場 of 東山區), the city alone.
    std::vector<qint32> cityDistricts;
    qsizetype cityEnd = -1;
    bool stemOnly = false;
    // A word after the city that ends like a district but is none of the
    // city's (關三鎮 for 關山鎮): where the road follows it, the districts
    // one character away, else any district of the city.
    qsizetype misspeltFrom = -1, misspeltEnd = -1;
    std::vector<qint32> nearDistricts;
};

// The places named at the start of t (after an old code, the country, or a
// label ending in a colon), or from the first full county or city name.
bool readPlaces(const ZipIndex &x, QStringView t, Places &p);
// The places named at position `at` of t.
bool readPlacesAt(const ZipIndex &x, QStringView t, qsizetype at, Places &p);

// Every place and road the address may stand for, with how well it reads
// (rank, lower is better) and the row that decides its code.
struct Found {
    qint32 district = 0;
    qint32 road = 0;
    qint32 row = -1;
    bool lone = false;
    bool byVillage = false;
    bool floorOpen = false;      // the house's floors have codes of their own, and no floor is written
    bool floorUncovered = false; // of those floors, some have no code at all
    int rank = 0;
    qsizetype length = 0;
    AddressParts parts;
    QString code;
};

// Every place and road the address may stand for from the places read,
// with how well it reads and the row that decides its code; `rest` gets the
// text after the places, `queries` counts the roads decided.
std::vector<Found> readRoads(const ZipIndex &x, Places &p, const QString &t, QString &rest, int &queries);

// The three digits all the codes share, or empty.
QString commonThree(const QStringList &codes);
QString describe(const ZipIndex::District &d);

} // namespace veldrin::address::reading
