/*
 * Draws a rotary knob for one parameter and maps pointer input to its normalised value. Draw takes
 * a widget square, puts the track ring along its edge and the body inside it, then draws the value
 * arc and the pointer at the value's angle. Drag, wheel and double click change the value with
 * SetValue and SetDirty(true). Press and release only switch the pressed colour and use
 * SetDirty(false).
 */
#include "framework/graphics/IVKnobControl.h"

#include "framework/graphics/IGraphics.h"
#include "framework/core/IEditorDelegate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace iplug::igraphics {

namespace {
constexpr double kFineFactor = 0.1;  // Ctrl or Shift while dragging or turning the wheel
constexpr double kWheelStep = 0.01;  // value change per wheel notch
}  // namespace

IVKnobControl::IVKnobControl(const IRECT& bounds, int paramIdx, const char* label, const IVStyle& style,
                             bool valueIsEditable, bool valueInWidget, float a1, float a2, float aAnchor,
                             EDirection direction, double gearing, float trackSize)
    : IControl(bounds, paramIdx),
      mLabel(label ? label : ""),
      mStyle(style),
      mValueIsEditable(valueIsEditable),
      mValueInWidget(valueInWidget),
      mAngle1(a1),
      mAngle2(a2),
      mAnchorAngle(aAnchor),
      mDirection(direction),
      mGearing(gearing > 0.0 ? gearing : kDefaultGearing),
      mTrackSize(trackSize) {}

float IVKnobControl::ValueToAngle(double normalized) const {
    // The map is linear. With the defaults -135 and 135, value 0.5 gives 0 degrees and value 1
    // gives 135.
    return mAngle1 + static_cast<float>(normalized) * (mAngle2 - mAngle1);
}

IRECT IVKnobControl::WidgetBounds() const { return mRECT.GetCentredSquare().GetFracCentred(mStyle.widgetFrac); }

void IVKnobControl::Draw(IGraphics& g) {
    const IRECT widget = WidgetBounds();
    const float cx = widget.MW();
    const float cy = widget.MH();
    const float outer = 0.5f * widget.W();
    if (mStyle.colorSpec.GetColor(kBG).A > 0) g.FillRect(mStyle.colorSpec.GetColor(kBG), mRECT, &mBlend);
    // The body sits inside the track ring, which is drawn along the widget's edge.
    const float trackRadius = outer - 0.5f * std::max(mTrackSize, 0.f);
    // The body leaves room for the whole track width plus a 2-point gap. For example, a 40-wide
    // widget with track 2 gives outer 20, track radius 19 and body radius 16.
    const float bodyRadius = std::max(0.f, outer - std::max(mTrackSize, 0.f) - 2.f);
    g.FillCircle(mStyle.colorSpec.GetColor(mPressed ? kPR : kFG), cx, cy, bodyRadius, &mBlend);
    if (mStyle.drawFrame)
        g.DrawCircle(mStyle.colorSpec.GetColor(kFR), cx, cy, bodyRadius, &mBlend, mStyle.frameThickness);
    const float angle = ValueToAngle(GetValue());
    DrawIndicatorTrack(g, angle, cx, cy, trackRadius);
    DrawPointer(g, angle, cx, cy, bodyRadius);
    if (mStyle.showLabel && !mLabel.empty()) g.DrawText(mStyle.labelText, mLabel.c_str(), mRECT, &mBlend);
}

void IVKnobControl::DrawIndicatorTrack(IGraphics& g, float angle, float cx, float cy, float radius) {
    if (mTrackSize <= 0.f) return;
    // Ordering the two ends lets the arc run either way from the anchor. For example, anchor 0
    // with a value angle of -90 draws from -90 to 0.
    const float from = std::min(mAnchorAngle, angle);
    const float to = std::max(mAnchorAngle, angle);
    g.DrawArc(mStyle.colorSpec.GetColor(kX1), cx, cy, radius, from, to, &mBlend, mTrackSize);
}

void IVKnobControl::DrawPointer(IGraphics& g, float angle, float cx, float cy, float radius) {
    // 0 degrees points up. Sine gives x, and y is the negated cosine because screen y grows
    // downward.
    const float rad = angle * std::numbers::pi_v<float> / 180.f;
    const float sx = std::sin(rad);
    const float sy = -std::cos(rad);
    g.DrawLine(mStyle.colorSpec.GetColor(kFR), cx + sx * 0.4f * radius, cy + sy * 0.4f * radius, cx + sx * radius,
               cy + sy * radius, &mBlend, 1.5f);
}

void IVKnobControl::OnMouseDown(float, float, const IMouseMod&) {
    mPressed = true;
    SetDirty(false);
}

void IVKnobControl::OnMouseUp(float, float, const IMouseMod&) {
    mPressed = false;
    SetDirty(false);
}

void IVKnobControl::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod) {
    // The full range takes gearing times the knob's extent along the drag direction.
    const bool vertical = mDirection == EDirection::Vertical;
    // The extent is at least 1, so a collapsed target never divides by zero.
    const double extent = static_cast<double>(std::max(1.f, vertical ? mTargetRECT.H() : mTargetRECT.W()));
    // An upward drag is positive. For example, a 100-high target with gearing 4 needs 400 points
    // for the full range, so dY -10 adds 0.025.
    double delta = static_cast<double>(vertical ? -dY : dX) / (extent * mGearing);
    if (mod.C || mod.S) delta *= kFineFactor;
    // A zero delta, such as horizontal movement on a vertical knob, returns before SetValue and
    // SetDirty.
    if (delta == 0.0) return;
    SetValue(GetValue() + delta);
    SetDirty(true);
}

void IVKnobControl::OnMouseDblClick(float, float, const IMouseMod&) {
    mPressed = true;
    // Without a delegate the default is -1. A negative default leaves the value unchanged and only
    // redraws.
    const double def = GetDelegate() ? GetDelegate()->GetParamDefaultNormalized(GetParamIdx()) : -1.0;
    if (def >= 0.0) {
        SetValue(def);
        SetDirty(true);
    } else {
        SetDirty(false);
    }
}

void IVKnobControl::OnMouseWheel(float, float, const IMouseMod& mod, float d) {
    // One notch moves the value by 0.01, or by 0.001 with Ctrl or Shift.
    double delta = kWheelStep * static_cast<double>(d);
    if (mod.C || mod.S) delta *= kFineFactor;
    SetValue(GetValue() + delta);
    SetDirty(true);
}

}  // namespace iplug::igraphics
