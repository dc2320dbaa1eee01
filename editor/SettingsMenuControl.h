#pragma once
// The editor's settings menu: accent colour, window size, update checking and the product's
// version. An invisible control that owns the menu; the preset bar's menu button opens it at the
// button. The control decides nothing itself: every choice goes to one of its Actions. Main thread.

#include "framework/graphics/IControl.h"
#include "framework/graphics/IPopupMenu.h"
#include "plugin/EditorSize.h"

#include <array>
#include <functional>

class SettingsMenuControl : public iplug::igraphics::IControl {
public:
    /// What the menu reads and sets; an empty member leaves its feature out.
    struct Actions {
        std::function<float()> scale;
        std::function<void(float)> setScale;
        std::function<int()> accent;
        std::function<void(int)> setAccent;
        /// Appends the update items to the menu.
        std::function<void(iplug::igraphics::IPopupMenu&)> addUpdateItems;
        /// An update item was chosen; its index counts from the first item addUpdateItems appended.
        std::function<void(int)> updateChosen;
    };

    struct SizeEntry {
        const char* label;
        float scale;
    };
    static constexpr std::array<SizeEntry, 4> kSizes{{
        {"Window 0.75x", ombrevallis::plugin::kEditorMinScale},
        {"Window 1x", 1.0f},
        {"Window 1.5x", 1.5f},
        {"Window 2x", ombrevallis::plugin::kEditorMaxScale},
    }};

    /// version: the text after the product name on the menu's last line; not owned, null reads as "".
    SettingsMenuControl(Actions actions, const char* version);

    /// Refills the menu from the current accent, scale and update setting and shows it at the anchor.
    void OpenAt(const iplug::igraphics::IRECT& anchor);

    void OnPopupMenuSelection(iplug::igraphics::IPopupMenu* chosen, int valueIndex) override;
    void Draw(iplug::igraphics::IGraphics&) override {}

    Actions actions;
    const char* version;
    iplug::igraphics::IPopupMenu menu;

private:
    // Where the update items landed in the last opening (they come from a hook, so their count is
    // not fixed here).
    int firstUpdateItem = -1;
    int updateItemCount = 0;
};
