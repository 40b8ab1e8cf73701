#pragma once
// A print source in memory for the tests of the print commands: postings,
// sender and settings as the test sets them, and the marks cleared.
#include "core/print/dispatch/print_source.h"

#include <QString>
#include <vector>

namespace veldrin::print::testing {

// A posting that passes the record check: office 100999 (a known prefix),
// a serial and a 14-digit consignment number.
inline Posting goodPosting(int i, int mailClass = 0)
{
    Posting p;
    p.rec = 100 + i;
    p.position = i + 1;
    p.zip = QStringLiteral("10048");
    p.address = QStringLiteral("臺北市中正區忠孝西路一段%1號").arg(i + 1);
    p.name = QStringLiteral("收件人%1").arg(i + 1);
    p.phone = QStringLiteral("02-2311-%1").arg(1000 + i);
    p.serial = QStringLiteral("%1").arg(123450 + i, 6, 10, QChar(u'0'));
    p.office = QStringLiteral("100999");
    p.consignmentNumber = p.serial + QStringLiteral("10099978");
    p.pieceNumber = QStringLiteral("1/1");
    p.mailClass = mailClass;
    p.marked = true;
    return p;
}

class MemorySource : public PrintSource {
public:
    int cls = 0;
    SenderRecord senderRow;
    PrintSettings set;
    std::vector<Posting> rows;
    int cursor = 0;
    int storedMode = -1;
    std::vector<int> cleared; // every index whose mark was cleared, in order
    int saves = 0;

    MemorySource()
    {
        senderRow.number = QStringLiteral("A01");
        senderRow.companyName = QStringLiteral("測試寄件公司");
        senderRow.zip = QStringLiteral("10699");
        senderRow.address = QStringLiteral("臺北市大安區復興南路一段1號");
        senderRow.phone = QStringLiteral("02-2700-0000");
        senderRow.officeName = QStringLiteral("台北郵局");
    }
    int mailClass() const override { return cls; }
    SenderRecord sender() const override { return senderRow; }
    PrintSettings settings() const override { return set; }
    bool storeMode(int mode) override
    {
        storedMode = mode;
        return true;
    }
    bool savePending(bool save) override
    {
        saves += save;
        return true;
    }
    int count() const override { return int(rows.size()); }
    int current() const override { return rows.empty() ? -1 : cursor; }
    Posting posting(int index) const override { return rows[size_t(index)]; }
    bool isMarked(int index) const override { return rows[size_t(index)].marked; }
    bool clearMarks(const std::vector<int> &indices) override
    {
        for (int i : indices) {
            rows[size_t(i)].marked = false;
            cleared.push_back(i);
        }
        return true;
    }
    int markedCount() const
    {
        int n = 0;
        for (const Posting &p : rows)
            n += p.marked;
        return n;
    }
};

} // namespace veldrin::print::testing
