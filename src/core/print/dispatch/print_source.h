#pragma once
// The postings a print command works on and what it reads and writes around
// them. The desktop program prints the workspace's loaded postings through
// the data module (DmPrintSource); veldrin-cli reads one day's postings
// straight from Veldrin.db (DatabasePrintSource). The print dispatch only
// sees this interface.
#include "print_records.h"

#include <functional>
#include <vector>

namespace veldrin {
class Prompt;
}

namespace veldrin::print {

class PrintSource {
public:
    virtual ~PrintSource() = default;

    virtual int mailClass() const = 0; // the workspace's class index
    virtual SenderRecord sender() const = 0;
    virtual PrintSettings settings() const = 0;
    // Stores 列印方式 (forced to 1 for the international classes); false when it could not be saved.
    virtual bool storeMode(int mode) = 0;

    // Posts an edit in progress; with `save` also writes pending changes
    // (a failure shows its message and returns false).
    virtual bool savePending(bool save) = 0;

    virtual int count() const = 0;
    // Index of the current posting (the grid's cursor); -1 when there is none.
    virtual int current() const = 0;
    virtual Posting posting(int index) const = 0;
    // 是否列印, read as text, is not "False".
    virtual bool isMarked(int index) const = 0;
    // Sets 是否列印 to false on these postings and saves them. A failure
    // shows its message and returns false.
    virtual bool clearMarks(const std::vector<int> &indices) = 0;
    // Reads the postings again after numbers were assigned.
    virtual void reload() {}
};

// Walks all postings under a progress of `caption` and calls `each` with the
// index of every marked one. False when the user stopped or `each` returned
// false; the progress is finished either way before it returns.
bool forEachMarked(const PrintSource &source, Prompt &prompt, const QString &caption,
                   const std::function<bool(int index)> &each);

} // namespace veldrin::print
