#pragma once
// 託運總表批號: the number that picks the postings of one batch out of the
// day's list for the export files, the upload and the bulk receipt.
#include <optional>

namespace veldrin {

class Prompt;

// Asks for it through the prompt (input "0" by default); a negative or
// unreadable answer is refused with an error box. nullopt when cancelled or
// refused.
std::optional<int> askBatchNumber(Prompt &prompt);

} // namespace veldrin
