/*
 * Draws the vector knob with a ring along its whole sweep, -135 to 135 degrees, in ringColour, and
 * lets the base class paint its own track and value arc over it; dragging is vertical with gearing
 * 4.
 */
#include "editor/controls/RingKnobControl.h"

#include "framework/graphics/IGraphics.h"

namespace fernhollow::controls {

using namespace iplug::igraphics;

namespace {
constexpr float kSweepStartDeg = -135.f;
constexpr float kSweepEndDeg = 135.f;
constexpr double kGearing = 4.0;
constexpr float kTrackSize = 2.f;
}  // namespace

RingKnobControl::RingKnobControl(const IRECT& bounds, int paramIdx, const IVStyle& style, float anchorDeg)
    : IVKnobControl(bounds, paramIdx, "", style, false, false, kSweepStartDeg, kSweepEndDeg, anchorDeg,
                    EDirection::Vertical, kGearing, kTrackSize) {}

void RingKnobControl::DrawIndicatorTrack(IGraphics& g, float angle, float cx, float cy, float radius) {
    // The ring uses the track's own thickness and the full angle range, and is skipped when that
    // thickness is zero.
    if (GetTrackSize() > 0.f)
        g.DrawArc(ringColour, cx, cy, radius, GetAngle1(), GetAngle2(), &GetBlend(), GetTrackSize());
    // Called after the ring so that the value arc lies on top of it.
    IVKnobControl::DrawIndicatorTrack(g, angle, cx, cy, radius);
}

}  // namespace fernhollow::controls
