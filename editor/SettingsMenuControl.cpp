/*
 * Builds the settings popup afresh on each opening. The order is fixed: accent names, a separator,
 * the four sizes, a separator, whatever update items the hook appends, and a disabled version
 * line. A selection is mapped back to its action by index range: accents from 0, sizes from
 * kFirstSizeItem, and updates from the index recorded at the last opening.
 */
#include "editor/SettingsMenuControl.h"

#include "framework/graphics/IGraphics.h"
#include "plugin/Accents.h"
#include "ombrevallis/Identity.h"

#include <cmath>
#include <string>
#include <utility>

using namespace iplug::igraphics;
using ombrevallis::plugin::kAccents;

namespace {

// Window scales are floats, so a scale within 0.02 of an entry still gets its check mark.
constexpr float kCheckedScaleTolerance = 0.02f;
// Separators count as items. With 5 accents, index 5 is the separator and the sizes take 6..9.
constexpr int kFirstSizeItem = static_cast<int>(kAccents.size()) + 1;  // after the accents and a separator

}  // namespace

SettingsMenuControl::SettingsMenuControl(Actions actions_, const char* version_)
    : IControl(IRECT()),
      actions(std::move(actions_)),
      version(version_ != nullptr ? version_ : ""),
      menu("", 0, false) {
    // The control itself is never seen or hit; only the popup it opens is.
    SetIgnoreMouse(true);
    Hide(true);
}

void SettingsMenuControl::OpenAt(const IRECT& anchor) {
    menu.Clear();

    // Without an accent hook, the first accent is checked.
    const int accent = actions.accent ? actions.accent() : 0;
    for (int i = 0; i < static_cast<int>(kAccents.size()); ++i)
        menu.AddItem(kAccents[static_cast<std::size_t>(i)].name, -1, i == accent ? IPopupMenu::Item::kChecked : 0);
    menu.AddSeparator();

    const float scale = actions.scale ? actions.scale() : 1.0f;
    for (const SizeEntry& size : kSizes)
        menu.AddItem(size.label, -1,
                     std::fabs(scale - size.scale) < kCheckedScaleTolerance ? IPopupMenu::Item::kChecked : 0);
    menu.AddSeparator();

    // Recorded because the hook decides how many items it adds. With N accents, the update items
    // start at N + 6 (N accents, separator, four sizes, separator).
    firstUpdateItem = menu.NItems();
    if (actions.addUpdateItems) actions.addUpdateItems(menu);
    updateItemCount = menu.NItems() - firstUpdateItem;

    menu.AddItem((std::string(ombrevallis::kProductName) + " " + version).c_str(), -1, IPopupMenu::Item::kDisabled);

    if (IGraphics* ui = GetUI()) ui->CreatePopupMenu(*this, menu, anchor, 0);
}

void SettingsMenuControl::OnPopupMenuSelection(IPopupMenu* chosen, int) {
    // A null menu means the popup was dismissed.
    if (chosen == nullptr) return;  // dismissed
    const int i = chosen->GetChosenItemIdx();
    if (i >= 0 && i < static_cast<int>(kAccents.size())) {
        if (actions.setAccent) actions.setAccent(i);
    } else if (i >= kFirstSizeItem && i < kFirstSizeItem + static_cast<int>(kSizes.size())) {
        if (actions.setScale) actions.setScale(kSizes[static_cast<std::size_t>(i - kFirstSizeItem)].scale);
    } else if (i >= firstUpdateItem && i < firstUpdateItem + updateItemCount) {
        if (actions.updateChosen) actions.updateChosen(i - firstUpdateItem);
    }
    // Separators and the version line do nothing.
}
