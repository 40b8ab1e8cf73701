#include "page_item_limits.h"

#include "code128.h"

#include "core/common/shown_text.h"

#include <cmath>
#include <numeric>

namespace veldrin::print {

namespace {

// How far from the paper an item may reach: the paper's longer side (the
// job may be turned) and an inch for the class margins, either way.
double reach(QSizeF paper)
{
    return std::max(paper.width(), paper.height()) + 1.0;
}

QString paperText(QSizeF paper)
{
    return QStringLiteral("%1 × %2 吋").arg(paper.width(), 0, 'f', 2).arg(paper.height(), 0, 'f', 2);
}

QString named(const QString &kind, const QString &seq)
{
    return seq.isEmpty() ? kind : QStringLiteral("%1 %2").arg(kind, seq);
}

bool within(double v, double r)
{
    return std::isfinite(v) && v >= -r && v <= r;
}

QString positionProblem(const QString &what, std::initializer_list<double> coordinates, QSizeF paper)
{
    for (double v : coordinates)
        if (!within(v, reach(paper)))
            return QStringLiteral("%1的位置 %2 吋落在紙張（%3）之外").arg(what).arg(v).arg(paperText(paper));
    return {};
}

} // namespace

QString itemProblem(const StringItem &s, QSizeF paper)
{
    // A text the layout made has no 序號: its beginning tells which it is.
    const QString excerpt = s.text.size() > 12 ? s.text.left(12) + QStringLiteral("…") : s.text;
    const QString what = s.seq.isEmpty() ? QStringLiteral("文字「%1」").arg(terminalSafe(excerpt)) : named(QStringLiteral("文字"), s.seq);
    if (QString p = positionProblem(what, {s.x, s.y}, paper); !p.isEmpty())
        return p;
    const double maxPoints = std::max(paper.width(), paper.height()) * 72;
    if (s.size > maxPoints)
        return QStringLiteral("%1的字體大小 %2 點大於紙張（%3）").arg(what).arg(s.size).arg(paperText(paper));
    if (s.text.size() > kMaxTextLength)
        return QStringLiteral("%1有 %2 個字，超過上限 %3").arg(what).arg(s.text.size()).arg(kMaxTextLength);
    if (!std::isfinite(s.pitch) || std::abs(s.pitch) * std::max<qsizetype>(0, s.text.size() - 1) > 2 * reach(paper))
        return QStringLiteral("%1的字距 %2 吋使文字超出紙張（%3）").arg(what).arg(s.pitch).arg(paperText(paper));
    return {};
}

QString itemProblem(const LineItem &l, QSizeF paper)
{
    const QString what = named(QStringLiteral("線條"), l.seq);
    if (QString p = positionProblem(what, {l.x1, l.y1, l.x2, l.y2}, paper); !p.isEmpty())
        return p;
    if (!std::isfinite(l.width) || l.width > kMaxPenWidth)
        return QStringLiteral("%1的線條大小 %2 超過上限 %3").arg(what).arg(l.width).arg(kMaxPenWidth);
    if (!std::isfinite(l.gap))
        return QStringLiteral("%1的間隙不是數字").arg(what);
    const qint64 n = std::max(1, l.repeat);
    if (n > kMaxRepeats || double(n - 1) * std::abs(l.gap) > 2 * reach(paper))
        return QStringLiteral("%1的行數 %2（間隙 %3 吋）超出紙張（%4）可容納的範圍")
            .arg(what)
            .arg(l.repeat)
            .arg(l.gap)
            .arg(paperText(paper));
    return {};
}

QString itemProblem(const BarcodeItem &b, QSizeF paper)
{
    const QString what = named(QStringLiteral("條碼"), b.seq);
    if (QString p = positionProblem(what, {b.x, b.y}, paper); !p.isEmpty())
        return p;
    if (b.data.size() > kMaxBarcodeLength)
        return QStringLiteral("%1有 %2 個字元，超過上限 %3").arg(what).arg(b.data.size()).arg(kMaxBarcodeLength);
    if (!within(b.height, reach(paper)))
        return QStringLiteral("%1的高度 %2 吋大於紙張（%3）").arg(what).arg(b.height).arg(paperText(paper));
    const std::vector<int> e = code128::elements(code128::encode(b.data, b.kind));
    const int modules = std::accumulate(e.begin(), e.end(), 0);
    if (!std::isfinite(b.module) || std::abs(b.module) * modules > 2 * reach(paper))
        return QStringLiteral("%1的寬度（模組 %2 吋 × %3）超出紙張（%4）").arg(what).arg(b.module).arg(modules).arg(paperText(paper));
    return {};
}

QString itemProblem(const PictureItem &p, QSizeF paper)
{
    return positionProblem(QStringLiteral("圖片"), {p.x, p.y}, paper);
}

} // namespace veldrin::print
