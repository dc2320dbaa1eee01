#pragma once
// The Width Mode switch: three stacked rounded segments, top to bottom AUTO, STEREO, MONO; the chosen
// one filled with the accent. A press on a segment sets the mode inside the host gesture the surface
// opens around the press; a press between the segments opens none. Main thread.

#include "framework/graphics/IControl.h"

#include <array>
#include <string>

namespace width_panel {

class ModeSwitchControl : public iplug::igraphics::IControl {
public:
    ModeSwitchControl(const iplug::igraphics::IRECT& bounds, int paramIdx, const std::array<const char*, 3>& labels,
                      const iplug::igraphics::IText& text, const iplug::igraphics::IColor& accent,
                      const iplug::igraphics::IColor& selectedFill, const iplug::igraphics::IColor& outlineColor,
                      const iplug::igraphics::IColor& dimTextColor);

    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void Draw(iplug::igraphics::IGraphics& g) override;
    bool OpensGestureOnPress(float x, float y, const iplug::igraphics::IMouseMod& mod) const override;

    /// Segment i (0 AUTO, 1 STEREO, 2 MONO): the full width, 26 of every 90 points of height,
    /// 6 points apart.
    iplug::igraphics::IRECT segment(int i) const;
    /// The segment the value shows: 0, 1 or 2.
    int chosen() const;
    /// The segment under a point, or -1 between and outside them.
    int segmentAt(float x, float y) const;

    std::array<std::string, 3> labels;
    iplug::igraphics::IText text;  // also the chosen segment's label colour
    iplug::igraphics::IColor accent;
    iplug::igraphics::IColor selectedFill;
    iplug::igraphics::IColor outlineColor;
    iplug::igraphics::IColor dimTextColor;
};

}  // namespace width_panel
