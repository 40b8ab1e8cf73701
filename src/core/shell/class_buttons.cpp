#include "main_menu.h"

#include <algorithm>

// The button arithmetic of the main menu; it needs no data module.

namespace veldrin {

std::array<ClassButtonPlace, kSwitchedButtons> layoutClassButtons(const std::array<bool, kSwitchedButtons> &switches,
                                                                  int designedTopOfFirst)
{
    std::array<ClassButtonPlace, kSwitchedButtons> places{};
    int count = 0;
    for (bool on : switches)
        count += on ? 1 : 0;
    if (count == 0) {
        places[0] = {true, designedTopOfFirst};
        count = 1;
    }
    const int spacing = kClassButtonArea / (count + 1);
    int n = 0;
    for (int i = 0; i < kSwitchedButtons; ++i) {
        if (!switches[size_t(i)])
            continue;
        places[size_t(i)] = {true, spacing * n + spacing};
        ++n;
    }
    return places;
}

std::array<ClassButtonPlace, kClassButtonCount> layoutAllClassButtons(const std::array<bool, kSwitchedButtons> &switches,
                                                                      bool wordMerge, int designedTopOfFirst, int wordMergeTop)
{
    std::array<ClassButtonPlace, kClassButtonCount> places{};
    const auto classes = layoutClassButtons(switches, designedTopOfFirst);
    std::copy(classes.begin(), classes.end(), places.begin());
    // The Word merge is no mail class: its button stands apart, below the
    // area the classes are spread over.
    places[kWordMergeButton] = {wordMerge, wordMergeTop};
    return places;
}

int centredLeft(int clientWidth, int buttonWidth)
{
    return (clientWidth - buttonWidth) / 2;
}

int groupOfClassButton(int tag)
{
    if (tag == kWordMergeButton)
        return 2;
    return tag >= 7 ? 1 : 0;
}

} // namespace veldrin
