#include "docx_merge.h"

#include "zip_package.h"

#include "core/print/engine/code128.h"

#include <QBuffer>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>

namespace veldrin::office {

namespace {

const QString kW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kDocumentPart = QStringLiteral("word/document.xml");
const QString kRelsPart = QStringLiteral("word/_rels/document.xml.rels");
constexpr int kQuietModules = 10;
constexpr double kModuleMm = 0.3;    // printed module width
constexpr double kBarcodeHeightMm = 10;
constexpr qint64 kEmuPerMm = 36000;

// A piece of the body replaced in every copy.
struct Edit {
    qsizetype start = 0, end = 0; // within the body text
    enum Kind { Field, PageBreak } kind = Field;
    QString field;   // merge field name
    QString runProps; // <w:rPr>…</w:rPr> of the field's text, raw
    QString text;     // PageBreak: the replacement
    int cell = -1;    // Field: the table cell it stands in (innermost)
};

// A table cell's content, after its properties: a label cell whose fields
// are all empty in a copy is left blank there, so a label sheet's used
// places (before the start cell) and unused ones get no captions printed.
struct Cell {
    qsizetype start = 0, end = 0; // within the body text
};

struct ParsedDocument {
    QString prefix;   // up to and including <w:body>
    QString body;     // the body's content without its closing sectPr
    QString suffix;   // the body's sectPr, </w:body> and the rest
    QVector<Edit> edits;
    QVector<Cell> cells;
    bool pageBreakBefore = false; // an edit puts the copy's first paragraph on a new page
};

qsizetype tagStart(const QString &xml, qsizetype after)
{
    return xml.lastIndexOf(u'<', after - 1);
}

std::optional<QString> mergeFieldName(const QString &instr)
{
    static const QRegularExpression re(QStringLiteral("^\\s*MERGEFIELD\\s+\"?([^\\s\"\\\\]+)\"?"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(instr);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

std::optional<ParsedDocument> parseDocument(const QString &xml, QString *error)
{
    QXmlStreamReader r(xml);
    ParsedDocument doc;
    qsizetype bodyStart = -1, bodyEnd = -1, sectStart = -1;
    QVector<QString> stack;
    QVector<Edit> fields;
    QVector<Cell> cells;
    QVector<int> openCells; // indices into cells, innermost last
    const auto currentCell = [&] { return openCells.isEmpty() ? -1 : openCells.back(); };

    // Run, paragraph and field state.
    qsizetype runStart = -1, rprStart = -1;
    QString runProps;          // rPr of the current run
    int paragraph = 0;         // paragraphs seen
    struct Complex {
        qsizetype start = -1;
        int paragraph = 0;
        QString instr, runProps;
        bool ended = false;
    } complex;
    int complexDepth = 0;
    struct Simple {
        qsizetype start = -1;
        QString instr, runProps;
        bool active = false;
    } simple;

    // The body's first child, when a paragraph: where its page break goes.
    bool firstChildSeen = false;
    bool firstIsParagraph = false;
    qsizetype firstPTagEnd = -1, pprStart = -1, pprTagEnd = -1, pStyleEnd = -1;
    bool inFirstP = false, firstPEmpty = false, pprEmpty = false;

    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType t = r.readNext();
        const qsizetype off = r.characterOffset();
        if (t == QXmlStreamReader::StartElement) {
            const bool w = r.namespaceUri() == kW;
            const QString name = r.name().toString();
            const QString parent = stack.isEmpty() ? QString() : stack.back();
            stack.push_back(name);
            if (!w)
                continue;
            if (name == QLatin1String("body") && bodyStart < 0) {
                bodyStart = off;
            } else if (bodyStart >= 0 && bodyEnd < 0 && stack.size() == 3) {
                // A direct child of the body.
                if (name == QLatin1String("sectPr"))
                    sectStart = tagStart(xml, off);
                if (!firstChildSeen) {
                    firstChildSeen = true;
                    firstIsParagraph = name == QLatin1String("p");
                    if (firstIsParagraph) {
                        inFirstP = true;
                        firstPTagEnd = off;
                    }
                }
            }
            if (name == QLatin1String("p"))
                ++paragraph;
            if (name == QLatin1String("tc")) {
                openCells.push_back(int(cells.size()));
                cells.push_back({off, off});
            } else if (name == QLatin1String("tcPr") && parent == QLatin1String("tc") && !openCells.isEmpty()) {
                cells[openCells.back()].start = -1; // set at its end
            }
            if (inFirstP && name == QLatin1String("pPr") && parent == QLatin1String("p") && stack.size() == 4) {
                pprStart = tagStart(xml, off);
                pprTagEnd = off;
            }
            if (inFirstP && name == QLatin1String("pStyle") && parent == QLatin1String("pPr") && stack.size() == 5
                && pStyleEnd < 0)
                pStyleEnd = -2; // set at its end
            if (name == QLatin1String("r")) {
                runStart = tagStart(xml, off);
                runProps.clear();
            } else if (name == QLatin1String("rPr") && parent == QLatin1String("r")) {
                rprStart = tagStart(xml, off);
            } else if (name == QLatin1String("fldSimple") && complexDepth == 0 && !simple.active) {
                simple = {tagStart(xml, off), r.attributes().value(kW, QStringLiteral("instr")).toString(), {}, true};
            } else if (name == QLatin1String("fldChar")) {
                const QString type = r.attributes().value(kW, QStringLiteral("fldCharType")).toString();
                if (type == QLatin1String("begin")) {
                    if (complexDepth++ == 0 && !simple.active)
                        complex = {runStart, paragraph, {}, runProps, false};
                } else if (type == QLatin1String("end") && complexDepth > 0) {
                    if (--complexDepth == 0)
                        complex.ended = true;
                }
            }
        } else if (t == QXmlStreamReader::EndElement) {
            const QString name = stack.isEmpty() ? QString() : stack.back();
            if (!stack.isEmpty())
                stack.pop_back();
            if (r.namespaceUri() != kW)
                continue;
            if (name == QLatin1String("body") && bodyEnd < 0) {
                bodyEnd = tagStart(xml, off);
            } else if (name == QLatin1String("tcPr") && !openCells.isEmpty() && cells[openCells.back()].start == -1) {
                cells[openCells.back()].start = off;
            } else if (name == QLatin1String("tc") && !openCells.isEmpty()) {
                cells[openCells.back()].end = tagStart(xml, off);
                openCells.pop_back();
            } else if (name == QLatin1String("rPr") && rprStart >= 0 && stack.size() >= 1 && stack.back() == QLatin1String("r")) {
                runProps = xml.mid(rprStart, off - rprStart);
                rprStart = -1;
                if (simple.active && simple.runProps.isEmpty())
                    simple.runProps = runProps;
            } else if (name == QLatin1String("pStyle") && pStyleEnd == -2) {
                pStyleEnd = off;
            } else if (name == QLatin1String("pPr") && inFirstP && pprStart >= 0 && off == pprTagEnd) {
                pprEmpty = true;
            } else if (name == QLatin1String("p") && inFirstP) {
                inFirstP = false;
                firstPEmpty = off == firstPTagEnd;
            } else if (name == QLatin1String("fldSimple") && simple.active) {
                simple.active = false;
                if (const auto field = mergeFieldName(simple.instr))
                    fields.push_back({simple.start, off, Edit::Field, *field, simple.runProps, {}, currentCell()});
            } else if (name == QLatin1String("r") && complex.ended) {
                complex.ended = false;
                // A field spread over paragraphs is left to the word processor.
                if (complex.start >= 0 && complex.paragraph == paragraph)
                    if (const auto field = mergeFieldName(complex.instr))
                        fields.push_back({complex.start, off, Edit::Field, *field, complex.runProps, {}, currentCell()});
                complex = {};
            }
        } else if (t == QXmlStreamReader::Characters && complexDepth == 1 && !stack.isEmpty()
                   && stack.back() == QLatin1String("instrText")) {
            complex.instr += r.text();
        }
    }
    if (r.hasError()) {
        if (error)
            *error = QStringLiteral("套表內容有誤（第 %1 行：%2）").arg(r.lineNumber()).arg(r.errorString());
        return std::nullopt;
    }
    if (bodyStart < 0 || bodyEnd < 0) {
        if (error)
            *error = QStringLiteral("套表沒有文件本文");
        return std::nullopt;
    }
    const qsizetype contentEnd = sectStart >= 0 ? sectStart : bodyEnd;
    doc.prefix = xml.left(bodyStart);
    doc.body = xml.mid(bodyStart, contentEnd - bodyStart);
    doc.suffix = xml.mid(contentEnd);
    for (Edit e : fields) {
        if (e.start < bodyStart || e.end > contentEnd)
            continue;
        e.start -= bodyStart;
        e.end -= bodyStart;
        doc.edits << e;
    }
    for (Cell c : cells) {
        // Cells outside the body, or not closed, are never blanked.
        if (c.start < bodyStart || c.end < c.start || c.end > contentEnd)
            c = {-1, -1};
        else
            c = {c.start - bodyStart, c.end - bodyStart};
        doc.cells << c;
    }
    // Every copy after the first starts on a new page: its first paragraph
    // breaks the page, or a page-break paragraph goes in front of it.
    if (firstIsParagraph && !firstPEmpty) {
        Edit e;
        e.kind = Edit::PageBreak;
        if (pprStart >= 0 && pprEmpty) {
            e.start = pprStart;
            e.end = pprTagEnd;
            e.text = QStringLiteral("<w:pPr><w:pageBreakBefore/></w:pPr>");
        } else if (pprStart >= 0) {
            e.start = e.end = pStyleEnd > 0 ? pStyleEnd : pprTagEnd;
            e.text = QStringLiteral("<w:pageBreakBefore/>");
        } else {
            e.start = e.end = firstPTagEnd;
            e.text = QStringLiteral("<w:pPr><w:pageBreakBefore/></w:pPr>");
        }
        e.start -= bodyStart;
        e.end -= bodyStart;
        // Fields never overlap the first paragraph's properties.
        doc.edits << e;
        doc.pageBreakBefore = true;
    }
    std::sort(doc.edits.begin(), doc.edits.end(), [](const Edit &a, const Edit &b) { return a.start < b.start; });
    return doc;
}

QString escapeXml(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        default:
            if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n')
                out += c;
        }
    }
    return out;
}

QString textRun(const QString &runProps, const QString &value)
{
    if (value.isEmpty())
        return {};
    QString run = QStringLiteral("<w:r>") + runProps;
    const QStringList lines = value.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            run += QStringLiteral("<w:br/>");
        run += QStringLiteral("<w:t xml:space=\"preserve\">") + escapeXml(lines[i]) + QStringLiteral("</w:t>");
    }
    return run + QStringLiteral("</w:r>");
}

QString pictureRun(const QString &runProps, const QString &relId, int docPrId, qint64 cx, qint64 cy)
{
    return QStringLiteral(
               "<w:r>%1<w:drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
               "distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"%3\" cy=\"%4\"/>"
               "<wp:docPr id=\"%2\" name=\"Barcode %2\"/><wp:cNvGraphicFramePr>"
               "<a:graphicFrameLocks xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" noChangeAspect=\"1\"/>"
               "</wp:cNvGraphicFramePr><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
               "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
               "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr>"
               "<pic:cNvPr id=\"0\" name=\"barcode%2.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill>"
               "<a:blip xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:embed=\"%5\"/>"
               "<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
               "<a:ext cx=\"%3\" cy=\"%4\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
               "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>")
        .arg(runProps)
        .arg(docPrId)
        .arg(cx)
        .arg(cy)
        .arg(relId);
}

int scratchIndex(const QString &field)
{
    static const QRegularExpression re(QStringLiteral("^[Aa](\\d{3})$"));
    const QRegularExpressionMatch m = re.match(field);
    if (!m.hasMatch())
        return -1;
    const int n = m.captured(1).toInt();
    return n >= 1 && n <= ScratchColumns ? n - 1 : -1;
}

// The barcode pictures of one merge: one media part per number.
struct Pictures {
    Package media;
    QStringList relations;
    QHash<QString, QString> relOf; // digits → relationship id
    QHash<QString, int> modulesOf;
    int next = 1;

    std::optional<QString> add(const QString &digits, int *modules)
    {
        if (const auto it = relOf.constFind(digits); it != relOf.cend()) {
            *modules = modulesOf.value(digits);
            return *it;
        }
        const QImage img = code128Picture(digits, 4, 90);
        if (img.isNull())
            return std::nullopt;
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        const QString id = QStringLiteral("rIdVeldrinBarcode%1").arg(next);
        const QString target = QStringLiteral("media/veldrin_barcode%1.png").arg(next);
        ++next;
        media.emplace_back(QStringLiteral("word/") + target, png);
        relations << QStringLiteral("<Relationship Id=\"%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                    "relationships/image\" Target=\"%2\"/>")
                         .arg(id, target);
        relOf.insert(digits, id);
        *modules = img.width() / 4;
        modulesOf.insert(digits, *modules);
        return id;
    }
};

} // namespace

QImage code128Picture(const QString &digits, int moduleWidth, int height)
{
    using namespace print::code128;
    int used = -1;
    const std::vector<int> symbols = encode(digits, SetC, &used);
    if (symbols.empty() || used != SetC)
        return {};
    const std::vector<int> widths = elements(symbols);
    int modules = 2 * kQuietModules;
    for (int w : widths)
        modules += w;
    QImage img(modules * moduleWidth, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    // 300 dpi, so a viewer that honours it shows the printed size.
    img.setDotsPerMeterX(11811);
    img.setDotsPerMeterY(11811);
    QPainter p(&img);
    int x = kQuietModules * moduleWidth;
    bool bar = true;
    for (int w : widths) {
        if (bar)
            p.fillRect(x, 0, w * moduleWidth, height, Qt::black);
        x += w * moduleWidth;
        bar = !bar;
    }
    return img;
}

QStringList docxMergeFields(const QString &templatePath, QString *error)
{
    Package parts;
    if (!readPackage(templatePath, parts, error))
        return {};
    const QByteArray *doc = findPart(parts, kDocumentPart);
    if (!doc) {
        if (error)
            *error = QStringLiteral("%1 不是 Word 文件").arg(templatePath);
        return {};
    }
    const auto parsed = parseDocument(QString::fromUtf8(*doc), error);
    QStringList names;
    if (parsed)
        for (const Edit &e : parsed->edits)
            if (e.kind == Edit::Field)
                names << e.field;
    return names;
}

std::optional<DocxMergeResult> mergeDocx(const QString &templatePath, const QVector<ScratchRow> &rows, const QString &outPath,
                                         QString *error)
{
    Package parts;
    if (!readPackage(templatePath, parts, error))
        return std::nullopt;
    QByteArray *docPart = findPart(parts, kDocumentPart);
    if (!docPart) {
        if (error)
            *error = QStringLiteral("%1 不是 Word 文件（.docx）").arg(templatePath);
        return std::nullopt;
    }
    const auto parsed = parseDocument(QString::fromUtf8(*docPart), error);
    if (!parsed)
        return std::nullopt;

    DocxMergeResult result;
    Pictures pictures;
    int docPrId = 5000;
    static const QRegularExpression docPr(QStringLiteral("(<wp:docPr\\b[^>]*?\\bid=\")(\\d+)(\")"));
    QString body;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ScratchRow &row = rows[i];
        QString copy;
        qsizetype at = 0;
        if (i > 0 && !parsed->pageBreakBefore)
            copy += QStringLiteral("<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>");
        const auto valueOf = [&row](const Edit &e) {
            const int index = scratchIndex(e.field);
            return index < 0 ? QString() : row.columns.value(index);
        };
        // Cells with fields, all of them empty in this copy.
        QVector<bool> blank(parsed->cells.size(), false);
        for (const Edit &e : parsed->edits)
            if (e.kind == Edit::Field && e.cell >= 0 && parsed->cells[e.cell].start >= 0)
                blank[e.cell] = true;
        for (const Edit &e : parsed->edits)
            if (e.kind == Edit::Field && e.cell >= 0 && !valueOf(e).isEmpty())
                blank[e.cell] = false;
        for (const Edit &e : parsed->edits) {
            if (e.start < at)
                continue; // inside a cell left blank
            if (e.kind == Edit::Field && e.cell >= 0 && blank[e.cell]) {
                const Cell &c = parsed->cells[e.cell];
                copy += QStringView(parsed->body).mid(at, c.start - at);
                copy += QStringLiteral("<w:p/>");
                at = c.end;
                result.fields += int(std::count_if(parsed->edits.begin(), parsed->edits.end(),
                                                   [&](const Edit &f) { return f.kind == Edit::Field && f.cell == e.cell; }));
                continue;
            }
            copy += QStringView(parsed->body).mid(at, e.start - at);
            at = e.end;
            if (e.kind == Edit::PageBreak) {
                copy += i > 0 ? e.text : parsed->body.mid(e.start, e.end - e.start);
                continue;
            }
            ++result.fields;
            const QString value = valueOf(e);
            int modules = 0;
            if (const auto digits = barcodeTextDigits(value)) {
                if (const auto rel = pictures.add(*digits, &modules)) {
                    const qint64 cx = qRound64(modules * kModuleMm * kEmuPerMm);
                    copy += pictureRun(e.runProps, *rel, ++docPrId, cx, qRound64(kBarcodeHeightMm * kEmuPerMm));
                    ++result.barcodes;
                    continue;
                }
            }
            copy += textRun(e.runProps, value);
        }
        copy += QStringView(parsed->body).mid(at);
        // Pictures of the template get ids of their own in every copy.
        if (i > 0) {
            QString renumbered;
            qsizetype last = 0;
            for (auto it = docPr.globalMatch(copy); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                renumbered += QStringView(copy).mid(last, m.capturedStart(2) - last);
                renumbered += QString::number(++docPrId);
                last = m.capturedEnd(2);
            }
            renumbered += QStringView(copy).mid(last);
            copy = renumbered;
        }
        body += copy;
    }
    result.pages = int(rows.size());
    *docPart = (parsed->prefix + body + parsed->suffix).toUtf8();

    if (!pictures.media.empty()) {
        QByteArray *rels = findPart(parts, kRelsPart);
        if (!rels) {
            parts.emplace_back(kRelsPart, QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                                            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"></Relationships>"));
            rels = &parts.back().second;
        }
        QString text = QString::fromUtf8(*rels);
        const qsizetype close = text.lastIndexOf(QStringLiteral("</Relationships>"));
        if (close < 0) {
            if (error)
                *error = QStringLiteral("套表的關聯資料有誤");
            return std::nullopt;
        }
        text.insert(close, pictures.relations.join(QString()));
        *rels = text.toUtf8();
        if (QByteArray *types = findPart(parts, QStringLiteral("[Content_Types].xml"))) {
            static const QRegularExpression png(QStringLiteral("<Default\\s+Extension=\"png\""), QRegularExpression::CaseInsensitiveOption);
            QString t = QString::fromUtf8(*types);
            if (!png.match(t).hasMatch()) {
                const qsizetype at = t.indexOf(QStringLiteral("<Default"));
                const QString entry = QStringLiteral("<Default Extension=\"png\" ContentType=\"image/png\"/>");
                if (at >= 0)
                    t.insert(at, entry);
                else
                    t.insert(t.lastIndexOf(QStringLiteral("</Types>")), entry);
                *types = t.toUtf8();
            }
        }
        for (PackagePart &m : pictures.media)
            parts.push_back(std::move(m));
    }
    // The merged document has no data source of its own to ask for.
    if (QByteArray *settings = findPart(parts, QStringLiteral("word/settings.xml"))) {
        static const QRegularExpression mailMerge(QStringLiteral("<w:mailMerge\\b(?:[^>]*/>|.*?</w:mailMerge>)"),
                                                  QRegularExpression::DotMatchesEverythingOption);
        QString s = QString::fromUtf8(*settings);
        s.remove(mailMerge);
        *settings = s.toUtf8();
    }
    if (!writePackage(outPath, parts, error))
        return std::nullopt;
    return result;
}

} // namespace veldrin::office
