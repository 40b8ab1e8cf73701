#include "paper.h"

#include "report_classes.h"

namespace veldrin::print {

QPageSize Paper::pageSize() const
{
    switch (number) {
    case 8: return QPageSize(QPageSize::A3);
    case 9: return QPageSize(QPageSize::A4);
    case 12: return QPageSize(QPageSize::JisB4);
    case 13: return QPageSize(QPageSize::JisB5);
    case 39: return QPageSize(QPageSize::FanFoldUS);
    default: break;
    }
    const QString name = keyword.isEmpty() ? QStringLiteral("%1 x %2 mm").arg(width / 10.0).arg(length / 10.0) : keyword;
    return QPageSize(QSizeF(width / 10.0, length / 10.0), QPageSize::Millimeter, name, QPageSize::ExactMatch);
}

Paper standardPaper(int number)
{
    Paper p;
    p.number = number;
    switch (number) {
    case 8: p.length = 4200; p.width = 2970; break;   // A3
    case 12: p.length = 3640; p.width = 2570; break;  // B4 (JIS)
    case 13: p.length = 2570; p.width = 1820; break;  // B5 (JIS)
    case 39: p.length = 2794; p.width = 3778; break;  // US fan-fold 14 7/8 × 11 in
    case 132: p.length = 2794; p.width = 2413; break; // 中二刀 9.5 × 11 in continuous form
    default: p.length = 2970; p.width = 2100; break;  // A4
    }
    return p;
}

Paper customPaper(int length, int width)
{
    Paper p;
    p.number = CustomPaperNumber;
    p.length = length;
    p.width = width;
    return p;
}

PaperChoice paperForKeyword(const QString &k, int reportClass, int newPostalEmsType)
{
    PaperChoice c;
    auto set = [&](const Paper &p, double scale) {
        c.paper = p;
        c.paper.keyword = k;
        c.fontScale = scale;
    };
    if (k == QLatin1String("A4")) set(standardPaper(9), 1.0);
    else if (k == QLatin1String("B4")) set(standardPaper(12), 1.0);
    else if (k == QStringLiteral("託運單")) set(customPaper(1143, 2300), 1.0);
    else if (k == QStringLiteral("國際包裹") || k == QStringLiteral("兩岸速遞")) set(customPaper(1524, 2400), 1.0);
    else if (k == QStringLiteral("國際快捷"))
        set(newPostalEmsType == 2 ? customPaper(1524, 2300) : customPaper(1270, 2300), 1.0);
    else if (k == QStringLiteral("兩岸小包")) set(customPaper(1270, 2300), 1.0);
    else if (k == QStringLiteral("國際e小包")) set(customPaper(1270, 1950), 1.0);
    else if (k == QLatin1String("A3")) set(standardPaper(8), 1.4);
    else if (k == QLatin1String("B5")) set(standardPaper(13), 1.0);
    else if (k == QLatin1String("A5")) {
        if (reportClass == MediumVerticalEnvelopeClass) set(customPaper(2100, 1480), 1.0);
        else if (reportClass == MediumHorizontalEnvelopeClass) set(customPaper(1480, 2100), 1.0);
        else { c.change = false; c.fontScale = 1.0; }
    }
    else if (k == QStringLiteral("中二刀")) set(standardPaper(132), 1.0);
    else if (k == QLatin1String("LETTER")) set(customPaper(2794, 2159), 1.0);
    else if (k == QStringLiteral("點陣132")) set(standardPaper(39), 1.2);
    else if (k == QLatin1String("A5=>b5")) set(standardPaper(13), 1.25);
    else if (k == QLatin1String("A5=>A4")) set(standardPaper(9), 1.46);
    // The thermal stock is 10.5 cm wide and 7.5 cm long.
    else if (k == QStringLiteral("熱感應")) set(customPaper(750, 1050), 1.0);
    else if (k == QLatin1String("15K")) set(customPaper(2420, 1050), 1.0);
    else set(standardPaper(9), 1.0);
    return c;
}

} // namespace veldrin::print
