#pragma once
// Postage: the tariff lookup over 郵件資費, the postage rule per mail class,
// the declared-value and cash-on-delivery fees, the posting total and the
// volumetric weight. The rules take explicit inputs and return what to store
// and what to say; the data module applies the result to the posting.
#include "database.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace veldrin {

class Dm;
class Prompt;
class Record;

// T(kind, family, sub-key, x): the fee of the one band of 郵件資費 that holds
// x, rounded to a whole number; 0 when no band or several bands match. For
// kinds 0–2 a band holds its lower bound (起 <= x < 迄), for other kinds its
// upper bound (起 < x <= 迄).
int lookUpTariff(const Database &db, int kind, int classOne, int classTwo, double x);

using TariffFn = std::function<int(int kind, int classOne, int classTwo, double x)>;
TariffFn tariffsOf(const Database &db); // lookUpTariff bound to db (db must outlive it)

// Tariff families (郵件資費.ClassOne).
enum TariffFamily : int {
    ParcelByWeight = 70,
    ParcelBySize = 71,
    ExpressByWeight = 50,
    LetterByWeight = 10,
    CodServiceFamily = 20,
};

// Limits and fixed prices.
inline constexpr double MaxDeclaredValue = 50000;
inline constexpr double MaxCodAmount = 50000;
inline constexpr int PromptSurcharge = 7;
inline constexpr int LetterExtraKgFee = 48;

// Rounds halves to even, as amounts are rounded everywhere in the program.
double roundHalfEven(double v);

// The posting's fields the postage rule reads.
struct PostingFeeState {
    int subClass = 0; // 郵件種類小
    int method = 0;   // 資費計算方式
    int range = 0;    // 運送範圍
    int grade = 0;    // 尺寸大小級 (an empty grade counts as 0)
};

// Outcome of a fee rule. When `apply` is false the posting is left as it is
// (the message, if any, is still shown); otherwise `fee` goes to its field and
// `weight` / `size`, when set, to 重量 / 尺寸大小.
struct FeeResult {
    bool apply = true;
    int fee = 0;
    QString message;
    bool messageIsError = false; // error box (caption 錯誤) instead of the information box
    // The value is over a limit of the rule: an entry that typed it takes it
    // back (the fields keep their last accepted values).
    bool refused = false;
    std::optional<double> weight;
    std::optional<int> size;
};

// Shows the result's message (if any) through the prompt.
void showMessage(Prompt &prompt, const FeeResult &result);

// What the fee rule takes from a class of 郵件種類 when a posting says
// nothing else (郵件種類小, 資費計算方式, 運送範圍; 尺寸大小級 0); nullopt
// when the table has no such class.
std::optional<PostingFeeState> classFeeDefaults(const Database &db, int mailClassIndex);
// The 運送範圍 (ClassTwo) the tariff table prices parcels and express by, ascending.
QList<int> tariffRanges(const Database &db);

// The postage rule: v is the value just typed (weight, or size when the
// posting is priced by size) for a posting of the chosen class.
FeeResult postageFor(const TariffFn &tariff, int mailClassIndex, const PostingFeeState &posting, double v);

// Convenience-pack price by grade (0 → 36, 1 → 48, 2 → 60); nullopt for any other grade.
std::optional<int> conveniencePackPrice(int grade);
// Small packets by weight in grams: 12 per started 100 g (0 for weights of 0 or less).
int smallPacketUnits(double grams);

// The class column of a posting set to 普掛小包 (4) or 限掛小包 (6): prices
// the posting from its stored values by the small-packet rule (limit 1000 g,
// +7 for 限掛小包). Not applied in the international workspace.
FeeResult smallPacketClassChange(int workspaceClassIndex, int newClass, int method, int grade,
                                 double storedWeight);

// 報值費 for a declared value typed as `amount`.
FeeResult declaredValueFee(double amount, bool legalTender);

// 代收服務費 for the amount to collect; the amount itself is always stored.
FeeResult codServiceFee(const TariffFn &tariff, int mailClassIndex, double amount);

// 資費合計: each fee rounded (halves to even), then added.
qint64 postageTotal(double postage, double declaredValueFee, double codServiceFee);

// 體積重量: L × W × H / 6000 cut to three decimals; nullopt unless all are positive.
std::optional<double> volumetricWeight(double length, double width, double height);

// Corrections of the delivered tariff bands that every start applies to an
// older Veldrin.db (letter fees, the express band 108, the cash-on-delivery
// service bands, the disabled row 136). Running it twice changes nothing.
void upgradeTariffs(const Database &db);

// ---- on the data module's datasets (the current posting of cdsPostalStory)

// The class column of the current posting was set to 普掛小包 or 限掛小包:
// reprices it by smallPacketClassChange and posts.
void applySmallPacketClass(Dm &dm, int newClass);

// onCalcFields of the posting datasets: 託運單編號, 資費合計, 體積重量.
void calcPostingFields(const Dm &dm, Record &row);
// Hangs calcPostingFields on cdsPostalStory and cdsPostalStory1 where no
// other handler is set.
void ensurePostingCalcFields(Dm &dm);

} // namespace veldrin
