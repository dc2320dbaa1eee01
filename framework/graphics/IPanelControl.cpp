/*
 * Draws the control as a rectangle filled with one colour through its blend, with an optional
 * black outline drawn on top.
 */
#include "framework/graphics/IPanelControl.h"

#include "framework/graphics/IGraphics.h"

namespace iplug::igraphics {

IPanelControl::IPanelControl(const IRECT& bounds, const IColor& fill, bool drawFrame)
    : IControl(bounds), mFill(fill), mDrawFrame(drawFrame) {}

void IPanelControl::Draw(IGraphics& g) {
    g.FillRect(mFill, mRECT, &mBlend);
    if (mDrawFrame) g.DrawRect(COLOR_BLACK, mRECT, &mBlend);
}

}  // namespace iplug::igraphics
