/*
 * Draws a pill-shaped toggle whose state lives in the plug-in. Clicks write through setLatched,
 * while IsDirty and OnFrameBegin compare and record the state read through latched, so Draw shows
 * the value the frame took.
 */
#include "editor/panels/smoother/LatchButtonControl.h"

#include "framework/graphics/IGraphics.h"

namespace smoother_panel {

using namespace iplug::igraphics;

namespace {
constexpr int kLatchedFillAlpha = 77;
}  // namespace

LatchButtonControl::LatchButtonControl(const IRECT& bounds, const char* label_, const IText& text_,
                                       const IColor& accent_, std::function<bool()> latched_,
                                       std::function<void(bool)> setLatched_)
    : IControl(bounds),
      label(label_ ? label_ : ""),
      text(text_),
      accent(accent_),
      latched(std::move(latched_)),
      setLatched(std::move(setLatched_)) {}

void LatchButtonControl::OnMouseDown(float, float, const IMouseMod&) {
    // Flips the state as read now, not the drawn one.
    if (latched && setLatched) setLatched(!latched());
}

bool LatchButtonControl::IsDirty() { return IControl::IsDirty() || isLatched() != drawnLatched; }

void LatchButtonControl::OnFrameBegin() { drawnLatched = isLatched(); }

void LatchButtonControl::Draw(IGraphics& g) {
    const bool on = drawnLatched;
    const IRECT& r = GetRECT();
    const float radius = r.H() / 2.f;
    // The fill is the accent at 77 of 255 alpha; the outline uses the full accent.
    if (on) g.FillRoundRect(accent.WithAlpha(kLatchedFillAlpha), r, radius);
    g.DrawRoundRect(on ? accent : outlineColor, r, radius, nullptr, 1.f);
    g.DrawText(text, label.c_str(), r);
}

}  // namespace smoother_panel
