#include "tdp.h"

#include "canvas.h"
#include "core/common/prompt.h"
#include "emblem.h"
#include "page_renderer.h"
#include "print_output.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSqlRecord>

namespace veldrin::print {

namespace {
QVariant field(const QSqlQuery &q, const QSqlRecord &rec, const char *name)
{
    const int i = rec.indexOf(QString::fromUtf8(name));
    return i < 0 ? QVariant() : q.value(i);
}
} // namespace

std::vector<StringItem> readLayoutStrings(const Database &db, int reportClass)
{
    std::vector<StringItem> out;
    QSqlQuery q = db.query(QStringLiteral("select * from x_ReportString where Class = :Class order by Rec"),
                           {{QStringLiteral("Class"), reportClass}});
    const QSqlRecord rec = q.record();
    while (q.next()) {
        StringItem s;
        s.rec = field(q, rec, "Rec").toInt();
        s.page = reportClass;
        s.seq = field(q, rec, "序號").toString();
        s.x = field(q, rec, "橫向座標").toDouble();
        s.y = field(q, rec, "縱向座標").toDouble();
        s.text = field(q, rec, "字串").toString();
        s.size = field(q, rec, "字體大小").toInt();
        s.face = field(q, rec, "字體種類").toInt();
        s.color = field(q, rec, "字體顏色").toInt();
        s.attr = field(q, rec, "字體屬性").toInt();
        s.vertical = field(q, rec, "直橫書").toBool();
        s.pitch = field(q, rec, "間隙").toDouble();
        s.seqTemp = field(q, rec, "序號-暫存").toString();
        s.align = field(q, rec, "左中右").toString();
        s.length = field(q, rec, "長度").toInt();
        s.rotated = field(q, rec, "旋轉").toBool();
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<LineItem> readLayoutLines(const Database &db, int reportClass)
{
    std::vector<LineItem> out;
    QSqlQuery q = db.query(QStringLiteral("select * from x_ReportLine where Class = :Class order by Rec"),
                           {{QStringLiteral("Class"), reportClass}});
    const QSqlRecord rec = q.record();
    while (q.next()) {
        LineItem l;
        l.rec = field(q, rec, "Rec").toInt();
        l.page = reportClass;
        l.seq = field(q, rec, "序號").toString();
        l.x1 = field(q, rec, "StartX").toDouble();
        l.y1 = field(q, rec, "StartY").toDouble();
        l.x2 = field(q, rec, "EndX").toDouble();
        l.y2 = field(q, rec, "EndY").toDouble();
        l.width = field(q, rec, "線條大小").toDouble();
        l.style = field(q, rec, "線條型態").toInt();
        l.repeat = field(q, rec, "行數").toInt();
        l.gap = field(q, rec, "間隙").toDouble();
        l.seqTemp = field(q, rec, "序號-暫存").toString();
        out.push_back(std::move(l));
    }
    return out;
}

std::optional<ReportClassRow> readReportClass(const Database &db, int reportClass)
{
    QSqlQuery q = db.query(QStringLiteral("select Class, 報表名稱, 左界, 上界, 紙張大小 from x_ReportBorder where Class = :Class"),
                           {{QStringLiteral("Class"), reportClass}});
    if (!q.next())
        return std::nullopt;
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
    Picture = postalEmblem();
}

Tdp::~Tdp() = default;

void Tdp::OpenLayouts(const QString &databaseFolder)
{
    const QDir dir(databaseFolder);
    Database main = Database::open(dir.filePath(QStringLiteral("Veldrin.db")));
    Database scratch;
    const QString scratchPath = dir.filePath(QStringLiteral("報表暫存檔.db"));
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
}

void Tdp::StartPage(bool stay)
{
    if (!stay || PageCount == 0) {
        ++PageCount;
        ++CurrentPage;
    }
}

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

void Tdp::AddBarcode(const QString &data, double x, double y, double height, double module, int set)
{
    BarcodeItem b;
    b.page = CurrentPage;
    b.data = data;
    b.x = x;
    b.y = y;
    b.height = height;
    b.module = module;
    b.kind = set;
    addItem(b);
}

void Tdp::AddRotatedBarcode(const QString &data, double x, double y, double height, double module)
{
    BarcodeItem b;
    b.page = CurrentPage;
    b.data = data;
    b.x = x;
    b.y = y;
    b.height = height;
    b.module = module;
    b.kind = 0;
    b.rotated = true;
    addItem(b);
}

void Tdp::addItem(const StringItem &item)
{
    m_strings.push_back(item);
    m_strings.back().rec = m_nextRec++;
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
        m_dpiX = m_dpiY = 600;
    }
    const PaperChoice choice = paperForKeyword(m_class.paper, reportClass, NewPostalEMSType);
    if (choice.change)
        m_paper = choice.paper;
    FontScale = choice.fontScale;
    if (m_output)
        m_output->setPaper(m_paper);
    return true;
}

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

void Tdp::renderPage(int page, Canvas &canvas) const
{
    PageContent content;
    for (const StringItem &s : m_strings)
        if (s.page == page)
            content.strings.push_back(&s);
    for (const LineItem &l : m_lines)
        if (l.page == page)
            content.lines.push_back(&l);
    for (const BarcodeItem &b : m_barcodes)
        if (b.page == page)
            content.barcodes.push_back(&b);
    for (const PictureItem &p : m_pictures)
        if (p.page == page)
            content.pictures.push_back(&p);
    const RenderSettings settings{m_class.left, m_class.top, m_dpiX, m_dpiY, FontScale, Picture};
    PageRenderer r(canvas, settings);
    r.renderPage(content, m_layoutStrings, m_layoutLines, m_class.reportClass != 34);
}

bool Tdp::renderJob(int reportClass)
{
    if (!SelectReportClass(reportClass))
        return false;
    m_job = RenderedJob();
    m_job.dpiX = m_dpiX;
    m_job.dpiY = m_dpiY;
    m_job.paper = m_paper;
    m_job.reportClass = reportClass;

    // Items grouped by page in one pass, keeping the order they were added.
    const int pages = qMax(0, PageCount);
    std::vector<PageContent> content(size_t(pages) + 1);
    auto slot = [&](int page) -> PageContent * {
        return page >= 1 && page <= pages ? &content[size_t(page)] : nullptr;
    };
    for (const StringItem &s : m_strings)
        if (PageContent *c = slot(s.page))
            c->strings.push_back(&s);
    for (const LineItem &l : m_lines)
        if (PageContent *c = slot(l.page))
            c->lines.push_back(&l);
    for (const BarcodeItem &b : m_barcodes)
        if (PageContent *c = slot(b.page))
            c->barcodes.push_back(&b);
    for (const PictureItem &p : m_pictures)
        if (PageContent *c = slot(p.page))
            c->pictures.push_back(&p);

    const RenderSettings settings{m_class.left, m_class.top, m_dpiX, m_dpiY, FontScale, Picture};
    const QRect frame(QPoint(0, 0), m_job.pixelSize());
    m_job.pages.reserve(size_t(pages));
    for (int p = 1; p <= pages; ++p) {
        QPicture picture;
        {
            QPainter painter(&picture);
            PainterCanvas canvas(painter);
            PageRenderer r(canvas, settings);
            r.renderPage(content[size_t(p)], m_layoutStrings, m_layoutLines, reportClass != 34);
        }
        picture.setBoundingRect(frame);
        m_job.pages.push_back(std::move(picture));
    }
    return true;
}

bool Tdp::printPages(int from, int to)
{
    if (!m_output) {
        m_prompt.error(QStringLiteral("沒有可用的印表機"));
        return false;
    }
    from = qMax(1, from);
    to = qMin(to, m_job.pageCount());
    if (!m_output->output(m_job, from, to)) {
        m_prompt.error(QStringLiteral("列印失敗：%1").arg(m_output->errorString()));
        return false;
    }
    return true;
}

bool Tdp::PrintReport(int reportClass)
{
    PageRange range{1, PageCount};
    if (!Preview && PrintDialog) {
        const std::optional<PageRange> chosen = PrintDialog(PageCount);
        if (!chosen)
            return false;
        range = *chosen;
    }
    if (!renderJob(reportClass))
        return false;
    if (Preview) {
        if (ShowPreview)
            ShowPreview(*this);
        return true;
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
    return printPages(range.from, range.to);
}

} // namespace veldrin::print
