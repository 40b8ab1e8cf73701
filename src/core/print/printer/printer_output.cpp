#include "printer_output.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

namespace veldrin::print {

PrinterOutput::PrinterOutput(QPrinter &printer) : m_printer(printer)
{
}

double PrinterOutput::dpiX() const
{
    return m_printer.logicalDpiX();
}

double PrinterOutput::dpiY() const
{
    return m_printer.logicalDpiY();
}

bool PrinterOutput::output(const RenderedJob &job, int from, int to)
{
    m_error.clear();
    m_sheets = 0;
    const QPageLayout saved = m_printer.pageLayout();
    QPageLayout layout = saved;
    layout.setOrientation(QPageLayout::Portrait);
    layout.setPageSize(job.paper.pageSize(), saved.margins());
    m_printer.setPageLayout(layout);

    QPainter painter;
    bool ok = painter.begin(&m_printer);
    if (!ok) {
        m_error = QStringLiteral("印表機無法開始列印");
    } else {
        m_sheets = 1;
        for (int p = qMax(1, from); p <= qMin(to, job.pageCount()); ++p) {
            if (p > qMax(1, from)) {
                if (!m_printer.newPage()) {
                    m_error = QStringLiteral("印表機無法換頁");
                    ok = false;
                    break;
                }
                ++m_sheets;
            }
            replayAtDeviceResolution(painter, job, p - 1);
        }
        painter.end();
    }
    m_printer.setPageLayout(saved);
    return ok;
}

} // namespace veldrin::print
