#pragma once
// Fee entry on the edit panels and the command bar: typed weights, sizes,
// declared values and amounts to collect reprice the current posting on
// every change of the text; the delivery range, fee method, sub-kind and
// convenience-pack choices reprice it when the user picks them (never when
// the user only moves to another posting). Also says which fee controls
// each panel shows for the current posting.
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
    bool letterFeeGroup = false;    // GroupBox21: small packets only
    bool letterWeightGroup = false; // GroupBox信函重量計費
    bool conveniencePack = false;   // 便利包種類
};

class FeeEntry {
public:
    FeeEntry(Dm &dm, Prompt &prompt);

    // The text with thousands separators removed, as the edit shows it afterwards.
    static QString withoutSeparators(const QString &text);

    // ---- typed entries: run on every change of the text by the user, and
    // for a value typed into the postings grid. Text that is no number
    // changes nothing and says nothing. A value over a limit is refused with
    // a warning box: the posting keeps its last accepted value and fee, and
    // the call returns false so that the entry shows that value again.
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
    // The current posting with the chosen value stored; null when it cannot be edited.
    Dataset *choose(const QString &field, int value);
    void repriceCod(Dataset &posting);
};

} // namespace veldrin::workspace
