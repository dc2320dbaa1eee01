/*
 * A three-segment vertical switch bound to one parameter, where the normalised values 0, 0.5 and 1
 * pick segments 0, 1 and 2. segment() gives the geometry to both the hit test and drawing, so what
 * is drawn is what a press hits. A press on a segment sets the value at once. OpensGestureOnPress
 * reports whether a press lands on any segment.
 */
#include "editor/panels/width/ModeSwitchControl.h"

#include "framework/graphics/IGraphics.h"

#include <cmath>

namespace width_panel {

using namespace iplug::igraphics;

namespace {
constexpr int kSegments = 3;
// Two gaps of this share of the height separate the segments: at 90 points, gaps of 6 leave three
// segments of 26.
constexpr float kGapOfHeight = 6.f / 90.f;
}  // namespace

ModeSwitchControl::ModeSwitchControl(const IRECT& bounds, int paramIdx, const std::array<const char*, 3>& labelTexts,
                                     const IText& text_, const IColor& accent_, const IColor& selectedFill_,
                                     const IColor& outlineColor_, const IColor& dimTextColor_)
    : IControl(bounds, paramIdx),
      text(text_),
      accent(accent_),
      selectedFill(selectedFill_),
      outlineColor(outlineColor_),
      dimTextColor(dimTextColor_) {
    // A null label becomes an empty text.
    for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = labelTexts[i] ? labelTexts[i] : "";
}

IRECT ModeSwitchControl::segment(int i) const {
    const IRECT& r = GetRECT();
    const float gap = kGapOfHeight * r.H();
    const float h = (r.H() - 2.f * gap) / kSegments;
    // With height 90 and top 0, segment 1 runs from 32 to 58.
    const float top = r.T + static_cast<float>(i) * (gap + h);
    return {r.L, top, r.R, top + h};
}

int ModeSwitchControl::chosen() const {
    // Rounds value*2 to the nearest index, so 0.3 gives floor(1.1) = 1. Out-of-range values are
    // then clamped to 0..2.
    const int i = static_cast<int>(std::floor(GetValue() * 2.0 + 0.5));
    return i < 0 ? 0 : i >= kSegments ? kSegments - 1 : i;
}

int ModeSwitchControl::segmentAt(float x, float y) const {
    for (int i = 0; i < kSegments; ++i)
        if (segment(i).Contains(x, y)) return i;
    return -1;
}

void ModeSwitchControl::OnMouseDown(float x, float y, const IMouseMod&) {
    // A press between or outside the segments changes nothing.
    const int i = segmentAt(x, y);
    if (i < 0) return;
    SetValue(static_cast<double>(i) / 2.0);
    SetDirty(true);
}

bool ModeSwitchControl::OpensGestureOnPress(float x, float y, const IMouseMod&) const { return segmentAt(x, y) >= 0; }

void ModeSwitchControl::Draw(IGraphics& g) {
    const int selected = chosen();
    const IBlend& blend = GetBlend();
    for (int i = 0; i < kSegments; ++i) {
        const IRECT seg = segment(i);
        const float radius = 0.5f * seg.H();
        const bool isChosen = i == selected;
        if (isChosen) g.FillRoundRect(selectedFill, seg, radius, &blend);
        g.DrawRoundRect(isChosen ? accent : outlineColor, seg, radius, &blend, 1.f);
        g.DrawText(isChosen ? text : text.WithFGColor(dimTextColor), labels[static_cast<std::size_t>(i)].c_str(), seg,
                   &blend);
    }
}

}  // namespace width_panel
