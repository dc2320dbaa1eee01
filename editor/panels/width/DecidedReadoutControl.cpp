/*
 * Draws two words side by side, centred as a pair. The words come from a hook. IsDirty compares
 * the hook's pair with the pair last taken, and OnFrameBegin takes the pair for this frame. Draw
 * paints only that taken pair, so what is drawn matches what made the control dirty.
 */
#include "editor/panels/width/DecidedReadoutControl.h"

#include "framework/graphics/IGraphics.h"

namespace width_panel {

using namespace iplug::igraphics;

namespace {
constexpr float kGap = 4.f;  // points between the two words
}  // namespace

DecidedReadoutControl::DecidedReadoutControl(const IRECT& bounds, const IText& first, const IText& second, Texts hook)
    : IControl(bounds), firstText(first), secondText(second), texts(std::move(hook)) {
    SetIgnoreMouse(true);
}

std::pair<std::string, std::string> DecidedReadoutControl::current() const {
    // With no hook, both words are empty and Draw paints nothing.
    return texts ? texts() : std::pair<std::string, std::string>();
}

bool DecidedReadoutControl::IsDirty() { return IControl::IsDirty() || current() != shown; }

void DecidedReadoutControl::OnFrameBegin() { shown = current(); }

void DecidedReadoutControl::Draw(IGraphics& g) {
    const auto& [first, second] = shown;
    const IRECT& r = GetRECT();
    IRECT box = r;
    const float w1 = first.empty() ? 0.f : g.MeasureText(firstText, first.c_str(), box);
    const float w2 = second.empty() ? 0.f : g.MeasureText(secondText, second.c_str(), box);
    const float gap = !first.empty() && !second.empty() ? kGap : 0.f;
    // Places the pair's centre on the middle: with middle 100, widths 30 and 40 and the 4-point
    // gap, x is 100 - 37 = 63, and the second word starts at 97.
    float x = r.MW() - 0.5f * (w1 + gap + w2);
    const IBlend& blend = GetBlend();
    if (!first.empty()) {
        g.DrawText(firstText, first.c_str(), IRECT(x, r.T, x + w1 + 1.f, r.B), &blend);
        x += w1 + gap;
    }
    if (!second.empty()) g.DrawText(secondText, second.c_str(), IRECT(x, r.T, x + w2 + 1.f, r.B), &blend);
}

}  // namespace width_panel
