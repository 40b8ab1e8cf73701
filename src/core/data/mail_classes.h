#pragma once
// The built-in mail classes, their kind codes and the texts of the coded
// posting fields, and what the consignment-defaults form shows per class.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <array>
#include <optional>

namespace veldrin {

class Database;
class Dm;

// MailClassIndex of the built-in classes (郵件種類.序號, 交寄郵件歷史檔.郵件種類大).
enum MailClass : int {
    RegisteredParcel = 0,   // 掛號包裹
    Express = 1,            // 快捷郵件
    CashOnDelivery = 2,     // 代收貨款郵件
    RegisteredLetter = 3,   // 普掛函件
    RegisteredPacket = 4,   // 普掛小包
    PromptLetter = 5,       // 限掛函件
    PromptPacket = 6,       // 限掛小包
    InternationalParcel = 7,
    InternationalExpress = 8,
    CrossStraitExpress = 9,
    CrossStraitPacket = 10,
    InternationalEPacket = 11,
};

inline constexpr int BuiltInMailClassCount = 12;

// MailGroup / 郵件種類.AppClass.
enum MailGroup : int { DomesticGroup = 0, InternationalGroup = 1, WordMergeGroup = 2 };

inline constexpr std::array<QStringView, BuiltInMailClassCount> MailClassCodes = {
    u"78", u"58", u"74", u"18", u"18", u"28", u"28", u"67", u"", u"", u"", u""};

inline constexpr std::array<QStringView, BuiltInMailClassCount> MailClassNames = {
    u"掛號包裹", u"快捷郵件", u"代收貨款郵件", u"普掛函件", u"普掛小包", u"限掛函件",
    u"限掛小包", u"國際包裹", u"國際快捷", u"兩岸速遞", u"兩岸小包", u"國際e小包"};

// The name of a class: its 郵件名稱 in the class table, else the built-in
// name; empty for a class that is neither.
QString mailClassName(const Database &db, int mailClassIndex);

// Group of a built-in class (0 for 0–6, 1 for 7–11); Word merge for the rest.
int mailGroupOf(int mailClassIndex);
bool isInternationalClass(int mailClassIndex); // 7–11

// Sub-class choices (郵件種類小) of a class; empty when it has none.
QStringList subClassNames(int mailClassIndex);

// Weights in kilograms (parcels, express, international, and cash-on-delivery
// parcels and express) or grams (letters and small packets).
bool weighsInKilograms(int mailClassIndex, int subClass = 0);

// The class column of a posting (郵件種類大 as text) and back: the class
// name, as the buttons, the class box and the window title show it. The
// shorter "代收貨款" of older files is still read as class 2.
inline const QString kLegacyCodClassText = QStringLiteral("代收貨款");
QString mailClassText(int mailClassIndex);          // empty for other values
std::optional<int> mailClassFromText(const QString &text);

// 種類代號 that follows a change of 郵件種類大; nullopt keeps the old code.
std::optional<QString> kindCodeForClass(int mailClassIndex);

// Two-letter prefix of the international number for classes 7–11; empty otherwise.
QString internationalPrefix(int mailClassIndex);

// Texts of the coded posting fields.
QStringList arrivalTimeNames();            // 希望到達時間
QStringList transportRangeNames();         // 運送範圍
QStringList postageMethodNames(int mailClassIndex); // 資費計算方式
QStringList convenienceGradeNames();       // 尺寸大小級
QStringList legalTenderNames();            // 裝法定紙幣

// ---- consignment-defaults form

// Pages of the form: 掛號類, 國際郵件, Word套印 (the first is shown first).
QStringList classDefaultsPageNames();
// Filter of the class rows on a page ("AppClass = 0" …).
QString classDefaultsPageFilter(int page);

// Which default fields of a 郵件種類 row the form shows for that class.
struct ClassDefaultsView {
    bool arrivalTime = false;    // 約定到達時間
    bool transportRange = false; // 運送範圍
    QStringList postageMethods;  // 資費計算方式 choices; empty = hidden
    QStringList subClasses;      // 郵件種類小 choices; empty = hidden
    QString weightLabel;         // "重量(公斤)" / "重量(公克)"; empty = hidden
    bool postage = false;        // 郵資
    bool contents = false;       // 內裝物品
    bool customsFlags = false;   // 文件 禮品 貨樣 商品 其他
    bool international = false;  // 國別, 價值, 長, 寬, 高
    bool returnFlag = false;     // 退貨
};
// subClass: the row's default 郵件種類小 (decides grams or kilograms for
// cash-on-delivery mail).
ClassDefaultsView classDefaultsView(int mailClassIndex, int subClass = 0);

// The consignment-defaults form's logic over the data module's class table
// (cdsPostalClass): rows ordered by 序號, one page per group, the current
// class's default fields, edits written to the class row at once, and the
// class table saved when the form closes.
class ClassDefaultsEditor {
public:
    explicit ClassDefaultsEditor(Dm &dm);

    // Shows the rows of one page (0 掛號類, 1 國際郵件, 2 Word套印).
    void setPage(int page);
    int page() const { return m_page; }

    // The class of the current row (序號); -1 when the page has no rows.
    int currentClass() const;
    // What the form shows for the current row.
    ClassDefaultsView currentView() const;
    QVariant value(const QString &field) const;
    // Writes one default of the current class and posts the row.
    void setValue(const QString &field, const QVariant &value);

    // Removes the filter and saves the class table; false when saving failed
    // (the error was shown).
    bool close();

private:
    Dm &m_dm;
    int m_page = 0;
};

} // namespace veldrin
