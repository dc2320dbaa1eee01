/*
 * Draws a one-line title over an optional background, cut to fit the room left of the update pill.
 */
#include "editor/controls/TitleControl.h"

#include "framework/graphics/FitText.h"
#include "framework/graphics/IGraphics.h"

#include <algorithm>

namespace fernhollow::controls {

using namespace iplug::igraphics;

TitleControl::TitleControl(const IRECT& bounds, const char* str, const IText& text) : ITextControl(bounds, str, text) {}

IRECT TitleControl::room() const {
    IRECT r = GetRECT();
    // The right edge stops kPillGap short of the pill but never passes the left edge: with L 60
    // and a pill at 50, min gives 40 and max gives 60, so the room is zero wide rather than
    // negative.
    if (pill != nullptr && !pill->noPill()) r.R = std::max(r.L, std::min(r.R, pill->pill.L - kPillGap));
    return r;
}

void TitleControl::Draw(IGraphics& g) {
    const IRECT r = room();
    // The background fills the whole rectangle, not only the room.
    if (mBGColor.A > 0) g.FillRect(mBGColor, GetRECT(), &GetBlend());
    const std::string shown = iplug::igraphics::FitTextToWidth(g, mText, mStr, r.W());
    g.DrawText(mText, shown.c_str(), r, &GetBlend());
}

}  // namespace fernhollow::controls
