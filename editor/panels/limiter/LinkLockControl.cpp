/*
 * Draws a padlock bound to a parameter and flips the value between 0 and 1 on a press. Above 0.5
 * it counts as linked: a filled body, a closed shackle with both legs and faint link lines from
 * the bounds' edges toward the centre; otherwise an outlined body and a shackle moved right and up
 * on one leg. Hover changes only the colour of the open lock, so the mouse handlers just ask for a
 * redraw.
 */
#include "editor/panels/limiter/LinkLockControl.h"

#include "framework/graphics/IGraphics.h"

namespace fernhollow::controls::limiter_panel {

using namespace iplug::igraphics;

namespace {
// Padlock geometry in points from the centre of the bounds.
constexpr float kBodyHalfWidth = 6.f;
// y grows downwards, so the body runs from 1 point above the centre to 8 below it.
constexpr float kBodyTop = -1.f;
constexpr float kBodyBottom = 8.f;
constexpr float kBodyRadius = 1.5f;
constexpr float kBodyOutline = 1.2f;
constexpr float kShackleRadius = 4.f;
constexpr float kShackleThickness = 1.6f;
constexpr float kShackleRise = -4.f;  // centre of the closed shackle
constexpr float kOpenShift = 4.f;     // the open shackle moves right ...
constexpr float kOpenLift = 3.f;      // ... and up
constexpr float kLinkLineY = 3.5f;
constexpr float kLinkLineGap = 9.f;  // from the centre to the inner end of each link line
// About 60% of full alpha.
constexpr int kLinkLineAlpha = 153;
}  // namespace

LinkLockControl::LinkLockControl(const IRECT& bounds, int paramIdx, const IColor& accent)
    : IControl(bounds, paramIdx), lockedColour(accent) {}

const IColor& LinkLockControl::shownColour() const {
    if (isLinked()) return lockedColour;
    return GetMouseIsOver() ? hoverColour : idleColour;
}

void LinkLockControl::OnMouseDown(float, float, const IMouseMod&) {
    // Toggles from what is shown: any value above 0.5 goes to 0, anything else to 1.
    SetValue(isLinked() ? 0.0 : 1.0);
    // true passes the new value on as a parameter change, unlike the redraw-only calls for hover.
    SetDirty(true);
}

void LinkLockControl::OnMouseOver(float x, float y, const IMouseMod& mod) {
    IControl::OnMouseOver(x, y, mod);
    // false only redraws; hovering must not touch the parameter.
    SetDirty(false);
}

void LinkLockControl::OnMouseOut() {
    IControl::OnMouseOut();
    SetDirty(false);
}

void LinkLockControl::Draw(IGraphics& g) {
    const bool linked = isLinked();
    const IColor& c = shownColour();
    const IBlend& blend = GetBlend();
    const IRECT& r = GetRECT();
    const float cx = r.MW();
    const float cy = r.MH();

    const IRECT body(cx - kBodyHalfWidth, cy + kBodyTop, cx + kBodyHalfWidth, cy + kBodyBottom);
    // Filled while linked, outlined while not.
    if (linked)
        g.FillRoundRect(c, body, kBodyRadius, &blend);
    else
        g.DrawRoundRect(c, body, kBodyRadius, &blend, kBodyOutline);

    // Open, the shackle's centre moves from (cx, cy - 4) to (cx + 4, cy - 7).
    const float sx = linked ? cx : cx + kOpenShift;
    const float sy = linked ? cy + kShackleRise : cy + kShackleRise - kOpenLift;
    // The arc from -90 to 90 degrees is the shackle's bow; its right leg then runs from the arc's
    // end down to the body's top.
    g.DrawArc(c, sx, sy, kShackleRadius, -90.f, 90.f, &blend, kShackleThickness);
    g.DrawLine(c, sx + kShackleRadius, sy, sx + kShackleRadius, body.T, &blend, kShackleThickness);
    if (!linked) return;

    // Only the closed lock gets a left leg; the open one stands on its right leg alone.
    g.DrawLine(c, cx - kShackleRadius, sy, cx - kShackleRadius, body.T, &blend, kShackleThickness);
    const IColor link = lockedColour.WithAlpha(kLinkLineAlpha);
    // Each line stops 9 points from the centre, leaving a 3-point gap to the 12-point-wide body.
    g.DrawLine(link, r.L, cy + kLinkLineY, cx - kLinkLineGap, cy + kLinkLineY, &blend, 1.f);
    g.DrawLine(link, cx + kLinkLineGap, cy + kLinkLineY, r.R, cy + kLinkLineY, &blend, 1.f);
}

}  // namespace fernhollow::controls::limiter_panel
