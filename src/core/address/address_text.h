#pragma once
// The address text as people type it, brought to one form before it is read:
// blanks of every kind, full-width forms, dashes, variant characters and the
// common slips of the keyboard; Chinese numerals read as numbers; and the
// house-number part (lane, alley, number, sub-number, floor, room) read
// positionally once the road is known.
#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace veldrin::address {

// One pass over the characters:
// - every Unicode blank (U+3000, U+00A0, U+2000–U+200B, U+202F, U+205F,
//   U+FEFF, tabs, line breaks) and the separators , 、 ; . count as a blank;
//   blanks are dropped, except one between two digits or numerals ("12 5樓",
//   "號之五 九樓"), where it still separates two numbers;
// - full-width letters, digits and punctuation become half-width;
// - dashes of every kind (‐ – — ― − ─ ー …) become "-", the bopomofo ㄧ
//   becomes 一, and variant characters of the keywords their usual form
//   (巿 市, 号 號, 区 區, 县 縣 県, 乡 鄉 郷, 镇 鎮 鎭, 楼 樓, 邻 鄰 隣, 衖 弄, 层 層 …);
// - a 一, ㄧ or a sound-alike of 之 (支 知 芝 枝) typed between two digits
//   becomes "-"; "No." before a number is dropped; ? ' " are dropped.
// What the address means is unchanged.
QString normalizeAddressText(QStringView address);

// Place-name characters in the one form names are compared in: the older
// and rarer forms of the post office's 3+2 edition and the stand-ins of its
// 3+3 edition (脚 腳, 塩 鹽, 舘 館, 双 雙, 峯 峰, 邨 屯, 廍 部 …), the forms
// input methods offer (内 內, 黄 黃, 庄 莊 …) and compatibility ideographs.
// One character for one, so a folded text keeps its length.
QChar foldVariant(QChar c);
QString foldVariants(QStringView s);
bool hasVariants(QStringView s);
// The other forms of a character that fold to it (腳 → 脚), also beyond U+FFFF.
QString variantsOf(QChar usual);

// Whether c is a Chinese numeral (〇 ○ 零 一 … 九 十 百 千 兩 廿 卅 卌).
bool isNumeralChar(QChar c);

// Value of a run of Chinese numerals, written by place ("三０三" 303,
// "一二" 12) or with 十/百/千 ("二十一" 21, "一百零五" 105) and 廿/卅/卌
// ("廿三" 23, "一百卅" 130); full-width and
// ASCII digits may stand for single places. -1 when the run is no number.
int chineseNumber(QStringView numerals);

// The key under which a road is compared: 台 as 臺, digits half-width, a
// number written in Chinese numerals before 段, 巷, 弄, 路 or 街 in digits
// ("重慶南路一段" and "重慶南路１段" both "重慶南路1段", "中興八巷" "中興8巷"),
// and the variants beyond U+FFFF in their common form (石𥕢 石槽).
QString roadKey(QStringView road);

// Length of an old postal code written in front: 100, (100), [100], 10058,
// 100006 (3 to 6 digits, brackets optional); 0 when there is none.
qsizetype oldCodeLength(QStringView text);

// The numbers of an address after its road, read in the order they are
// written: 鄰, 巷 (also 439之17巷), 弄, 號 with its sub-number (之, -, 附,
// before or after 號), a number without 號 at the end, then floor and room.
struct HouseNumber {
    qint32 Lin = 0;
    qint32 Lane = 0;
    qint32 Alley = 0;
    qint32 Number = 0;
    qint32 SubNumber = 0;
    qint32 Floor = 0;   // basement floors (B1, 地下1樓) are negative
    qint32 FloorSub = 0; // 5樓之1 → 1
    QString Room;       // 502室, Rm 3 …
    bool numbered = false; // a house number was found
};
HouseNumber readHouseNumber(QStringView rest);

// The text the keyword parser gets: blanks gone, and what follows the house
// number (floor, room, notes) cut off; a sub-number written after 號 (5號之1)
// is kept. Sets *floor to the floor found there (0 when none).
QString withoutFloorPart(const QString &normalized, qint32 *floor = nullptr);

} // namespace veldrin::address
