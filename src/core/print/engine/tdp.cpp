/*
 * Collects the page items that layout routines add, loads a report class's stored layout from the
 * database, and combines both into a PrintJob. StartPage() sets the page that later items belong
 * to. PrintReport() then prepares the job, which selects the class, checks every item and indexes
 * them by page, and either prints it or shows the preview, which can print through
 * printFromPreview(). The prepared job points into the item lists instead of copying them, so they
 * must not change while it is in use.
 */
#include "tdp.h"

#include <QDateTime>

#include "core/common/prompt.h"
#include "emblem.h"
#include "page_item_limits.h"
#include "page_renderer.h"
#include "print_output.h"
#include "report_classes.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlRecord>

#include <map>

namespace veldrin::print {

namespace {
QVariant field(const QSqlQuery &q, const QSqlRecord &rec, const char *name)
{
    // A column the table lacks gives an invalid QVariant, which converts to 0, false or an empty
    // string. That value replaces the struct's default: without 行數 repeat becomes 0, which still
    // means one line.
    const int i = rec.indexOf(QString::fromUtf8(name));
    return i < 0 ? QVariant() : q.value(i);
}
} // namespace

namespace {
// The rows of one layout table for a report class, in record order: the
// columns both tables share are read here, the others by readRest.
template <class Item, class ReadRest>
std::vector<Item> readLayoutRows(const Database &db, const QString &sql, int reportClass, ReadRest readRest)
{
    std::vector<Item> out;
    QSqlQuery q = db.query(sql, {{QStringLiteral("Class"), reportClass}});
    // The column names are fetched once for the query and reused for every row.
    const QSqlRecord rec = q.record();
    while (q.next()) {
        const auto f = [&](const char *name) { return field(q, rec, name); };
        Item item;
        item.rec = f("Rec").toInt();
        item.page = reportClass;
        item.seq = f("序號").toString();
        item.seqTemp = f("序號-暫存").toString();
        readRest(item, f);
        out.push_back(std::move(item));
    }
    return out;
}
} // namespace

std::vector<StringItem> readLayoutStrings(const Database &db, int reportClass)
{
    return readLayoutRows<StringItem>(
        db, QStringLiteral("select * from x_ReportString where Class = :Class order by Rec"), reportClass,
        [](StringItem &s, const auto &f) {
            s.x = f("橫向座標").toDouble();
            s.y = f("縱向座標").toDouble();
            s.text = f("字串").toString();
            s.size = f("字體大小").toInt();
            s.face = f("字體種類").toInt();
            s.color = f("字體顏色").toInt();
            s.attr = f("字體屬性").toInt();
            s.vertical = f("直橫書").toBool();
            s.pitch = f("間隙").toDouble();
            s.align = f("左中右").toString();
            s.length = f("長度").toInt();
            s.rotated = f("旋轉").toBool();
        });
}

std::vector<LineItem> readLayoutLines(const Database &db, int reportClass)
{
    return readLayoutRows<LineItem>(
        db, QStringLiteral("select * from x_ReportLine where Class = :Class order by Rec"), reportClass,
        [](LineItem &l, const auto &f) {
            l.x1 = f("StartX").toDouble();
            l.y1 = f("StartY").toDouble();
            l.x2 = f("EndX").toDouble();
            l.y2 = f("EndY").toDouble();
            l.width = f("線條大小").toDouble();
            l.style = f("線條型態").toInt();
            l.repeat = f("行數").toInt();
            l.gap = f("間隙").toDouble();
        });
}

std::optional<ReportClassRow> readReportClass(const Database &db, int reportClass)
{
    QSqlQuery q = db.query(QStringLiteral("select Class, 報表名稱, 左界, 上界, 紙張大小 from x_ReportBorder where Class = :Class"),
                           {{QStringLiteral("Class"), reportClass}});
    if (!q.next())
        return std::nullopt;
    // The positions follow the column order of the select above; change both together.
    ReportClassRow r;
    r.reportClass = q.value(0).toInt();
    r.name = q.value(1).toString();
    r.left = q.value(2).toDouble();
    r.top = q.value(3).toDouble();
    r.paper = q.value(4).toString();
    return r;
}

Tdp::Tdp(Prompt &prompt) : m_prompt(prompt)
{
    // Picture items draw this unless Picture is replaced before the job is prepared, when
    // renderSettings() copies it into the job.
    Picture = postalEmblem();
}

Tdp::~Tdp() = default;

void Tdp::OpenLayouts(const QString &databaseFolder)
{
    OpenLayouts(databaseFolder, Database::open(QDir(databaseFolder).filePath(QStringLiteral("Veldrin.db"))));
}

void Tdp::OpenLayouts(const QString &databaseFolder, Database main)
{
    const QDir dir(databaseFolder);
    Database scratch;
    const QString scratchPath = dir.filePath(QStringLiteral("報表暫存檔.db"));
    // Without the file, scratch stays a default Database; ClearJob() checks isOpen() before
    // touching it.
    if (QFileInfo::exists(scratchPath))
        scratch = Database::open(scratchPath);
    OpenLayouts(std::move(main), std::move(scratch));
}

void Tdp::OpenLayouts(Database main, Database scratch)
{
    m_db = std::move(main);
    m_scratch = std::move(scratch);
}

void Tdp::CloseLayouts()
{
    m_db.close();
    m_scratch.close();
}

void Tdp::ClearJob()
{
    if (m_scratch.isOpen() && m_scratch.tableExists(QStringLiteral("報表暫存檔")))
        m_scratch.exec(QStringLiteral("delete from 報表暫存檔"));
    m_strings.clear();
    m_lines.clear();
    m_barcodes.clear();
    m_pictures.clear();
    m_nextRec = 1;
    // The name belongs to one job, so it has to be set after this call, not before.
    JobName.clear();
    m_job = PrintJob(); // its index refers to the items just cleared
    m_classInJob = false;
    m_owners.clear();
}

void Tdp::beginOwner(const QString &owner)
{
    // Notes how long each list is now. If ten strings exist, this owner's strings start at index
    // 10, which lets jobProblem() name the owner of a faulty item without storing a name in every
    // item.
    m_owners.push_back({m_strings.size(), m_lines.size(), m_barcodes.size(), m_pictures.size(), owner});
}

// Ends a job and gives its memory back. Unlike ClearJob() it also resets the page counters, and it
// leaves JobName and the scratch table alone.
void Tdp::releaseJob()
{
    m_strings.clear();
    // Swapping with an empty vector frees the storage; clear() would keep the capacity.
    std::vector<LineItem>().swap(m_lines);
    std::vector<BarcodeItem>().swap(m_barcodes);
    std::vector<PictureItem>().swap(m_pictures);
    // The owners' names lie among the items: kept, each would hold a page of them.
    std::vector<Owner>().swap(m_owners);
    m_nextRec = 1;
    m_job = PrintJob();
    m_classInJob = false;
    PageCount = 0;
    CurrentPage = 0;
    // Has to come last, when the lists and the job's indexes have been freed.
    releaseFreedMemory();
}

void Tdp::StartPage(bool stay)
{
    // With stay set the current page goes on, except that the very first call still opens page 1.
    if (!stay || PageCount == 0) {
        ++PageCount;
        ++CurrentPage;
    }
}

// Takes the page and font settings in force at this moment; changing them later affects only
// strings added afterwards. FontScale is not applied here but travels to the renderer in the
// settings.
StringItem Tdp::newString(const QString &text, double x, double y) const
{
    StringItem s;
    s.page = CurrentPage;
    s.text = text;
    s.x = x;
    s.y = y;
    s.size = FontSize;
    s.face = FontKind;
    s.color = FontColor;
    return s;
}

void Tdp::AddText(const QString &text, double x, double y)
{
    addItem(newString(text, x, y));
}

void Tdp::AddRotatedText(const QString &text, double x, double y)
{
    StringItem s = newString(text, x, y);
    s.rotated = true;
    addItem(s);
}

void Tdp::AddSpacedText(const QString &text, bool vertical, double x, double y, float pitch)
{
    StringItem s = newString(text, x, y);
    s.face = 0; // the face is not stored for spaced strings
    s.vertical = vertical;
    s.pitch = double(pitch);
    addItem(s);
}

void Tdp::AddAlignedText(const QString &text, const QString &align, double x, double y)
{
    StringItem s = newString(text, x, y);
    s.align = align;
    addItem(s);
}

void Tdp::AddLine(double width, int style, double x1, double y1, double x2, double y2)
{
    LineItem l;
    l.page = CurrentPage;
    l.width = width;
    l.style = style;
    l.x1 = x1;
    l.y1 = y1;
    l.x2 = x2;
    l.y2 = y2;
    addItem(l);
}

void Tdp::AddPicture(double x, double y)
{
    addItem(PictureItem{CurrentPage, x, y});
}

// Fills what upright and rotated barcodes share; set ends up in kind, where 0 is code set C and 1
// is code set B.
static BarcodeItem barcodeAt(int page, const QString &data, double x, double y, double height, double module, int set)
{
    BarcodeItem b;
    b.page = page;
    b.data = data;
    b.x = x;
    b.y = y;
    b.height = height;
    b.module = module;
    b.kind = set;
    return b;
}

void Tdp::AddBarcode(const QString &data, double x, double y, double height, double module, int set)
{
    addItem(barcodeAt(CurrentPage, data, x, y, height, module, set));
}

void Tdp::AddRotatedBarcode(const QString &data, double x, double y, double height, double module)
{
    // Rotated barcodes are always given code set C.
    BarcodeItem b = barcodeAt(CurrentPage, data, x, y, height, module, 0);
    b.rotated = true;
    addItem(b);
}

void Tdp::addItem(const StringItem &item)
{
    StringItem s = item;
    // Strings and lines draw their rec from one counter, so a string, a line and a string get 1, 2
    // and 3. Barcodes and pictures have no rec and use up no number.
    s.rec = m_nextRec++;
    m_strings.add(s);
}

std::vector<StringItem> Tdp::strings() const
{
    // Unpacks every string into a new vector, which is costly for a long job; jobProblem() reads
    // them one at a time instead.
    std::vector<StringItem> out;
    out.reserve(m_strings.size());
    for (size_t i = 0; i < m_strings.size(); ++i)
        out.push_back(m_strings.at(i));
    return out;
}

void Tdp::addItem(const LineItem &item)
{
    m_lines.push_back(item);
    m_lines.back().rec = m_nextRec++;
}

void Tdp::addItem(const BarcodeItem &item)
{
    m_barcodes.push_back(item);
}

void Tdp::addItem(const PictureItem &item)
{
    m_pictures.push_back(item);
}

// Loads a class's margins, stored rows, paper and font scale. The class row is read first, so an
// unknown class is reported while the previous selection is still intact.
bool Tdp::SelectReportClass(int reportClass)
{
    std::optional<ReportClassRow> row;
    if (m_db.isOpen())
        row = readReportClass(m_db, reportClass);
    if (!row) {
        m_prompt.error(QStringLiteral("報表種類有誤"));
        return false;
    }
    m_layoutStrings = readLayoutStrings(m_db, reportClass);
    m_layoutLines = readLayoutLines(m_db, reportClass);
    m_class = *row;
    if (m_output) {
        m_dpiX = m_output->dpiX();
        m_dpiY = m_output->dpiY();
    } else {
        // Without an output, as when only a preview is wanted, the job is laid out at 600 dpi.
        m_dpiX = m_dpiY = 600;
    }
    const PaperChoice choice = paperForKeyword(m_class.paper, reportClass, NewPostalEMSType);
    // When the keyword leaves the paper unchanged, m_paper keeps the earlier selection's sheet,
    // but the font scale is still taken over so that an enlargement does not linger.
    if (choice.change)
        m_paper = choice.paper;
    FontScale = choice.fontScale;
    if (m_output)
        m_output->setPaper(m_paper);
    return true;
}

bool Tdp::useReportClass(int reportClass)
{
    // Lets layout routines ask for the class repeatedly without reading the database each time.
    // ClearJob() and releaseJob() reset the flag, and a failed selection leaves it false, so the
    // next call tries again.
    if (m_classInJob && m_class.reportClass == reportClass)
        return true;
    m_classInJob = SelectReportClass(reportClass);
    return m_classInJob;
}

// Adds the stored lines to the current page as ordinary items, moved by dx and dy inches. A class
// must have been selected first; otherwise there are no stored rows to copy.
void Tdp::CopyLayoutLines(double dx, double dy)
{
    for (const LineItem &stored : m_layoutLines) {
        LineItem l = stored;
        l.page = CurrentPage;
        l.x1 += dx;
        l.y1 += dy;
        l.x2 += dx;
        l.y2 += dy;
        l.seqTemp.clear();
        addItem(l);
    }
}

void Tdp::CopyLayoutStrings(double dx, double dy)
{
    for (const StringItem &stored : m_layoutStrings) {
        // Starts from a default item, so a field not assigned below keeps its default; addItem()
        // gives the copy its own rec.
        StringItem s;
        s.page = CurrentPage;
        s.x = stored.x + dx;
        s.y = stored.y + dy;
        s.text = stored.text;
        s.pitch = stored.pitch;
        s.align = stored.align;
        s.size = stored.size;
        s.color = stored.color;
        s.face = stored.face;
        s.attr = stored.attr;
        s.vertical = stored.vertical;
        addItem(s);
    }
}

RenderSettings Tdp::renderSettings() const
{
    // The values are matched by position, so their order must follow the members of
    // RenderSettings.
    return RenderSettings{m_class.left, m_class.top, m_dpiX, m_dpiY, FontScale, Picture};
}

// Returns the first problem found, or an empty string. Stored rows are checked before page items,
// and page items in the order strings, lines, barcodes, pictures.
QString Tdp::jobProblem() const
{
    const QSizeF paper = m_paper.sizeInches();
    for (const StringItem &s : m_layoutStrings)
        if (QString p = itemProblem(s, paper); !p.isEmpty())
            return QStringLiteral("報表版面（類別 %1）：%2").arg(m_class.reportClass).arg(p);
    for (const LineItem &l : m_layoutLines)
        if (QString p = itemProblem(l, paper); !p.isEmpty())
            return QStringLiteral("報表版面（類別 %1）：%2").arg(m_class.reportClass).arg(p);
    // Counts page items of all kinds together: 12,000 strings and 8,001 lines on one page exceed
    // the limit of 20,000. Stored layout rows are not counted.
    std::map<int, int> perPage;
    // The owner of item `index` of a kind: the last one begun before it was added.
    const auto ownerOf = [&](size_t index, size_t Owner::*kind) {
        QString name;
        // Owners are in ascending order because the lists only grow during a job. With owners
        // starting at 0 and 5, index 4 belongs to the first and index 5 to the second. If one
        // added nothing, the next has the same start and wins.
        for (const Owner &o : m_owners) {
            if (o.*kind > index)
                break;
            name = o.name;
        }
        return name;
    };
    const auto checkItem = [&](const auto &item, size_t index, size_t Owner::*kind) -> QString {
        if (++perPage[item.page] > kMaxItemsPerPage)
            return QStringLiteral("第 %1 頁的項目超過上限 %2 個").arg(item.page).arg(kMaxItemsPerPage);
        if (QString p = itemProblem(item, paper); !p.isEmpty()) {
            const QString owner = ownerOf(index, kind);
            return owner.isEmpty() ? QStringLiteral("第 %1 頁：%2").arg(item.page).arg(p)
                                   : QStringLiteral("%1，第 %2 頁：%3").arg(owner).arg(item.page).arg(p);
        }
        return {};
    };
    const auto check = [&](const auto &items, size_t Owner::*kind) -> QString {
        for (size_t i = 0; i < items.size(); ++i)
            if (QString p = checkItem(items[i], i, kind); !p.isEmpty())
                return p;
        return {};
    };
    // The store hands out unpacked copies through at() and has no operator[], so strings need a
    // loop of their own.
    for (size_t i = 0; i < m_strings.size(); ++i)
        if (QString p = checkItem(m_strings.at(i), i, &Owner::strings); !p.isEmpty())
            return p;
    // All three checks run before the first result is looked at; the list's order decides which
    // message is returned.
    for (QString p : {check(m_lines, &Owner::lines), check(m_barcodes, &Owner::barcodes), check(m_pictures, &Owner::pictures)})
        if (!p.isEmpty())
            return p;
    return {};
}

bool Tdp::prepareJob(int reportClass)
{
    // The old job goes first, so a refusal below leaves an empty job with no pages instead of a
    // stale one.
    m_job = PrintJob();
    if (!SelectReportClass(reportClass))
        return false;
    // Refused as a whole before any page is drawn.
    if (const QString problem = jobProblem(); !problem.isEmpty()) {
        m_prompt.error(QStringLiteral("無法列印：") + problem);
        return false;
    }
    PrintJob &j = m_job;
    // Counted in Tdp, because resetting the job sets its own serial back to 0.
    j.m_serial = ++m_jobSerial;
    j.m_pages = qMax(0, PageCount);
    j.m_reportClass = reportClass;
    const QString name = !JobName.trimmed().isEmpty()        ? JobName.trimmed()
                         : !m_class.name.trimmed().isEmpty() ? m_class.name.trimmed()
                                                             : QStringLiteral("報表類別 %1").arg(reportClass);
    j.m_title = jobTitle(name, QDateTime::currentDateTime());
    j.m_paper = m_paper;
    j.m_settings = renderSettings();
    j.m_drawLayout = drawsStoredLayoutPerPage(reportClass);
    // The stored rows are copied, so selecting another class later does not alter this job.
    j.m_layoutStrings = m_layoutStrings;
    j.m_layoutLines = m_layoutLines;
    j.m_strings = &m_strings;
    j.m_lines = &m_lines;
    j.m_barcodes = &m_barcodes;
    j.m_pictures = &m_pictures;
    // build() leaves out items whose page is not between 1 and m_pages, such as one added before
    // the first StartPage() while CurrentPage was still 0.
    j.m_stringIndex.build(m_strings.size(), j.m_pages, [this](size_t i) { return m_strings.page(i); });
    j.m_lineIndex.build(m_lines.size(), j.m_pages, [this](size_t i) { return m_lines[i].page; });
    j.m_barcodeIndex.build(m_barcodes.size(), j.m_pages, [this](size_t i) { return m_barcodes[i].page; });
    j.m_pictureIndex.build(m_pictures.size(), j.m_pages, [this](size_t i) { return m_pictures[i].page; });
    return true;
}

bool Tdp::printPages(int from, int to)
{
    if (!m_output) {
        m_prompt.error(QStringLiteral("沒有可用的印表機"));
        return false;
    }
    // Limits the range to pages that exist, so that the totals reported below match what the
    // output writes.
    from = qMax(1, from);
    to = qMin(to, m_job.pageCount());
    m_job.progress = OutputProgress;
    const bool ok = m_output->output(m_job, from, to);
    // The callback is attached only while the output runs.
    m_job.progress = nullptr;
    // Only one run over the full range counts; printing pages 1 to 3 and then 4 to 6 of six does
    // not set the flag.
    if (ok && from <= 1 && to >= m_job.pageCount())
        m_wholeJobPrinted = true;
    // Told once more when the output is over, whatever its outcome.
    if (OutputProgress) {
        // Pages 3 to 7 give 5, and an empty range gives 0.
        const int pages = qMax(0, to - from + 1);
        OutputProgress(pages, pages);
    }
    if (!ok) {
        // A stop was the user's own choice, so it returns false without an error message.
        if (!m_output->stopped())
            m_prompt.error(QStringLiteral("列印失敗：%1").arg(m_output->errorString()));
        return false;
    }
    return true;
}

bool Tdp::PrintReport(int reportClass)
{
    PageRange range{1, PageCount};
    // When printing directly, the range is asked for before anything is prepared, so cancelling
    // leaves the previous job as it was. With a preview the question waits until
    // printFromPreview().
    if (!Preview && PrintDialog) {
        const std::optional<PageRange> chosen = PrintDialog(PageCount);
        if (!chosen)
            return false;
        range = *chosen;
    }
    m_wholeJobPrinted = false;
    if (!prepareJob(reportClass))
        return false;
    if (Preview) {
        m_printedFromPreview = false;
        if (ShowPreview)
            ShowPreview(*this);
        // Read after ShowPreview() returns, so it is true only if a print from the preview
        // succeeded by then.
        return m_printedFromPreview;
    }
    return printPages(range.from, range.to);
}

bool Tdp::printFromPreview()
{
    PageRange range{1, m_job.pageCount()};
    if (PrintDialog) {
        const std::optional<PageRange> chosen = PrintDialog(m_job.pageCount());
        if (!chosen)
            return false;
        range = *chosen;
    }
    const bool printed = printPages(range.from, range.to);
    // Once true it stays true: a later cancelled or failed attempt does not undo an earlier print.
    m_printedFromPreview = m_printedFromPreview || printed;
    return printed;
}

} // namespace veldrin::print
