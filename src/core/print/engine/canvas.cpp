#include "canvas.h"

#include "fonts.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>

namespace veldrin::print {

PainterCanvas::PainterCanvas(QPainter &painter)
    : m_p(painter), m_vector(painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf)
{
    m_p.setBackgroundMode(Qt::OpaqueMode);
    m_p.setBackground(Qt::white);
    m_p.setBrush(Qt::white);
}

void PainterCanvas::text(QPoint topLeft, const QString &text, const QFont &font, const QColor &color, bool rotated)
{
    if (text.isEmpty())
        return;
    if (color != m_color) {
        m_p.setPen(color);
        m_color = color;
    }
    // Plain print texts going to a PDF file or a printer skip Qt's shaping:
    // the glyphs of the font's character map are drawn at their advances
    // (what shaping gives for these fonts). Screens and images draw through
    // drawText, whose glyph cache copes with any scale.
    const PlainGlyphs g = m_vector ? plainGlyphs(text, font) : PlainGlyphs();
    if (g.valid()) {
        const qreal h = g.ascent + g.descent;
        // The page area the text covers (a turned text lies left of its corner).
        const QRectF area = rotated ? QRectF(topLeft.x() - h, topLeft.y(), h, g.width)
                                    : QRectF(topLeft.x(), topLeft.y(), g.width, h);
        // The opaque white background only shows where something was drawn
        // before; on blank paper it is left out, which keeps the output small.
        const bool background = covers(area);
        m_drawn.append(area);
        if (rotated) {
            m_p.save();
            m_p.translate(topLeft);
            m_p.rotate(90);
        }
        const QPointF origin = rotated ? QPointF(0, 0) : QPointF(topLeft);
        if (background)
            m_p.fillRect(QRectF(origin.x(), origin.y(), g.width, h), Qt::white);
        m_p.drawGlyphRun(QPointF(origin.x(), origin.y() + g.ascent), g.run);
        if (rotated)
            m_p.restore(); // brings back the pen of save(), which is the same colour
        return;
    }
    if (rotated) {
        m_p.save();
        m_p.translate(topLeft);
        m_p.rotate(90);
        drawAt(QPointF(0, 0), text, font);
        m_p.restore();
        return;
    }
    drawAt(QPointF(topLeft), text, font);
}

bool PainterCanvas::covers(const QRectF &area) const
{
    const qreal l = area.left(), t = area.top(), r = area.right(), b = area.bottom();
    for (const QRectF &d : m_drawn)
        if (d.left() < r && l < d.right() && d.top() < b && t < d.bottom())
            return true;
    return false;
}

void PainterCanvas::drawAt(QPointF topLeft, const QString &text, const QFont &font)
{
    // Qt's text layout with its opaque background (fallback fonts, screens).
    if (font != m_font || font.underline() != m_font.underline()) {
        m_p.setFont(font);
        m_font = font;
    }
    m_p.drawText(QPointF(topLeft.x(), topLeft.y() + QFontMetricsF(font).ascent()), text);
}

void PainterCanvas::line(QPoint from, QPoint to, const QPen &pen)
{
    m_p.setPen(pen);
    m_color = QColor(); // the next text sets its colour again
    m_p.drawLine(from, to);
    if (m_vector)
        m_drawn.append(QRectF(QPointF(from), QPointF(to)).normalized().adjusted(-pen.widthF(), -pen.widthF(), pen.widthF(), pen.widthF()));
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
    if (m_vector) {
        QRect all;
        for (const QRect &r : rects)
            all |= r;
        m_drawn.append(all);
    }
}

void PainterCanvas::image(const QRect &target, const QImage &image)
{
    m_p.drawImage(target, image);
    if (m_vector)
        m_drawn.append(target);
}

} // namespace veldrin::print
