#pragma once
// Reading a Posting from a row of 交寄郵件歷史檔, whatever holds the row: the
// columns are looked up once, then each row is read by position.
#include "print_records.h"

#include "core/common/ini_file.h"
#include "core/data/database.h"

#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <vector>


namespace veldrin::print {

// The columns a Posting is read from, in the order PostingReader expects them.
const QStringList &postingColumns();

class PostingReader {
public:
    // `indexOf(name)` gives a column's position in the rows read (−1 when absent).
    explicit PostingReader(const std::function<int(const QString &)> &indexOf);
    // Reads a row through `value(position)`; calculated fields are filled by the caller.
    Posting read(const std::function<QVariant(int)> &value) const;
    // 是否列印 read as text is not "False": an empty mark counts as marked.
    static bool marked(const QVariant &mark);

private:
    std::vector<int> m_index;
};

// The switches of MainConfig printing reads: [Restrict] and the
// cash-on-delivery payment method [代收貨價] 入款方式.
void readRestrictSwitches(const IniFile &mainConfig, PrintSettings &settings);

// A contents row read through `value(field name)`.
ContentRow readContentRow(const std::function<QVariant(const char *field)> &value);
// The contents rows of the postings that `postingFilter` (a condition on
// 交寄郵件歷史檔 with bound `params`) selects, by the posting's Rec, each
// posting's rows in the order they were entered.
std::map<int, std::vector<ContentRow>> readContentRows(const Database &db, const QString &postingFilter, const Params &params);

} // namespace veldrin::print
