#pragma once
// Draws page items and stored layout rows in device pixels:
// pixel = trunc((inches + margin) × dots per inch).
#include "canvas.h"
#include "page_items.h"

#include <QColor>
#include <QImage>
#include <vector>

namespace veldrin::print {

struct RenderSettings {
    double left = 0;       // 左界, inches
    double top = 0;        // 上界, inches
    double dpiX = 600;
    double dpiY = 600;
    double fontScale = 1.0;
    QImage picture;        // drawn by picture items
};

// Items of one page, in the order they were added.
struct PageContent {
    std::vector<const StringItem *> strings;
    std::vector<const LineItem *> lines;
    std::vector<const BarcodeItem *> barcodes;
    std::vector<const PictureItem *> pictures;
};

class PageRenderer {
public:
    PageRenderer(Canvas &canvas, const RenderSettings &settings);

    // The whole page in its drawing order: pictures, layout strings, page
    // strings, layout lines, page lines, barcodes. `drawLayout` false leaves
    // the stored rows out (the eight-label sheet copies them per label).
    void renderPage(const PageContent &page, const std::vector<StringItem> &layoutStrings,
                    const std::vector<LineItem> &layoutLines, bool drawLayout);

    void drawString(const StringItem &s);
    void drawLine(const LineItem &l);
    void drawBarcode(const BarcodeItem &b);
    void drawPicture(const PictureItem &p);

    // Font pixel size for a point size at the horizontal resolution.
    int pixelSize(double points) const;
    int px(double inches, double margin) const;  // horizontal
    int py(double inches, double margin) const;  // vertical

private:
    Canvas &m_canvas;
    RenderSettings m_s;
    QColor m_color = Qt::black; // carried from string to string (unknown colour index keeps it)
    bool m_underline = false;   // carried as well: vertical and spaced strings keep the last style
};

} // namespace veldrin::print
