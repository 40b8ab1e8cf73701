/*
 * Turns one typed answer into a number of zero or more, or nullopt; a refusal shows its box and is
 * not asked again.
 */
#include "batch_number.h"

#include "core/common/prompt.h"

namespace veldrin {

std::optional<int> askBatchNumber(Prompt &prompt)
{
    const auto answer = prompt.input(QStringLiteral("託運總表批號（僅篩選用）"),
                                     QStringLiteral("【請輸入託運總表批號】只用來篩選當日交寄資料，不是郵局批號--->"),
                                     QStringLiteral("0"));
    if (!answer)
        return std::nullopt;
    // toInt clears ok for empty text, letters and values beyond int, so these are refused like
    // negatives.
    bool ok = false;
    const QString trimmed = answer->trimmed();
    const int n = trimmed.toInt(&ok);
    if (!ok || n < 0) {
        prompt.error(QStringLiteral("託運總表批號必須是 0 或正整數：") + trimmed);
        return std::nullopt;
    }
    return n;
}

} // namespace veldrin
