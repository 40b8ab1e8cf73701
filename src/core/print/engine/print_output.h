#pragma once
// Where a job goes: the resolution it is rendered at, the job's paper, and
// writing a range of its pages, one sheet per page, each page rendered as it
// is written. The print data module only sees this interface; the QPrinter
// back end lives in print/printer, PDF files are written here.
#include "paper.h"
#include "print_job.h"

#include <QString>

namespace veldrin::print {

// Qt's PDF engine builds and frees buffers of a few hundred KiB for every
// page; glibc's defaults hand that memory back to the kernel and fault it
// in again each time, which doubled the time of a long job. Called by the
// outputs: freed memory is kept for reuse (up to 64 MiB at the top of the
// heap), blocks below 32 MiB come from the heap. Once per process.
void keepFreedMemoryForPrinting();
// Hands the memory freed since (a finished job's) back to the system, which
// the setting above keeps otherwise.
void releaseFreedMemory();

class PrintOutput {
public:
    virtual ~PrintOutput() = default;
    virtual double dpiX() const = 0;
    virtual double dpiY() const = 0;
    // The paper of the job; applies to this output only.
    virtual void setPaper(const Paper &paper) = 0;
    // Writes pages from…to (1-based, inclusive) of the job. False on failure
    // (errorString() says why) or when the job's progress asked to stop
    // (stopped() is then true and nothing was printed or written); an empty
    // range writes an empty document.
    virtual bool output(const PrintJob &job, int from, int to) = 0;
    virtual QString errorString() const { return m_error; }
    bool stopped() const { return m_stopped; }

protected:
    QString m_error;
    bool m_stopped = false;
};

// A PDF file written through QPdfWriter (atomically: the old file stays
// until the new one is complete; a name that is not a regular file is
// refused, see OutputFile). Fonts are embedded as text.
class PdfOutput : public PrintOutput {
public:
    explicit PdfOutput(const QString &fileName, int dpi = 600);
    double dpiX() const override { return m_dpi; }
    double dpiY() const override { return m_dpi; }
    void setPaper(const Paper &paper) override { m_paper = paper; }
    bool output(const PrintJob &job, int from, int to) override;
    QString fileName() const { return m_fileName; }
    Paper paper() const { return m_paper; }
    // Sheets in the last file written.
    int sheetsWritten() const { return m_sheets; }

private:
    QString m_fileName;
    int m_dpi;
    Paper m_paper;
    int m_sheets = 0;
};

} // namespace veldrin::print
