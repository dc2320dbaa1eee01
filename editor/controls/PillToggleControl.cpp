/*
 * Draws a rounded pill with an outline, a status dot and a label, and flips its bool parameter on
 * a click. isLit combines the value, the inversion flag and the hold predicate. It chooses the
 * outline and dot colours, while shownLabel ignores inversion. A held pill ignores clicks and is
 * drawn at 55 percent of its blend weight.
 */
#include "editor/controls/PillToggleControl.h"

#include "framework/graphics/IGraphics.h"

namespace fernhollow::controls {

using namespace iplug::igraphics;

namespace {
constexpr float kHeldBlendFactor = 0.55f;
constexpr float kDotDiameter = 5.f;  // points at dot scale 1
constexpr float kInsetOfRadius = 0.6f;
}  // namespace

PillToggleControl::PillToggleControl(const IRECT& bounds, int paramIdx, const char* offText, const char* onText,
                                     const IText& labelStyle, float dotScale_, const IColor& accent, bool inverted_)
    : IControl(bounds, paramIdx),
      dot{accent.WithAlpha(255), {56, 250, 250, 250}},
      offLabel(offText ? offText : ""),
      onLabel(onText ? onText : ""),
      text(labelStyle),
      dotScale(dotScale_),
      inverted(inverted_) {}

bool PillToggleControl::isLit() const {
    // A held pill counts as on, so an inverted held pill is drawn unlit, though its label is still
    // the on label.
    if (isHeld()) return !inverted;
    return (GetValue() > 0.5) != inverted;
}

// The label follows the raw value, not the inversion: an inverted pill at value 1 shows onLabel
// while unlit.
const std::string& PillToggleControl::shownLabel() const { return isHeld() || GetValue() > 0.5 ? onLabel : offLabel; }

void PillToggleControl::OnMouseDown(float, float, const IMouseMod&) {
    // A held pill keeps its value.
    if (isHeld()) return;
    SetValue(GetValue() > 0.5 ? 0.0 : 1.0);
    SetDirty(true);
}

void PillToggleControl::Draw(IGraphics& g) {
    const bool heldNow = isHeld();
    const bool lit = isLit();
    IBlend blend = GetBlend();
    // Holding dims everything the pill draws, because every draw call below uses this blend.
    if (heldNow) blend.mWeight *= kHeldBlendFactor;

    const IRECT& r = GetRECT();
    // A radius of half the height gives fully round ends: a 24-point-high pill has radius 12.
    const float radius = (r.B - r.T) * 0.5f;
    g.FillRoundRect(fill, r, radius, &blend);
    g.DrawRoundRect(outline[lit ? 1 : 0], r, radius, &blend, 1.f);

    const float diameter = kDotDiameter * dotScale;
    // The dot is inset 0.6 of the radius, 7.2 points for radius 12, and is 5 points wide at dot
    // scale 1.
    const float dotLeft = r.L + kInsetOfRadius * radius;
    const float dotTop = r.MH() - 0.5f * diameter;
    g.FillEllipse(dot[lit ? 0 : 1], IRECT(dotLeft, dotTop, dotLeft + diameter, dotTop + diameter), &blend);

    // The label is centred in the space between the dot's right edge and the same inset from the
    // pill's right end.
    g.DrawText(text, shownLabel().c_str(), IRECT(dotLeft + diameter, r.T, r.R - kInsetOfRadius * radius, r.B), &blend);
}

}  // namespace fernhollow::controls
