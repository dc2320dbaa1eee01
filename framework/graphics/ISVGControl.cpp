#include "framework/graphics/ISVGControl.h"

#include "framework/graphics/IGraphics.h"

namespace iplug::igraphics {

// Layers are not cached: the surface already keeps an image of each raster it drew.
ISVGControl::ISVGControl(const IRECT& bounds, const ISVG& svg, bool) : IControl(bounds), mSVG(svg) {}

void ISVGControl::Draw(IGraphics& g) { g.DrawSVG(mSVG, mRECT, &mBlend); }

}  // namespace iplug::igraphics
