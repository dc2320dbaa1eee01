/*
 * Keeps the menu's owned items: it inserts them by index, clears them while resetting the chosen
 * and current indexes, and looks them up with a bounds check that gives null out of range.
 */
#include "framework/graphics/IPopupMenu.h"

namespace iplug::igraphics {

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, int index, int flags) {
    auto item = std::make_unique<Item>(text, flags);
    Item* raw = item.get();
    // Any index outside 0..NItems()-1 appends. For example, with 3 items, index 3 or index 7 both
    // put the new item at the end.
    if (index < 0 || index >= NItems())
        mItems.push_back(std::move(item));
    else
        mItems.insert(mItems.begin() + index, std::move(item));
    return raw;
}

void IPopupMenu::Clear() {
    mItems.clear();
    mChosenIdx = -1;
    mCurrentIdx = -1;
}

IPopupMenu::Item* IPopupMenu::GetItem(int index) {
    return index >= 0 && index < NItems() ? mItems[static_cast<std::size_t>(index)].get() : nullptr;
}

const IPopupMenu::Item* IPopupMenu::GetItem(int index) const {
    return index >= 0 && index < NItems() ? mItems[static_cast<std::size_t>(index)].get() : nullptr;
}

}  // namespace iplug::igraphics
