#pragma once
#include "framework/graphics/IControl.h"

namespace iplug::igraphics {

/// An SVG document (its prepared rasters) fitted into its rectangle.
class ISVGControl : public IControl {
public:
    ISVGControl(const IRECT& bounds, const ISVG& svg, bool useLayer = false);
    void Draw(IGraphics& g) override;

private:
    ISVG mSVG;
};

}  // namespace iplug::igraphics
