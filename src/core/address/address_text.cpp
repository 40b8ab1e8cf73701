#include "address_text.h"

#include <array>
#include <memory>

namespace veldrin::address {

namespace {

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// Covers line ends and zero-width characters such as U+200B and U+FEFF besides real spaces, so
// they all separate words in the same way.
bool isBlank(char16_t u)
{
    switch (u) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0020: case 0x0085: case 0x00A0: case 0x1680: case 0x180E:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x2060:
    case 0x3000: case 0xFEFF:
        return true;
    default:
        return u >= 0x2000 && u <= 0x200D;
    }
}

// Includes look-alikes that are no dashes by meaning, such as the box-drawing line U+2500 and the
// Japanese long-vowel mark U+30FC.
bool isDash(char16_t u)
{
    switch (u) {
    case 0x02D7: case 0x2043: case 0x2212: case 0x2500: case 0x2501:
    case 0x30FC: case 0xFE58: case 0xFE63: case 0xFF70:
        return true;
    default:
        return u >= 0x2010 && u <= 0x2015;
    }
}

// Variant and simplified forms of the characters the reading depends on.
char16_t usualForm(char16_t u)
{
    switch (u) {
    case u'巿': return u'市';
    case u'号': return u'號';
    case u'区': return u'區';
    case u'县': return u'縣';
    case u'乡': return u'鄉';
    case u'镇': return u'鎮';
    case u'楼': return u'樓';
    case u'邻': return u'鄰';
    case u'衖': return u'弄';
    case u'层': return u'層';
    case u'栋': return u'棟';
    case u'湾': return u'灣';
    case u'郷': return u'鄉';
    case u'鎭': return u'鎮';
    case u'県': return u'縣';
    case u'隣': return u'鄰';
    case u'ㄧ': return u'一';
    case u'【': case u'「': case u'〔': return u'[';
    case u'】': case u'」': case u'〕': return u']';
    default: return u;
    }
}

// Place-name characters written in more than one form. The post office's
// 3+2 edition keeps older and rarer forms (脚, 塩, 舘, 双, 峯, 邨, 廍 …) where
// the 3+3 edition writes the usual or a stand-in character (腳, 鹽, 館, 雙,
// 峰, 屯, 部 …); people type either, or what their input method offers
// (内, 黄, 温, 庄 for 莊 …). Each pair: the other form, the form compared.
constexpr std::pair<char16_t, char16_t> kVariants[] = {
    {u'脚', u'腳'}, {u'塩', u'鹽'}, {u'廍', u'部'}, {u'邨', u'屯'}, {u'舘', u'館'}, {u'双', u'雙'},
    {u'峯', u'峰'}, {u'槺', u'康'}, {u'磘', u'窯'}, {u'嗂', u'窯'}, {u'窰', u'窯'}, {u'恒', u'恆'},
    {u'菓', u'果'}, {u'羗', u'羌'}, {u'拕', u'托'}, {u'焿', u'庚'}, {u'坔', u'湳'}, {u'厦', u'廈'},
    {u'犂', u'犁'}, {u'鷄', u'雞'}, {u'鶏', u'雞'}, {u'壳', u'殼'}, {u'啓', u'啟'}, {u'猪', u'豬'},
    {u'芉', u'竿'}, {u'壠', u'壟'}, {u'梘', u'見'}, {u'尫', u'尪'}, {u'厨', u'廚'}, {u'藔', u'寮'},
    {u'豊', u'豐'}, {u'畑', u'田'}, {u'梹', u'檳'}, {u'鐤', u'鼎'}, {u'噍', u'焦'}, {u'蔴', u'麻'},
    {u'皷', u'鼓'}, {u'鮘', u'代'}, {u'躭', u'耽'}, {u'竪', u'豎'}, {u'笋', u'筍'}, {u'灧', u'灩'},
    {u'畬', u'舍'}, {u'鈎', u'勾'}, {u'戞', u'戛'}, {u'磜', u'祭'}, {u'坟', u'汶'}, {u'崀', u'峎'},
    {u'鑛', u'礦'}, {u'湶', u'泉'}, {u'硘', u'回'}, {u'响', u'響'}, {u'岺', u'苓'}, {u'亀', u'龜'},
    {u'欍', u'舊'}, {u'萡', u'箔'}, {u'葱', u'蔥'}, {u'関', u'關'}, {u'畓', u'沓'}, {u'堺', u'界'},
    {u'嵵', u'時'}, {u'胆', u'膽'}, {u'鮑', u'鮠'}, {u'陜', u'陝'}, {u'刣', u'臺'}, {u'坂', u'板'},
    {u'庄', u'莊'}, {u'崗', u'岡'}, {u'内', u'內'}, {u'黄', u'黃'}, {u'温', u'溫'}, {u'徳', u'德'},
    {u'峡', u'峽'}, {u'芦', u'蘆'}, {u'栄', u'榮'}, {u'広', u'廣'}, {u'鉄', u'鐵'}, {u'銕', u'鐵'},
    {u'羣', u'群'}, {u'衞', u'衛'}, {u'綫', u'線'}, {u'裏', u'裡'}, {u'衆', u'眾'}, {u'淸', u'清'},
    {u'靑', u'青'}, {u'呉', u'吳'}, {u'説', u'說'}, {u'税', u'稅'}, {u'録', u'錄'}, {u'爲', u'為'},
    {u'恵', u'惠'}, {u'滙', u'匯'}, {u'濵', u'濱'}, {u'浜', u'濱'}, {u'竜', u'龍'}, {u'沢', u'澤'},
    {u'斎', u'齋'}, {u'斉', u'齊'}, {u'峩', u'峨'}, {u'嶋', u'島'}, {u'嵜', u'崎'}, {u'凉', u'涼'},
    {u'强', u'強'}, {u'勲', u'勳'}, {u'晋', u'晉'}, {u'栖', u'棲'},
};

// The same for characters beyond U+FFFF, which the 3+3 edition writes with
// a common character.
constexpr std::pair<char32_t, char16_t> kWideVariants[] = {
    {U'\U0002137C', u'塗'}, {U'\U0002B66E', u'桀'}, {U'\U00025562', u'槽'}, {U'\U00021D9B', u'卡'},
    {U'\U000222AC', u'廩'}, {U'\U00025FC4', u'紙'}, {U'\U000214B8', u'層'}, {U'\U00029EF8', u'逮'},
    {U'\U0002553D', u'塔'}, {U'\U000270FD', u'應'}, {U'\U00026C21', u'那'}, {U'\U00028EF6', u'隙'},
    {U'\U000262D0', u'罩'},
};

// The variant table as one lookup per character.
const std::array<char16_t, 0x10000> &variantTable()
{
    static const auto table = [] {
        auto t = std::make_unique<std::array<char16_t, 0x10000>>();
        for (char32_t u = 0; u < 0x10000; ++u)
            (*t)[u] = char16_t(u);
        // compatibility ideographs (U+F900–U+FAD9) as their unified forms
        for (char32_t u = 0xF900; u <= 0xFAD9; ++u) {
            const QString d = QChar(char16_t(u)).decomposition();
            if (d.size() == 1)
                (*t)[u] = d.at(0).unicode();
        }
        for (const auto &[from, to] : kVariants)
            (*t)[from] = to;
        return t;
    }();
    return *table;
}

// 一, and the characters typed for 之 by sound, between two digits.
bool isSlipForHyphen(QChar c)
{
    switch (c.unicode()) {
    case u'一': case u'支': case u'知': case u'芝': case u'枝':
        return true;
    default:
        return false;
    }
}

// Zero is a real value here, so -1 marks a character that is no digit. 十, 百 and 千 also give -1;
// numeralUnit handles them.
int numeralDigit(QChar c)
{
    switch (c.unicode()) {
    case u'〇': case u'○': case u'零': return 0;
    case u'一': return 1;
    case u'二': case u'兩': return 2;
    case u'三': return 3;
    case u'四': return 4;
    case u'五': return 5;
    case u'六': return 6;
    case u'七': return 7;
    case u'八': return 8;
    case u'九': return 9;
    default:
        if (isDigit(c))
            return c.unicode() - u'0';
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            return c.unicode() - 0xFF10;
        return -1;
    }
}

int numeralUnit(QChar c)
{
    switch (c.unicode()) {
    case u'十': return 10;
    case u'百': return 100;
    case u'千': return 1000;
    default: return 0;
    }
}

// 廿, 卅 and 卌: twenty, thirty and forty in one character.
int numeralTens(QChar c)
{
    switch (c.unicode()) {
    case u'廿': return 2;
    case u'卅': return 3;
    case u'卌': return 4;
    default: return 0;
    }
}

bool isNumeralOrDigit(QChar c)
{
    return numeralDigit(c) >= 0 || numeralUnit(c) > 0 || numeralTens(c) > 0;
}

// A number at s[i]: ASCII digits, or a run of Chinese numerals. Advances i.
// A digit run too long for 32 bits reads as 0 (present but unknown).
bool takeNumber(QStringView s, qsizetype &i, qint32 &value)
{
    const qsizetype start = i;
    if (i < s.size() && isDigit(s[i])) {
        while (i < s.size() && isDigit(s[i]))
            ++i;
        bool ok = false;
        value = s.mid(start, i - start).toInt(&ok);
        if (!ok)
            value = 0;
        return true;
    }
    // numerals, with 0 for 〇 (三0三); a digit 1 to 9 begins the next number (號之一19F)
    while (i < s.size() && isNumeralOrDigit(s[i]) && !(isDigit(s[i]) && s[i] != u'0'))
        ++i;
    if (i == start)
        return false;
    const int v = chineseNumber(s.mid(start, i - start));
    if (v < 0) {
        i = start;
        return false;
    }
    value = v;
    return true;
}

bool isFloorMark(QChar c)
{
    return c == u'樓' || c == u'F' || c == u'f' || c == u'層';
}

bool isSubMark(QChar c)
{
    return c == u'之' || c == u'-' || c == u'附';
}

void skipBlanks(QStringView s, qsizetype &i)
{
    while (i < s.size() && s[i] == u' ')
        ++i;
}

// A sub-number written after 號 (5號之1, 5號-1), unless it is a floor or room.
bool takeSubAfterNumber(QStringView s, qsizetype &i, qint32 &sub)
{
    // Works on a copy of the index; i moves only once the sub-number is accepted.
    qsizetype j = i;
    skipBlanks(s, j);
    if (j >= s.size() || !isSubMark(s[j]))
        return false;
    ++j;
    qint32 w = 0;
    if (!takeNumber(s, j, w))
        return false;
    // In 5號之3樓 the 3 is a floor. Refusing it here leaves 之3樓 untouched for readFloorPart.
    if (j < s.size() && (isFloorMark(s[j]) || s[j] == u'室'))
        return false;
    if (j < s.size() && s[j] == u'號')
        ++j;
    sub = w;
    i = j;
    return true;
}

// Where a floor begins after the name of a building (國泰大樓5樓, 帝寶社區
// 十二樓, 信義廣場B1): a number before 樓, F or 層, B and a digit, or 地下;
// -1 when none follows within a few characters.
qsizetype floorAfterName(QStringView s, qsizetype i)
{
    for (qsizetype j = i; j < s.size() && j < i + 16; ++j) {
        const QChar c = s[j];
        if (c == u'號' || c == u'-' || c == u'之' || c == u'(' || c == u')')
            return -1;
        if (s.mid(j).startsWith(u"地下") || ((c == u'B' || c == u'b') && j + 1 < s.size() && isDigit(s[j + 1])))
            return j;
        qsizetype k = j;
        qint32 v = 0;
        if ((isDigit(c) || isNumeralChar(c)) && takeNumber(s, k, v)) {
            if (k < s.size() && isFloorMark(s[k]) && v > 0)
                return j;
            if (isDigit(c))
                return -1; // a number that is no floor: a telephone, a code
            j = k - 1;
        }
    }
    return -1;
}

// Floor and room after the house number.
void readFloorPart(QStringView s, qsizetype i, HouseNumber &h)
{
    skipBlanks(s, i);
    // building: A棟, 3棟, 第3棟, B座
    {
        qsizetype j = i;
        if (j < s.size() && s[j] == u'第')
            ++j;
        qint32 unused = 0;
        if (j < s.size() && isLetter(s[j]))
            ++j;
        else
            takeNumber(s, j, unused);
        if (j > i && j < s.size() && (s[j] == u'棟' || s[j] == u'座')) {
            i = j + 1;
            skipBlanks(s, i);
        }
    }
    // the name of the building: the floor after it
    {
        qsizetype k = i;
        qint32 unused = 0;
        if (i < s.size() && !takeNumber(s, k, unused) && s[i] != u'之' && !s.mid(i).startsWith(u"地下")
            && !((s[i] == u'B' || s[i] == u'b') && i + 1 < s.size() && isDigit(s[i + 1]))) {
            const qsizetype at = floorAfterName(s, i);
            if (at >= 0)
                i = at;
        }
    }
    bool basement = false;
    if (s.mid(i).startsWith(u"地下室")) {
        h.Floor = -1;
        return;
    }
    if (s.mid(i).startsWith(u"地下")) {
        basement = true;
        i += 2;
    } else if (i + 1 < s.size() && (s[i] == u'B' || s[i] == u'b') && isDigit(s[i + 1])) {
        basement = true;
        ++i;
    } else if (i < s.size() && s[i] == u'之') {
        ++i; // 之5樓
    }
    qsizetype j = i;
    qint32 v = 0;
    if (!takeNumber(s, j, v))
        return;
    if (j < s.size() && isFloorMark(s[j])) {
        h.Floor = basement ? -v : v;
        ++j;
        if (j < s.size() && (s[j] == u'L' || s[j] == u'l'))
            ++j;
        skipBlanks(s, j);
        qsizetype k = j;
        qint32 w = 0;
        if (k < s.size() && isSubMark(s[k]) && takeNumber(s, ++k, w)) {
            if (k < s.size() && s[k] == u'室') {
                h.Room = QString::number(w);
            } else {
                h.FloorSub = w;
            }
            j = k;
        }
        skipBlanks(s, j);
        qsizetype r = j;
        if (takeNumber(s, r, w) && r < s.size() && (s[r] == u'室' || s[r] == u'房'))
            h.Room = QString::number(w);
        return;
    }
    if (basement) {
        h.Floor = -v;
        return;
    }
    if (j < s.size() && (s[j] == u'室' || s[j] == u'房'))
        h.Room = QString::number(v);
}

// Declared ahead because readHouseNumber calls it before its definition; the unnamed namespace
// reopened further down is the same one.
HouseNumber readNumbersAtStart(QStringView s);

} // namespace

bool isNumeralChar(QChar c)
{
    return (numeralDigit(c) >= 0 && !isDigit(c) && !(c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19))
        || numeralUnit(c) > 0 || numeralTens(c) > 0;
}

int chineseNumber(QStringView s)
{
    if (s.isEmpty() || s.size() > 9)
        return -1;
    bool structured = false;
    for (QChar c : s) {
        if (numeralUnit(c) > 0 || numeralTens(c) > 0)
            structured = true;
        else if (numeralDigit(c) < 0)
            return -1;
    }
    if (!structured) {
        int v = 0;
        for (QChar c : s)
            v = v * 10 + numeralDigit(c);
        return v;
    }
    int total = 0;
    int pending = -1;
    int lastUnit = 100000;
    for (QChar c : s) {
        if (const int tens = numeralTens(c)) {
            // 廿三 is 二十三: its own digit, then the unit ten
            if (pending > 0 || 10 >= lastUnit)
                return -1;
            total += tens * 10;
            pending = -1;
            lastUnit = 10;
            continue;
        }
        const int unit = numeralUnit(c);
        if (unit > 0) {
            if (unit >= lastUnit)
                return -1; // 十百, 百百: not a number
            total += (pending < 0 ? 1 : pending) * unit;
            pending = -1;
            lastUnit = unit;
        } else {
            const int d = numeralDigit(c);
            if (d > 0 && pending > 0)
                return -1; // 二三十
            pending = d;
        }
    }
    if (pending > 0)
        total += pending;
    return total;
}

QString normalizeAddressText(QStringView in)
{
    // First pass, one character at a time, into a buffer of the input's size.
    QString s(in.size(), Qt::Uninitialized);
    QChar *out = s.data();
    qsizetype n = 0;
    for (QChar qc : in) {
        char16_t u = qc.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            u = char16_t(u - 0xFEE0);
        if (isBlank(u) || u == u',' || u == u'、' || u == u';' || u == u'.' || u == u'。' || u == u'/' || u == u'|') {
            if (n > 0 && out[n - 1] != u' ')
                out[n++] = u' ';
            continue;
        }
        if (u == u'?' || u == u'\'' || u == u'"')
            continue;
        if (isDash(u))
            u = u'-';
        else if (u >= 0x3000)
            u = usualForm(u);
        out[n++] = QChar(u);
    }

    // Brackets around words (台北市(中正區)…, 122號(總統府)) are dropped,
    // those around an old code kept.
    for (qsizetype i = 0; i < n; ++i) {
        if (out[i] != u'(' && out[i] != u'[')
            continue;
        const QChar close = out[i] == u'(' ? u')' : u']';
        qsizetype j = i + 1;
        bool digits = false;
        while (j < n && out[j] != close && out[j] != u'(' && out[j] != u'[') {
            digits = digits || isDigit(out[j]);
            ++j;
        }
        if (j < n && out[j] == close && !digits) {
            out[i] = u' ';
            out[j] = u' ';
        }
    }

    // Second pass, in place: blanks, "No.", slips between digits.
    qsizetype m = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out[i];
        const QChar next = i + 1 < n ? out[i + 1] : QChar();
        const QChar prev = m > 0 ? out[m - 1] : QChar();
        if (c == u' ') {
            // two numbers side by side stay apart (12 5樓, 號之五 九樓); a
            // name that begins with a numeral (100 三民區) is no number
            if (isNumeralOrDigit(prev) && isNumeralOrDigit(next)) {
                qsizetype j = i + 1;
                while (j < n && isNumeralOrDigit(out[j]) && !isDigit(out[j]))
                    ++j;
                static const QString units = QStringLiteral("樓層Ff號巷弄之-室鄰段 ");
                if (isDigit(next) || j >= n || units.contains(out[j]))
                    out[m++] = c;
            }
            continue;
        }
        if ((c == u'N' || c == u'n') && (next == u'o' || next == u'O') && !isLetter(prev)) {
            qsizetype j = i + 2;
            while (j < n && out[j] == u' ')
                ++j;
            if (j < n && isDigit(out[j])) {
                i = j - 1;
                continue;
            }
        }
        if (isSlipForHyphen(c) && isDigit(prev) && isDigit(next)) {
            out[m++] = u'-';
            continue;
        }
        out[m++] = c;
    }
    s.truncate(m);
    return s;
}

QChar foldVariant(QChar c)
{
    return c.unicode() < 0x3400 ? c : QChar(variantTable()[c.unicode()]);
}

QString foldVariants(QStringView s)
{
    QString out(s.size(), Qt::Uninitialized);
    const auto &t = variantTable();
    for (qsizetype i = 0; i < s.size(); ++i)
        out[i] = QChar(t[s[i].unicode()]);
    return out;
}

bool hasVariants(QStringView s)
{
    const auto &t = variantTable();
    for (QChar c : s) {
        if (c.unicode() >= 0x3400 && t[c.unicode()] != c.unicode())
            return true;
    }
    return false;
}

QString variantsOf(QChar usual)
{
    QString out;
    for (const auto &[from, to] : kVariants) {
        if (to == usual.unicode())
            out += QChar(from);
    }
    for (const auto &[from, to] : kWideVariants) {
        if (to == usual.unicode())
            out += QString::fromUcs4(&from, 1);
    }
    return out;
}

QString roadKey(QStringView road)
{
    QString k(road.size(), Qt::Uninitialized);
    QChar *out = k.data();
    qsizetype n = 0;
    bool numerals = false;
    for (qsizetype i = 0; i < road.size(); ++i) {
        QChar c = road[i];
        if (c == u'台') {
            c = u'臺';
        } else if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19) {
            c = QChar(char16_t(u'0' + (c.unicode() - 0xFF10)));
        } else if (c.unicode() == u'0'
                   || (c.unicode() >= 0x2000 && (numeralUnit(c) + numeralDigit(c) > -1 || numeralTens(c) > 0))) {
            numerals = true;
        } else if (c.isHighSurrogate() && i + 1 < road.size() && road[i + 1].isLowSurrogate()) {
            const char32_t wide = QChar::surrogateToUcs4(c, road[i + 1]);
            for (const auto &[from, to] : kWideVariants) {
                if (from == wide) {
                    c = QChar(to);
                    ++i;
                    break;
                }
            }
        }
        out[n++] = c;
    }
    k.truncate(n);
    if (!numerals)
        return k; // nothing written in numerals, no leading zeros
    // Numbers before 段, 巷, 弄, 路, 街 in digits.
    for (qsizetype i = 0; i < k.size(); ++i) {
        const QChar c = k[i];
        if (c != u'段' && c != u'巷' && c != u'弄' && c != u'路' && c != u'街')
            continue;
        qsizetype start = i;
        bool numeral = false;
        while (start > 0 && isNumeralOrDigit(k[start - 1])) {
            --start;
            numeral = numeral || !isDigit(k[start]);
        }
        if (start == i)
            continue;
        if (!numeral && k[start] != u'0')
            continue; // digits already, no leading zero
        const int v = chineseNumber(QStringView(k).mid(start, i - start));
        if (v < 0)
            continue;
        const QString digits = QString::number(v);
        k.replace(start, i - start, digits);
        i = start + digits.size();
    }
    return k;
}

// Returns how many characters to skip, brackets included, or 0 when no code of 3 to 6 digits
// stands in front: (100)台北市 gives 5, 10048台北市 gives 5.
qsizetype oldCodeLength(QStringView s)
{
    qsizetype i = 0;
    QChar close;
    if (!s.isEmpty()) {
        switch (s[0].unicode()) {
        case u'(': close = u')'; break;
        case u'[': close = u']'; break;
        case u'【': close = u'】'; break;
        case u'（': close = u'）'; break;
        default: break;
        }
    }
    if (!close.isNull())
        ++i;
    const qsizetype start = i;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    if (i - start < 3 || i - start > 6)
        return 0;
    // An opened bracket has to be closed by its own partner, but a closing one without an opening
    // is skipped as well: 100)台北市 gives 4.
    if (!close.isNull()) {
        if (i >= s.size() || s[i] != close)
            return 0;
        ++i;
    } else if (i < s.size() && (s[i] == u')' || s[i] == u'）')) {
        ++i;
    }
    return i;
}

HouseNumber readHouseNumber(QStringView s)
{
    HouseNumber h = readNumbersAtStart(s);
    // A floor or room alone does not end the search: a house number further on is preferred, and h
    // is returned only if there is none.
    if (h.numbered || h.Lane != 0 || h.Alley != 0 || h.Lin != 0)
        return h;
    // words between the road and the number (重慶南路一段總統府122號): the
    // first number followed by 號 is the house
    for (qsizetype i = 1; i < s.size(); ++i) {
        // Tries only the start of each digit run, so 122號 is not read again as 22號.
        if (s[i].isDigit() && !s[i - 1].isDigit()) {
            const HouseNumber later = readNumbersAtStart(s.mid(i));
            if (later.numbered && s.mid(i).contains(u'號'))
                return later;
        }
    }
    return h;
}

namespace {

HouseNumber readNumbersAtStart(QStringView s)
{
    // Example: 12巷3弄5號2樓 sets Lane 12 and Alley 3 in two rounds, then 5號 sets Number 5 and hands
    // 2樓 to readFloorPart, which ends the loop.
    HouseNumber h;
    qsizetype i = 0;
    // what the road left: the 段 of a road stored without it, blanks, a hyphen
    while (i < s.size() && (s[i] == u'段' || s[i] == u' ' || s[i] == u'-'))
        ++i;
    // -1 means no such lane was seen; 0 cannot serve, because takeNumber gives 0 for a digit run
    // that is too long.
    qint32 laneMain = -1;
    auto setNumber = [&](qint32 n, qint32 sub) {
        h.numbered = true;
        if (laneMain >= 0) {
            h.Number = laneMain; // 439之17巷5號: the lane's house number, the house as sub-number
            h.SubNumber = n;
        } else {
            h.Number = n;
            h.SubNumber = sub;
        }
    };
    for (;;) {
        qint32 v = 0;
        const qsizetype start = i;
        if (!takeNumber(s, i, v)) {
            // 之 or - with nothing before: a slip; anything else ends the numbers
            break;
        }
        const QChar c = i < s.size() ? s[i] : QChar();
        if (c == u'鄰') {
            h.Lin = v;
            ++i;
            continue;
        }
        if (c == u'巷') {
            h.Lane = v;
            ++i;
            continue;
        }
        if (c == u'弄') {
            h.Alley = v;
            ++i;
            continue;
        }
        if (isSubMark(c)) {
            qsizetype j = i + 1;
            qint32 w = 0;
            if (takeNumber(s, j, w)) {
                const QChar d = j < s.size() ? s[j] : QChar();
                // Only the first lane can be read this way; with a lane already set, the two
                // numbers go on to the tests below.
                if (d == u'巷' && laneMain < 0 && h.Lane == 0) {
                    laneMain = v;
                    h.Lane = w;
                    i = j + 1;
                    continue;
                }
                // The alley keeps its main number: 3之2弄 gives Alley 3.
                if (d == u'弄') {
                    h.Alley = v;
                    i = j + 1;
                    continue;
                }
                if (isFloorMark(d)) {
                    // 12-5F: number 12, floor 5
                    setNumber(v, 0);
                    readFloorPart(s, i + 1, h);
                    break;
                }
                setNumber(v, w);
                i = j;
                if (d == u'號')
                    ++i;
                readFloorPart(s, i, h);
                break;
            }
            // A mark with no number behind it is skipped: 12之 gives Number 12.
            setNumber(v, 0);
            readFloorPart(s, i + 1, h);
            break;
        }
        if (c == u'號') {
            setNumber(v, 0);
            ++i;
            qint32 sub = 0;
            // 5號之1 gives SubNumber 1 and moves i past it; for 5號之3樓 the call declines, and i still
            // points at 之.
            if (h.SubNumber == 0 && takeSubAfterNumber(s, i, sub)) {
                if (laneMain >= 0)
                    h.SubNumber = v; // already the house; 之 after it is noise
                else
                    h.SubNumber = sub;
            }
            readFloorPart(s, i, h);
            break;
        }
        if (isFloorMark(c)) {
            // The number belongs to the floor, so the index goes back in front of it for
            // readFloorPart to read again.
            i = start;
            readFloorPart(s, i, h);
            break;
        }
        if (c == u'室' || c == u'房') {
            // numbered stays false, so readHouseNumber goes on looking for a house number.
            h.Room = QString::number(v);
            break;
        }
        // a number without 號: at the end, before a blank, or before a floor
        setNumber(v, 0);
        readFloorPart(s, i, h);
        break;
    }
    return h;
}

} // namespace

QString withoutFloorPart(const QString &text, qint32 *floor)
{
    if (floor)
        *floor = 0;
    // The house number: the first 號 after a digit.
    qsizetype p = -1;
    for (qsizetype i = 1; i < text.size(); ++i) {
        // Needs an ASCII digit before 號, so a 號 in a name or after a Chinese numeral is passed
        // over.
        if (text[i] == u'號' && isDigit(text[i - 1])) {
            p = i;
            break;
        }
    }
    QString out;
    qsizetype tailFrom = -1;
    if (p >= 0) {
        qsizetype i = p + 1;
        qint32 sub = 0;
        // Moves i past a sub-number so that it stays with the house: 5號之1 3樓 gives 5號之1 and floor
        // 3. The value itself is not needed.
        takeSubAfterNumber(text, i, sub);
        out = text.left(i);
        tailFrom = i;
    } else {
        // No 號: a number before a blank that separates it from the floor
        // (12 5樓), or a number at the very end (中正路12之3), is the house.
        const qsizetype blank = text.indexOf(u' ');
        const qsizetype end = blank >= 0 ? blank : text.size();
        qsizetype b = end;
        while (b > 0 && isDigit(text[b - 1]))
            --b;
        // For 中正路12之3 this steps back over the mark and 12, so that the character tested below is
        // 路.
        if (b < end && b >= 2 && isSubMark(text[b - 1]) && isDigit(text[b - 2])) {
            --b;
            while (b > 0 && isDigit(text[b - 1]))
                --b;
        }
        if (b < end && b > 0) {
            const QChar before = text[b - 1];
            const bool unit = before == u'樓' || before == u'號' || before == u'室' || before == u'層'
                || before == u'鄰' || before == u'F' || before == u'f';
            // A number right after a unit such as 樓 is no house number, and neither is one after a
            // letter or sign: the character has to be 0x3400 or above.
            if (!unit && before.unicode() >= 0x3400) {
                // The missing 號 is supplied, so 中正路12 5樓 gives 中正路12號 and floor 5.
                out = text.left(end) + u'號';
                tailFrom = end;
            }
        }
        // No house number was recognised: the text stays whole and the floor remains 0.
        if (tailFrom < 0)
            out = text;
    }
    if (tailFrom >= 0 && floor) {
        HouseNumber h;
        readFloorPart(QStringView(text), tailFrom, h);
        *floor = h.Floor;
    }
    // Blanks go last, because the search above needs them to part the house number from the floor.
    out.remove(u' ');
    return out;
}

} // namespace veldrin::address
