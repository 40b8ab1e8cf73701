#pragma once
// The postings of the posting workspace as the print commands see them: the
// loaded rows of cdsPostalStory in the grid's order, the sender in use, the
// sender-parameter record and the print switches of the data module.
#include "print_fields.h"
#include "print_source.h"

#include <memory>

namespace veldrin {
class Dm;
}

namespace veldrin::print {

class DmPrintSource : public PrintSource {
public:
    explicit DmPrintSource(Dm &dm);

    int mailClass() const override;
    SenderRecord sender() const override;
    PrintSettings settings() const override;
    bool storeMode(int mode) override;
    bool savePending(bool save) override;
    int count() const override;
    int current() const override;
    Posting posting(int index) const override;
    bool isMarked(int index) const override;
    bool clearMarks(const std::vector<int> &indices) override;

    // The workspace's box "套用兩岸速遞新版託運單(有保價區塊)" (not stored).
    bool crossStraitNewForm = true;

private:
    Dm &m_dm;
    const PostingReader &reader() const;
    mutable std::unique_ptr<PostingReader> m_reader;
    mutable QStringList m_readerFields; // the field list the reader was made for
};

// The sender-parameter record and switches as printing reads them (also used
// by the print-mode dialog).
SenderRecord senderRecordOf(const Dm &dm);
// Stores 列印方式 in the sender-parameter record; false when it is read-only
// or the save failed (the failure shows its message).
bool storePrintMode(Dm &dm, int mode);
// Stores the parts switches A1 to A5 of the sender in use.
bool storeSenderParts(Dm &dm, const std::array<bool, 5> &parts);

} // namespace veldrin::print
