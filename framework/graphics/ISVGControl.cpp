#include "framework/graphics/ISVGControl.h"

#include "framework/graphics/IGraphics.h"

namespace iplug::igraphics {

// Layers are not cached: the rasterised image is already kept by the surface at each scale.
ISVGControl::ISVGControl(const IRECT& bounds, const ISVG& svg, bool) : IControl(bounds), mSVG(svg) {}

void ISVGControl::Draw(IGraphics& g) { g.DrawSVG(mSVG, mRECT, &mBlend); }

}  // namespace iplug::igraphics
