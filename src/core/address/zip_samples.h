#pragma once
// Addresses written the way people type them, made from the rows of the
// delivery-scope table, with the code the table gives them. Used to measure
// how often the lookup finds the right code.
#include "zip_database.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

namespace veldrin::address {

class LookUpZIP33xe4;

struct SampleAddress {
    QString text;
    QString expected;   // code of the first scope of the road that holds the address
    int record = -1;    // index of the scope it was made from
    bool wholeRoad = false; // made from a "全" scope of a road
    QStringList forms;  // the ways of writing used (台, 1段, 之, F, …)
    QString pattern;    // pattern of the scope it was made from
};

// `count` addresses from scopes drawn at random (fixed seed → same set).
std::vector<SampleAddress> makeSampleAddresses(const std::vector<CompiledScope> &scopes, int count,
                                               quint32 seed = 20210201);

struct AccuracyReport {
    int total = 0, hits = 0;
    int wholeRoadTotal = 0, wholeRoadHits = 0;
    // The same without the addresses that name a district (區) but leave out
    // its city, which only the district list can place.
    int placeableTotal = 0, placeableHits = 0;
    int placeableWholeRoadTotal = 0, placeableWholeRoadHits = 0;
    QMap<QString, int> missesByCause;    // cause → misses
    QMap<QString, QPair<int, int>> byForm; // form → (hits, total)
    QMap<QString, QPair<int, int>> byPattern;
    QStringList examples;                // a few misses per cause
    double share() const { return total ? double(hits) / total : 0; }
    double wholeRoadShare() const { return wholeRoadTotal ? double(wholeRoadHits) / wholeRoadTotal : 0; }
    double placeableShare() const { return placeableTotal ? double(placeableHits) / placeableTotal : 0; }
    double placeableWholeRoadShare() const
    {
        return placeableWholeRoadTotal ? double(placeableWholeRoadHits) / placeableWholeRoadTotal : 0;
    }
    QString text() const;
};

// Looks every sample up and sorts the misses by cause.
AccuracyReport measureAccuracy(LookUpZIP33xe4 &lookup, const std::vector<CompiledScope> &scopes,
                               const std::vector<SampleAddress> &samples);

} // namespace veldrin::address
