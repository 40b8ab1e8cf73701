#include "print_job.h"

#include "canvas.h"

#include <QDateTime>
#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace veldrin::print {

QString jobTitle(const QString &name, const QDateTime &when)
{
    return QStringLiteral("Veldrin – %1 %2").arg(name, when.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

QSize PrintJob::pixelSize() const
{
    const QSizeF in = m_paper.sizeInches();
    return QSize(int(std::ceil(in.width() * m_settings.dpiX)), int(std::ceil(in.height() * m_settings.dpiY)));
}

void PrintJob::renderPage(int index, Canvas &canvas) const
{
    if (index < 0 || index >= m_pages)
        return;
    PageContent content;
    const auto collect = [index](const PageIndex &idx, const auto *items, auto &out) {
        if (!items || idx.start.size() < size_t(index) + 2)
            return;
        for (std::uint32_t k = idx.start[size_t(index)]; k < idx.start[size_t(index) + 1]; ++k)
            out.push_back(&(*items)[idx.order[k]]);
    };
    // Strings are kept packed: this page's are unpacked for the renderer.
    std::vector<StringItem> strings;
    if (m_strings && m_stringIndex.start.size() >= size_t(index) + 2) {
        strings.reserve(m_stringIndex.start[size_t(index) + 1] - m_stringIndex.start[size_t(index)]);
        for (std::uint32_t k = m_stringIndex.start[size_t(index)]; k < m_stringIndex.start[size_t(index) + 1]; ++k)
            strings.push_back(m_strings->at(m_stringIndex.order[k]));
    }
    for (const StringItem &s : strings)
        content.strings.push_back(&s);
    collect(m_lineIndex, m_lines, content.lines);
    collect(m_barcodeIndex, m_barcodes, content.barcodes);
    collect(m_pictureIndex, m_pictures, content.pictures);
    PageRenderer r(canvas, m_settings);
    r.renderPage(content, m_layoutStrings, m_layoutLines, m_drawLayout);
}

void drawPage(QPainter &painter, const PrintJob &job, int index, double sx, double sy)
{
    if (index < 0 || index >= job.pageCount())
        return;
    painter.save();
    painter.scale(sx, sy);
    PainterCanvas canvas(painter);
    job.renderPage(index, canvas);
    painter.restore();
}

void drawPageAtDeviceResolution(QPainter &painter, const PrintJob &job, int index)
{
    const QPaintDevice *dev = painter.device();
    drawPage(painter, job, index, dev->logicalDpiX() / job.dpiX(), dev->logicalDpiY() / job.dpiY());
}

QImage pageImage(const PrintJob &job, int index, double dpi)
{
    const QSizeF in = job.paper().sizeInches();
    QImage img(qMax(1, int(std::ceil(in.width() * dpi))), qMax(1, int(std::ceil(in.height() * dpi))),
               QImage::Format_RGB32);
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    img.fill(Qt::white);
    if (index >= 0 && index < job.pageCount()) {
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing);
        drawPage(p, job, index, dpi / job.dpiX(), dpi / job.dpiY());
    }
    return img;
}

} // namespace veldrin::print
