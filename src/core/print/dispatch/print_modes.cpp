/*
 * Decides which print modes a mail class can use and what a mode means for the job: caption, cells
 * per sheet, report class and start-cell question. Most answers come from the Modes table, while
 * 代收貨款郵件 has an item list of its own. The layout table then narrows the dialog's list to modes
 * that have a layout, and initialModeItem() returns an index into that narrowed list, not a mode.
 */
#include "print_modes.h"

#include "core/data/mail_classes.h"
#include "core/print/engine/report_classes.h"

namespace veldrin::print {

namespace {
// A null caption keeps the mode out of the general item list, but its row still supplies cells and
// report class.
struct ModeRow {
    int mode;
    const char16_t *caption; // other domestic classes
    int cells;
    int reportClass;         // -1: by mail class
};

// The number in a caption is the item's place in the full list, not the mode: modes 8 to 10 have
// no caption, so mode 11 reads "9.".
constexpr ModeRow Modes[] = {
    {0, u"1.使用空白紙", 1, -1},
    {1, u"2.套印五聯單", 1, -1},
    {2, u"3.大宗自黏式(98-00-02-12)", 4, 41},
    {3, u"4.大宗自黏式(點陣一)", 3, 31},
    {4, u"5.中型直式信封(A5)", 1, MediumVerticalEnvelopeClass},
    {5, u"6.中型橫式信封(A5)", 1, MediumHorizontalEnvelopeClass},
    {6, u"7.大宗自黏式(雷射A4-2*4)", 8, EightLabelSheetClass},
    {7, u"8.熱感應7.5cm*10.5cm", 1, 35},
    {8, nullptr, 1, 28},
    {9, nullptr, 1, 7},
    {10, nullptr, 1, -1},
    {11, u"9.新式自黏貼紙(3*2)", 6, 44},
    {12, u"10.新式自黏貼紙(2*2)", 4, 45},
    {13, u"11.標準直式信封(105*222)", 1, 46},
    {14, u"12.標準橫式信封(222*105)", 1, 47},
};

const ModeRow *row(int mode)
{
    for (const ModeRow &r : Modes)
        if (r.mode == mode)
            return &r;
    return nullptr;
}

QVector<ModeItem> codItems()
{
    return {{QStringLiteral("1.套印五聯單"), 1},
            {QStringLiteral("2.套印代收貨款詳情單(A4)98-00-13-12A"), 8},
            {QStringLiteral("3.空白紙摸擬代收貨款詳情單(A4)"), 9}};
}
} // namespace

QVector<ModeItem> modeItems(int mailClass)
{
    // The sole class told apart here. Every other class, whatever its group, gets the captioned
    // rows of the table; modeOffered() handles the groups.
    if (mailClass == CodClass)
        return codItems();
    QVector<ModeItem> items;
    for (const ModeRow &r : Modes)
        if (r.caption)
            items.push_back({QString::fromUtf16(r.caption), r.mode});
    return items;
}

QVector<ModeItem> offeredModeItems(int mailClass, const LayoutTable &layouts)
{
    QVector<ModeItem> offered;
    for (const ModeItem &item : modeItems(mailClass)) {
        const std::optional<LayoutEntry> entry = layouts.find(item.mode, mailClass);
        // An entry can exist without a layout, just to carry a refusal text, so finding one is not
        // enough.
        if (entry && entry->layout)
            offered.push_back(item);
    }
    return offered;
}

QString modeRefusal(int mailClass, int mode, const LayoutTable &layouts)
{
    const std::optional<LayoutEntry> entry = layouts.find(mode, mailClass);
    if (entry && entry->layout)
        return {};
    // The entry's own reason takes precedence over the general message below.
    if (entry && !entry->refusal.isEmpty())
        return entry->refusal;
    return QStringLiteral("「%1」沒有%2的表單，請選擇其他紙張。").arg(modeCaption(mailClass, mode), mailClassText(mailClass));
}

int initialModeItem(int mailClass, int storedMode, std::optional<int> *storeMode, const LayoutTable &layouts)
{
    // Cleared first, so that a value afterwards means the dialog has a mode to store.
    if (storeMode)
        storeMode->reset();
    const QVector<ModeItem> offered = offeredModeItems(mailClass, layouts);
    for (int i = 0; i < offered.size(); ++i)
        if (offered[i].mode == storedMode)
            return i;
    // With 6 stored for class 2, no item matches: *storeMode becomes 1 and item 0 is selected.
    if (mailClass == CodClass && storeMode)
        *storeMode = 1;
    // Also the result when nothing is offered, so the list must be checked for being empty before
    // it is indexed.
    return 0;
}

QStringList partCaptions(int mailClass, const QStringList &previous)
{
    if (mailClass >= 0 && mailClass <= 2)
        return {QStringLiteral("投遞證明聯【第一聯】"), QStringLiteral("寄件人聯【第二聯】"),
                QStringLiteral("收寄局聯/報核聯【第三聯】"), QStringLiteral("收件人聯【第四聯】"), QString()};
    // The captions follow box positions: 匯款聯 takes the second box here, which moves 寄件人聯 from
    // second to third.
    if (mailClass >= 3 && mailClass <= 5)
        return {QStringLiteral("投遞證明聯【第一聯】"), QStringLiteral("匯款聯【第二聯】"), QStringLiteral("寄件人聯【第三聯】"),
                QStringLiteral("收寄局聯/報核聯【第四聯】"), QStringLiteral("收件人聯【第五聯】")};
    return previous;
}

bool partsEnabled(int mailClass, int selectedMode)
{
    return mailClass != CodClass && selectedMode == 0;
}

bool modeOffered(int mailClass, int mode)
{
    // The groups are tested first because modeItems() would give these classes the domestic list.
    // Layouts are not consulted, so modeRefusal() can still refuse a mode accepted here.
    if (mailGroupOf(mailClass) == InternationalGroup)
        return mode == 1;
    if (mailGroupOf(mailClass) == WordMergeGroup)
        return mode == WordMergeMode;
    for (const ModeItem &i : modeItems(mailClass))
        if (i.mode == mode)
            return true;
    return false;
}

QString modeCaption(int mailClass, int mode)
{
    for (const ModeItem &i : modeItems(mailClass))
        if (i.mode == mode)
            return i.caption;
    return QStringLiteral("模式 %1").arg(mode);
}

int modeCells(int mode)
{
    const ModeRow *r = row(mode);
    return r ? r->cells : 1;
}

bool asksStartCell(int mode)
{
    // Not the same as modeCells() > 1: mode 3 has three cells but does not ask.
    return mode == 2 || mode == 6 || mode == 11 || mode == 12;
}

StartCellQuestion startCellQuestion(int mode, bool allRecords)
{
    StartCellQuestion q;
    q.caption = QStringLiteral("請輸入1-%1").arg(modeCells(mode));
    q.label = QStringLiteral("從第幾格開始列印： ");
    q.initial = QStringLiteral("1");
    // The label shows the numbering running along rows of three: 1 to 3 on top, 4 to 6 below.
    if (mode == 11)
        q.label = QStringLiteral("從第幾格開始列印(左上1右上3左下4右下6)： ");
    else if (mode == 12 && !allRecords)
        q.label = QStringLiteral("從第幾格開始列印(左上1右上2左下3右下4)： ");
    return q;
}

int startCellFromAnswer(const QString &answer, int cells)
{
    bool ok = false;
    const int n = answer.trimmed().toInt(&ok);
    // With 4 cells, "3" gives 2, while "0", "5", "x" and an empty answer give 0.
    return ok && n >= 1 && n <= cells ? n - 1 : 0;
}

std::optional<int> reportClassFor(int mode, int mailClass)
{
    if (mode == 0)
        return mailClass == 0 ? 2 : 3;
    if (mode == 1) {
        switch (mailClass) {
        case 0: return 22;
        case 1: return 23;
        case 2: return 25;
        case 7: return 26;
        case 8: return 27;
        case 9: return 29;
        case 10: return 30;
        case 11: return 43;
        default: return std::nullopt;
        }
    }
    // From here on the mail class plays no part: mode 2 gives 41 for any class. Mode 10 (−1) and
    // unknown modes give nullopt.
    const ModeRow *r = row(mode);
    if (!r || r->reportClass < 0)
        return std::nullopt;
    return r->reportClass;
}

} // namespace veldrin::print
