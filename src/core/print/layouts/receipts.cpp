// The receipt job: row selection, paging, header, gap marker, the closing
// block with the totals. The rows themselves are drawn in receipt_rows.cpp.
#include "receipts.h"

#include "receipt_draw.h"

#include "core/common/prompt.h"
#include "core/common/texts.h"
#include "core/data/mail_classes.h"
#include "core/print/engine/tdp.h"

#include <QPainter>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace veldrin::print {

using namespace receipt_detail;

QStringList receiptFormatNames()
{
    return {QStringLiteral("交寄大宗 執據 15筆"),          QStringLiteral("交寄大宗 執據 50筆"),
            QStringLiteral("交寄大宗 執據 100筆"),         QStringLiteral("交寄大宗 執據 40筆(代收貨款)"),
            QStringLiteral("交寄大宗 執據 15筆(含條碼)"), QStringLiteral("交寄大宗 執據 40筆(含條碼)")};
}

int receiptReportClass(int format)
{
    static constexpr int classes[ReceiptFormatCount] = {8, 9, 10, 12, 8, 42};
    return format >= 0 && format < ReceiptFormatCount ? classes[format] : 0;
}

std::vector<int> receiptRowsToList(const ReceiptInput &in)
{
    std::vector<int> out;
    QSet<QString> numbers;
    if (in.onlyNumbers)
        for (const QString &n : *in.onlyNumbers)
            numbers.insert(n.trimmed());
    for (int i = 0; i < int(in.rows.size()); ++i) {
        const ReceiptRow &r = in.rows[size_t(i)];
        if (in.onlyNumbers) {
            if (!numbers.contains(r.number.trimmed()))
                continue;
        } else if (in.batchFunction) {
            if (r.batch != in.batch)
                continue;
        }
        out.push_back(i);
    }
    return out;
}

namespace {
// The digits of a serial without leading zeros ("" for zero); nullopt when
// the serial is empty or holds anything but ASCII digits.
std::optional<QString> significantDigits(const QString &serial)
{
    const QString s = serial.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    int i = 0;
    while (i < s.size() && s.at(i) == u'0')
        ++i;
    return s.mid(i);
}

// A digit string plus one, by hand, so that any length works.
QString plusOne(QString digits)
{
    int i = int(digits.size()) - 1;
    while (i >= 0 && digits.at(i) == u'9') {
        digits[i] = u'0';
        --i;
    }
    if (i < 0)
        return QStringLiteral("1") + digits;
    digits[i] = QChar(digits.at(i).unicode() + 1);
    return digits;
}
} // namespace

bool serialBreak(const QString &previous, const QString &current)
{
    const auto p = significantDigits(previous);
    const auto c = significantDigits(current);
    if (!p || !c)
        return true;
    return plusOne(*p) != *c;
}

QString receiptAmountText(double total)
{
    if (total < 1)
        return QStringLiteral("    ");
    const QString digits = QString::number(qint64(std::llround(total)));
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += u',';
        out += digits.at(i);
    }
    return out;
}

QString receiptTotalsText(int count, double postage, bool cod)
{
    return (cod ? QStringLiteral("合  計：") : QStringLiteral("   合  計：")) + QString::number(count)
        + QStringLiteral(" 件,") + QStringLiteral("郵資共 ") + receiptAmountText(postage) + QStringLiteral(" 元");
}

QString codFeesText(double fees)
{
    return fees >= 1 ? QStringLiteral(",代收服務費共 ") + receiptAmountText(fees) + QStringLiteral(" 元") : QString();
}

QImage postmarkCircle()
{
    static const QImage circle = [] {
        QImage img(242, 242, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::black, 5, Qt::DashLine);
        pen.setDashPattern({4, 3});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(4, 4, 234, 234));
        return img;
    }();
    return circle;
}

namespace {

struct HeaderPlace {
    double titleY = 0.83;
    double left = 0.3, right = 5.8, batchX = 5.2;
    double y1 = 1.1, y2 = 1.3, y3 = 1.5;
    int leftSize = 12, rightSize = 10;
};

HeaderPlace headerOf(int format)
{
    HeaderPlace h;
    if (format == int(ReceiptFormat::Cod40)) {
        h.titleY = 0.8;
        h.left = 0.4;
        h.right = 5.85;
        h.batchX = 5.25;
    } else if (format == int(ReceiptFormat::Rows40Barcode)) {
        // The barcode rows start high on the page: a tighter sender block
        // leaves room for the column captions.
        h.titleY = 0.9;
        h.y1 = 1.12;
        h.y2 = 1.27;
        h.y3 = 1.42;
        h.leftSize = 10;
        h.rightSize = 9;
    }
    return h;
}

// The cash-on-delivery receipt names the sub-classes it lists: "(包裹)",
// or "(信函、包裹)" for a list of both.
QString titleOf(const ReceiptInput &in, const std::vector<int> &listed)
{
    if (in.format == int(ReceiptFormat::Cod40)) {
        const QStringList sub = subClassNames(CashOnDelivery);
        std::vector<bool> present(size_t(sub.size()), false);
        for (int i : listed) {
            const int s = in.rows[size_t(i)].subClass;
            if (s >= 0 && s < sub.size())
                present[size_t(s)] = true;
        }
        QStringList labels;
        for (int s = 0; s < sub.size(); ++s)
            if (present[size_t(s)])
                labels << sub.at(s);
        return QStringLiteral("交寄大宗 ") + in.mailClassName + u'(' + labels.join(u'、') + QStringLiteral(") 執據");
    }
    return QStringLiteral("交寄大宗 ") + in.mailClassName + QStringLiteral(" 執據");
}

void drawHeader(Tdp &tdp, const ReceiptInput &in, const QString &title, int page, int pages)
{
    const HeaderPlace h = headerOf(in.format);
    tdp.FontKind = 0;
    tdp.FontColor = 0;
    put(tdp, title, 4.2, h.titleY, 15, QStringLiteral("中"));
    put(tdp, QStringLiteral("寄件人名稱：") + in.sender.name, h.left, h.y1, h.leftSize);
    put(tdp, QStringLiteral("特約戶編號：") + in.sender.contract, h.left, h.y2, h.leftSize);
    put(tdp, QStringLiteral("寄件人地址：") + in.sender.address, h.left, h.y3, h.leftSize);
    put(tdp, QStringLiteral("寄件人電話：") + in.sender.phone, h.right, h.y3, h.rightSize);
    put(tdp, QStringLiteral("交寄日期：") + rocDate(in.date), h.right, h.y2, h.rightSize);
    if (in.batchFunction)
        put(tdp, QStringLiteral("批號：") + (in.batch >= 0 ? QString::number(in.batch) : QString()), h.batchX, h.y2,
            h.rightSize);
    const bool fifty = in.format == int(ReceiptFormat::Rows50) || in.format == int(ReceiptFormat::Rows100);
    const QString pageText = fifty ? QStringLiteral("第 %1 頁 共 %2 頁").arg(page).arg(pages)
                                   : QStringLiteral("第 %1 頁，共 %2 頁").arg(page).arg(pages);
    put(tdp, pageText, h.right, h.y1, h.rightSize);
    if (in.uploadSucceeded) {
        const QString batchNo = in.ezpostBatchNo.trimmed();
        const bool fourteenDigits = batchNo.size() == 14
            && std::all_of(batchNo.begin(), batchNo.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (fourteenDigits)
            tdp.AddBarcode(batchNo, 6.0, 0.4, 0.3, 0.012, 0);
        put(tdp, QStringLiteral("L058批號：") + batchNo, 7.568, 0.75, 9, QStringLiteral("右"));
    }
}

// The stamp and signature places of the cash-on-delivery receipt, on every
// page so that each sheet can be stamped.
void drawCodFooter(Tdp &tdp)
{
    tdp.FontKind = 0;
    tdp.AddPicture(6.0, 10.7);
    put(tdp, QStringLiteral("郵局郵戳"), 7.0, 11.2, 10);
    put(tdp, QStringLiteral("經辦員簽署："), 4.5, 10.7, 10);
    put(tdp, QStringLiteral("主管簽章："), 4.5, 10.9, 10);
}

struct Column {
    double x0 = 0;
    int row = 0; // row within the column
};

Column columnOf(const Geometry &g, int onPage)
{
    const int c = onPage / g.perColumn;
    return {c * g.columnShift, onPage % g.perColumn};
}

double baseOf(const Geometry &g, int rowInColumn)
{
    return g.firstBase + g.pitch * rowInColumn;
}

// Line step of the file names below the last row.
double nameStep(const Geometry &g)
{
    return std::min(g.pitch, 0.22);
}

// Where the closing block (file names, totals) of a last page with `rows`
// rows starts, and whether it ends above the foot of the page.
double closingTop(const Geometry &g, int rows)
{
    return baseOf(g, std::min(rows, g.perColumn)) + 0.1;
}

bool closingFits(const Geometry &g, const ReceiptInput &in, int rows)
{
    if (in.format == int(ReceiptFormat::Cod40)) // its totals sit in the footer
        return closingTop(g, rows) + nameStep(g) * in.exportedFiles.size() <= 10.65;
    const double end = closingTop(g, rows) + nameStep(g) * in.exportedFiles.size() + 0.25;
    return end <= g.footTop;
}

} // namespace

bool layOutReceipt(Tdp &tdp, Prompt &prompt, ReceiptInput &in)
{
    if (in.format < 0 || in.format >= ReceiptFormatCount)
        return false;
    if (!in.onlyNumbers && in.batchFunction && in.batch < 0) {
        const std::optional<int> b = in.askBatch ? in.askBatch() : std::nullopt;
        if (!b)
            return false;
        in.batch = *b;
    }
    const std::vector<int> listed = receiptRowsToList(in);
    if (listed.empty()) {
        prompt.box(QStringLiteral("沒有資料可列印!"), QStringLiteral("請注意!"), Buttons::Ok, Icon::Error);
        return false;
    }

    const Geometry g = geometryOf(in.format);
    const bool cod = in.format == int(ReceiptFormat::Cod40);
    const int count = int(listed.size());
    int pages = (count + g.perPage - 1) / g.perPage;
    const int lastRows = count - (pages - 1) * g.perPage;
    // A full last page may leave no room for the totals: they then go on a
    // page of their own rather than off the foot of the sheet.
    const bool extraPage = !closingFits(g, in, lastRows);
    if (extraPage)
        ++pages;

    tdp.ClearJob();
    tdp.CurrentPage = 0;
    tdp.PageCount = 0;
    tdp.JobName = receiptFormatNames().value(in.format);
    if (cod)
        tdp.Picture = postmarkCircle();
    const QString title = titleOf(in, listed);
    prompt.progressStart(QStringLiteral("列印大宗執據"), count);

    double total = 0, codFees = 0;
    QString previous;
    int i = 0;
    RowPlace last;
    for (int page = 1; page <= pages; ++page) {
        tdp.StartPage(false);
        drawHeader(tdp, in, title, page, pages);
        if (cod)
            drawCodFooter(tdp);
        int onPage = 0;
        for (; i < count && onPage < g.perPage; ++i, ++onPage) {
            const ReceiptRow &row = in.rows[size_t(listed[size_t(i)])];
            const bool marked = i > 0 && !row.serial.trimmed().isEmpty() && serialBreak(previous, row.serial);
            previous = row.serial;
            const QString number = marked ? spacedConsignmentNumber(u'*' + row.number, in.twentyDigit, 1)
                                          : spacedConsignmentNumber(row.number, in.twentyDigit);
            const Column col = columnOf(g, onPage);
            last = {onPage, i, page, col.x0, baseOf(g, col.row)};
            drawRow(tdp, in, row, last, number);
            // The cash-on-delivery receipt counts the postage and the collection fee apart.
            total += cod ? row.postage - row.codFee : row.postage;
            codFees += row.codFee;
            if (!prompt.progressStep(i + 1)) {
                prompt.progressFinish();
                tdp.ClearJob();
                tdp.CurrentPage = 0;
                tdp.PageCount = 0;
                return false;
            }
        }
        if (g.columnShift > 0) {
            // The column divider runs down as far as the page's rows do, so
            // that the totals below stay clear of it.
            const double bottom = baseOf(g, std::min(onPage, g.perColumn)) - g.closeLift;
            tdp.AddLine(1, 2, g.columnShift, baseOf(g, 0) - g.lift, g.columnShift, bottom);
        }
        if (i < count) {
            // Carried to the next page: a solid line under the page's last row.
            const double y = baseOf(g, g.perColumn) - g.closeLift;
            tdp.AddLine(3, 0, lineSpan(g, 0).left, y, lineSpan(g, g.columnShift).right, y);
            tdp.FontKind = 0;
            const double carryY = g.carryGap > 0 ? baseOf(g, g.perColumn - 1) + g.carryGap : y + 0.08;
            put(tdp, QStringLiteral("移下頁"), 2.0, carryY, 12);
        }
    }

    // The closing block: a dashed line under the last row, the L021 files of
    // the last export, the totals.
    tdp.FontKind = 0;
    const int rowsOnLast = extraPage ? 0 : lastRows;
    double y;
    if (!extraPage) {
        const Column col = columnOf(g, last.onPage);
        const double lineY = baseOf(g, col.row + 1) - g.closeLift;
        const Span span = lineSpan(g, col.x0);
        tdp.AddLine(3, 1, span.left, lineY, span.right, lineY);
        y = closingTop(g, rowsOnLast);
    } else {
        y = baseOf(g, 0) - g.lift;
        tdp.AddLine(3, 1, lineSpan(g, 0).left, y, lineSpan(g, g.columnShift).right, y);
        y += 0.1;
    }
    for (const QString &file : in.exportedFiles) {
        put(tdp, file, 4.0, y, 10, QStringLiteral("中"));
        y += nameStep(g);
    }
    if (cod)
        put(tdp, receiptTotalsText(count, total, true) + codFeesText(codFees), 0.4, 10.8, 11);
    else
        put(tdp, receiptTotalsText(count, total), 4.0, y, 15, QStringLiteral("中"));
    prompt.progressFinish();
    return true;
}

} // namespace veldrin::print
