#include "page_renderer.h"

#include "code128.h"
#include "fonts.h"

#include <QFontMetricsF>
#include <cmath>

namespace veldrin::print {

namespace {
int trunc(double v)
{
    return int(std::trunc(v));
}

// Characters of a string as drawn one by one: UTF-16 units, except that a
// surrogate pair stays one character.
QStringList characters(const QString &s)
{
    QStringList out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            out << s.mid(i, 2);
            ++i;
        } else {
            out << QString(s.at(i));
        }
    }
    return out;
}

Qt::PenStyle penStyle(int style)
{
    switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case 5: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}
} // namespace

PageRenderer::PageRenderer(Canvas &canvas, const RenderSettings &settings) : m_canvas(canvas), m_s(settings)
{
}

int PageRenderer::pixelSize(double points) const
{
    return qMax(1, qRound(points * m_s.dpiX / 72.0));
}

int PageRenderer::px(double inches, double margin) const
{
    return trunc((inches + margin) * m_s.dpiX);
}

int PageRenderer::py(double inches, double margin) const
{
    return trunc((inches + margin) * m_s.dpiY);
}

void PageRenderer::renderPage(const PageContent &page, const std::vector<StringItem> &layoutStrings,
                              const std::vector<LineItem> &layoutLines, bool drawLayout)
{
    for (const PictureItem *p : page.pictures)
        drawPicture(*p);
    if (drawLayout)
        for (const StringItem &s : layoutStrings)
            drawString(s);
    for (const StringItem *s : page.strings)
        drawString(*s);
    if (drawLayout)
        for (const LineItem &l : layoutLines)
            drawLine(l);
    for (const LineItem *l : page.lines)
        drawLine(*l);
    for (const BarcodeItem *b : page.barcodes)
        drawBarcode(*b);
}

void PageRenderer::drawString(const StringItem &s)
{
    QColor c;
    if (colorForIndex(s.color, &c))
        m_color = c;

    if (s.vertical || s.pitch != 0) {
        QFont f = printFont(s.face, pixelSize(s.size));
        if (m_underline)
            f.setUnderline(true);
        const QStringList chars = characters(s.text);
        const int n = int(chars.size());
        if (s.vertical) {
            const int x = px(s.x, m_s.left);
            for (int i = 0; i < n; ++i)
                m_canvas.text(QPoint(x, trunc((s.y + m_s.top + i * s.pitch) * m_s.dpiY)), chars.at(i), f, m_color, false);
            return;
        }
        const double x0 = (s.x + m_s.left) * m_s.dpiX;
        const int y = py(s.y, m_s.top);
        const bool right = s.align == QStringLiteral("右");
        for (int i = 0; i < n; ++i) {
            const double steps = right ? -(n - 1 - i) : i;
            m_canvas.text(QPoint(trunc(x0 + steps * s.pitch * m_s.dpiX), y), chars.at(i), f, m_color, false);
        }
        return;
    }

    // Rotated and plain strings: the font scale of the paper applies.
    m_underline = s.attr == 1;
    QFont unscaled = printFont(s.face, pixelSize(s.size));
    double shift = 0;
    if (s.align == QStringLiteral("中") || s.align == QStringLiteral("右")) {
        const double w = textAdvance(s.text, unscaled) * m_s.fontScale + 0.5;
        shift = s.align == QStringLiteral("中") ? w / 2 : w;
    }
    QFont f = printFont(s.face, pixelSize(trunc(s.size * m_s.fontScale)));
    if (m_underline)
        f.setUnderline(true);
    if (s.rotated) {
        // Turned strings read downward: the top margin moves them across, the
        // left margin down, and alignment works along the reading direction.
        const int x = trunc((s.x + m_s.top) * m_s.dpiX);
        const int y = trunc((s.y + m_s.left) * m_s.dpiY - shift);
        m_canvas.text(QPoint(x, y), s.text, f, m_color, true);
    } else {
        const int x = trunc((s.x + m_s.left) * m_s.dpiX - shift);
        const int y = trunc((s.y + m_s.top) * m_s.dpiY);
        m_canvas.text(QPoint(x, y), s.text, f, m_color, false);
    }
}

void PageRenderer::drawLine(const LineItem &l)
{
    const Qt::PenStyle style = penStyle(l.style);
    if (style == Qt::NoPen)
        return;
    const int width = qMax(0, qRound(l.width));
    QPen pen(Qt::black, width, style);
    if (style != Qt::SolidLine) {
        // Dash patterns count in pen widths; keep them as long as on a
        // 100-dpi screen so that a fine pen still shows dashes on paper.
        const double unit = qMax(1.0, m_s.dpiX / 100.0) / qMax(1, width);
        QList<qreal> dashes;
        switch (style) {
        case Qt::DashLine: dashes = {4, 2}; break;
        case Qt::DotLine: dashes = {1, 2}; break;
        case Qt::DashDotLine: dashes = {4, 2, 1, 2}; break;
        default: dashes = {4, 2, 1, 2, 1, 2}; break;
        }
        for (qreal &d : dashes)
            d *= unit;
        pen.setDashPattern(dashes);
        pen.setCapStyle(Qt::FlatCap);
    }
    const int n = l.repeat < 2 ? 1 : l.repeat;
    const bool horizontalShift = l.x1 != l.x2; // a line that is not vertical repeats downward
    for (int i = 0; i < n; ++i) {
        const double dx = horizontalShift ? 0 : i * l.gap;
        const double dy = horizontalShift ? i * l.gap : 0;
        m_canvas.line(QPoint(px(l.x1 + dx, m_s.left), py(l.y1 + dy, m_s.top)),
                      QPoint(px(l.x2 + dx, m_s.left), py(l.y2 + dy, m_s.top)), pen);
    }
}

void PageRenderer::drawBarcode(const BarcodeItem &b)
{
    const std::vector<int> e = code128::elements(code128::encode(b.data, b.kind));
    QList<QRect> bars;
    bars.reserve(qsizetype(e.size() / 2 + 1));
    int modules = 0;
    for (size_t i = 0; i < e.size(); ++i) {
        const int from = modules;
        modules += e[i];
        if (i % 2 != 0)
            continue; // a space
        if (!b.rotated) {
            const double x0 = b.x + m_s.left;
            const int left = trunc((x0 + from * b.module) * m_s.dpiX);
            const int right = trunc((x0 + modules * b.module) * m_s.dpiX);
            const int top = py(b.y, m_s.top);
            const int bottom = py(b.y + b.height, m_s.top);
            bars.append(QRect(left, top, right - left, bottom - top));
        } else {
            const double y0 = b.y + m_s.left;
            const int top = trunc((y0 + from * b.module) * m_s.dpiY);
            const int bottom = trunc((y0 + modules * b.module) * m_s.dpiY);
            const int left = trunc((b.x + m_s.top) * m_s.dpiX);
            const int right = trunc((b.x + m_s.top + b.height) * m_s.dpiX);
            bars.append(QRect(left, top, right - left, bottom - top));
        }
    }
    m_canvas.bars(bars);
}

void PageRenderer::drawPicture(const PictureItem &p)
{
    if (m_s.picture.isNull())
        return;
    const QRect r(px(p.x, m_s.left), py(p.y, m_s.top), qRound(m_s.picture.width() * m_s.dpiX / 360.0),
                  qRound(m_s.picture.height() * m_s.dpiY / 360.0));
    m_canvas.image(r, m_s.picture);
}

} // namespace veldrin::print
