/*
 * Lays out six fixed-width chips from the control's left edge and reads each chip's look straight
 * from the node parameters through NodeControl. Clicks only write the shared selected node or
 * toggle a node's on parameter. The base class's frame comparison then notices the change and
 * redraws.
 */
#include "editor/panels/smoother/NodeChipsControl.h"

#include "framework/core/CLocaleText.h"
#include "framework/graphics/IGraphics.h"

namespace smoother_panel {

using namespace iplug::igraphics;

namespace {
constexpr int kLitFillAlpha = 46;
}  // namespace

NodeChipsControl::NodeChipsControl(const IRECT& bounds, int firstNodeParam_, int& selectedNode_, const IText& text_,
                                   const IColor& accent_, const IColor& outlineColor_, const IColor& selectionColor_,
                                   const IColor& litTextColor_, const IColor& unlitTextColor_)
    : NodeControl(bounds, firstNodeParam_, selectedNode_),
      text(text_),
      accent(accent_),
      outlineColor(outlineColor_),
      selectionColor(selectionColor_),
      litTextColor(litTextColor_),
      unlitTextColor(unlitTextColor_) {}

IRECT NodeChipsControl::chipRect(int k) const {
    const IRECT& r = GetRECT();
    // Chips sit 50 px apart and are 44 px wide, leaving 6 px gaps; chip 5 spans 250 to 294 px from
    // the left edge.
    const float left = r.L + kChipPitch * static_cast<float>(k);
    return IRECT(left, r.T, left + kChipWidth, r.B);
}

int NodeChipsControl::chipAt(float x, float y) const {
    // A point in a gap or past the last chip finds no chip.
    for (int k = 0; k < kNodes; ++k)
        if (chipRect(k).Contains(x, y)) return k;
    return -1;
}

std::string NodeChipsControl::label(double hz) {
    char text[32];
    // The negated test sends NaN and everything under 1 kHz to the plain Hz format.
    if (!(hz >= 1000.0))
        iplug::text::Format(text, sizeof text, "%.0f", hz);
    else if (hz < 10000.0)
        iplug::text::Format(text, sizeof text, "%.1fk", hz / 1000.0);
    else
        iplug::text::Format(text, sizeof text, "%.0fk", hz / 1000.0);
    std::string s = text;
    // 1.0k reads 1k; 2.5k stays.
    if (s.size() >= 4 && s.compare(s.size() - 3, 3, ".0k") == 0) s.erase(s.size() - 3, 2);
    return s;
}

void NodeChipsControl::OnMouseDown(float x, float y, const IMouseMod&) {
    const int k = chipAt(x, y);
    if (k < 0) return;
    // The first click on a chip only selects it; a second click on the selected chip toggles the
    // node.
    if (k == selectedNode) toggleOn(k);
    selectedNode = k;
}

void NodeChipsControl::Draw(IGraphics& g) {
    const int sel = selectedNode;
    for (int k = 0; k < kNodes; ++k) {
        const IRECT chip = chipRect(k);
        const float r = chip.H() / 2.f;
        const bool lit = isOn(k);
        if (lit) g.FillRoundRect(accent.WithAlpha(kLitFillAlpha), chip, r);
        g.DrawRoundRect(lit ? accent : outlineColor, chip, r, nullptr, 1.f);
        // The selection ring is drawn one pixel outside the chip with a radius one larger, so it
        // follows the chip's curve.
        if (k == sel) g.DrawRoundRect(selectionColor, chip.GetPadded(1.f), r + 1.f, nullptr, 1.f);
        g.DrawText(text.WithFGColor(lit ? litTextColor : unlitTextColor), label(value(freqParam(k))).c_str(), chip);
    }
}

}  // namespace smoother_panel
