/*
 * Replays recorded pages at a new size, on a given painter or into a fresh image. Both callers
 * work out target DPI ÷ recorded DPI and leave the drawing to replayPage. Page indexes start at 0;
 * an index out of range draws nothing, which in pageImage leaves a white sheet.
 */
#include "rendered_job.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace veldrin::print {

QSize RenderedJob::pixelSize() const
{
    const QSizeF in = paper.sizeInches();
    return QSize(int(std::ceil(in.width() * dpiX)), int(std::ceil(in.height() * dpiY)));
}

void replayPage(QPainter &painter, const QPicture &page, double sx, double sy)
{
    const QPaintDevice *dev = painter.device();
    const double autoX = dev ? double(dev->logicalDpiX()) / page.logicalDpiX() : 1.0;
    const double autoY = dev ? double(dev->logicalDpiY()) / page.logicalDpiY() : 1.0;
    painter.save();
    // On a 300 DPI image with a 96 DPI picture, autoX is 3.125; dividing by it cancels QPicture's
    // own scaling and leaves sx.
    painter.scale(sx / autoX, sy / autoY);
    painter.drawPicture(0, 0, page);
    painter.restore();
}

void replayAtDeviceResolution(QPainter &painter, const RenderedJob &job, int index)
{
    if (index < 0 || index >= job.pageCount())
        return;
    const QPaintDevice *dev = painter.device();
    replayPage(painter, job.pages[size_t(index)], dev->logicalDpiX() / job.dpiX, dev->logicalDpiY() / job.dpiY);
}

QImage pageImage(const RenderedJob &job, int index, double dpi)
{
    const QSizeF in = job.paper.sizeInches();
    QImage img(qMax(1, int(std::ceil(in.width() * dpi))), qMax(1, int(std::ceil(in.height() * dpi))),
               QImage::Format_RGB32);
    // Set before the painter opens, because replayPage reads the image's logical DPI.
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    img.fill(Qt::white);
    if (index >= 0 && index < job.pageCount()) {
        QPainter p(&img);
        replayPage(p, job.pages[size_t(index)], dpi / job.dpiX, dpi / job.dpiY);
    }
    return img;
}

} // namespace veldrin::print
