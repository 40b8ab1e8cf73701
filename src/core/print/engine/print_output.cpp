#include "print_output.h"

#include "pdf_page_box.h"

#include "core/common/output_file.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace veldrin::print {

void keepFreedMemoryForPrinting()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    });
#endif
}

void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

PdfOutput::PdfOutput(const QString &fileName, int dpi) : m_fileName(fileName), m_dpi(dpi)
{
    keepFreedMemoryForPrinting();
}

bool PdfOutput::output(const PrintJob &job, int from, int to)
{
    m_error.clear();
    m_stopped = false;
    m_sheets = 0;
    OutputFile file(m_fileName);
    if (!file.open()) {
        m_error = QStringLiteral("%1：%2").arg(m_fileName, file.failure());
        return false;
    }
    // The page's exact size, which the writer rounds to whole points.
    const QPageLayout layout(job.paper().pageSize(), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    const QSize points = layout.fullRectPoints().size();
    const QSizeF exact = job.paper().sizeInches() * 72.0;
    PageBoxFilter boxes(file, writtenMediaBox(points), exactMediaBox(points, exact));
    {
        QPdfWriter writer(&boxes);
        writer.setResolution(m_dpi);
        writer.setCreator(QStringLiteral("Veldrin"));
        writer.setTitle(job.title());
        writer.setPageLayout(layout);
        QPainter painter;
        if (!painter.begin(&writer)) {
            m_error = QStringLiteral("cannot start the PDF document");
            file.cancel();
            return false;
        }
        const int first = qMax(1, from), last = qMin(to, job.pageCount());
        for (int p = first; p <= last; ++p) {
            if (job.progress && !job.progress(p - first, last - first + 1)) {
                m_stopped = true;
                break;
            }
            if (p > first)
                writer.newPage();
            drawPageAtDeviceResolution(painter, job, p - 1);
            ++m_sheets;
        }
        painter.end();
    }
    boxes.close();
    if (!boxes.ok() && !m_stopped) {
        m_error = QStringLiteral("%1：%2").arg(m_fileName, file.failure());
        file.cancel();
        m_sheets = 0;
        return false;
    }
    if (m_stopped) {
        file.cancel();
        m_sheets = 0;
        return false;
    }
    if (!file.commit()) {
        m_error = QStringLiteral("%1：%2").arg(m_fileName, file.failure());
        m_sheets = 0;
        return false;
    }
    return true;
}

} // namespace veldrin::print
