#pragma once
// The vector knob with its whole sweep drawn as a thin ring under the value arc. Main thread.

#include "framework/graphics/IVKnobControl.h"

namespace fernhollow::controls {

class RingKnobControl : public iplug::igraphics::IVKnobControl {
public:
    /// anchorDeg: where the value arc starts (-135 for one-sided knobs, 0 for a centred one).
    RingKnobControl(const iplug::igraphics::IRECT& bounds, int paramIdx, const iplug::igraphics::IVStyle& style,
                    float anchorDeg);

    void DrawIndicatorTrack(iplug::igraphics::IGraphics& g, float angle, float cx, float cy, float radius) override;

    iplug::igraphics::IColor ringColour;
};

}  // namespace fernhollow::controls
