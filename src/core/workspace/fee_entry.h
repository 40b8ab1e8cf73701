#pragma once
// Fee entry on the edit panels, the command bar and the postings grid:
// typed weights, sizes, declared values and amounts to collect are
// validated, stored and priced when the clerk confirms the entry (Enter,
// Tab, leaving it), never on each key, so a half-typed number is never a
// value; the delivery range, fee method, sub-kind and convenience-pack
// choices reprice the posting when the user picks them (never when the
// user only moves to another posting). Also says which fee controls each
// panel shows for the current posting.
#include <QString>
#include <functional>

namespace veldrin {
class Dataset;
class Dm;
class Prompt;
} // namespace veldrin

namespace veldrin::workspace {

// What the fee parts of the edit panels show for the current posting.
struct FeePanelView {
    // 掛號包裹
    bool parcelWeightGroup = false; // GroupBox包裹重量計費
    bool parcelSizeGroup = false;   // GroupBox包裹尺寸計費
    bool parcelDeclared = false;    // 報值金額 and 報值費 (報值包裹)
    // 快捷郵件
    bool expressDeclared = false; // Panel法定紙幣, 報值費 (報值快捷)
    // 代收貨款郵件
    bool codWeightGroup = false;
    bool codSizeGroup = false;
    QString codWeightLabel; // "重量(公克)：" or "重量(公斤)："
    // letters and small packets
    bool letterFeeGroup = false;    // smallPacketFeeGroup: small packets only
    bool letterWeightGroup = false; // GroupBox信函重量計費
    bool conveniencePack = false;   // 便利包種類
};

// The typed entries of the panels and the command bar.
enum class TypedFee { Weight, Size, DeclaredValue, CodAmount };

class FeeEntry {
public:
    FeeEntry(Dm &dm, Prompt &prompt);

    // The text with thousands separators removed, as the edit shows it afterwards.
    static QString withoutSeparators(const QString &text);

    // ---- typed entries: run with the whole text once the entry is
    // confirmed (TypedFeeEntry keeps the text until then), and for a value
    // typed into the postings grid. An empty text clears the field. A value
    // over a limit, text that is no number and a negative number are
    // refused with a warning box: nothing is written, the posting keeps its
    // last accepted value and fee, and the call returns false so that the
    // entry shows that value again.
    bool weightTyped(const QString &text);
    bool sizeTyped(const QString &text);
    bool declaredValueTyped(const QString &text);
    bool codAmountTyped(const QString &text);
    // A value typed into a priced column of the postings grid
    // (columnIsPriced), taken as its entry above takes it.
    bool gridValueTyped(int column, const QString &text);
    // A value for a priced field of the current posting (isPricedField), by
    // the field's name, through the entry or choice that prices it: 重抄
    // copies such a value down and veldrin-cli sets it this way. A method
    // that is no number of its choice changes nothing and returns false.
    bool valueEntered(const QString &field, const QString &text);
    // 重量, 尺寸大小, 報值金額, 代收貨價 and 資費計算方式.
    static bool isPricedField(const QString &field);

    // ---- choices: run on the user's own click only
    void parcelRangeChosen(int range);       // 包裹運送範圍
    void parcelMethodChosen(int method);     // 包裹資費計算方式
    void parcelKindChosen(int kind);         // 一般包裹 / 報值包裹
    void expressRangeChosen(int range);      // 快捷運送範圍
    void expressKindChosen(int kind);        // 一般快捷 / 報值快捷
    void legalTenderChosen(int legalTender); // 非法定紙幣 / 法定紙幣
    void codRangeChosen(int range);          // 代收運送範圍
    void codSubKindChosen(int subKind);      // 信函 限時函件 小包 包裹 快捷
    void codMethodChosen(int method);        // 代收資費計算方式
    void letterMethodChosen(int method);     // 重量 / 便利包
    void conveniencePackChosen(int grade);   // 1, 2, 3 號便利包
    // The fee method of the current class's panel (parcel, cash on
    // delivery, small packets); the other classes only store it.
    void methodChosen(int method);

    // The field a typed entry writes, and its stored value as the entry shows it.
    static QString fieldOf(TypedFee entry);
    QString storedText(TypedFee entry) const;
    // The entry's confirmation: the matching function above.
    bool typed(TypedFee entry, const QString &text);

    // Shown and hidden fee controls for the current posting.
    FeePanelView view() const;

    // Runs before the warning of a refused value shows, so that the form
    // can show the kept value behind the box.
    std::function<void()> beforeRefusalShown;

private:
    Dm &m_dm;
    Prompt &m_prompt;

    bool ready() const;
    int tariff(int kind, int family, int subKey, double x) const;
    int codTable(int subKind, int method, double weight, int size, int range) const;
    void setFee(int fee);
    // A typed weight (or size): stored, and repriced when the postage rule reads that entry.
    bool measureTyped(const QString &text, bool isSize);
    void refuse(const QString &message);
    void refuseText(const QString &text, bool amount);
    // The current posting with the chosen value stored; null when it cannot be edited.
    Dataset *choose(const QString &field, int value);
    void repriceCod(Dataset &posting);
};

// One typed entry as the clerk types into it: keys, pasting and cutting
// change only its text; confirming it (Enter, Tab, leaving the entry) hands
// the whole text to the fee entry once. Afterwards, and after a refusal,
// the entry shows what the posting holds.
class TypedFeeEntry {
public:
    TypedFeeEntry(FeeEntry &fees, TypedFee kind) : m_fees(fees), m_kind(kind) {}
    TypedFee kind() const { return m_kind; }
    QString field() const { return FeeEntry::fieldOf(m_kind); }

    // The text as typed so far; nothing is written or priced.
    void edit(const QString &text);
    // Validates, stores and prices the typed text. True when it was stored
    // (or nothing was typed); false when it was refused. Either way nothing
    // is pending afterwards.
    bool confirm();
    // Drops the typed text (another posting became current).
    void discard() { m_pending = false; }
    bool pending() const { return m_pending; }
    // What the entry shows: the typed text while it is pending, otherwise
    // the posting's stored value.
    QString text() const;

private:
    FeeEntry &m_fees;
    TypedFee m_kind;
    QString m_text;
    bool m_pending = false;
};

} // namespace veldrin::workspace
