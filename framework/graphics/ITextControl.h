#pragma once
#include "framework/graphics/IControl.h"

#include <string>

namespace iplug::igraphics {

/// A text drawn with its style inside its rectangle, over an optional background.
class ITextControl : public IControl {
public:
    ITextControl(const IRECT& bounds, const char* str = "", const IText& text = IText(),
                 const IColor& bg = COLOR_TRANSPARENT);
    void Draw(IGraphics& g) override;

    /// Replaces the text and redraws (only when it changed).
    virtual void SetStr(const char* str);
    const char* GetStr() const { return mStr.c_str(); }

protected:
    std::string mStr;
    IColor mBGColor;
};

}  // namespace iplug::igraphics
