#pragma once
// The padlock between the THRESHOLD and CEILING knobs that switches Limiter Link: closed, filled in
// the accent and joined to both knobs by link lines while linked; open and outlined while not,
// brighter under the mouse. A press of any button toggles it inside the surface's host gesture.
// Main thread.

#include "framework/graphics/IControl.h"

namespace fernhollow::controls::limiter_panel {

class LinkLockControl : public iplug::igraphics::IControl {
public:
    LinkLockControl(const iplug::igraphics::IRECT& bounds, int paramIdx, const iplug::igraphics::IColor& accent);

    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOut() override;
    void Draw(iplug::igraphics::IGraphics& g) override;

    bool isLinked() const { return GetValue() > 0.5; }
    /// The padlock's colour now: locked while linked, else hover or idle.
    const iplug::igraphics::IColor& shownColour() const;

    iplug::igraphics::IColor lockedColour;
    iplug::igraphics::IColor idleColour{107, 250, 250, 250};
    iplug::igraphics::IColor hoverColour{190, 250, 250, 250};
};

}  // namespace fernhollow::controls::limiter_panel
