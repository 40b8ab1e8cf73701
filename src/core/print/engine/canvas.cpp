#include "canvas.h"

#include <QFontMetricsF>
#include <QPainter>

namespace veldrin::print {

PainterCanvas::PainterCanvas(QPainter &painter) : m_p(painter)
{
    m_p.setBackgroundMode(Qt::OpaqueMode);
    m_p.setBackground(Qt::white);
    m_p.setBrush(Qt::white);
}

void PainterCanvas::text(QPoint topLeft, const QString &text, const QFont &font, const QColor &color, bool rotated)
{
    if (text.isEmpty())
        return;
    const qreal ascent = QFontMetricsF(font).ascent();
    if (font != m_font || font.underline() != m_font.underline()) {
        m_p.setFont(font);
        m_font = font;
    }
    m_p.setPen(color);
    if (!rotated) {
        m_p.drawText(QPointF(topLeft.x(), topLeft.y() + ascent), text);
        return;
    }
    m_p.save();
    m_p.translate(topLeft);
    m_p.rotate(90);
    m_p.drawText(QPointF(0, ascent), text);
    m_p.restore();
}

void PainterCanvas::line(QPoint from, QPoint to, const QPen &pen)
{
    m_p.setPen(pen);
    m_p.drawLine(from, to);
}

void PainterCanvas::bars(const QList<QRect> &rects)
{
    if (rects.isEmpty())
        return;
    m_p.save();
    m_p.setPen(Qt::NoPen);
    m_p.setBrush(Qt::black);
    m_p.drawRects(rects.constData(), int(rects.size()));
    m_p.restore();
}

void PainterCanvas::image(const QRect &target, const QImage &image)
{
    m_p.drawImage(target, image);
}

} // namespace veldrin::print
