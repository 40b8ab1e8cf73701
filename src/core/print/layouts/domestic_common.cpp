/*
 * Turns the fields of a posting into the short texts the domestic layouts print, works out barcode
 * modules and font sizes that fit, and places the results on the page through Tdp. The text
 * functions return an empty string when a value is absent or its switch is off, and the drawing
 * helpers skip empty strings, so a layout can chain the two without testing. Items land on the
 * page Tdp is on, so a page has to be started first, for example by startCell. detailsBlock
 * chooses the details and their wording and hands each to a callback, such as the one from
 * plainDetails, that does the drawing.
 */
#include "domestic_common.h"

#include "core/data/mail_classes.h"
#include "core/print/engine/tdp.h"
#include "core/print/text/text_wrap.h"

namespace veldrin::print::domestic {

int classColor(int mailClass)
{
    return mailClass == 1 ? 3 : mailClass == 2 ? 1 : 0;
}

// Classes 3 to 6 have two-line stamps with their own colour: 5 and 6 are red here although
// classColor gives 0 for them, so a stamp takes its colour from the result. A class outside the
// name table gets an empty name.
ClassStamp classStamp(int mailClass)
{
    switch (mailClass) {
    case 3: return {QStringLiteral("普通掛號"), QStringLiteral("函件"), 0};
    case 4: return {QStringLiteral("普通掛號"), QStringLiteral("小包"), 0};
    case 5: return {QStringLiteral("限時掛號"), QStringLiteral("函件"), 1};
    case 6: return {QStringLiteral("限時掛號"), QStringLiteral("小包"), 1};
    default: break;
    }
    const QString name = mailClass >= 0 && mailClass < BuiltInMailClassCount
                             ? MailClassNames[size_t(mailClass)].toString()
                             : QString();
    return {name, QString(), classColor(mailClass)};
}

QString deliveryTimeLabel(int deliveryTime)
{
    switch (deliveryTime) {
    case 1: return QStringLiteral("上午");
    case 2: return QStringLiteral("下午");
    case 3: return QStringLiteral("晚上");
    default: return {};
    }
}

QString weightText(const Posting &p)
{
    if (p.feeMethod != 1 || p.weight == 0)
        return {};
    // Twelve significant digits keep larger weights out of exponent notation, and the 'g' format
    // drops trailing zeros, so 1.50 prints as "1.5".
    return QString::number(p.weight, 'g', 12) + (weighsInKilograms(p.mailClass, p.subClass) ? QStringLiteral(" Kg") : QStringLiteral(" g"));
}

namespace {
// Code set C: start, one symbol per two digits, check (11 modules each), stop (13).
int barcodeModules(const QString &data)
{
    // An odd digit count rounds up to a whole symbol: 13 and 14 digits both take 7 symbols, 11 ×
    // (2 + 7) + 13 = 112 modules. Empty data still gives 35, so the divisions below have no zero
    // divisor.
    return 11 * (2 + int(data.size() + 1) / 2) + 13;
}
} // namespace

double fittingModule(const QString &data, double width, double module)
{
    return qMin(module, width / barcodeModules(data));
}

double barcodeLength(const QString &data, double module)
{
    return barcodeModules(data) * module;
}

double moduleBefore(const QString &data, double x, double rule, double module)
{
    // The rule has to lie more than 0.01 inch right of x, or the result is not positive. For 14
    // digits from x = 1 to a rule at 3.45, 2.44 / (112 + 10) allows a module of 0.02. The left
    // quiet zone is not counted, so the caller leaves it free before x.
    return qMin(module, (rule - x - 0.01) / (barcodeModules(data) + QuietModules));
}

QString sizeText(const Posting &p)
{
    if (p.feeMethod != 2 || !p.sizeClass)
        return {};
    return sizeClassLabel(*p.sizeClass);
}

QString weightOrSize(const Posting &p)
{
    const QString weight = weightText(p);
    return weight.isEmpty() ? sizeText(p) : weight;
}

QString postageText(const Posting &p, const PrintSettings &s)
{
    return s.printPostage && p.totalPostage != 0 ? QString::number(p.totalPostage) : QString();
}

QString serialText(const Posting &p)
{
    return p.serial.isEmpty() ? QString() : QStringLiteral("第 ") + p.serial + QStringLiteral(" 號");
}

QString postingDateText(const Posting &p, const PrintSettings &s)
{
    return s.printDate && p.postingDate.isValid() ? p.postingDate.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

bool enclosedListNote(const Posting &p, const PrintSettings &s)
{
    const int slash = int(p.pieceNumber.indexOf(u'/'));
    // Only the number before the slash counts: "1/3" qualifies, while "2/3", "/3" and a plain "1"
    // do not.
    return s.enclosedList && slash > 0 && p.pieceNumber.left(slash).trimmed().toInt() == 1;
}

int ansiBytes(const QString &s)
{
    return int(toCodePage950(s).size());
}

QStringList cellLines(const QString &text, int cells)
{
    QStringList out;
    if (text.isEmpty())
        return out;
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString &piece : t.split(u'\n'))
        SplitByCells(out, piece, cells);
    // Breaks at the end of the text would otherwise leave blank lines that count when a caller
    // places lines by their number.
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

QStringList wrap13(const QString &text)
{
    QStringList out;
    WrapToSample13(out, text);
    return out;
}

QString phones(const Posting &p)
{
    return (p.phone + u' ' + p.mobile).trimmed();
}

QString senderPhones(const SenderRecord &s)
{
    return (s.phone + u' ' + s.mobile).trimmed();
}

namespace {
void set(Tdp &dp, int size, int color)
{
    dp.FontSize = size;
    dp.FontColor = color;
}
} // namespace

void text(Tdp &dp, const QString &s, double x, double y, int size, int color)
{
    if (s.isEmpty())
        return;
    set(dp, size, color);
    dp.AddText(s, x, y);
}

void centred(Tdp &dp, const QString &s, double x, double y, int size, int color)
{
    if (s.isEmpty())
        return;
    set(dp, size, color);
    dp.AddAlignedText(s, QStringLiteral("中"), x, y);
}

void right(Tdp &dp, const QString &s, double x, double y, int size, int color)
{
    if (s.isEmpty())
        return;
    set(dp, size, color);
    dp.AddAlignedText(s, QStringLiteral("右"), x, y);
}

// Builds the item by hand, taking page and face from dp, and so leaves the size and colour on dp
// as they were, unlike the helpers above.
void rotated(Tdp &dp, const QString &s, double x, double y, int size, int color, const QString &align)
{
    if (s.isEmpty())
        return;
    StringItem item;
    item.page = dp.CurrentPage;
    item.text = s;
    item.x = x;
    item.y = y;
    item.size = size;
    item.face = dp.FontKind;
    item.color = color;
    item.align = align;
    item.rotated = true;
    dp.addItem(item);
}

int fittingSize(const QString &s, double width, int size, int minSize)
{
    // Steps down one point at a time, so the largest size that fits wins. A size already at or
    // below minSize comes back unchanged, even when the text is too wide.
    int points = size;
    while (points > minSize && printedWidth(s, points) > width * WrapReferenceDpi)
        --points;
    return points;
}

void fitted(Tdp &dp, const QString &s, double x, double y, double width, int size, int minSize, int color, const QString &align)
{
    if (s.isEmpty())
        return;
    const double limit = width * WrapReferenceDpi;
    const int points = fittingSize(s, width, size, minSize);
    QString shown = s;
    // This has an effect only when the text is too wide even at the smallest size; characters then
    // go from the end, but one is always kept.
    while (shown.size() > 1 && printedWidth(shown, points) > limit)
        shown.chop(1);
    set(dp, points, color);
    if (align.isEmpty())
        dp.AddText(shown, x, y);
    else
        dp.AddAlignedText(shown, align, x, y);
}

void lines(Tdp &dp, const QStringList &ls, double x, double y, double step, int size, int color, int max)
{
    const int n = max > 0 ? qMin(max, int(ls.size())) : int(ls.size());
    for (int i = 0; i < n; ++i)
        text(dp, ls.at(i), x, y + step * i, size, color);
}

void digitsAcross(Tdp &dp, const QString &digits, double x, double y, double pitch, double gap, int size, int color)
{
    // With x = 1, pitch 0.2 and gap 0.1, the third digit stands at 1.4 and the fourth at 1.7; the
    // gap shifts all later digits too.
    for (int i = 0; i < digits.size(); ++i)
        text(dp, digits.mid(i, 1), x + pitch * i + (i >= 3 ? gap : 0), y, size, color);
}

void digitsDown(Tdp &dp, const QString &digits, double x, double y, double pitch, double gap, int size, int color)
{
    for (int i = 0; i < digits.size(); ++i)
        rotated(dp, digits.mid(i, 1), x, y + pitch * i + (i >= 3 ? gap : 0), size, color);
}

void vertical(Tdp &dp, const QString &s, double x, double y, double pitch, int size, int color)
{
    if (s.isEmpty())
        return;
    set(dp, size, color);
    dp.AddSpacedText(s, true, x, y, float(pitch));
}

void startCell(Tdp &dp, int cell)
{
    dp.StartPage(cell != 0);
}

void detailsBlock(const LayoutRecord &r, const DetailsPlaces &at, const DetailDraw &draw)
{
    const Posting &p = r.posting;
    const PrintSettings &o = r.settings;
    const auto put = [&](const QString &text, const DetailPlace &place, int color = 0) {
        if (place.size > 0 && !text.isEmpty())
            draw(text, place, color);
    };
    put(r.sender.officeName, at.office);
    put(serialText(p), at.serial);
    put(p.pieceNumber, at.piece);
    if (enclosedListNote(p, o))
        put(QStringLiteral("內附清單"), at.enclosed, 1);
    const bool sizeApart = at.sizeClass.size > 0;
    const QString measure = at.weightOnly || sizeApart ? weightText(p) : weightOrSize(p);
    if (sizeApart)
        put(sizeText(p), at.sizeClass);
    const QString postage = postageText(p, o);
    if (at.postage.size > 0) {
        put(measure, at.measure);
        if (!postage.isEmpty())
            put(at.postageCaption + postage, at.postage);
    } else if (postage.isEmpty()) {
        put(measure, at.measure);
    } else {
        // With postage 28 and the default caption this gives "350 g  郵資 28", or "郵資 28" when there
        // is no measure, as the caption's leading spaces only serve to separate the two. Without a
        // place for the measure, the postage is not drawn either.
        put((measure.isEmpty() ? at.postageCaption.trimmed() + u' ' : measure + at.postageCaption) + postage, at.measure);
    }
    put(deliveryTimeLabel(p.deliveryTime), at.time, 1);
    put(postingDateText(p, o), at.date);
}

DetailDraw plainDetails(Tdp &dp, double dx, double dy)
{
    // dp is held by reference, so the returned function must not outlive it; the offsets are
    // copied. The string is named t because a parameter called text would hide the function called
    // below.
    return [&dp, dx, dy](const QString &t, const DetailPlace &at, int color) {
        if (at.align == QStringLiteral("中"))
            centred(dp, t, dx + at.x, dy + at.y, at.size, color);
        else if (at.align == QStringLiteral("右"))
            right(dp, t, dx + at.x, dy + at.y, at.size, color);
        else
            text(dp, t, dx + at.x, dy + at.y, at.size, color);
    };
}

} // namespace veldrin::print::domestic
