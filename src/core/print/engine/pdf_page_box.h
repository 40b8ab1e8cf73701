#pragma once
// Exact page sizes in PDF files. Qt's PDF writer states every page's
// MediaBox in whole points (a 105 × 75 mm label becomes 298 × 213 pt), so
// custom papers come out up to half a point off. PageBoxFilter sits between
// the writer and the file and rewrites each MediaBox to the paper's exact
// size, in the same number of bytes, so the file's cross-reference table
// stays valid. The box keeps its top edge where the writer put it (the page
// content hangs from it); only its bottom and right edges move.
#include <QByteArray>
#include <QIODevice>
#include <QSizeF>

namespace veldrin::print {

// The MediaBox text the writer produces for a page of `points` (whole
// points), and the same-length text of the exact size `exact` (points).
// An empty replacement when the exact size needs more room than there is.
QByteArray writtenMediaBox(QSize points);
QByteArray exactMediaBox(QSize points, QSizeF exact);

class PageBoxFilter : public QIODevice {
public:
    // Writes through to `target` (open for writing), replacing `from` by
    // `to` (same length) wherever it occurs.
    PageBoxFilter(QIODevice &target, QByteArray from, QByteArray to);
    bool isSequential() const override { return true; }
    void close() override;
    // Whether every byte reached the target.
    bool ok() const { return m_ok; }
    int replaced() const { return m_replaced; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override;

private:
    QIODevice &m_target;
    QByteArray m_from, m_to;
    QByteArray m_pending; // the tail that may be the start of `from`
    bool m_ok = true;
    int m_replaced = 0;
    void pass(const QByteArray &bytes);
};

} // namespace veldrin::print
