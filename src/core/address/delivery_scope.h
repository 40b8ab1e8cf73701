#pragma once
// The post office's delivery-scope texts (投遞範圍: 全, 單  15號以上,
// 　 410巷雙  14號以下, 連 342號至 342之   1號, …) read into a small
// structure, and turned into RALL1 rule rows that the lookup's rule test
// accepts for the addresses of the scope.
#include "zip_lookup.h"

#include <QString>
#include <limits>
#include <vector>

namespace veldrin::address {

// An open end: "以上", or every sub-number of a house number.
constexpr qint32 kOpenEnd = std::numeric_limits<qint32>::max();

// A place along a road or lane: house number n, sub-number s (n之s).
// Lanes and alleys stand at the house number they branch off at, (n, 0).
struct ScopePoint {
    qint32 n = 0;
    qint32 s = 0;
    auto operator<=>(const ScopePoint &) const = default;
};

struct DeliveryScope {
    enum class Kind { Whole, Point, Range, Unparsed };
    enum class Parity { All, Odd, Even };
    // Parts of a scope that the rule rows cannot say exactly.
    enum Approximation : unsigned {
        FloorIgnored = 1,      // "5號 4樓以下": floors are not in the rule rows (the lookup reads them from the scope text)
        NoteIgnored = 2,       // "106號(科技部)", "439號南棟": text after the number
        SubNumberedLane = 4,   // "439之17巷": lane with a sub-number
        RoadAlleyBound = 8,    // "單   3弄以上": an alley bound on the road itself
    };

    Kind kind = Kind::Unparsed;
    Parity parity = Parity::All;
    qint32 laneMain = 0; // 439 of 439之17巷
    qint32 lane = 0;     // the lane the scope lies in; 0 on the road itself
    qint32 alley = 0;    // the alley the scope lies in
    ScopePoint lo, hi;   // Point and Range: from lo to hi inclusive
    unsigned approximations = 0;
    QString floors;      // floor part, kept for the record
    // The floors it holds (basements negative, kOpenEnd and -kOpenEnd for
    // 以上 and 以下); both 0 when it names none or they cannot be read.
    qint32 floorLo = 0, floorHi = 0;
    QString note;        // remark after the number
    QString pattern;     // the text without blanks, every number written N

    bool onRoad() const { return lane == 0 && laneMain == 0 && alley == 0; }
    bool hasFloors() const { return floorLo != 0 || floorHi != 0; }
    // Whether some bound or point splits house number n's sub-numbers.
    bool namesSubNumbersOf(qint32 n) const;
};

DeliveryScope parseDeliveryScope(const QString &text);

// The floors of a scope's floor part without blanks ("15樓", "4樓以下",
// "2樓至14樓", "5至9樓", "地下1樓", "地下1樓至-2樓": from the first basement
// up to the second floor, as the post office writes a building's lower
// floors). False when it is no floor part.
bool parseFloorRange(QStringView floors, qint32 &lo, qint32 &hi);

// How an address's floor stands to a scope limited to floors: inside, not
// written where the scope holds only some of the floors above ground, or
// outside (also a lane's house for a building on the road).
enum class FloorFit { NoFloors, Inside, Open, Outside };
FloorFit floorFit(qint32 floorLo, qint32 floorHi, qint32 floor);

// A range ending at "n號" (or n巷) takes in n's sub-numbers n之1 … unless
// another scope of the same road and lane names them; `namedSubNumbers`
// holds those numbers for the scope's road and lane.
template <class Set>
void resolveUpperEnd(DeliveryScope &scope, const Set &namedSubNumbers)
{
    if (scope.kind == DeliveryScope::Kind::Range && scope.hi.s == 0 && scope.hi.n != kOpenEnd
        && !namedSubNumbers.contains(scope.hi.n))
        scope.hi.s = kOpenEnd;
}

// The rule rows (CMP_LABLE and range columns; ZIPCODE left empty) that
// together accept the scope's addresses. Unparsed scopes give one row with
// an empty rule code, which never matches.
std::vector<Rall1Row> compileScope(const DeliveryScope &scope);

// An address as it stands on the ground, for checking scopes: lane
// laneMain之lane, alley, house number and sub-number.
struct HouseAddress {
    qint32 laneMain = 0;
    qint32 lane = 0;
    qint32 alley = 0;
    qint32 number = 0;
    qint32 sub = 0;
    qint32 floor = 0; // 0: not written; basements negative
};

// Whether the address lies in the scope, read directly from the scope's
// meaning (independent of the rule rows): a scope on the road takes lanes
// and alleys at the place they branch off; a point takes only that house.
bool scopeContains(const DeliveryScope &scope, const HouseAddress &address);

// The parser's reading of such an address (lane, alley, number, sub-number).
AddressParts parsedForm(const HouseAddress &address);

} // namespace veldrin::address
