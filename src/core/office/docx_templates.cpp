#include "docx_templates.h"

#include "merge_labels.h"
#include "zip_package.h"

#include "core/common/output_file.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace veldrin::office {

namespace {

constexpr int kTwipsPerMm10 = 567; // twips per centimetre
int mm(double v)
{
    return int(v * kTwipsPerMm10 / 10.0 + 0.5);
}

QString esc(const QString &t)
{
    QString o = t;
    o.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
    return o;
}

QString run(const QString &text)
{
    return QStringLiteral("<w:r><w:t xml:space=\"preserve\">%1</w:t></w:r>").arg(esc(text));
}

QString field(int column)
{
    const QString name = scratchColumn(column);
    return QStringLiteral("<w:fldSimple w:instr=\" MERGEFIELD %1 \"><w:r><w:t>«%1»</w:t></w:r></w:fldSimple>").arg(name);
}

QString para(const QString &style, const QString &content, const QString &align = {})
{
    QString ppr = QStringLiteral("<w:pStyle w:val=\"%1\"/>").arg(style);
    if (!align.isEmpty())
        ppr += QStringLiteral("<w:jc w:val=\"%1\"/>").arg(align);
    return QStringLiteral("<w:p><w:pPr>%1</w:pPr>%2</w:p>").arg(ppr, content);
}

QString cell(int widthTw, const QString &content, int span = 1, bool border = false)
{
    QString props = QStringLiteral("<w:tcW w:w=\"%1\" w:type=\"dxa\"/>").arg(widthTw);
    if (span > 1)
        props += QStringLiteral("<w:gridSpan w:val=\"%1\"/>").arg(span);
    if (border)
        props += QStringLiteral("<w:tcBorders><w:top w:val=\"single\" w:sz=\"8\"/><w:left w:val=\"single\" w:sz=\"8\"/>"
                                "<w:bottom w:val=\"single\" w:sz=\"8\"/><w:right w:val=\"single\" w:sz=\"8\"/></w:tcBorders>");
    return QStringLiteral("<w:tc><w:tcPr>%1</w:tcPr>%2</w:tc>").arg(props, content);
}

QString row(int heightTw, const QString &cells)
{
    return QStringLiteral("<w:tr><w:trPr><w:cantSplit/><w:trHeight w:val=\"%1\" w:hRule=\"exact\"/></w:trPr>%2</w:tr>")
        .arg(heightTw)
        .arg(cells);
}

QString table(const QList<int> &grid, const QString &rows, bool outline)
{
    QString cols;
    int total = 0;
    for (int g : grid) {
        cols += QStringLiteral("<w:gridCol w:w=\"%1\"/>").arg(g);
        total += g;
    }
    const QString borders = outline ? QStringLiteral("<w:tblBorders><w:top w:val=\"dashed\" w:sz=\"4\"/><w:left w:val=\"dashed\" w:sz=\"4\"/>"
                                                     "<w:bottom w:val=\"dashed\" w:sz=\"4\"/><w:right w:val=\"dashed\" w:sz=\"4\"/>"
                                                     "<w:insideH w:val=\"dashed\" w:sz=\"4\"/><w:insideV w:val=\"dashed\" w:sz=\"4\"/></w:tblBorders>")
                                    : QString();
    return QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"%1\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/>%2"
                          "<w:tblCellMar><w:left w:w=\"113\" w:type=\"dxa\"/><w:right w:w=\"113\" w:type=\"dxa\"/></w:tblCellMar>"
                          "</w:tblPr><w:tblGrid>%3</w:tblGrid>%4</w:tbl>")
        .arg(total)
        .arg(borders, cols, rows);
}

// A label of the large layout at position p, `height` tall, across the page.
QString largeLabel(int p, int heightTw, int widthTw)
{
    const auto f = [p](int offset) { return field(30 * p + offset + 1); };
    const int left = widthTw * 62 / 100, right = widthTw - left;
    // Postal codes from the whole code (offsets 0 and 10): the split columns
    // carry only its first five digits.
    const QString sender = para(QStringLiteral("Small"), run(QStringLiteral("寄件人：")) + f(14))
                           + para(QStringLiteral("Small"), f(10) + run(QStringLiteral(" ")) + f(13))
                           + para(QStringLiteral("Small"), run(QStringLiteral("電話：")) + f(15) + run(QStringLiteral(" ")) + f(16));
    const QString permit = para(QStringLiteral("Small"), run(QStringLiteral("國內郵資已付")), QStringLiteral("center"))
                           + para(QStringLiteral("Small"), f(18), QStringLiteral("center"))
                           + para(QStringLiteral("Small"), f(19), QStringLiteral("center"))
                           + para(QStringLiteral("Small"), f(20), QStringLiteral("center"));
    const QString recipient = para(QStringLiteral("Zip"), f(0))
                              + para(QStringLiteral("Address"), f(3))
                              + para(QStringLiteral("Name"), f(4) + run(QStringLiteral("　收")))
                              + para(QStringLiteral("Small"), run(QStringLiteral("電話：")) + f(6) + run(QStringLiteral(" ")) + f(7)
                                                                  + run(QStringLiteral("　客戶編號：")) + f(8));
    const QString barcode = para(QStringLiteral("Small"), f(23), QStringLiteral("center"))
                            + para(QStringLiteral("Small"), f(24), QStringLiteral("center"))
                            + para(QStringLiteral("Small"), f(21) + run(QStringLiteral(" ")) + f(22), QStringLiteral("center"));
    const int top = mm(30), bottom = mm(30);
    const int middle = heightTw - top - bottom;
    const QString rows = row(top, cell(left, sender) + cell(right, permit, 1, true))
                         + row(middle, cell(widthTw, recipient, 2))
                         + row(bottom, cell(widthTw, barcode, 2));
    return table({left, right}, rows, true);
}

QString smallLabel(int p)
{
    const auto f = [p](int offset) { return field(7 * p + offset + 1); };
    return para(QStringLiteral("Zip"), f(0)) + para(QStringLiteral("Address"), f(1))
           + para(QStringLiteral("Name"), f(2) + run(QStringLiteral("　收")))
           + para(QStringLiteral("Small"), run(QStringLiteral("客戶編號：")) + f(3))
           + para(QStringLiteral("Small"), f(5) + run(QStringLiteral(" ")) + f(6), QStringLiteral("right"));
}

QString bodyFor(int labelsPerPage)
{
    const int pageW = mm(210) - 2 * mm(10);
    const int pageH = mm(297) - 2 * mm(10);
    const QString spacer = para(QStringLiteral("Tiny"), QString());
    QString body = spacer;
    if (largeLabels(labelsPerPage)) {
        const int h = (pageH - mm(4)) / labelsPerPage;
        for (int p = 0; p < labelsPerPage; ++p) {
            body += largeLabel(p, h, pageW);
            if (p + 1 < labelsPerPage)
                body += spacer;
        }
    } else {
        const int cols = 2, rowsN = (labelsPerPage + 1) / 2;
        const int w = pageW / cols, h = (pageH - mm(4)) / rowsN;
        QString rows;
        for (int r = 0; r < rowsN; ++r) {
            QString cells;
            for (int c = 0; c < cols; ++c) {
                const int p = r * cols + c;
                cells += cell(w, p < labelsPerPage ? smallLabel(p) : para(QStringLiteral("Tiny"), QString()));
            }
            rows += row(h, cells);
        }
        body += table({w, w}, rows, true);
    }
    body += spacer;
    return body;
}

QByteArray documentXml(int labelsPerPage)
{
    const QString sect = QStringLiteral("<w:sectPr><w:pgSz w:w=\"%1\" w:h=\"%2\"/><w:pgMar w:top=\"%3\" w:right=\"%3\" w:bottom=\"%3\" "
                                        "w:left=\"%3\" w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/></w:sectPr>")
                             .arg(mm(210))
                             .arg(mm(297))
                             .arg(mm(10));
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>")
            + bodyFor(labelsPerPage) + sect + QStringLiteral("</w:body></w:document>"))
        .toUtf8();
}

// The Chinese face of the templates: the Kai face of Debian's fonts-arphic
// by its own name, with the Windows face 標楷體 as the font table's
// alternative, so that both LibreOffice on Linux and Word on Windows find a
// Traditional Chinese Kai face (without the table LibreOffice falls back to
// a Japanese one).
const QString kEastAsiaFont = QStringLiteral("AR PL UKai TW");
const QString kEastAsiaWindowsFont = QStringLiteral("標楷體");

QByteArray fontTableXml()
{
    // Panose, charset 88 (Chinese Big5) and family tell Word what to
    // substitute when neither name is installed.
    const auto font = [](const QString &name, const QString &alt, const char *panose) {
        return QStringLiteral("<w:font w:name=\"%1\">%2<w:panose1 w:val=\"%3\"/><w:charset w:val=\"88\"/>"
                              "<w:family w:val=\"script\"/><w:pitch w:val=\"fixed\"/></w:font>")
            .arg(name, alt.isEmpty() ? QString() : QStringLiteral("<w:altName w:val=\"%1\"/>").arg(alt), QLatin1String(panose));
    };
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<w:fonts xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">")
            + font(kEastAsiaFont, kEastAsiaWindowsFont, "03000509000000000000") + font(kEastAsiaWindowsFont, kEastAsiaFont, "03000509000000000000")
            + QStringLiteral("<w:font w:name=\"Times New Roman\"><w:panose1 w:val=\"02020603050405020304\"/><w:charset w:val=\"00\"/>"
                             "<w:family w:val=\"roman\"/><w:pitch w:val=\"variable\"/></w:font></w:fonts>"))
        .toUtf8();
}

QByteArray stylesXml()
{
    const auto style = [](const char *id, int halfPoints, bool bold, int after) {
        return QStringLiteral("<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"%1\"><w:name w:val=\"%1\"/>"
                              "<w:basedOn w:val=\"Normal\"/><w:pPr><w:spacing w:before=\"0\" w:after=\"%4\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>"
                              "<w:rPr>%3<w:sz w:val=\"%2\"/><w:szCs w:val=\"%2\"/></w:rPr></w:style>")
            .arg(QLatin1String(id))
            .arg(halfPoints)
            .arg(bold ? QStringLiteral("<w:b/>") : QString())
            .arg(after);
    };
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                           "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" "
                           "w:eastAsia=\"")
            + kEastAsiaFont
            + QStringLiteral("\" w:cs=\"Times New Roman\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>"
                           "<w:lang w:val=\"en-US\" w:eastAsia=\"zh-TW\"/></w:rPr></w:rPrDefault>"
                           "<w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
                           "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>")
            + style("Tiny", 2, false, 0) + style("Small", 20, false, 20) + style("Zip", 32, true, 60)
            + style("Address", 28, false, 60) + style("Name", 36, true, 60) + QStringLiteral("</w:styles>"))
        .toUtf8();
}

} // namespace

const QVector<ShippedTemplate> &shippedTemplates()
{
    static const QVector<ShippedTemplate> list = {{QStringLiteral("A4信封1頁1筆.docx"), 1},
                                                  {QStringLiteral("A4標籤1頁2筆.docx"), 2},
                                                  {QStringLiteral("A4標籤1頁10筆.docx"), 10}};
    return list;
}

QByteArray shippedTemplateDocument(int labelsPerPage)
{
    Package parts;
    parts.emplace_back(QStringLiteral("[Content_Types].xml"),
                       QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                                         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                                         "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                                         "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
                                         "<Override PartName=\"/word/fontTable.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml\"/>"
                                         "</Types>"));
    parts.emplace_back(QStringLiteral("_rels/.rels"),
                       QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
                                         "</Relationships>"));
    parts.emplace_back(QStringLiteral("word/_rels/document.xml.rels"),
                       QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
                                         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/fontTable\" Target=\"fontTable.xml\"/>"
                                         "</Relationships>"));
    parts.emplace_back(QStringLiteral("word/document.xml"), documentXml(labelsPerPage));
    parts.emplace_back(QStringLiteral("word/styles.xml"), stylesXml());
    parts.emplace_back(QStringLiteral("word/fontTable.xml"), fontTableXml());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.docx"));
    QString error;
    if (!writePackage(path, parts, &error))
        return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool isEarlierShippedEdition(const QString &path)
{
    // The earlier edition printed five-digit postal codes and named a face
    // Linux lacks. It is recognised by the five parts this program wrote and
    // no others: Word or LibreOffice, saving a template the user changed,
    // adds a font table and settings of their own, and such a template is
    // left alone.
    Package parts;
    if (!readPackage(path, parts, nullptr))
        return false;
    QStringList names;
    for (const PackagePart &p : parts)
        names << p.first;
    names.sort();
    const QStringList earlier{QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                              QStringLiteral("word/_rels/document.xml.rels"), QStringLiteral("word/document.xml"),
                              QStringLiteral("word/styles.xml")};
    const QByteArray *styles = findPart(parts, QStringLiteral("word/styles.xml"));
    return names == earlier && styles && styles->contains("w:eastAsia=\"\xE6\xA8\x99\xE6\xA5\xB7\xE9\xAB\x94\""); // 標楷體
}

bool installShippedTemplates(const QString &templateFolder, QStringList *written, QString *error)
{
    if (!QDir().mkpath(templateFolder)) {
        if (error)
            *error = QStringLiteral("無法建立套表資料夾 %1").arg(templateFolder);
        return false;
    }
    for (const ShippedTemplate &t : shippedTemplates()) {
        const QString path = QDir(templateFolder).filePath(t.name);
        if (QFileInfo::exists(path) && !isEarlierShippedEdition(path))
            continue;
        const QByteArray bytes = shippedTemplateDocument(t.labelsPerPage);
        QString why;
        if (bytes.isEmpty() || !writeOutputFile(path, bytes, &why)) {
            if (error)
                *error = QStringLiteral("無法寫入套表 %1：%2").arg(path, why);
            return false;
        }
        if (written)
            *written << t.name;
    }
    return true;
}

} // namespace veldrin::office
