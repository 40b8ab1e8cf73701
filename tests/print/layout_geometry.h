#pragma once
// Where a laid-out page puts its ink, in inches: the boxes of its texts, its
// barcodes with their quiet zones, and the checks the label and receipt
// tests make of them (texts apart, bars clear, everything on the paper).
#include "core/print/engine/canvas.h"
#include "core/print/engine/fonts.h"
#include "core/print/engine/tdp.h"

#include <QLineF>
#include <QRectF>
#include <QStringList>
#include <vector>

namespace veldrin::print::testing {

struct InkBox {
    QRectF r; // inches on the paper
    QString what;
    bool turned = false; // reads down the paper
};

// Texts on one line keep this much apart along it (a digit touching the
// next word reads as part of it).
inline constexpr double kTextGap = 0.03;

struct PageInk {
    std::vector<InkBox> texts;
    std::vector<InkBox> bars;  // the symbol itself
    std::vector<InkBox> zones; // the symbol with 10 modules each side along its length
    std::vector<QLineF> lines;
    QSizeF paper;
};

// Records what the renderer draws, in inches at `dpi`.
class InkCanvas : public Canvas {
public:
    explicit InkCanvas(double dpi) : m_dpi(dpi) {}
    PageInk ink;
    void text(QPoint topLeft, const QString &t, const QFont &f, const QColor &, bool rotated) override
    {
        const QString shown = t.trimmed();
        if (shown.isEmpty())
            return;
        // The em box of the text without its surrounding blanks: wide as the
        // advance, high as the font's pixel size.
        const double lead = textAdvance(t.left(t.indexOf(shown)), f) / m_dpi;
        const double w = textAdvance(shown, f) / m_dpi, h = f.pixelSize() / m_dpi;
        const double x = topLeft.x() / m_dpi + (rotated ? 0 : lead), y = topLeft.y() / m_dpi + (rotated ? lead : 0);
        ink.texts.push_back({rotated ? QRectF(x - h, y, h, w) : QRectF(x, y, w, h), shown, rotated});
    }
    void line(QPoint from, QPoint to, const QPen &pen) override
    {
        if (pen.style() == Qt::NoPen)
            return;
        ink.lines.push_back({QPointF(from) / m_dpi, QPointF(to) / m_dpi});
    }
    void bars(const QList<QRect> &rects) override
    {
        if (rects.isEmpty())
            return;
        QRect all = rects.first();
        int module = rects.first().width() < rects.first().height() ? rects.first().width() : rects.first().height();
        const bool across = rects.size() < 2 || rects.at(1).x() != rects.at(0).x();
        for (const QRect &r : rects) {
            all = all.united(r);
            module = qMin(module, across ? r.width() : r.height());
        }
        const QRectF bars(all.x() / m_dpi, all.y() / m_dpi, all.width() / m_dpi, all.height() / m_dpi);
        const double quiet = 10 * module / m_dpi;
        ink.bars.push_back({bars, QStringLiteral("barcode")});
        ink.zones.push_back({across ? bars.adjusted(-quiet, 0, quiet, 0) : bars.adjusted(0, -quiet, 0, quiet),
                             QStringLiteral("barcode with its quiet zone")});
    }
    void image(const QRect &r, const QImage &) override
    {
        ink.texts.push_back({QRectF(r.x() / m_dpi, r.y() / m_dpi, r.width() / m_dpi, r.height() / m_dpi),
                             QStringLiteral("the postal emblem")});
    }

private:
    double m_dpi;
};

// The ink of page `page` (from 1) of a prepared job, as it prints.
inline PageInk pageInk(const PrintJob &job, int page)
{
    constexpr double dpi = 600;
    InkCanvas c(dpi);
    job.renderPage(page - 1, c);
    c.ink.paper = job.paper().sizeInches();
    return c.ink;
}

inline bool overlap(const QRectF &a, const QRectF &b, double tolerance = 0.01)
{
    const QRectF i = a.intersected(b);
    return i.width() > tolerance && i.height() > tolerance;
}

inline QString describe(const InkBox &b)
{
    return QStringLiteral("%1 (%2, %3 – %4, %5)")
        .arg(b.what)
        .arg(b.r.left(), 0, 'f', 2)
        .arg(b.r.top(), 0, 'f', 2)
        .arg(b.r.right(), 0, 'f', 2)
        .arg(b.r.bottom(), 0, 'f', 2);
}

// What is wrong with a page: texts running into each other or into a
// barcode's quiet zone, ink off the paper.
inline QStringList inkProblems(const PageInk &ink)
{
    QStringList out;
    // A tick marks the caption or box it is printed beside (the sub-class
    // boxes of the pre-printed notes sit at the paper's very edge).
    const auto tick = [](const InkBox &b) { return b.what == QStringLiteral("ˇ"); };
    for (size_t i = 0; i < ink.texts.size(); ++i) {
        const InkBox &t = ink.texts[i];
        if (tick(t))
            continue;
        const QRectF spaced = t.turned ? t.r.adjusted(0, -kTextGap, 0, kTextGap) : t.r.adjusted(-kTextGap, 0, kTextGap, 0);
        for (size_t j = i + 1; j < ink.texts.size(); ++j)
            if (!tick(ink.texts[j]) && overlap(spaced, ink.texts[j].r))
                out << describe(t) + QStringLiteral(" runs into ") + describe(ink.texts[j]);
        for (const InkBox &z : ink.zones)
            if (overlap(t.r, z.r))
                out << describe(t) + QStringLiteral(" runs into the ") + describe(z);
    }
    // A rule across the bars' band inside a quiet zone reads as a bar.
    for (const InkBox &z : ink.zones)
        for (const QLineF &l : ink.lines) {
            const QRectF r = QRectF(l.p1(), l.p2()).normalized().adjusted(-0.001, -0.001, 0.001, 0.001);
            const bool across = z.r.width() > z.r.height();
            const bool crossing = across ? r.width() < 0.01 && r.top() < z.r.bottom() - 0.01 && r.bottom() > z.r.top() + 0.01
                                         : r.height() < 0.01 && r.left() < z.r.right() - 0.01 && r.right() > z.r.left() + 0.01;
            if (crossing && overlap(r, z.r, 0.0))
                out << QStringLiteral("a rule at (%1, %2 – %3, %4) crosses the ")
                           .arg(l.x1(), 0, 'f', 2).arg(l.y1(), 0, 'f', 2).arg(l.x2(), 0, 'f', 2).arg(l.y2(), 0, 'f', 2)
                        + describe(z);
        }
    const QRectF paper(QPointF(0, 0), ink.paper);
    for (const std::vector<InkBox> *kind : {&ink.texts, &ink.bars})
        for (const InkBox &b : *kind)
            if (!tick(b) && !paper.adjusted(-0.005, -0.005, 0.005, 0.005).contains(b.r))
                out << describe(b) + QStringLiteral(" is off the paper");
    return out;
}

} // namespace veldrin::print::testing
