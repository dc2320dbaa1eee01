#pragma once
// The header's notice of a newer version: a rounded label "<version> AVAILABLE" at the right end of
// its slot, shown only while the update check holds a notice. A click opens the notice's page.
// It polls the update check's generation every frame and lays itself out again when it moves.
// Also serves the settings menu's update items. Main thread.

#include "framework/graphics/IControl.h"
#include "updates/UpdateCheck.h"

#include <functional>
#include <string>

namespace fernhollow::controls {

class UpdatePillControl : public iplug::igraphics::IControl {
public:
    /// bounds: the slot the pill grows leftwards in. updates is not owned and outlives the editor.
    /// onLayout gets the pill's rectangle whenever it changes (all zero: no pill); may be empty.
    UpdatePillControl(const iplug::igraphics::IRECT& bounds, updates::UpdateCheck* updates,
                      const iplug::igraphics::IText& style,
                      std::function<void(const iplug::igraphics::IRECT&)> onLayout);
    /// Gives the arrow back when it goes while hovered.
    ~UpdatePillControl() override;

    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOut() override;
    void OnResize() override;
    void Draw(iplug::igraphics::IGraphics& g) override;
    void SetText(const iplug::igraphics::IText& text) override;
    bool IsHit(float x, float y) override;
    bool IsDirty() override;

    /// Recomputes label, url and pill from the current notice; calls onLayout when the pill moved.
    void relayout();

    /// The settings menu's update items: "Check for updates" (checked while checks are on) and a
    /// separator.
    void addMenuItems(iplug::igraphics::IPopupMenu& menu) const;
    /// An update item was chosen (index from the first item addMenuItems appended): 0 switches the
    /// checks over; the separator does nothing.
    void menuItemChosen(int index);

    /// True while there is no pill (all four coordinates 0).
    bool noPill() const;

    iplug::igraphics::IColor fillColour{255, 252, 120, 92};
    iplug::igraphics::IColor hoverColour{255, 253, 146, 124};
    iplug::igraphics::IColor textColour{255, 10, 10, 10};
    iplug::igraphics::IText style;
    updates::UpdateCheck* updates;
    std::function<void(const iplug::igraphics::IRECT&)> onLayout;
    int seenGeneration = -1;  // -1: the first frame always lays out
    iplug::igraphics::IRECT pill;
    std::string label;
    std::string url;
    bool hovered = false;
};

}  // namespace fernhollow::controls
