#pragma once
#include "framework/graphics/IControl.h"

namespace iplug::igraphics {

/// Fills its rectangle with one colour (optionally framed).
class IPanelControl : public IControl {
public:
    IPanelControl(const IRECT& bounds, const IColor& fill, bool drawFrame = false);
    void Draw(IGraphics& g) override;

private:
    IColor mFill;
    bool mDrawFrame;
};

}  // namespace iplug::igraphics
