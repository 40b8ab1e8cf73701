#pragma once
// A rendered print job: every page recorded once as a QPicture in device
// pixels of the target's resolution. The preview, the printer and PDF files
// replay these same pages; nothing is laid out or rendered again.
#include "paper.h"

#include <QImage>
#include <QPicture>
#include <vector>

class QPainter;

namespace veldrin::print {

struct RenderedJob {
    std::vector<QPicture> pages; // page 1 is pages[0]
    double dpiX = 600;           // resolution the pages were recorded at
    double dpiY = 600;
    Paper paper;
    int reportClass = 0;

    int pageCount() const { return int(pages.size()); }
    // Size of the paper in recorded pixels.
    QSize pixelSize() const;
};

// Replays a page on `painter` with its top-left corner at the painter's
// origin; one recorded pixel spans sx × sy painter units. QPicture scales a
// replay by the device's logical DPI ÷ its own; that is undone here.
void replayPage(QPainter &painter, const QPicture &page, double sx, double sy);

// Replays a page at the resolution of the painter's device: recorded pixels
// at the job's DPI become the same length in inches on the device.
void replayAtDeviceResolution(QPainter &painter, const RenderedJob &job, int index);

// A page as an image of the paper at `dpi` (white background).
QImage pageImage(const RenderedJob &job, int index, double dpi);

} // namespace veldrin::print
