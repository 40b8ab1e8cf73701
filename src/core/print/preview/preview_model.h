#pragma once
// The logic of the preview window, kept apart from its widgets: the page
// area at 100 pixels per inch, its position, zoom by 25 % steps, page
// navigation, a typed page number and which buttons are enabled.
#include "core/print/engine/paper.h"

#include <QPoint>
#include <QSize>
#include <QString>

namespace veldrin::print {

class PreviewModel {
public:
    static constexpr int ToolbarHeight = 60;

    PreviewModel(int pageCount, const Paper &paper);

    // Page area of a paper at 100 pixels per inch: trunc(width × 100 ÷ 254)
    // by trunc(length × 100 ÷ 254) for sizes in tenths of a millimetre.
    static QSize baseAreaSize(const Paper &paper);
    QSize areaSize() const { return m_area; }
    // Where the page area goes in a window client of the given size (the
    // toolbar included): centred, never above the toolbar nor left of 2.
    QPoint areaPosition(QSize client) const;

    int pageCount() const { return m_pageCount; }
    int currentPage() const { return m_page; }  // 1-based; 0 when there is no page
    bool hasPage() const { return m_page >= 1; }

    void first();
    void prior();
    void next();
    void last();
    // A page number typed into the page box and confirmed with Enter: jumps
    // to it, clamped to 1…PageCount; not a number leaves the page as it was.
    void typePage(const QString &typed);

    void zoomIn();  // width := trunc(width × 1.25), the same for the height
    void zoomOut(); // width := trunc(width × 0.75)

    // Texts of the page box and the page counter.
    QString pageText() const;
    QString countText() const; // "/" + PageCount

    bool firstEnabled() const { return m_page > 1; }
    bool priorEnabled() const { return m_page > 1; }
    bool nextEnabled() const { return m_page < m_pageCount; }
    bool lastEnabled() const { return m_page < m_pageCount; }
    bool printEnabled() const { return m_pageCount > 0; }
    bool zoomInEnabled() const;
    bool zoomOutEnabled() const;

private:
    int m_pageCount;
    int m_page;
    QSize m_area;
};

} // namespace veldrin::print
