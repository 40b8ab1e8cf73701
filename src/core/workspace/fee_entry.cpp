/*
 * Takes typed values and choices for the current posting, checks them, works out the fee and
 * writes both to the postings dataset. Typed text waits in a TypedFeeEntry until it is confirmed,
 * then goes through one dispatcher to the function for its field. Choices store their value first
 * and then reprice from the posting's other fields, so the fee follows the new choice. The dataset
 * and the current mail class belong to the shared data module, and they decide which rule and
 * which tariff table apply. Each change ends with a post, after value and fee are set.
 */
#include "fee_entry.h"

#include "grid_columns.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/mail_classes.h"
#include "core/data/postage.h"
#include "core/data/posting_columns.h"

#include <QLocale>
#include <cmath>

namespace veldrin::workspace {

namespace {

// The text is read in the C locale, so the decimal point does not depend on the system language.
// The finite check is needed because "inf" and "nan" also parse as numbers.
std::optional<double> parseNumber(const QString &text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// A fraction is rejected, not rounded: "12.5" gives no value.
std::optional<qint64> parseInteger(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// Which typed value a posting is priced by: the postage rule reads its
// value as a weight or a size by class and method, so a value typed into
// the other entry is only stored.
enum class PricedBy { Nothing, Weight, Size };

// Returns which entry sets the fee. For a parcel or a cash-on-delivery parcel (sub-kind 3), method
// 1 means weight and method 2 means size; cash-on-delivery sub-kind 0 goes by weight whatever the
// method.
PricedBy pricedBy(int k, int subClass, int method)
{
    // Relies on the order of the class constants: InternationalParcel and everything after it is
    // not priced here.
    if (k >= InternationalParcel || k < 0)
        return PricedBy::Nothing;
    if (k == RegisteredParcel || (k == CashOnDelivery && subClass == 3)) {
        if (method == 1)
            return PricedBy::Weight;
        if (method == 2)
            return PricedBy::Size;
        return PricedBy::Nothing; // 便利箱(袋): the box has its own price
    }
    return PricedBy::Weight;
}

} // namespace

// Both references are kept, so the data module and the prompt must outlive this object.
FeeEntry::FeeEntry(Dm &dm, Prompt &prompt) : m_dm(dm), m_prompt(prompt) {}

// Commas are dropped wherever they stand: "1,200" becomes "1200".
QString FeeEntry::withoutSeparators(const QString &text)
{
    QString t = text;
    return t.remove(u',');
}

// Every write depends on this: edit right, an open and writable dataset, and at least one record.
// The typed entries return true when it fails, since nothing was refused and no warning is due.
bool FeeEntry::ready() const
{
    const Dataset &p = m_dm.cdsPostalStory;
    return m_dm.EditRight != 0 && p.isOpen() && !p.isReadOnly() && p.recordCount() > 0;
}

// The callers below pass kind 0 for registered parcels, 1 for express, 2 for cash-on-delivery
// parcels and express, and 3 for cash-on-delivery letters. subKey is the delivery range, or 0 for
// letters.
int FeeEntry::tariff(int kind, int family, int subKey, double x) const
{
    return lookUpTariff(m_dm.db(), kind, family, subKey, x);
}

// Writes only a changed fee, though a null fee is filled even with 0. It does not post; the caller
// does that once its other fields are set.
void FeeEntry::setFee(int fee)
{
    Dataset &p = m_dm.cdsPostalStory;
    if (p.isNull(column::Postage) || p.number(column::Postage) != fee)
        p.setValue(column::Postage, fee);
}

// ---- typed entries

namespace {

// An emptied entry clears its field; says whether the text was empty.
bool clearedWhenEmpty(Dataset &p, const QString &field, const QString &text)
{
    if (!text.isEmpty())
        return false;
    // A field that is already null is left alone, which spares a post. The fee is not touched in
    // either case.
    if (!p.isNull(field)) {
        p.setValue(field, QVariant());
        p.post();
    }
    return true;
}

} // namespace

void FeeEntry::refuse(const QString &message)
{
    if (beforeRefusalShown)
        beforeRefusalShown();
    m_prompt.box(message, QStringLiteral("訊息"), Buttons::Ok, Icon::Warning);
}

void FeeEntry::refuseText(const QString &text, bool amount)
{
    refuse(amount ? QStringLiteral("「%1」不是有效的金額，請輸入整數!").arg(text)
                  : QStringLiteral("「%1」不是有效的數字，請重新輸入!").arg(text));
}

// Shared by weight and size. The value is checked and priced before the first write, so a refusal
// needs no undoing.
bool FeeEntry::measureTyped(const QString &typed, bool isSize)
{
    if (!ready())
        return true;
    Dataset &p = m_dm.cdsPostalStory;
    const QString field = isSize ? column::Size : column::Weight;
    const QString text = withoutSeparators(typed).trimmed();
    if (clearedWhenEmpty(p, field, text))
        return true;
    const auto v = parseNumber(text);
    if (!v || *v < 0 || (isSize && *v > 32767)) {
        refuseText(text, false);
        return false;
    }
    const int k = m_dm.MailClassIndex;
    const PostingFeeState state{p.integer(column::SubClass), p.integer(column::FeeMethod), p.integer(column::DeliveryScope),
                                p.integer(column::SizeGrade)};
    // A value typed into the entry that does not set the fee is still stored. For a parcel with
    // method 1, typing a size saves the size and keeps the fee found by weight.
    const bool priced = pricedBy(k, state.subClass, state.method) == (isSize ? PricedBy::Size : PricedBy::Weight);
    const FeeResult r = priced ? postageFor(tariffsOf(m_dm.db()), k, state, *v) : FeeResult{};
    if (r.refused) {
        // Nothing is written: the weight and the fee stay as last accepted.
        refuse(r.message);
        return false;
    }
    // A size is stored as a whole number, cut toward zero (45.9 becomes 45); a weight keeps its
    // fraction.
    p.setValue(field, isSize ? QVariant(static_cast<int>(std::trunc(*v))) : QVariant(*v));
    if (priced && r.apply)
        setFee(r.fee);
    p.post();
    // Shown after the post, so the accepted value is already stored while the message is up.
    showMessage(m_prompt, r);
    return true;
}

bool FeeEntry::weightTyped(const QString &typed)
{
    return measureTyped(typed, false);
}

bool FeeEntry::sizeTyped(const QString &typed)
{
    return measureTyped(typed, true);
}

bool FeeEntry::declaredValueTyped(const QString &typed)
{
    if (!ready())
        return true;
    Dataset &p = m_dm.cdsPostalStory;
    const QString text = withoutSeparators(typed).trimmed();
    if (clearedWhenEmpty(p, QStringLiteral("報值金額"), text))
        return true;
    const auto a = parseInteger(text);
    if (!a || *a < 0) {
        refuseText(text, true);
        return false;
    }
    // The fee rule differs for legal tender, so that flag is read from the posting;
    // legalTenderChosen recalculates when it changes later.
    const FeeResult r = declaredValueFee(static_cast<double>(*a), p.integer(QStringLiteral("裝法定紙幣")) == 1);
    if (r.refused) {
        refuse(r.message);
        return false;
    }
    showMessage(m_prompt, r);
    if (!r.apply)
        return true;
    // Amount and fee go into the same post, so one is not saved without the other.
    p.setValue(QStringLiteral("報值金額"), static_cast<double>(*a));
    p.setValue(QStringLiteral("報值費"), r.fee);
    p.post();
    return true;
}

bool FeeEntry::codAmountTyped(const QString &typed)
{
    if (!ready())
        return true;
    Dataset &p = m_dm.cdsPostalStory;
    const QString text = withoutSeparators(typed).trimmed();
    // An empty text is priced as an amount of 0 instead of returning early: the service fee has to
    // be recalculated even though the amount itself is stored as null.
    std::optional<qint64> b = text.isEmpty() ? std::optional<qint64>(0) : parseInteger(text);
    if (!b || *b < 0) {
        refuseText(text, true);
        return false;
    }
    const FeeResult r = codServiceFee(tariffsOf(m_dm.db()), m_dm.MailClassIndex, static_cast<double>(*b));
    if (r.refused) {
        refuse(r.message);
        return false;
    }
    p.setValue(QStringLiteral("代收貨價"), text.isEmpty() ? QVariant() : QVariant(static_cast<double>(*b)));
    p.setValue(QStringLiteral("代收服務費"), r.fee);
    p.post();
    showMessage(m_prompt, r);
    return true;
}

// Both cash-on-delivery columns lead to the same amount. A column without a pricing rule writes
// nothing and counts as accepted.
bool FeeEntry::gridValueTyped(int column, const QString &text)
{
    if (column == ColWeight)
        return weightTyped(text);
    if (column == ColDeclared)
        return declaredValueTyped(text);
    if (column == ColCod || column == ColCodShown)
        return codAmountTyped(text);
    return true;
}

QString FeeEntry::fieldOf(TypedFee entry)
{
    switch (entry) {
    case TypedFee::Weight:
        return column::Weight;
    case TypedFee::Size:
        return column::Size;
    case TypedFee::DeclaredValue:
        return QStringLiteral("報值金額");
    case TypedFee::CodAmount:
        return QStringLiteral("代收貨價");
    }
    return {};
}

QString FeeEntry::storedText(TypedFee entry) const
{
    const Dataset &p = m_dm.cdsPostalStory;
    const QString field = fieldOf(entry);
    if (!p.isOpen() || p.recordCount() == 0 || !p.hasField(field) || p.isNull(field))
        return {};
    const QVariant v = p.value(field);
    // Fifteen significant digits show 0.1 as "0.1" without a binary tail, and 1000000 in full
    // where the default of six digits would give an exponent.
    if (v.metaType().id() == QMetaType::Double)
        return QLocale::c().toString(v.toDouble(), 'g', 15);
    return v.toString();
}

bool FeeEntry::typed(TypedFee entry, const QString &text)
{
    switch (entry) {
    case TypedFee::Weight:
        return weightTyped(text);
    case TypedFee::Size:
        return sizeTyped(text);
    case TypedFee::DeclaredValue:
        return declaredValueTyped(text);
    case TypedFee::CodAmount:
        return codAmountTyped(text);
    }
    return true;
}

// Even an empty text becomes pending; that is how confirming an emptied entry clears the field.
void TypedFeeEntry::edit(const QString &text)
{
    m_text = text;
    m_pending = true;
}

// After a refusal the typed text is no longer pending, so text() falls back to the stored value.
bool TypedFeeEntry::confirm()
{
    if (!m_pending)
        return true;
    // Not pending while the fee entry runs: a box it shows takes the focus,
    // and leaving the entry that way must not confirm it a second time.
    m_pending = false;
    return m_fees.typed(m_kind, m_text);
}

QString TypedFeeEntry::text() const
{
    return m_pending ? m_text : m_fees.storedText(m_kind);
}

// Names are compared without regard to case, as in valueEntered. A field added here needs a branch
// there too, or its value is turned down.
bool FeeEntry::isPricedField(const QString &field)
{
    static const QStringList fields = {column::Weight, column::Size, column::DeclaredValue, column::CodAmount,
                                       column::FeeMethod};
    return fields.contains(field, Qt::CaseInsensitive);
}

bool FeeEntry::valueEntered(const QString &field, const QString &text)
{
    const auto is = [&field](const QString &name) { return field.compare(name, Qt::CaseInsensitive) == 0; };
    if (is(column::Weight))
        return weightTyped(text);
    if (is(column::Size))
        return sizeTyped(text);
    if (is(QStringLiteral("報值金額")))
        return declaredValueTyped(text);
    if (is(QStringLiteral("代收貨價")))
        return codAmountTyped(text);
    if (is(column::FeeMethod)) {
        bool ok = false;
        const int m = text.trimmed().toInt(&ok);
        // Only whole numbers from 0 to 2 are methods; "3", "1.5" and an empty text return false
        // before anything is written.
        if (!ok || m < 0 || m > 2)
            return false;
        methodChosen(m);
        return true;
    }
    return false;
}

// ---- choices

void FeeEntry::methodChosen(int m)
{
    // The same method number is priced differently by class, so the current class picks the
    // handler. The remaining classes store the method and keep their fee.
    switch (m_dm.MailClassIndex) {
    case RegisteredParcel:
        parcelMethodChosen(m);
        return;
    case CashOnDelivery:
        codMethodChosen(m);
        return;
    case RegisteredPacket:
    case PromptPacket:
        letterMethodChosen(m);
        return;
    default:
        if (Dataset *p = choose(column::FeeMethod, m))
            p->post();
        return;
    }
}

// Sets the value without posting. The caller reads the other fields, sets the fee and then posts,
// so choice and fee are saved together.
Dataset *FeeEntry::choose(const QString &field, int value)
{
    if (!ready())
        return nullptr;
    Dataset &p = m_dm.cdsPostalStory;
    p.setValue(field, value);
    return &p;
}

void FeeEntry::parcelRangeChosen(int r)
{
    Dataset *p = choose(column::DeliveryScope, r);
    if (!p)
        return;
    const double w = p->number(column::Weight);
    const int s = p->integer(column::Size);
    const int m = p->integer(column::FeeMethod);
    // With neither weight nor size entered there is nothing to price, and the fee stays. Otherwise
    // it starts at 0 and remains so when the method finds no usable measure: method 1 with a
    // weight of 25 gives 0.
    if (w > 0 || s > 0) {
        int fee = 0;
        if (m == 1 && w > 0 && w < 20)
            fee = tariff(0, ParcelByWeight, r, w);
        else if (m == 2 && s > 0)
            fee = tariff(0, ParcelBySize, r, s);
        setFee(fee);
    }
    p->post();
}

// Unlike a change of range, this sets the fee even when nothing has been measured, so a fee found
// by the previous method does not linger.
void FeeEntry::parcelMethodChosen(int m)
{
    Dataset *p = choose(column::FeeMethod, m);
    if (!p)
        return;
    const double w = p->number(column::Weight);
    const int s = p->integer(column::Size);
    const int r = p->integer(column::DeliveryScope);
    int fee = 0;
    if (m == 1 && !(w >= 20 || w == 0))
        fee = tariff(0, ParcelByWeight, r, w);
    else if (m == 2 && !(s >= 150 || s == 0))
        fee = tariff(0, ParcelBySize, r, s);
    setFee(fee);
    p->post();
}

void FeeEntry::parcelKindChosen(int kind)
{
    Dataset *p = choose(column::SubClass, kind);
    if (!p)
        return;
    const QString code = QStringLiteral("種類代號");
    // Code 71 goes with a declared-value parcel. On the way back only a 71 is replaced, so any
    // other code on the posting is kept.
    if (kind == 1)
        p->setValue(code, QStringLiteral("71"));
    else if (p->text(code) == QStringLiteral("71"))
        p->setValue(code, MailClassCodes[RegisteredParcel].toString()); // back to an ordinary parcel's code
    p->post();
}

void FeeEntry::expressRangeChosen(int r)
{
    Dataset *p = choose(column::DeliveryScope, r);
    if (!p)
        return;
    const double w = p->number(column::Weight);
    // Outside this range the new delivery range is stored but the fee is not changed.
    if (w > 0 && w < 20)
        setFee(tariff(1, ExpressByWeight, r, w));
    p->post();
}

void FeeEntry::expressKindChosen(int kind)
{
    if (Dataset *p = choose(column::SubClass, kind))
        p->post();
}

void FeeEntry::legalTenderChosen(int legalTender)
{
    Dataset *p = choose(QStringLiteral("裝法定紙幣"), legalTender);
    if (!p)
        return;
    // The declared-value fee depends on it; keep the two in step.
    const double a = p->number(QStringLiteral("報值金額"));
    if (a > 0) {
        const FeeResult r = declaredValueFee(a, legalTender == 1);
        // When the rule gives no applicable fee, the earlier one stays.
        if (r.apply)
            p->setValue(QStringLiteral("報值費"), r.fee);
    }
    p->post();
}

void FeeEntry::codRangeChosen(int r)
{
    Dataset *p = choose(column::DeliveryScope, r);
    if (!p)
        return;
    const double w = p->number(column::Weight);
    const int s = p->integer(column::Size);
    if (w > 0 || s > 0) {
        const int k = p->integer(column::SubClass);
        const int m = p->integer(column::FeeMethod);
        // Sub-kind 4 is looked up directly in the express table; the others go through the general
        // postage rule.
        if (k == 4) {
            setFee(tariff(2, ExpressByWeight, r, w));
        } else {
            // Only a parcel with method 2 is priced by size.
            const double v = (k == 3 && m == 2) ? s : w;
            const FeeResult res = postageFor(tariffsOf(m_dm.db()), CashOnDelivery,
                                             PostingFeeState{k, m, r, p->integer(column::SizeGrade)}, v);
            // A refused or inapplicable result is passed over without a message; the range is
            // still stored and the fee stays.
            if (res.apply)
                setFee(res.fee);
        }
    }
    p->post();
}

// Gives the fee for a cash-on-delivery sub-kind, or 0 when method and measure do not fit. Units
// change with the sub-kind: 0 to 2 take grams, 3 and 4 kilograms. The limits differ too: a letter
// of exactly 2000 grams is priced, a parcel of exactly 20 kilograms is not.
int FeeEntry::codTable(int k, int m, double w, int s, int r) const
{
    switch (k) {
    case 0:
    case 1:
        if (m == 1 && w > 0 && w <= 2000) {
            int fee = tariff(3, LetterByWeight, 0, w);
            // The surcharge is added only to a price that was found; otherwise a missing price
            // would show up as the bare surcharge.
            if (k == 1 && fee != 0)
                fee += PromptSurcharge;
            return fee;
        }
        return 0;
    case 2:
        return m == 1 && w > 0 && w <= 1000 ? 12 * smallPacketUnits(w) : 0;
    case 3:
        if (m == 1 && w > 0 && w < 20)
            return tariff(2, ParcelByWeight, r, w);
        if (m == 2 && s > 0 && s < 150)
            return tariff(2, ParcelBySize, r, s);
        return 0;
    case 4:
        return m == 1 && w > 0 && w < 20 ? tariff(2, ExpressByWeight, r, w) : 0;
    default:
        return 0;
    }
}

void FeeEntry::codSubKindChosen(int k)
{
    if (Dataset *p = choose(column::SubClass, k))
        repriceCod(*p);
}

void FeeEntry::codMethodChosen(int m)
{
    if (Dataset *p = choose(column::FeeMethod, m))
        repriceCod(*p);
}

// Reads the sub-kind and method back from the posting, so choose() must have set the new one
// before this runs.
void FeeEntry::repriceCod(Dataset &p)
{
    setFee(codTable(p.integer(column::SubClass), p.integer(column::FeeMethod), p.number(column::Weight),
                    p.integer(column::Size), p.integer(column::DeliveryScope)));
    p.post();
}

void FeeEntry::letterMethodChosen(int m)
{
    Dataset *p = choose(column::FeeMethod, m);
    if (!p)
        return;
    int fee = 0;
    if (m == 1) {
        const auto price = conveniencePackPrice(p->integer(column::SizeGrade)); // an empty grade counts as 0
        // Without a valid pack grade the method is still saved and the fee left as it was. The
        // post comes before the message, so no edit is open while the box shows.
        if (!price) {
            p->post();
            m_prompt.info(QStringLiteral("沒有選便利包種類，請重新輸入!"));
            return;
        }
        fee = *price;
    } else {
        // Halves go to the even number: 250.5 becomes 250 and 251.5 becomes 252. The limits apply
        // to the rounded weight, so 0.5 becomes 0 and gets no fee, while 1000.5 becomes 1000 and
        // does.
        const double g = roundHalfEven(p->number(column::Weight));
        if (g > 0 && g <= 1000)
            fee = 12 * smallPacketUnits(g) + 20;
    }
    if (fee != 0 && m_dm.MailClassIndex == PromptPacket)
        fee += PromptSurcharge;
    setFee(fee);
    p->post();
}

// Stores the grade and its price but leaves the fee method as it is. An unknown grade changes
// nothing.
void FeeEntry::conveniencePackChosen(int grade)
{
    if (!ready())
        return;
    const auto price = conveniencePackPrice(grade);
    if (!price)
        return;
    Dataset &p = m_dm.cdsPostalStory;
    p.setValue(column::SizeGrade, grade);
    setFee(*price + (m_dm.MailClassIndex == PromptPacket ? PromptSurcharge : 0));
    p.post();
}

// ---- what shows

FeePanelView FeeEntry::view() const
{
    FeePanelView v;
    const Dataset &p = m_dm.cdsPostalStory;
    // Without a current posting, method and sub-kind count as 0, so the letter weight group is on
    // and the size groups are off.
    const bool any = p.isOpen() && p.recordCount() > 0;
    const int m = any ? p.integer(column::FeeMethod) : 0;
    const int sub = any ? p.integer(column::SubClass) : 0;
    const int k = m_dm.MailClassIndex;

    // These flags follow method and sub-kind whatever the mail class; only letterFeeGroup looks at
    // the class. With method 1, for instance, the parcel and the cash-on-delivery weight groups
    // are both on.
    v.parcelWeightGroup = m == 1;
    v.parcelSizeGroup = m == 2;
    v.parcelDeclared = sub == 1;
    v.expressDeclared = sub == 1;

    v.codWeightGroup = m == 1;
    v.codSizeGroup = m == 2 && sub == 3;
    // The split at 3 must match codTable, which reads the weight in the unit this label names.
    v.codWeightLabel = sub >= 3 ? QStringLiteral("重量(公斤)：") : QStringLiteral("重量(公克)：");

    v.letterFeeGroup = k == RegisteredPacket || k == PromptPacket;
    v.letterWeightGroup = m == 0;
    v.conveniencePack = m == 1;
    return v;
}

} // namespace veldrin::workspace
