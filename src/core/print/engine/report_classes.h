#pragma once
// Report classes (x_ReportBorder.ReportClass) that the engine treats apart
// from the rest; every other class is only its rows of the stored layouts.
namespace veldrin::print {

inline constexpr int MediumVerticalEnvelopeClass = 32;   // 中型直式信封: A5 upright
inline constexpr int MediumHorizontalEnvelopeClass = 33; // 中型橫式信封: A5 lying
// 大宗自黏式 A4 2×4: each label carries its own copy of the stored frame.
inline constexpr int EightLabelSheetClass = 34;

// Whether a page of the class gets the stored frame and captions drawn once,
// under its items.
constexpr bool drawsStoredLayoutPerPage(int reportClass)
{
    return reportClass != EightLabelSheetClass;
}

} // namespace veldrin::print
