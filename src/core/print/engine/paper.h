#pragma once
// Paper keywords of the report classes (x_ReportBorder.紙張大小) and the page
// size and font magnification each selects. The paper only applies to the
// job being printed; the system's printer defaults are never touched.
#include <QPageSize>
#include <QSizeF>
#include <QString>

namespace veldrin::print {

struct Paper {
    int number = 9;      // printer paper number; 256 = user-defined size
    int length = 2970;   // paper length (portrait height), tenths of a millimetre
    int width = 2100;    // paper width, tenths of a millimetre
    QString keyword;     // the keyword it was chosen by ("" for the start-up paper)

    QPageSize pageSize() const;
    QSizeF sizeInches() const { return {width / 254.0, length / 254.0}; }
    bool operator==(const Paper &o) const { return number == o.number && length == o.length && width == o.width; }
};

enum : int { CustomPaperNumber = 256 };

// A standard paper by its number (9 A4, 8 A3, 12 B4, 13 B5, 39 fan-fold
// 14 7/8 × 11 in, 132 中二刀 9.5 × 11 in); unknown numbers give A4's size.
Paper standardPaper(int number);
Paper customPaper(int length, int width);

struct PaperChoice {
    bool change = true;     // false: keep the paper of the previous job
    Paper paper;
    double fontScale = 1.0; // magnification of plain and rotated strings
};

// The paper and font scale of a keyword (exact, case-sensitive match).
// `newPostalEmsType` is Config.ini [Restrict] NewPostalEMSType (default 2).
// A paper the table leaves "unchanged" has font scale 1.0, so one A3 job
// does not enlarge every later job.
PaperChoice paperForKeyword(const QString &keyword, int reportClass, int newPostalEmsType = 2);

} // namespace veldrin::print
