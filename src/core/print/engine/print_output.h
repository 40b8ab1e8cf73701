#pragma once
// Where a job goes: the resolution it is rendered at, the job's paper, and
// writing a range of its rendered pages, one sheet per page. The print data
// module only sees this interface; the QPrinter back end lives in
// print/printer, PDF files are written here.
#include "paper.h"
#include "rendered_job.h"

#include <QString>

namespace veldrin::print {

class PrintOutput {
public:
    virtual ~PrintOutput() = default;
    virtual double dpiX() const = 0;
    virtual double dpiY() const = 0;
    // The paper of the job; applies to this output only.
    virtual void setPaper(const Paper &paper) = 0;
    // Writes pages from…to (1-based, inclusive) of the job. False on failure
    // (errorString() says why); an empty range writes an empty document.
    virtual bool output(const RenderedJob &job, int from, int to) = 0;
    virtual QString errorString() const { return m_error; }

protected:
    QString m_error;
};

// A PDF file written through QPdfWriter (atomically: the old file stays
// until the new one is complete). Fonts are embedded as text.
class PdfOutput : public PrintOutput {
public:
    explicit PdfOutput(const QString &fileName, int dpi = 600);
    double dpiX() const override { return m_dpi; }
    double dpiY() const override { return m_dpi; }
    void setPaper(const Paper &paper) override { m_paper = paper; }
    bool output(const RenderedJob &job, int from, int to) override;
    QString fileName() const { return m_fileName; }
    Paper paper() const { return m_paper; }

private:
    QString m_fileName;
    int m_dpi;
    Paper m_paper;
};

} // namespace veldrin::print
