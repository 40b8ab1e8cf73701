#pragma once
// Tdp, the print data module. A layout routine does not draw: it empties the
// job (ClearJob), opens pages (StartPage) and adds page items in inches; then
// PrintReport(class) prints the job under the report class's margins, paper
// and stored layout: each page is rendered while it is written to the
// printer or PDF file, and the preview renders the page it shows.
//
//   tdp.Preview = false;
//   tdp.ClearJob(); tdp.CurrentPage = 0; tdp.PageCount = 0;
//   for (each record) { tdp.StartPage(false); tdp.FontSize = 12; tdp.AddText(name, 1.3, 1.03); … }
//   tdp.PrintReport(41);
#include "core/data/database.h"
#include "page_items.h"
#include "paper.h"
#include "print_job.h"
#include "string_store.h"

#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace veldrin {
class Prompt;
}

namespace veldrin::print {

class PrintOutput;

struct PageRange {
    int from = 1;
    int to = 1;
};

class Tdp {
public:
    explicit Tdp(Prompt &prompt);
    ~Tdp();
    Tdp(const Tdp &) = delete;
    Tdp &operator=(const Tdp &) = delete;

    // ---- connections
    // Opens Veldrin.db (layout and report-class tables) and, when present,
    // 報表暫存檔.db in the database folder. Throws DbError.
    void OpenLayouts(const QString &databaseFolder);
    // The layouts through `main` (a file or a server), the scratch file of the folder.
    void OpenLayouts(const QString &databaseFolder, Database main);
    // Uses connections opened elsewhere (tests, veldrin-cli); `scratch` may be closed.
    void OpenLayouts(Database main, Database scratch = {});
    void CloseLayouts();
    bool layoutsOpen() const { return m_db.isOpen(); }
    const Database &database() const { return m_db; }
    const Database &scratchDatabase() const { return m_scratch; }

    // ---- members layout routines set or read
    int PageCount = 0;
    int CurrentPage = 0;   // page number written into every new page item
    int FontSize = 11;     // points, for new string items
    int FontColor = 0;     // 0 black, 1 red, 2 blue, 3 green
    int FontKind = 0;      // 0 標楷體, 1 細明體
    bool Preview = false;  // true: PrintReport opens the preview instead of printing
    double FontScale = 1.0; // set by SelectReportClass from the paper
    QImage Picture;        // drawn by picture items; the postal emblem unless replaced
    int NewPostalEMSType = 2; // Config.ini [Restrict] NewPostalEMSType: the 國際快捷 paper
    // What the job is called in its title (PDF Title, print queue): the
    // report class's name unless set; ClearJob empties it.
    QString JobName;

    // ---- building a job
    // Empties the report scratch table and the page items. Callers then set
    // CurrentPage and PageCount themselves (usually to 0).
    void ClearJob();
    // Gives the memory of the last job's page items back (a day of labels
    // holds hundreds of megabytes): called once its output is over. Leaves
    // the job empty, as ClearJob does, but keeps the report scratch table.
    void releaseJob();
    // A new page unless `stay` (several records on one page) and a page exists.
    void StartPage(bool stay);
    void AddText(const QString &text, double x, double y);
    void AddRotatedText(const QString &text, double x, double y);
    // Characters one every `pitch` inches, down the page when `vertical`;
    // drawn in face 0 whatever FontKind is.
    void AddSpacedText(const QString &text, bool vertical, double x, double y, float pitch);
    // "中" centres on x, "右" ends at x, anything else starts at x.
    void AddAlignedText(const QString &text, const QString &align, double x, double y);
    // Pen width in device pixels; style 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none.
    void AddLine(double width, int style, double x1, double y1, double x2, double y2);
    void AddPicture(double x, double y);
    // set 0: Code 128 code set C (digits), 1: code set B. `module` is the
    // width of one module in inches.
    void AddBarcode(const QString &data, double x, double y, double height, double module, int set);
    void AddRotatedBarcode(const QString &data, double x, double y, double height, double module);
    // Items with every field given (underlined strings, repeated lines, …);
    // the item's page is kept as given.
    void addItem(const StringItem &item);
    void addItem(const LineItem &item);
    void addItem(const BarcodeItem &item);
    void addItem(const PictureItem &item);

    // The string items as added (a copy: they are kept packed).
    std::vector<StringItem> strings() const;
    const std::vector<LineItem> &lines() const { return m_lines; }
    const std::vector<BarcodeItem> &barcodes() const { return m_barcodes; }
    const std::vector<PictureItem> &pictures() const { return m_pictures; }

    // ---- report class and stored layout
    // Loads margins, resolution, paper and stored layout of the class. An
    // unknown class shows "報表種類有誤", changes nothing and returns false.
    bool SelectReportClass(int reportClass);
    // SelectReportClass once per job: a layout that copies a class's stored
    // rows for every label reads them from the database only the first time.
    bool useReportClass(int reportClass);
    int selectedClass() const { return m_class.reportClass; }
    const ReportClassRow &reportClassRow() const { return m_class; }
    double leftMargin() const { return m_class.left; }
    double dpiX() const { return m_dpiX; }
    double dpiY() const { return m_dpiY; }
    const Paper &paper() const { return m_paper; }
    const std::vector<StringItem> &layoutStrings() const { return m_layoutStrings; }
    const std::vector<LineItem> &layoutLines() const { return m_layoutLines; }
    // Copies the stored rows of the selected class into page items of the
    // current page, shifted by (dx, dy). Copied strings are always upright.
    void CopyLayoutLines(double dx, double dy);
    void CopyLayoutStrings(double dx, double dy);

    // ---- output
    // The device pages are rendered for and printed on (not owned). Without
    // one, pages are laid out for 600 dpi and printing reports an error.
    void setOutput(PrintOutput *output) { m_output = output; }
    PrintOutput *output() const { return m_output; }
    // The print dialog: page range preset to 1…pageCount; nullopt = cancelled.
    // Unset, every page is printed.
    std::function<std::optional<PageRange>(int pageCount)> PrintDialog;
    // The file name the print dialog proposes when the job goes to a PDF
    // file (job_file_name.h); set by the print commands for each job.
    QString JobFileName;
    // Opens the preview on the prepared job (modal). Unset, the preview is skipped.
    std::function<void(Tdp &)> ShowPreview;
    // Told before each page is written (done pages, pages in all); false
    // stops the output, and nothing counts as printed. Told (all, all) once
    // more when an output is over. Unset, nothing is asked.
    std::function<bool(int done, int total)> OutputProgress;

    // Prints the job under the class, or previews it when Preview is set.
    // True only when pages were sent to the printer or written to the file:
    // directly, or from the preview's print command. False when the dialog
    // was cancelled, the preview closed without printing, the class is
    // unknown, an item does not fit on the paper, the output was stopped or
    // printing failed.
    bool PrintReport(int reportClass);
    // Selects the class and prepares the job's pages for output (no output).
    // An item that does not fit on the paper (page_item_limits.h) refuses the
    // whole job with a message, before any page is drawn.
    bool prepareJob(int reportClass);
    // Why the current items and the selected class's layout cannot be
    // printed on its paper; empty when they can. An item is named by the
    // owner that was current when it was added (see beginOwner), else by
    // its page.
    QString jobProblem() const;
    // Items added from now on (until the next call or ClearJob) belong to
    // `owner`, e.g. "第 3 筆（收件人 王小明）": the layouts of several postings
    // share pages, and a text running off the paper is named by its posting.
    void beginOwner(const QString &owner);
    // Sends pages from…to of the prepared job to the output, clamped to the job.
    bool printPages(int from, int to);
    // The print command of the preview: print dialog, then the chosen pages
    // of the same prepared job (the layout does not run again). False when
    // cancelled or failed.
    bool printFromPreview();
    // Whether the last PrintReport put every page of its job out in one
    // output (not only a page range chosen in the print dialog): only then
    // are the postings' print marks cleared.
    bool printedWholeJob() const { return m_wholeJobPrinted; }
    const PrintJob &job() const { return m_job; }

private:
    Prompt &m_prompt;
    Database m_db;
    Database m_scratch;
    StringStore m_strings;
    std::vector<LineItem> m_lines;
    std::vector<BarcodeItem> m_barcodes;
    std::vector<PictureItem> m_pictures;
    int m_nextRec = 1;
    ReportClassRow m_class;
    std::vector<StringItem> m_layoutStrings;
    std::vector<LineItem> m_layoutLines;
    Paper m_paper;
    double m_dpiX = 600;
    double m_dpiY = 600;
    PrintOutput *m_output = nullptr;
    PrintJob m_job;
    int m_jobSerial = 0;
    bool m_classInJob = false; // the selected class was read since the last ClearJob
    bool m_printedFromPreview = false;
    bool m_wholeJobPrinted = false;
    struct Owner {
        size_t strings = 0, lines = 0, barcodes = 0, pictures = 0; // items before it began
        QString name;
    };
    std::vector<Owner> m_owners;

    StringItem newString(const QString &text, double x, double y) const;
    RenderSettings renderSettings() const;
};

// Reads the stored layout rows of a report class in table order.
std::vector<StringItem> readLayoutStrings(const Database &db, int reportClass);
std::vector<LineItem> readLayoutLines(const Database &db, int reportClass);
std::optional<ReportClassRow> readReportClass(const Database &db, int reportClass);

} // namespace veldrin::print
