#include "emblem.h"

#include <QPainter>
#include <QPainterPath>

namespace veldrin::print {

QImage postalEmblem()
{
    static const QImage emblem = [] {
        QImage img(100, 100, QImage::Format_ARGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::black, 6));
            p.drawEllipse(QRectF(4, 4, 92, 92));
            p.setPen(QPen(Qt::black, 2));
            p.drawEllipse(QRectF(14, 14, 72, 72));
            // A closed envelope: body and flap.
            p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            p.drawRect(QRectF(29, 36, 42, 28));
            QPainterPath flap;
            flap.moveTo(29, 36);
            flap.lineTo(50, 52);
            flap.lineTo(71, 36);
            p.drawPath(flap);
        }
        return img.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::MonoOnly);
    }();
    return emblem;
}

} // namespace veldrin::print
