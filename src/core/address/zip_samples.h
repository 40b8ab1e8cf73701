#pragma once
// Addresses written the way clerks and shop customers type them, made from
// the rows of the delivery-scope table, with the code the table gives them.
// Used to measure how often the lookup finds the right code.
//
// The expected code comes from the table alone (the scopes' meaning, never
// the lookup): the first scope of the road, in file order, that holds the
// house. Where the writing leaves places open (no city, no district, no
// village), every road of the table the address may name counts: one code
// among them is expected as it is, several give their common three digits
// (or nothing when even those differ).
#include "zip_database.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

namespace veldrin::address {

class LookUpZIP33xe4;

struct SampleAddress {
    QString text;
    QString expected;   // full code, common three digits, or empty (see above)
    int record = -1;    // index of the scope it was made from
    bool wholeRoad = false; // made from a "全" scope of a road
    QStringList forms;  // the ways of writing used (台, 1段, 之, U+3000, 五樓之4, …)
    QString pattern;    // pattern of the scope it was made from
};

// `count` addresses from scopes drawn at random (fixed seed → same set).
std::vector<SampleAddress> makeSampleAddresses(const std::vector<CompiledScope> &scopes, int count,
                                               quint32 seed = 20210201);

struct AccuracyReport {
    int total = 0, hits = 0;
    int wholeRoadTotal = 0, wholeRoadHits = 0;
    // The same without the addresses that name a district (區) but leave out
    // its city.
    int placeableTotal = 0, placeableHits = 0;
    int placeableWholeRoadTotal = 0, placeableWholeRoadHits = 0;
    int openTotal = 0, openHits = 0; // expected only three digits or nothing: the writing leaves a choice
    int fullBefore = 0;                  // addresses given a full code
    int wrongFull = 0;                   // given a full code other than the table's
    QMap<QString, int> wrongByForm;      // form → wrong full codes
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
    // The weakest share among the forms used at least `minimum` times.
    double weakestForm(int minimum, QString *form = nullptr) const;
    // The largest share of wrong full codes among the forms.
    double worstWrongForm(QString *form = nullptr) const;
    QString text() const;
};

// Looks every sample up and sorts the misses by cause. `codes`, when given,
// receives the code found for each sample.
AccuracyReport measureAccuracy(LookUpZIP33xe4 &lookup, const std::vector<CompiledScope> &scopes,
                               const std::vector<SampleAddress> &samples, std::vector<QString> *codes = nullptr);

} // namespace veldrin::address
