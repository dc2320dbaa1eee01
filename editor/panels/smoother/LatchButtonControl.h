#pragma once
// A latch button (DELTA): each click flips a flag of the plug-in through two hooks; drawn filled with
// the accent while latched; redrawn when the latch changes. Sends nothing to the host. Main thread.

#include "framework/graphics/IControl.h"

#include <functional>
#include <string>

namespace smoother_panel {

class LatchButtonControl : public iplug::igraphics::IControl {
public:
    /// Either hook may be empty: the button then draws unlatched and a click does nothing.
    LatchButtonControl(const iplug::igraphics::IRECT& bounds, const char* label, const iplug::igraphics::IText& text,
                       const iplug::igraphics::IColor& accent, std::function<bool()> latched,
                       std::function<void(bool)> setLatched);

    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void Draw(iplug::igraphics::IGraphics& g) override;
    /// The control's own flag, or the latch differs from the one drawn.
    bool IsDirty() override;
    /// Takes the latch this frame draws.
    void OnFrameBegin() override;

    std::string label;
    iplug::igraphics::IText text;
    iplug::igraphics::IColor accent;
    iplug::igraphics::IColor outlineColor{82, 250, 250, 250};
    std::function<bool()> latched;
    std::function<void(bool)> setLatched;

private:
    bool isLatched() const { return latched && latched(); }
    bool drawnLatched = false;  // the latch the last frame drew
};

}  // namespace smoother_panel
