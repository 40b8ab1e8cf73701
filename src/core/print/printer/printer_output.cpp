#include "printer_output.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

namespace veldrin::print {

PrinterOutput::PrinterOutput(QPrinter &printer) : m_printer(printer)
{
    keepFreedMemoryForPrinting();
}

double PrinterOutput::dpiX() const
{
    return m_printer.logicalDpiX();
}

double PrinterOutput::dpiY() const
{
    return m_printer.logicalDpiY();
}

bool PrinterOutput::output(const PrintJob &job, int from, int to)
{
    m_error.clear();
    m_stopped = false;
    m_sheets = 0;
    const QPageLayout saved = m_printer.pageLayout();
    QPageLayout layout = saved;
    layout.setOrientation(QPageLayout::Portrait);
    layout.setPageSize(job.paper().pageSize(), saved.margins());
    m_printer.setPageLayout(layout);
    // Page items are placed from the paper's corner, as on PDF; without this
    // the painter starts at the printable area and every label shifts by the
    // printer's margin (the last column then runs off the sheet).
    const bool savedFullPage = m_printer.fullPage();
    m_printer.setFullPage(true);
    // The print queue shows what is printing.
    const QString savedName = m_printer.docName();
    m_printer.setDocName(job.title());

    QPainter painter;
    bool ok = painter.begin(&m_printer);
    if (!ok) {
        m_error = QStringLiteral("印表機無法開始列印");
    } else {
        const int first = qMax(1, from), last = qMin(to, job.pageCount());
        for (int p = first; p <= last; ++p) {
            if (job.progress && !job.progress(p - first, last - first + 1)) {
                // Stopped: the spooler discards what was sent of this job.
                m_stopped = true;
                ok = false;
                m_printer.abort();
                break;
            }
            if (p > first && !m_printer.newPage()) {
                m_error = QStringLiteral("印表機無法換頁");
                ok = false;
                break;
            }
            drawPageAtDeviceResolution(painter, job, p - 1);
            ++m_sheets;
        }
        if (painter.isActive())
            painter.end();
    }
    if (m_stopped)
        m_sheets = 0;
    m_printer.setFullPage(savedFullPage);
    m_printer.setDocName(savedName);
    m_printer.setPageLayout(saved);
    return ok;
}

} // namespace veldrin::print
