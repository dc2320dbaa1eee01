#pragma once
#include "framework/graphics/ITextControl.h"

namespace iplug::igraphics {

/// Shows a parameter's display text for its current value, with the unit label when asked and
/// not empty. The text style is read at draw time.
class ICaptionControl : public ITextControl {
public:
    ICaptionControl(const IRECT& bounds, int paramIdx, const IText& text = IText(),
                    const IColor& bg = COLOR_TRANSPARENT, bool showParamLabel = true);
    void Draw(IGraphics& g) override;

protected:
    /// The caption's current text (display text and label).
    std::string CaptionText() const;

    bool mShowParamLabel;
};

}  // namespace iplug::igraphics
