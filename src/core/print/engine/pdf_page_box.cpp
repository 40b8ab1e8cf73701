/*
 * Rewrites the page box text in a PDF stream as it passes through, so that a page gets its
 * unrounded size. The two box functions produce the search text and its replacement; PageBoxFilter
 * swaps them in the bytes on their way to the target. close() must run after the last write,
 * because the filter holds back a tail until then.
 */
#include "pdf_page_box.h"

namespace veldrin::print {

namespace {
QByteArray number(double v, int decimals)
{
    QByteArray s = QByteArray::number(v, 'f', decimals);
    if (s.contains('.')) {
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
    }
    return s == "-0" ? QByteArray("0") : s;
}
} // namespace

QByteArray writtenMediaBox(QSize points)
{
    // As the writer formats it: whole points with six decimals.
    return "/MediaBox [0 0 " + QByteArray::number(double(points.width()), 'f') + ' '
           + QByteArray::number(double(points.height()), 'f') + ']';
}

QByteArray exactMediaBox(QSize points, QSizeF exact)
{
    const QByteArray written = writtenMediaBox(points);
    // The top edge stays at the writer's height; the bottom moves to give
    // the exact height.
    const double bottom = points.height() - exact.height();
    // Uses the most decimals that fit. For 298 x 213 points and a 105 x 75 mm label the
    // six-decimal box has bottom 0.401575 and right edge 297.637795, and is 37 bytes long, just
    // like the written one.
    for (int decimals = 6; decimals >= 2; --decimals) {
        QByteArray box = "/MediaBox [0 " + number(bottom, decimals) + ' ' + number(exact.width(), decimals) + ' '
                         + QByteArray::number(points.height()) + ']';
        if (box.size() <= written.size()) {
            // Spaces before the closing bracket make up the length, which PDF syntax permits.
            box.insert(box.size() - 1, QByteArray(written.size() - box.size(), ' '));
            return box;
        }
    }
    return {};
}

PageBoxFilter::PageBoxFilter(QIODevice &target, QByteArray from, QByteArray to)
    : m_target(target), m_from(std::move(from)), m_to(std::move(to))
{
    if (m_to.size() != m_from.size())
        m_to = m_from; // never change the file's length
    open(QIODevice::WriteOnly);
}

void PageBoxFilter::pass(const QByteArray &bytes)
{
    if (bytes.isEmpty() || !m_ok)
        return;
    if (m_target.write(bytes) != bytes.size())
        m_ok = false;
}

qint64 PageBoxFilter::writeData(const char *data, qint64 len)
{
    m_pending.append(data, len);
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = m_pending.indexOf(m_from, start);
        if (at < 0)
            break;
        m_pending.replace(at, m_from.size(), m_to);
        ++m_replaced;
        // Searching resumes behind the replacement, so replaced text is neither matched again nor
        // held back.
        start = at + m_to.size();
    }
    // Keep back what could still become the start of `from`.
    const qsizetype keep = qMin<qsizetype>(m_pending.size() - start, m_from.size() - 1);
    pass(m_pending.left(m_pending.size() - keep));
    m_pending = m_pending.right(keep);
    return m_ok ? len : -1;
}

void PageBoxFilter::close()
{
    pass(m_pending);
    m_pending.clear();
    QIODevice::close();
}

} // namespace veldrin::print
