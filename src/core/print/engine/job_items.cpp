#include "job_items.h"

#include "report_classes.h"
#include "tdp.h"
#include "core/print/text/text_wrap.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace veldrin::print {

namespace {
double num(const QJsonObject &o, const char *key, double def = 0)
{
    const QJsonValue v = o.value(QString::fromUtf8(key));
    double d = def;
    if (v.isString())
        d = v.toString().toDouble();
    else if (v.isDouble())
        d = v.toDouble();
    else if (v.isBool())
        d = double(v.toBool());
    return std::isfinite(d) ? d : def;
}

// Whole numbers out of int's range are held at its ends (converting them
// would be undefined); the job's checks then refuse what does not fit.
int integer(const QJsonObject &o, const char *key, int def = 0)
{
    const double d = num(o, key, def);
    return int(std::clamp(d, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

bool flag(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QString::fromUtf8(key));
    return v.isBool() ? v.toBool() : num(o, key) != 0;
}

QString text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QString::fromUtf8(key));
    return v.isDouble() ? QString::number(v.toDouble()) : v.toString();
}

bool has(const QJsonObject &o, const char *key)
{
    return o.contains(QString::fromUtf8(key));
}
} // namespace

bool addJsonPages(Tdp &tdp, const QByteArray &json, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (doc.isNull()) {
        *error = QStringLiteral("JSON error at offset %1: %2").arg(pe.offset).arg(pe.errorString());
        return false;
    }
    const QJsonArray pages = doc.isArray() ? doc.array() : doc.object().value(QStringLiteral("pages")).toArray();
    if (!doc.isArray() && !doc.object().value(QStringLiteral("pages")).isArray()) {
        *error = QStringLiteral("expected an array of pages or {\"pages\": [...]}");
        return false;
    }
    // Check everything first so that a bad file adds nothing.
    for (int p = 0; p < pages.size(); ++p) {
        if (!pages.at(p).isArray()) {
            *error = QStringLiteral("page %1 is not an array of items").arg(p + 1);
            return false;
        }
        const QJsonArray items = pages.at(p).toArray();
        for (int i = 0; i < items.size(); ++i) {
            if (!items.at(i).isObject()) {
                *error = QStringLiteral("page %1, item %2 is not an object").arg(p + 1).arg(i + 1);
                return false;
            }
            const QString kind = items.at(i).toObject().value(QStringLiteral("item")).toString();
            if (!kind.isEmpty() && kind != QLatin1String("string") && kind != QLatin1String("line")
                && kind != QLatin1String("barcode") && kind != QLatin1String("picture")) {
                *error = QStringLiteral("page %1, item %2: unknown item kind %3").arg(p + 1).arg(i + 1).arg(kind);
                return false;
            }
        }
    }
    for (const QJsonValue &pv : pages) {
        tdp.StartPage(false);
        for (const QJsonValue &iv : pv.toArray()) {
            const QJsonObject o = iv.toObject();
            QString kind = o.value(QStringLiteral("item")).toString();
            if (kind.isEmpty())
                kind = has(o, "字串") ? QStringLiteral("string")
                     : has(o, "條碼") ? QStringLiteral("barcode")
                     : has(o, "EndX") || has(o, "EndY") ? QStringLiteral("line")
                                                        : QStringLiteral("picture");
            if (kind == QLatin1String("string")) {
                StringItem s;
                s.page = tdp.CurrentPage;
                s.seq = text(o, "序號");
                s.x = num(o, "橫向座標");
                s.y = num(o, "縱向座標");
                s.text = text(o, "字串");
                s.size = integer(o, "字體大小", tdp.FontSize);
                s.face = integer(o, "字體種類", tdp.FontKind);
                s.color = integer(o, "字體顏色", tdp.FontColor);
                s.attr = integer(o, "字體屬性");
                s.vertical = flag(o, "直橫書");
                s.pitch = num(o, "間隙");
                s.align = text(o, "左中右");
                s.rotated = flag(o, "旋轉");
                tdp.addItem(s);
            } else if (kind == QLatin1String("line")) {
                LineItem l;
                l.page = tdp.CurrentPage;
                l.seq = text(o, "序號");
                l.x1 = num(o, "StartX");
                l.y1 = num(o, "StartY");
                l.x2 = num(o, "EndX");
                l.y2 = num(o, "EndY");
                l.width = num(o, "線條大小", 1);
                l.style = integer(o, "線條型態");
                l.repeat = integer(o, "行數", 1);
                l.gap = num(o, "間隙");
                tdp.addItem(l);
            } else if (kind == QLatin1String("barcode")) {
                BarcodeItem b;
                b.page = tdp.CurrentPage;
                b.x = num(o, "StartX");
                b.y = num(o, "StartY");
                b.data = text(o, "條碼");
                b.height = num(o, "高", 0.4);
                b.module = num(o, "寬", 0.016);
                b.kind = integer(o, "條碼種類");
                b.rotated = flag(o, "旋轉");
                tdp.addItem(b);
            } else {
                tdp.addItem(PictureItem{tdp.CurrentPage, num(o, "StartX"), num(o, "StartY")});
            }
        }
    }
    return true;
}

QPointF sampleOrigin(int reportClass)
{
    switch (reportClass) {
    case 2: case 3: return {1.2, 4.5};         // below the form
    case 7: return {1.2, 4.3};
    case 8: case 9: case 10: case 12: case 42: return {0.5, 3.0}; // among the rows
    case 22: case 23: case 25: return {4.9, 2.55};
    case 32: return {0.5, 2.0};
    case 33: return {0.5, 3.4};
    case EightLabelSheetClass: return {4.134 + 0.25, 8.76975 + 0.55}; // the eighth label
    case 35: return {0.25, 0.02};
    case 41: return {4.2 + 0.35, 5.89 + 1.5};  // the middle of the fourth label
    case 46: return {0.2, 3.2};
    default: return {0.3, 0.3};
    }
}

void addSamplePage(Tdp &tdp, int reportClass)
{
    tdp.StartPage(false);
    if (!drawsStoredLayoutPerPage(reportClass) && tdp.SelectReportClass(reportClass)) {
        // The eight-label sheet carries its label frame per label.
        const double xs[] = {0, 4.134}, ys[] = {0, 2.92325, 5.8465, 8.76975};
        for (int cell = 0; cell < 7; ++cell) {
            tdp.CopyLayoutLines(xs[cell % 2], ys[cell / 2]);
            tdp.CopyLayoutStrings(xs[cell % 2], ys[cell / 2]);
        }
    }
    addSampleItems(tdp, sampleOrigin(reportClass));
}

void addSampleItems(Tdp &tdp, QPointF o)
{
    const double x = o.x(), y = o.y();
    const int size = tdp.FontSize, color = tdp.FontColor, kind = tdp.FontKind;

    // Plain strings in both faces and the four colours, an underlined one.
    tdp.FontSize = 9;
    for (int c = 0; c < 4; ++c) {
        tdp.FontColor = c;
        tdp.FontKind = 0;
        tdp.AddText(QStringLiteral("標楷體 色%1").arg(c), x, y + 0.14 * c);
        tdp.FontKind = 1;
        tdp.AddText(QStringLiteral("細明體 色%1").arg(c), x + 0.95, y + 0.14 * c);
    }
    tdp.FontColor = 0;
    StringItem under;
    under.page = tdp.CurrentPage;
    under.x = x;
    under.y = y + 0.58;
    under.text = QStringLiteral("底線 Underlined");
    under.size = 9;
    under.attr = 1;
    tdp.addItem(under);

    // Barcodes: code set C with its number, code set B.
    tdp.AddBarcode(QStringLiteral("12345678901234"), x, y + 0.78, 0.3, 0.012, 0);
    tdp.FontKind = 1;
    tdp.FontSize = 7;
    tdp.AddText(QStringLiteral("123456 789012 34"), x + 0.25, y + 1.09);
    tdp.AddBarcode(QStringLiteral("VELDRIN-128B"), x, y + 1.2, 0.2, 0.012, 1);

    // Spaced digits across, and right-aligned ones ending at x + 1.9.
    tdp.FontSize = 10;
    tdp.FontColor = 2;
    tdp.AddSpacedText(QStringLiteral("100"), false, x + 1.45, y + 0.78, 0.2f);
    StringItem spacedRight;
    spacedRight.page = tdp.CurrentPage;
    spacedRight.x = x + 1.9;
    spacedRight.y = y + 0.95;
    spacedRight.text = QStringLiteral("1234");
    spacedRight.size = 9;
    spacedRight.color = 1;
    spacedRight.pitch = 0.12;
    spacedRight.align = QStringLiteral("右");
    tdp.addItem(spacedRight);
    tdp.FontColor = 0;

    // Lines in the six pen styles and a repeated grid.
    for (int s = 0; s < 6; ++s)
        tdp.AddLine(s == 0 ? 3 : 1, s, x + 2.05, y + 0.05 + 0.09 * s, x + 2.75, y + 0.05 + 0.09 * s);
    LineItem rows;
    rows.page = tdp.CurrentPage;
    rows.x1 = x + 2.05;
    rows.y1 = y + 0.62;
    rows.x2 = x + 2.75;
    rows.y2 = y + 0.62;
    rows.repeat = 3;
    rows.gap = 0.12;
    tdp.addItem(rows);
    LineItem cols = rows;
    cols.x2 = cols.x1;
    cols.y2 = y + 0.86;
    cols.repeat = 4;
    cols.gap = 0.7 / 3;
    tdp.addItem(cols);

    // Aligned strings on a dotted marker at x + 2.4.
    tdp.FontSize = 8;
    tdp.AddAlignedText(QStringLiteral("左 left"), QString(), x + 2.4, y + 0.9);
    tdp.AddAlignedText(QStringLiteral("中 centre"), QStringLiteral("中"), x + 2.4, y + 0.99);
    tdp.AddAlignedText(QStringLiteral("右 right"), QStringLiteral("右"), x + 2.4, y + 1.08);
    tdp.AddLine(1, 2, x + 2.4, y + 0.9, x + 2.4, y + 1.18);

    // A rotated string, vertical text, the emblem.
    tdp.FontKind = 0;
    tdp.FontSize = 9;
    tdp.AddRotatedText(QStringLiteral("旋轉 Rotated"), x + 3.0, y + 0.02);
    tdp.FontSize = 10;
    tdp.AddSpacedText(ToVerticalText(QStringLiteral("臺北(02)")), true, x + 3.15, y, 0.15f);
    tdp.AddPicture(x + 3.36, y + 0.02);
    tdp.FontSize = 7;
    tdp.AddText(QStringLiteral("國    內"), x + 3.3, y + 0.33);
    tdp.AddText(QStringLiteral("郵資已付"), x + 3.28, y + 0.44);

    tdp.FontSize = size;
    tdp.FontColor = color;
    tdp.FontKind = kind;
}

} // namespace veldrin::print
