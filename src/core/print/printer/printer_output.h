#pragma once
// The QPrinter back end of the print data module: renders at the printer's
// resolution and renders the job's pages onto it one by one. The job's paper is set
// on the printer only while the job prints; the printer's own settings come
// back afterwards, so nothing changes behind the user's back.
#include "core/print/engine/print_output.h"

class QPrinter;

namespace veldrin::print {

class PrinterOutput : public PrintOutput {
public:
    explicit PrinterOutput(QPrinter &printer);
    double dpiX() const override;
    double dpiY() const override;
    void setPaper(const Paper &paper) override { m_paper = paper; }
    bool output(const PrintJob &job, int from, int to) override;
    QPrinter &printer() const { return m_printer; }
    // Sheets started by the last output (for checks of page ranges).
    int sheetsPrinted() const { return m_sheets; }

private:
    QPrinter &m_printer;
    Paper m_paper;
    int m_sheets = 0;
};

} // namespace veldrin::print
