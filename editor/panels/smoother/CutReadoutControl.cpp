/*
 * Keeps the CUT number as a peak-hold readout driven by frames. OnFrameBegin measures the time
 * since the previous frame and calls advance, which raises shown at once, holds it, then eases it
 * towards the cut. IsDirty stays true while shown differs from the cut, which keeps frames coming
 * until advance lands on it.
 */
#include "editor/panels/smoother/CutReadoutControl.h"

#include "framework/core/CLocaleText.h"
#include "framework/graphics/IGraphics.h"

#include <algorithm>
#include <cmath>

namespace smoother_panel {

using namespace iplug::igraphics;

namespace {
constexpr float kLongestFrame = 0.25f;  // s
constexpr float kHold = 1.5f;           // s
constexpr float kApproachRate = 6.f;    // per second
constexpr float kShownCut = 0.05f;      // dB

std::string cutText(float db) {
    char text[32];
    if (db > kShownCut)
        iplug::text::Format(text, sizeof text, "\xE2\x88\x92%.1f dB", static_cast<double>(db));
    else
        iplug::text::Format(text, sizeof text, "0.0 dB");
    return text;
}
}  // namespace

CutReadoutControl::CutReadoutControl(const IRECT& bounds, const IText& captionText_, const IText& valueText_,
                                     std::function<float()> cut_)
    : IControl(bounds), captionText(captionText_), valueText(valueText_), cut(std::move(cut_)), lastDraw(Clock::now()) {
    SetIgnoreMouse(true);
}

float CutReadoutControl::currentCut() const {
    const float v = cut ? cut() : 0.f;
    return std::isfinite(v) ? v : 0.f;  // a value that is not a number would stick forever
}

void CutReadoutControl::advance(float dtSeconds) {
    // Clamped so that a stalled editor counts as at most a quarter second, and a clock that steps
    // back counts as nothing.
    const float dt = std::clamp(dtSeconds, 0.f, kLongestFrame);
    const float v = currentCut();
    heldFor += dt;
    if (v >= shown) {
        shown = v;
        heldFor = 0.f;
    } else if (heldFor > kHold) {
        // Each frame closes a share of the gap. At 60 frames per second the share is 6 × 1/60 =
        // 0.1, so 6.0 dB easing towards 2.0 dB becomes 5.6 dB. From 1/6 s on, the share caps at 1
        // and the value lands at once.
        shown += std::min(kApproachRate * dt, 1.f) * (v - shown);
        // The approach never quite arrives; the rest would not show.
        if (shown != v && cutText(shown) == cutText(v)) shown = v;
    }
}

std::string CutReadoutControl::valueString() const { return cutText(shown); }

bool CutReadoutControl::IsDirty() { return IControl::IsDirty() || currentCut() != shown; }

void CutReadoutControl::OnFrameBegin() {
    const Clock::time_point t = now();
    advance(std::chrono::duration<float>(t - lastDraw).count());
    lastDraw = t;
}

void CutReadoutControl::Draw(IGraphics& g) {
    const IRECT& r = GetRECT();
    g.DrawText(captionText, "CUT", IRECT(r.L, r.T, r.R, r.T + 13.f));
    g.DrawText(valueText, valueString().c_str(), IRECT(r.L, r.T + 14.f, r.R, r.B));
}

}  // namespace smoother_panel
