#pragma once
// A print job ready for output: the job's page items indexed by page, with
// the report class's margins, resolution, paper, font scale and stored
// layout. Nothing is drawn in advance: a page is rendered when the printer,
// a PDF file or the preview needs it, from the same items with the same
// renderer, so what the preview shows is what the printer receives and a
// job of any length uses the memory of its items and one page.
#include "page_items.h"
#include "page_renderer.h"
#include "paper.h"
#include "string_store.h"

#include <QImage>
#include <cstdint>
#include <functional>
#include <vector>

class QDateTime;
class QPainter;

namespace veldrin::print {

class Canvas;

// Positions of one kind of item, grouped by page in the order they were added.
struct PageIndex {
    std::vector<std::uint32_t> order; // item positions, page after page
    std::vector<std::uint32_t> start; // page p's items are order[start[p - 1] … start[p])
    // Groups `pages` pages of items whose page numbers pageOf(i) gives.
    template <class PageOf>
    void build(size_t count, int pages, PageOf pageOf);
};

class PrintJob {
public:
    int pageCount() const { return m_pages; }
    double dpiX() const { return m_settings.dpiX; }
    double dpiY() const { return m_settings.dpiY; }
    const Paper &paper() const { return m_paper; }
    int reportClass() const { return m_reportClass; }
    // "Veldrin – <form> <date time>": the PDF's Title and the print queue's job name.
    QString title() const { return m_title; }
    // Which preparation of the print data module this is (changes with every job).
    int serial() const { return m_serial; }
    // Size of the paper in pixels of the job's resolution.
    QSize pixelSize() const;

    // Draws page `index` (0-based) in pixels of the job's resolution.
    void renderPage(int index, Canvas &canvas) const;

    // Asked before each page is written; false stops the output (the user
    // pressed stop). Unset, nothing is asked.
    std::function<bool(int done, int total)> progress;

private:
    friend class Tdp;
    int m_pages = 0;
    int m_reportClass = 0;
    int m_serial = 0;
    QString m_title;
    Paper m_paper;
    RenderSettings m_settings;
    bool m_drawLayout = true;
    const StringStore *m_strings = nullptr;
    const std::vector<LineItem> *m_lines = nullptr;
    const std::vector<BarcodeItem> *m_barcodes = nullptr;
    const std::vector<PictureItem> *m_pictures = nullptr;
    std::vector<StringItem> m_layoutStrings;
    std::vector<LineItem> m_layoutLines;
    PageIndex m_stringIndex, m_lineIndex, m_barcodeIndex, m_pictureIndex;
};

// The title of a job of the form `name` printed at `when`.
QString jobTitle(const QString &name, const QDateTime &when);

// Draws page `index` on `painter` with its top-left corner at the painter's
// origin; one job pixel spans sx × sy painter units.
void drawPage(QPainter &painter, const PrintJob &job, int index, double sx, double sy);

// Draws a page at the resolution of the painter's device: job pixels become
// the same length in inches on the device.
void drawPageAtDeviceResolution(QPainter &painter, const PrintJob &job, int index);

// A page as an image of the paper at `dpi` (white background).
QImage pageImage(const PrintJob &job, int index, double dpi);

template <class PageOf>
void PageIndex::build(size_t count, int pages, PageOf pageOf)
{
    // A counting sort keeps the items of a page in the order they were added.
    start.assign(size_t(pages) + 1, 0);
    for (size_t i = 0; i < count; ++i) {
        const int p = pageOf(i);
        if (p >= 1 && p <= pages)
            ++start[size_t(p)];
    }
    for (size_t p = 1; p < start.size(); ++p)
        start[p] += start[p - 1];
    order.assign(start.back(), 0);
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (size_t i = 0; i < count; ++i) {
        const int p = pageOf(i);
        if (p >= 1 && p <= pages)
            order[next[size_t(p - 1)]++] = std::uint32_t(i);
    }
}

} // namespace veldrin::print
