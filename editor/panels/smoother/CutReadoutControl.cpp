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
}  // namespace

CutReadoutControl::CutReadoutControl(const IRECT& bounds, const IText& captionText_, const IText& valueText_,
                                     std::function<float()> cut_)
    : IControl(bounds), captionText(captionText_), valueText(valueText_), cut(std::move(cut_)), lastDraw(Clock::now()) {
    SetIgnoreMouse(true);
}

void CutReadoutControl::advance(float dtSeconds) {
    const float dt = std::clamp(dtSeconds, 0.f, kLongestFrame);
    float v = cut ? cut() : 0.f;
    if (!std::isfinite(v)) v = 0.f;  // a value that is not a number would stick forever
    heldFor += dt;
    if (v >= shown) {
        shown = v;
        heldFor = 0.f;
    } else if (heldFor > kHold) {
        shown += std::min(kApproachRate * dt, 1.f) * (v - shown);
    }
}

std::string CutReadoutControl::valueString() const {
    char text[32];
    if (shown > kShownCut)
        iplug::text::Format(text, sizeof text, "\xE2\x88\x92%.1f dB", static_cast<double>(shown));
    else
        iplug::text::Format(text, sizeof text, "0.0 dB");
    return text;
}

void CutReadoutControl::Draw(IGraphics& g) {
    const Clock::time_point t = now();
    advance(std::chrono::duration<float>(t - lastDraw).count());
    lastDraw = t;
    const IRECT& r = GetRECT();
    g.DrawText(captionText, "CUT", IRECT(r.L, r.T, r.R, r.T + 13.f));
    g.DrawText(valueText, valueString().c_str(), IRECT(r.L, r.T + 14.f, r.R, r.B));
}

}  // namespace smoother_panel
