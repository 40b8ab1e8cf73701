#pragma once
// The print modes (使用單位.列印方式): what the print-mode dialog offers per
// mail class, the report class and label cells of each mode, and the
// start-cell question.
#include "core/print/layouts/layout_table.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace veldrin::print {

inline constexpr int CodClass = 2;       // 代收貨款郵件
inline constexpr int WordMergeMode = 10; // the Word merge sets it

struct ModeItem {
    QString caption; // radio item of "紙張類別"
    int mode = 0;    // value stored in 列印方式
};

// The radio items of the print-mode dialog: for 代收貨款郵件 the three
// items of modes 1, 8, 9; for the other domestic classes twelve items.
QVector<ModeItem> modeItems(int mailClass);

// The items the dialog offers for a class: those of modeItems that print
// a form of the class (so 普掛函件 is not offered blank paper).
QVector<ModeItem> offeredModeItems(int mailClass, const LayoutTable &layouts = LayoutTable::standard());
// Why a mode prints nothing for a class (the layout table's refusal, or
// that it has no form); empty when it prints.
QString modeRefusal(int mailClass, int mode, const LayoutTable &layouts = LayoutTable::standard());

// The item of offeredModeItems selected when the dialog opens for a stored
// mode: the stored mode's item, or the first item when the class has no
// form in that mode. For 代收貨款郵件 such a mode also sets *storeMode to 1
// (the dialog stores it at once).
int initialModeItem(int mailClass, int storedMode, std::optional<int> *storeMode = nullptr,
                    const LayoutTable &layouts = LayoutTable::standard());

// Captions of the five parts check boxes: for classes 0 to 2 the fifth is
// hidden (empty caption); for 3 to 5 all five. Other classes keep the
// captions of the class opened before (`previous`).
QStringList partCaptions(int mailClass, const QStringList &previous);
// The parts boxes are enabled while "1.使用空白紙" is chosen, never for 代收貨款郵件.
bool partsEnabled(int mailClass, int selectedMode);

// Modes the print-mode dialog can store for a class (the CLI checks --mode with it).
bool modeOffered(int mailClass, int mode);
// A caption of the mode for messages: the dialog item of the class, or "模式 n".
QString modeCaption(int mailClass, int mode);

// Label cells of a mode's sheet (1 for single-label pages).
int modeCells(int mode);
// Modes that ask where on the sheet to start (2, 6, 11, 12).
bool asksStartCell(int mode);

// The start-cell question of a mode.
struct StartCellQuestion {
    QString caption; // "請輸入1-4"
    QString label;   // "從第幾格開始列印： "
    QString initial; // "1"
};
StartCellQuestion startCellQuestion(int mode, bool allRecords);
// The 0-based start cell for an answer: anything but a number from 1 to
// `cells` means the first cell.
int startCellFromAnswer(const QString &answer, int cells);

// The report class a mode prints under for a mail class; nullopt when the
// mode has no layout for it (mode 1 for classes 3 to 6, mode 10).
std::optional<int> reportClassFor(int mode, int mailClass);

} // namespace veldrin::print
