/*
 * Walks the postings in index order and stops at the first refusal; the count is read once, so
 * `each` must not change how many there are.
 */
#include "print_source.h"

#include "core/common/prompt.h"

namespace veldrin::print {

bool forEachMarked(const PrintSource &source, Prompt &prompt, const QString &caption,
                   const std::function<bool(int index)> &each)
{
    const int n = source.count();
    ProgressScope progress(prompt, caption, n);
    for (int i = 0; i < n; ++i) {
        if (!progress.step(i + 1))
            return false;
        if (source.isMarked(i) && !each(i))
            return false;
    }
    return true;
}

} // namespace veldrin::print
