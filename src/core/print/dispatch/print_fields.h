#pragma once
// Reading a Posting from a row of 交寄郵件歷史檔, whatever holds the row: the
// columns are looked up once, then each row is read by position.
#include "print_records.h"

#include "core/common/ini_file.h"

#include <QStringList>
#include <QVariant>
#include <functional>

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

// The [Restrict] switches of MainConfig printing reads.
void readRestrictSwitches(const IniFile &mainConfig, PrintSettings &settings);

} // namespace veldrin::print
