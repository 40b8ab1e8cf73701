/*
 * Holds the page number and page area of a preview as plain values. The constructor starts on page
 * 1, or on 0 when there are no pages, and the moves stop at both ends. Each zoom step works on the
 * current area, not on the paper's size, so truncation adds up: 826 wide grows to 1032, and one
 * step back gives 774.
 */
#include "preview_model.h"

#include <cmath>

namespace veldrin::print {

namespace {
constexpr int MinimumArea = 20;    // smaller areas would show nothing
constexpr int MaximumArea = 20000; // larger ones would exhaust memory while painting

int grow(int v) { return int(std::trunc(v + v * 0.25)); }
int shrink(int v) { return int(std::trunc(v - v * 0.25)); }
} // namespace

PreviewModel::PreviewModel(int pageCount, const Paper &paper)
    : m_pageCount(qMax(0, pageCount)), m_page(pageCount > 0 ? 1 : 0), m_area(baseAreaSize(paper))
{
}

QSize PreviewModel::baseAreaSize(const Paper &paper)
{
    return QSize(paper.width * 100 / 254, paper.length * 100 / 254);
}

QPoint PreviewModel::areaPosition(QSize client) const
{
    const int left = (client.width() - m_area.width()) / 2 + 2;
    const int top = (client.height() - m_area.height()) / 2 + ToolbarHeight + 2;
    return QPoint(qMax(2, left), qMax(ToolbarHeight + 2, top));
}

void PreviewModel::first()
{
    if (m_pageCount > 0)
        m_page = 1;
}

void PreviewModel::prior()
{
    if (m_page > 1)
        --m_page;
}

void PreviewModel::next()
{
    if (m_page < m_pageCount)
        ++m_page;
}

void PreviewModel::last()
{
    if (m_pageCount > 0)
        m_page = m_pageCount;
}

void PreviewModel::typePage(const QString &typed)
{
    bool ok = false;
    const qlonglong n = typed.trimmed().toLongLong(&ok);
    // Without pages the range below would run from 1 to 0, so this must return first.
    if (!ok || m_pageCount == 0)
        return;
    // Clamping in 64 bits before the cast lets a typed 5000000000 reach the last page instead of
    // overflowing int.
    m_page = int(qBound(qlonglong(1), n, qlonglong(m_pageCount)));
}

bool PreviewModel::zoomInEnabled() const
{
    // Both sides must fit, or the area keeps its size.
    return grow(m_area.width()) <= MaximumArea && grow(m_area.height()) <= MaximumArea;
}

bool PreviewModel::zoomOutEnabled() const
{
    return shrink(m_area.width()) >= MinimumArea && shrink(m_area.height()) >= MinimumArea;
}

void PreviewModel::zoomIn()
{
    if (zoomInEnabled())
        m_area = QSize(grow(m_area.width()), grow(m_area.height()));
}

void PreviewModel::zoomOut()
{
    if (zoomOutEnabled())
        m_area = QSize(shrink(m_area.width()), shrink(m_area.height()));
}

QString PreviewModel::pageText() const
{
    return QString::number(m_page);
}

QString PreviewModel::countText() const
{
    return QStringLiteral("/") + QString::number(m_pageCount);
}

} // namespace veldrin::print
