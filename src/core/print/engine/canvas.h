#pragma once
// What the page renderer draws on, in device pixels. PainterCanvas records
// into a QPainter (a retained page); tests use a canvas that logs the calls.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

class QPainter;

namespace veldrin::print {

class Canvas {
public:
    virtual ~Canvas() = default;
    // Text placed by the top-left corner of its cell, on an opaque white
    // background. `rotated` turns it 90° clockwise about that corner (it then
    // reads top to bottom and its cell lies to the left of the corner).
    virtual void text(QPoint topLeft, const QString &text, const QFont &font, const QColor &color, bool rotated) = 0;
    virtual void line(QPoint from, QPoint to, const QPen &pen) = 0;
    // Solid black bars without outline (the bars of one barcode).
    virtual void bars(const QList<QRect> &rects) = 0;
    virtual void image(const QRect &target, const QImage &image) = 0;
};

class PainterCanvas : public Canvas {
public:
    explicit PainterCanvas(QPainter &painter);
    void text(QPoint topLeft, const QString &text, const QFont &font, const QColor &color, bool rotated) override;
    void line(QPoint from, QPoint to, const QPen &pen) override;
    void bars(const QList<QRect> &rects) override;
    void image(const QRect &target, const QImage &image) override;

private:
    QPainter &m_p;
    QFont m_font;   // set on the painter only when it changes: the output stays small
    QColor m_color; // the same for the pen
    bool m_vector;  // a PDF file or printer
    QList<QRectF> m_drawn; // what this page shows so far (PDF and printers)
    void drawAt(QPointF topLeft, const QString &text, const QFont &font);
    bool covers(const QRectF &area) const;
};

} // namespace veldrin::print
