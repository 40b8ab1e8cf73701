#include "code128.h"

namespace veldrin::print::code128 {

namespace {
const char *const kPatterns[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};
} // namespace

const char *pattern(int value)
{
    return value >= 0 && value < 107 ? kPatterns[value] : "";
}

bool fitsSetC(const QString &data)
{
    if (data.isEmpty() || data.size() % 2 != 0)
        return false;
    for (QChar c : data)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool fitsSetB(const QString &data)
{
    for (QChar c : data)
        if (c.unicode() < 32 || c.unicode() > 127)
            return false;
    return true;
}

std::vector<int> encode(const QString &data, int kind, int *used)
{
    std::vector<int> s;
    const bool setC = kind == SetC && fitsSetC(data);
    if (used)
        *used = setC ? SetC : SetB;
    if (data.isEmpty() || (!setC && !fitsSetB(data)))
        return s;
    int sum;
    if (setC) {
        s.push_back(StartC);
        sum = StartC;
        for (int i = 0; i < data.size(); i += 2) {
            const int v = (data.at(i).unicode() - '0') * 10 + (data.at(i + 1).unicode() - '0');
            s.push_back(v);
            sum += int(s.size() - 1) * v;
        }
    } else {
        s.push_back(StartB);
        sum = StartB;
        for (QChar c : data) {
            const int v = c.unicode() - 32;
            s.push_back(v);
            sum += int(s.size() - 1) * v;
        }
    }
    s.push_back(sum % 103);
    s.push_back(Stop);
    return s;
}

std::vector<int> elements(const std::vector<int> &symbols)
{
    std::vector<int> e;
    e.reserve(symbols.size() * 6 + 1);
    for (int v : symbols)
        for (const char *p = pattern(v); *p; ++p)
            e.push_back(*p - '0');
    return e;
}

} // namespace veldrin::print::code128
