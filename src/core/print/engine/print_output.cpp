#include "print_output.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace veldrin::print {

PdfOutput::PdfOutput(const QString &fileName, int dpi) : m_fileName(fileName), m_dpi(dpi)
{
}

bool PdfOutput::output(const RenderedJob &job, int from, int to)
{
    m_error.clear();
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setResolution(m_dpi);
        writer.setCreator(QStringLiteral("Veldrin"));
        writer.setPageLayout(QPageLayout(job.paper.pageSize(), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(&writer)) {
            m_error = QStringLiteral("cannot start the PDF document");
            file.cancelWriting();
            return false;
        }
        bool first = true;
        for (int p = qMax(1, from); p <= qMin(to, job.pageCount()); ++p) {
            if (!first)
                writer.newPage();
            first = false;
            replayAtDeviceResolution(painter, job, p - 1);
        }
        painter.end();
    }
    if (!file.commit()) {
        m_error = file.errorString();
        return false;
    }
    return true;
}

} // namespace veldrin::print
